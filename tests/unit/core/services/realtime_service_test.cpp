/*
 * Runs RealtimeService against a fake transport, manual timers and a manual clock, so waits of
 * seconds or minutes take no real time. The fixture answers each accepted request with an open
 * ResponseStream; a test writes server-sent events into the newest one and then checks what the
 * service passed on: reminders, merged kinds, update checks and link refetches. Reconnect delays
 * are read from the next due timer instead of being measured. A test has to start the service and
 * get a connection before it can send anything.
 */
#include "core/network/network_providers.h"
#include "core/services/realtime_service.h"
#include "core/services/service_providers.h"
#include "core/state/provider_container.h"
#include "support/dispatch_lists.h"
#include "support/fake_connectivity_monitor.h"
#include "support/fake_transport.h"
#include "support/log_capture.h"
#include "support/manual_time.h"
#include "support/task_driver.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace korvella {
namespace {

using test::FakeTransport;
using namespace std::chrono_literals;

// Remembers every reminder shown.
class RecordingNotifier final : public ReminderNotifier {
public:
    struct Shown {
        std::optional<QString> body;
        QString key;
        QString taskId;
        QString title;
    };
    void show(std::optional<QString> body, QString key, QString taskId, QString title) override {
        shown.push_back(Shown{std::move(body), std::move(key), std::move(taskId), std::move(title)});
    }
    // Keys have the form type:id|fire time, in UTC with milliseconds, as in
    // "task:t1|2026-03-08T12:00:00.000Z". A reminder whose key is in this set is left to the local
    // schedule.
    QSet<QString> scheduledTaskReminderKeys() const override { return scheduled; }

    std::vector<Shown> shown;
    QSet<QString> scheduled;
};

// Builds one whole event; the blank line at its end is what completes it. The default time has no
// fraction, while the service's keys carry ".000", so the tests also cover that the time is
// normalised.
QString reminder(const char* type, const char* id, const char* at = "2026-03-08T12:00:00Z") {
    return QStringLiteral(
               R"(data: {"type":"reminder","entity_type":"%1","entity_id":"%2","fire_at":"%3","title":"T","body":"B"})"
               "\n\n")
        .arg(QLatin1String(type), QLatin1String(id), QLatin1String(at));
}

// The argument is raw JSON spliced in behind the type, so it must be empty or begin with a comma:
// ,"entities":["task"] gives {"type":"sync_invalidate","entities":["task"]}.
QString invalidate(const char* entities) {
    return QStringLiteral(R"(data: {"type":"sync_invalidate"%1})"
                          "\n\n")
        .arg(QLatin1String(entities));
}

// A realtime service over manual time and a fake server whose every accepted request
// opens a stream the test writes to; cancelling the request fails its stream.
class RealtimeServiceTest : public ::testing::Test {
public:
    RealtimeServiceTest() {
        transport->setHandler([this](const HttpRequest& request) { return respond(this, request); });
        client = std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://rt.test")}, transport);
        // The connectivity service takes ownership two lines down; this raw pointer is kept to
        // change the connection later and is valid only while that service lives.
        monitor = new test::FakeConnectivityMonitor(QList<ConnectionType>{ConnectionType::wifi});
        connectivity = std::make_shared<ConnectivityService>(std::unique_ptr<ConnectivityMonitor>(monitor));
        auto init = test::start(connectivity->initialize());
        container = std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride>{connectivityServiceProvider.overrideWithValue(connectivity)});
        // Counts one per invalidated provider, not one per refetch, so a single refetch of the
        // links adds five.
        test::registerEveryInvalidation(
            dispatch, [this](QString) { ++linkInvalidations; }, ChangeKind::links);
        RealtimeServiceParts parts;
        parts.timers = &time.timers;
        parts.clock = &time.clock;
        parts.dispatch = &dispatch;
        // A fixed value takes chance out of the reconnect delay; with 0.5 the waits come out as
        // exactly 1000 ms, 2000 ms and so on.
        parts.random = [] { return 0.5; };
        parts.isSignedIn = [this](ProviderContainer&) { return signedIn; };
        parts.applyInvalidation = [this](QStringList kinds) { applied.push_back(kinds); };
        parts.checkForUpdate = [this](ProviderContainer&) { ++updateChecks; };
        parts.notifier = [this] { return &notifier; };
        service = std::make_unique<RealtimeService>(std::move(parts));
    }
    ~RealtimeServiceTest() override {
        // The stop comes first, while everything the service points to still exists. The 10 ms
        // then let timers that fall due in that span run before the members go.
        service->stop();
        time.advance(10ms);
    }

    // A static coroutine with its own copy of the request: parameters live in the coroutine's
    // frame, whereas the captures of a coroutine lambda would end with the lambda.
    static QCoro::Task<HttpResponse> respond(RealtimeServiceTest* self, HttpRequest request) {
        // Refused attempts throw before a stream is stored, so the size of streams counts accepted
        // connections only.
        if (self->failConnects > 0) {
            --self->failConnects;
            throw TransportFailure(request, TransportFailureKind::connectionError, QStringLiteral("refused"));
        }
        auto stream = std::make_shared<ResponseStream>();
        if (request.cancelToken) {
            ResponseStream* raw = stream.get();
            CancelToken* token = request.cancelToken.get();
            // The stream is the context object, so Qt drops this connection when the stream is
            // destroyed and the lambda can't reach a dead one.
            QObject::connect(token, &CancelToken::cancelled, raw, [raw, token, request] {
                raw->fail(TransportFailure(request, TransportFailureKind::cancelled, token->reason()));
            });
        }
        self->streams.push_back(stream);
        HttpResponse response;
        response.statusCode = 200;
        response.stream = stream;
        co_return response;
    }

    // Needs an accepted connection, since back() on an empty vector is undefined.
    void send(const QString& text) { streams.back()->deliver(text.toUtf8()); }
    void start() { service->start(client, *container); }

    test::ManualTime time{DateTime::utc(2026, 3, 8, 12)};
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<ApiClient> client;
    test::FakeConnectivityMonitor* monitor = nullptr;
    std::shared_ptr<ConnectivityService> connectivity;
    std::unique_ptr<ProviderContainer> container;
    ChangeDispatch dispatch;
    RecordingNotifier notifier;
    bool signedIn = true;
    int failConnects = 0;
    int linkInvalidations = 0;
    int updateChecks = 0;
    std::vector<QStringList> applied;
    std::vector<std::shared_ptr<ResponseStream>> streams;
    // Declared last and so destroyed first, before the timers, dispatch and notifier it holds
    // pointers to.
    std::unique_ptr<RealtimeService> service;
};

// The connection is made inside start(), with no time advanced. The request has a receive timeout
// of zero; a silent stream is ended by the service's own idle timer.
TEST_F(RealtimeServiceTest, OpensTheEventStreamThroughTheClient) {
    start();
    ASSERT_EQ(streams.size(), 1u);
    const HttpRequest& request = transport->sent.first();
    EXPECT_EQ(request.method, QStringLiteral("GET"));
    EXPECT_EQ(request.path, QStringLiteral("/realtime/events"));
    EXPECT_EQ(request.headers.value(QStringLiteral("Accept")), QStringLiteral("text/event-stream"));
    EXPECT_EQ(request.headers.value(QStringLiteral("Cache-Control")), QStringLiteral("no-cache"));
    EXPECT_EQ(request.responseKind, ResponseKind::stream);
    EXPECT_EQ(request.receiveTimeout, 0ms);
    EXPECT_TRUE(service->isConnected());
    service->start(client, *container); // a second start only replaces the client
    EXPECT_EQ(streams.size(), 1u);
}

TEST_F(RealtimeServiceTest, ATaskReminderIsShownOnceAnHour) {
    start();
    const QString first = reminder("task", "t1");
    // The cut falls inside the JSON, so nothing may be shown until the rest and its blank line
    // arrive.
    send(first.left(20));
    EXPECT_TRUE(notifier.shown.empty());
    send(first.mid(20));
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].key, QStringLiteral("task:t1|2026-03-08T12:00:00.000Z"));
    EXPECT_EQ(notifier.shown[0].taskId, QStringLiteral("t1"));
    EXPECT_EQ(notifier.shown[0].title, QStringLiteral("T"));
    EXPECT_EQ(notifier.shown[0].body, std::optional<QString>(QStringLiteral("B")));

    // Only the clock moves. Advancing the timers too would let the idle timer end the stream.
    time.clock.advanceSeconds(1800);
    send(first); // within the hour
    send(reminder("habit", "h1"));
    send(reminder("event", "e1"));
    notifier.scheduled.insert(QStringLiteral("task:t2|2026-03-08T12:00:00.000Z"));
    send(reminder("task", "t2")); // the local schedule shows it
    EXPECT_EQ(notifier.shown.size(), 1u);

    // 1800 + 1801 = 3601 s since the first showing. The repeat refused at 1800 s must not have
    // restarted the hour, or this one would be refused as well.
    time.clock.advanceSeconds(1801); // over an hour after it was first shown
    send(first);
    EXPECT_EQ(notifier.shown.size(), 2u);
}

// The second notice at 100 ms restarts the wait, so the merged list is due at 400 ms: nothing at
// 399, one call at 400, with the kinds in order of arrival.
TEST_F(RealtimeServiceTest, InvalidationsAreMergedUntil300MsAfterTheLastOne) {
    start();
    send(invalidate(R"(,"entities":["task"])"));
    time.advance(100ms);
    send(invalidate(R"(,"entities":["note"])"));
    time.advance(299ms);
    EXPECT_TRUE(applied.empty());
    time.advance(1ms);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], (QStringList{"task", "note"}));

    send(invalidate(R"(,"entities":["tasks"])"));
    // A notice without entities widens the pending "tasks" to everything, which is passed on as an
    // empty list.
    send(invalidate("")); // every kind
    time.advance(300ms);
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_TRUE(applied[1].isEmpty());
}

TEST_F(RealtimeServiceTest, AnUpdateNoticeAsksForAForcedCheck) {
    start();
    send(QStringLiteral(R"(data: {"type":"update_available","platform":"linux"})"
                        "\n\n"));
    EXPECT_EQ(updateChecks, 1);
}

// The idle limit is 45 s from the last chunk. The chunk at 44 s moves the end to 89 s, so the
// connection still stands at 88 s.
TEST_F(RealtimeServiceTest, SilenceEndsTheConnectionAndEveryChunkRearmsTheIdleTimer) {
    start();
    test::ScopedLogCapture log;
    time.advance(44s);
    // A line that begins with a colon is a comment in an event stream; it carries no event, yet
    // its bytes count as life.
    send(QStringLiteral(": keep-alive\n\n"));
    time.advance(44s);
    EXPECT_TRUE(service->isConnected());
    time.advance(1s);
    EXPECT_FALSE(service->isConnected());
    EXPECT_TRUE(log.containsPart(QStringLiteral("[Realtime] stream ended: ")));
    EXPECT_TRUE(log.containsPart(QStringLiteral("idle")));
    // It lasted over 30 s: the wait starts again at one second.
    EXPECT_EQ(time.timers.nextDueIn(), std::optional(1000ms));
    time.advance(1000ms);
    EXPECT_EQ(streams.size(), 2u);
    EXPECT_EQ(linkInvalidations, 5); // a reconnect after a drop refetches the five link and graph providers
}

TEST_F(RealtimeServiceTest, EveryConnectionIsRenewedAfterTenMinutesWithoutRefetchingLinks) {
    start();
    test::ScopedLogCapture log;
    // 15 × 40 s is ten minutes, and each gap stays under the 45 s idle limit, so silence can't be
    // what ends the connection.
    for (int i = 0; i < 15; ++i) {
        time.advance(40s);
        send(QStringLiteral(": keep-alive\n\n"));
    }
    EXPECT_TRUE(log.containsPart(QStringLiteral("recycle")));
    time.advance(1000ms);
    EXPECT_EQ(streams.size(), 2u);
    EXPECT_EQ(linkInvalidations, 0);
}

TEST_F(RealtimeServiceTest, FailedConnectionsBackOffDoublingToThirtySecondsAndResetAfterALongOne) {
    failConnects = 7;
    start();
    std::vector<std::chrono::milliseconds> waits;
    for (int i = 0; i < 7; ++i) {
        // A missing timer shows up as a wait of 0 in the comparison below.
        waits.push_back(time.timers.nextDueIn().value_or(0ms));
        time.advanceToNext();
    }
    // The sixth wait would double to 32 s and is held at 30 s. After the seventh the eighth
    // attempt is accepted.
    EXPECT_EQ(waits,
              (std::vector<std::chrono::milliseconds>{1000ms, 2000ms, 4000ms, 8000ms, 16000ms, 30000ms, 30000ms}));
    ASSERT_EQ(streams.size(), 1u);
    time.advance(20s);
    send(QStringLiteral(": keep-alive\n\n"));
    time.advance(11s);
    streams.back()->finish(); // the server closes after 31 s
    EXPECT_EQ(time.timers.nextDueIn(), std::optional(1000ms));
    time.advanceToNext();
    ASSERT_EQ(streams.size(), 2u);
    // An accepted connection alone does not reset the wait: one that ends at once doubles it from
    // 1000 to 2000 ms, so a server that keeps closing is not hammered.
    streams.back()->finish(); // this one lasted no time
    EXPECT_EQ(time.timers.nextDueIn(), std::optional(2000ms));
}

// While signed out the wait stays at 2 s and does not double. The sign-in made after the check at
// 2 s is noticed by the one at 4 s.
TEST_F(RealtimeServiceTest, WhileItCannotConnectItChecksEveryTwoSecondsAndWakesAtOnce) {
    signedIn = false;
    start();
    EXPECT_TRUE(streams.empty());
    EXPECT_EQ(time.timers.nextDueIn(), std::optional(2000ms));
    time.advance(2000ms);
    EXPECT_TRUE(streams.empty());
    signedIn = true;
    time.advance(2000ms);
    ASSERT_EQ(streams.size(), 1u);

    // Going offline aborts nothing; no new connection is made while offline.
    monitor->set({});
    EXPECT_TRUE(service->isConnected());
    streams.back()->finish();
    // Long enough for several checks and for the usual reconnect delay; none may open a stream
    // while offline.
    time.advance(5s);
    EXPECT_EQ(streams.size(), 1u);
    monitor->set({ConnectionType::wifi}); // ends the wait at once
    EXPECT_EQ(streams.size(), 2u);
}

// The 10 s run well past the 300 ms merge and the reconnect waits, so both were really cancelled.
// A resume counts as a reconnect after a drop and refetches the links.
TEST_F(RealtimeServiceTest, PauseAbortsAndDropsPendingInvalidationsResumeReconnectsAtOnce) {
    start();
    send(invalidate(R"(,"entities":["tasks"])"));
    test::ScopedLogCapture log;
    service->pause();
    EXPECT_FALSE(service->isConnected());
    EXPECT_TRUE(log.containsPart(QStringLiteral("aborted")));
    time.advance(10s);
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(streams.size(), 1u);
    service->resume();
    EXPECT_EQ(streams.size(), 2u);
    EXPECT_EQ(linkInvalidations, 5);
}

// Unlike a resume, a start after a stop is a first connection: no links are refetched and the
// attempt count is back at 0.
TEST_F(RealtimeServiceTest, AStopEndsTheLoopAndTheNextSignInNeverRefetchesLinksAtFirst) {
    start();
    send(invalidate(R"(,"entities":["tasks"])"));
    service->stop();
    EXPECT_FALSE(service->isLoopRunning());
    time.advance(1s);
    EXPECT_TRUE(applied.empty());
    start();
    EXPECT_EQ(streams.size(), 2u);
    EXPECT_EQ(linkInvalidations, 0);
    EXPECT_EQ(service->attempt(), 0);
}

TEST_F(RealtimeServiceTest, TheBodyIsDecodedAsStrictUtf8AcrossChunks) {
    start();
    const QByteArray event = QStringLiteral(R"(data: {"type":"sync_invalidate","entities":["é"]})"
                                            "\n\n")
                                 .toUtf8();
    // é is C3 A9 in UTF-8, so the first chunk ends with C3 and the decoder has to keep that byte
    // for the next chunk.
    const qsizetype split = event.indexOf("\xc3") + 1; // inside the two bytes of é
    streams.back()->deliver(event.left(split));
    streams.back()->deliver(event.mid(split));
    time.advance(300ms);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], QStringList{QStringLiteral("é")});

    test::ScopedLogCapture log;
    // FF and FE occur in no UTF-8 text. The connection is ended rather than the bytes being
    // replaced.
    streams.back()->deliver(QByteArray("data: \xff\xfe\n\n"));
    EXPECT_FALSE(service->isConnected());
    EXPECT_TRUE(log.containsPart(QStringLiteral("not valid UTF-8")));
}

TEST_F(RealtimeServiceTest, AnEventThatNeverEndsIsCutOffAtTheCap) {
    start();
    test::ScopedLogCapture log;
    // With the six characters of "data: " the text is 16 over the cap and has no line end, so only
    // the cap can stop the buffer from growing.
    streams.back()->deliver(QByteArray("data: ") + QByteArray(maxSseBufferChars + 10, 'x'));
    EXPECT_FALSE(service->isConnected());
    EXPECT_TRUE(log.containsPart(QStringLiteral("exceeds")));
}

} // namespace
} // namespace korvella
