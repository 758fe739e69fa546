// Writes queued one after another on the copy the user saw reach the server as the user's last state; a
// change made by someone else still comes back as a conflict.
#include "core/network/api_error.h"
#include "core/network/main_client.h"
#include "core/network/version_rebase_interceptor.h"
#include "core/network/write_targets.h"
#include "core/storage/offline_queue_service.h"
#include "support/fake_network_parts.h"
#include "support/fake_transport.h"
#include "support/memory_queue_storage.h"
#include "support/queue_replay.h"
#include "support/scripted_main_client.h"
#include "support/task_driver.h"

#include <gtest/gtest.h>

#include <map>

namespace korvella {
namespace {

using test::FakeTransport;

// Records with versions, as the server keeps them: an update naming another version than the stored one is
// refused with 409 and the stored copy; every accepted write moves the version on. Answers per idempotency
// key are kept and replayed, and a key used again with another body is refused, as the server does.
class VersionedRecords {
public:
    // A record made by operator[] starts at version 1, which is what a freshly created record
    // answers with.
    struct Record {
        qint64 version = 1;
        Json fields = Json::object();
    };

    // The key is looked up before the write is applied, so a repeated request gets the first
    // answer and moves no version. Bodies are compared as dumped text, so a changed
    // expected_version alone makes it a different request and gives 422.
    QCoro::Task<HttpResponse> handle(const HttpRequest& request) {
        const auto key = request.headers.value(QStringLiteral("Idempotency-Key"));
        const std::string bodyText = request.data ? request.data->dump() : std::string();
        if (key) {
            if (const auto stored = m_answers.find(*key); stored != m_answers.end()) {
                if (stored->second.first != bodyText) {
                    co_return FakeTransport::answer(422, Json{{"message", "key used for a different request"}});
                }
                co_return stored->second.second;
            }
        }
        HttpResponse answer = apply(request);
        // Refusals such as 404 and 409 are kept too. A write refused with 409 can therefore not be
        // sent again under its old key with a new version; it needs another key.
        if (key && answer.statusCode < 500) {
            m_answers[*key] = {bodyText, answer};
        }
        co_return answer;
    }

    // Another device's accepted edit.
    void changeElsewhere(const QString& id, const char* field, Json value) {
        Record& record = records[id];
        record.fields[field] = std::move(value);
        // Moving the version is what makes queued writes that still name the old one conflict;
        // changing the field alone would go unnoticed.
        ++record.version;
    }

    std::map<QString, Record> records;
    int conflicts = 0;

private:
    // The id and version live outside the fields and are added here, so the stored values
    // overwrite whatever a body may have put under those names.
    static Json wire(const QString& id, const Record& record) {
        Json json = record.fields;
        json["id"] = id.toStdString();
        json["version"] = record.version;
        return json;
    }

    // Routes by the shape of the path, not by the kind of record: a POST to one segment creates,
    // three segments ending in "progress" add to a number, and the rest is an update of the second
    // segment's record. The body must be present in all three.
    HttpResponse apply(const HttpRequest& request) {
        const QStringList segments = request.pathPart().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (request.method == QLatin1String("POST") && segments.size() == 1) {
            const QString id = QString::fromStdString(request.data->at("id").get<std::string>());
            Record& record = records[id];
            record.fields = *request.data;
            // Dropped because wire() adds the id from the map key.
            record.fields.erase("id");
            return FakeTransport::answer(201, wire(id, record));
        }
        // value() yields an empty string when there is no second segment, so such a path ends in
        // the 404 below instead of reading out of range.
        const QString id = segments.value(1);
        const auto found = records.find(id);
        if (found == records.end()) {
            return FakeTransport::answer(404, Json{{"message", "Not found"}});
        }
        Record& record = found->second;
        if (segments.size() == 3 && segments[2] == QLatin1String("progress")) {
            // No version is checked here, yet the version still moves on. A rename queued on the
            // earlier copy is then one version behind.
            record.fields["progress"] = record.fields.value("progress", 0) + request.data->value("value", 0);
            ++record.version;
            // The record comes back nested under "goal", next to an entry with its own id and
            // version 1. A client has to match by id to learn the right version.
            return FakeTransport::answer(201,
                                         Json{{"goal", wire(id, record)}, {"entry", {{"id", "e1"}, {"version", 1}}}});
        }
        Json patch = *request.data;
        // An update that names no version is accepted as it is; only a named version that differs
        // from the stored one is refused.
        if (const auto expected = patch.find("expected_version");
            expected != patch.end() && expected->get<qint64>() != record.version) {
            ++conflicts;
            return FakeTransport::answer(
                409, Json{{"message", "This record has changed since it was read"}, {"current", wire(id, record)}});
        }
        // The version is a condition of the write, not a field of the record, so it must not be
        // stored with the rest.
        patch.erase("expected_version");
        for (const auto& [field, value] : patch.items()) {
            record.fields[field] = value;
        }
        ++record.version;
        return FakeTransport::answer(200, wire(id, record));
    }

    // Idempotency key to the body text it was first used with and the answer given then.
    std::map<QString, std::pair<std::string, HttpResponse>> m_answers;
};

// Takes the request by value so that it lives in the coroutine's frame while handle() holds a
// reference to it. The server is only pointed to and must outlive the task.
QCoro::Task<HttpResponse> answerFrom(VersionedRecords* server, HttpRequest request) {
    co_return co_await server->handle(request);
}

// Runs a real queue and client against VersionedRecords. A test usually writes while offline, sets
// online and replays, then looks at the server's records and the outcome.
class QueuedChains : public ::testing::Test {
protected:
    void SetUp() override { reset(); }

    // Also called by tests that loop over cases, so each case begins offline, with an empty store
    // and both records back at version 1. The store is emptied before startProcess() builds a
    // queue on it.
    void reset() {
        *storage = std::nullopt;
        online = false;
        // The expiry is in seconds, one hour after nowMs, so the token does not run out during a
        // test.
        session->access = test::jwtExpiringAt(nowMs / 1000 + 3600);
        session->refresh = QStringLiteral("r1");
        transport->setHandler([this](const HttpRequest& request) { return answerFrom(&server, request); });
        server.records[QStringLiteral("n1")] = {1, Json{{"title", "Plan"}}};
        server.records[QStringLiteral("g1")] = {1, Json{{"title", "Save"}, {"progress", 0}}};
        startProcess();
    }

    // A start of the app: the queue read from what the last run stored, a new client.
    void startProcess() {
        // The old client goes before the queue it was built with. The new queue wraps the same
        // storage pointer, which is how operations outlive the restart, while anything held only
        // in memory is gone.
        client.reset();
        queue = std::make_shared<OfflineQueueService>(std::make_unique<StoredText>(storage), clock);
        queue->adoptUser(QStringLiteral("u1"));
        // The lambdas read online and nowMs at the time of the call, so a test can change them
        // without building a new client.
        client = test::scriptedMainClient(
            transport, [this] { return online; }, queue, session, sharedDefault, timers, [this] { return nowMs; });
    }

    // Drives the request to its end and keeps a failure inside the returned task instead of
    // throwing, so callers can check for success, queueing or a status.
    std::shared_ptr<test::DrivenTask<HttpResponse>> write(const char* method, const QString& path, Json body) {
        auto driven = test::start(client->fetch(client->buildRequest(QString::fromLatin1(method), path, {}, body, {})));
        test::drive(driven, timers);
        EXPECT_TRUE(driven->done);
        return driven;
    }
    // Queueing reaches the caller as a failed request, so a write that was sent successfully gives
    // false here, and so does one that failed for another reason.
    bool wasQueued(const std::shared_ptr<test::DrivenTask<HttpResponse>>& driven) {
        const auto failure = driven->errorAs<TransportFailure>();
        return failure && ApiError::fromTransportFailure(*failure).isOfflineQueued();
    }
    // The replay of the queue's first write alone, as when the connection goes right after it.
    void replayHeadOnly() {
        // Copied, because op.id is still needed for the removal after the request. The queue must
        // not be empty here.
        const QueuedOperation op = queue->operations().first();
        RequestOptions options;
        // The operation's own id is the idempotency key, so sending it again could be recognised
        // as the same write.
        options.headers.set(QStringLiteral("Idempotency-Key"), op.id);
        options.extra.isQueueReplay = true;
        auto sent = test::start(client->fetch(client->buildRequest(op.method, op.endpoint, {}, op.data, options)));
        test::drive(sent, timers);
        // A failed send returns before the removal, so the write stays queued. The assertion
        // leaves only this helper, not the test that called it.
        ASSERT_TRUE(sent->done && !sent->error);
        auto removed = test::start(queue->remove(op.id));
        test::drive(removed, timers);
    }
    test::QueueReplayOutcome replay() {
        auto driven = test::start(test::replayQueue(*client, *queue));
        test::drive(driven, timers);
        EXPECT_TRUE(driven->done);
        return driven->get();
    }

    // One stored text that outlives each run's queue service.
    struct StoredText final : OfflineQueueStorage {
        // Shares the text instead of owning it, so destroying one queue service does not lose what
        // it wrote.
        explicit StoredText(std::shared_ptr<std::optional<QString>> text)
            : text(std::move(text)) {}
        std::optional<QString> read() const override { return *text; }
        bool write(const QString& value) override {
            *text = value;
            return true;
        }
        bool remove() override {
            text->reset();
            return true;
        }
        std::shared_ptr<std::optional<QString>> text;
    };

    // Members are built in this order, so timers exists before sharedDefault takes it. They are
    // destroyed in reverse, which lets go of the client and queue before the clock and timers they
    // were given.
    ManualTimers timers;
    ManualClock clock{1'700'000'000'000'000};
    std::int64_t nowMs = 1'700'000'000'000;
    bool online = false;
    VersionedRecords server;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<test::FakeSession> session = std::make_shared<test::FakeSession>();
    CircuitBreaker sharedDefault{timers, [this] { return nowMs; }};
    std::shared_ptr<std::optional<QString>> storage = std::make_shared<std::optional<QString>>();
    std::shared_ptr<OfflineQueueService> queue;
    std::shared_ptr<ApiClient> client;
};

TEST_F(QueuedChains, EditsQueuedOnOneCopyReachTheServerAsTheLastState) {
    struct Case {
        const char* name;
        int edits;
        bool restartBetweenReplays; // the connection goes after the first write is replayed, and the app restarts
    };
    // With three edits, each names version 1. The first moves n1 to 2, so the second only lands as
    // 2 and the third as 3; sent unchanged, they would be dropped as conflicts and the title would
    // stay "Plan 1".
    for (const Case c : {Case{"one edit", 1, false}, Case{"three edits", 3, false}, Case{"ten edits", 10, false},
                         Case{"three edits, restart after the first replay", 3, true}}) {
        SCOPED_TRACE(c.name);
        reset();
        for (int i = 1; i <= c.edits; ++i) {
            // Each save is made on the copy the screen holds: the version it was opened at.
            ASSERT_TRUE(wasQueued(write("PUT", QStringLiteral("/notes/n1"),
                                        Json{{"title", "Plan " + std::to_string(i)}, {"expected_version", 1}})));
        }
        online = true;
        // The first replay leaves n1 at version 2 while the two remaining writes still name 1.
        // Client and queue are then new, so nothing remembered only in their memory can help those
        // writes through.
        if (c.restartBetweenReplays) {
            replayHeadOnly();
            startProcess();
        }
        const auto outcome = replay();
        EXPECT_EQ(outcome.dropped, 0);
        EXPECT_TRUE(queue->operations().isEmpty());
        EXPECT_EQ(server.records[QStringLiteral("n1")].fields["title"], "Plan " + std::to_string(c.edits));
    }
}

TEST_F(QueuedChains, AWriteWithoutAVersionThenARenameOfTheSameRecord) {
    // Progress names no version but moves g1 from 1 to 2. The rename names 1, so it has to go out
    // as 2, a version found only in the nested "goal" of the progress answer. Both changes must
    // survive: 0 + 5 gives 5.
    ASSERT_TRUE(wasQueued(write("POST", QStringLiteral("/goals/g1/progress"), Json{{"value", 5}})));
    ASSERT_TRUE(
        wasQueued(write("PUT", QStringLiteral("/goals/g1"), Json{{"title", "Save more"}, {"expected_version", 1}})));
    online = true;
    const auto outcome = replay();
    EXPECT_EQ(outcome.replayed, 2);
    EXPECT_EQ(outcome.dropped, 0);
    EXPECT_EQ(server.records[QStringLiteral("g1")].fields["title"], "Save more");
    EXPECT_EQ(server.records[QStringLiteral("g1")].fields["progress"], 5);
}

TEST_F(QueuedChains, AnotherDevicesChangeIsStillAConflict) {
    ASSERT_TRUE(wasQueued(write("PUT", QStringLiteral("/notes/n1"), Json{{"title", "Mine"}, {"expected_version", 1}})));
    ASSERT_TRUE(
        wasQueued(write("PUT", QStringLiteral("/notes/n1"), Json{{"title", "Mine 2"}, {"expected_version", 1}})));
    // Moves n1 to version 2 before either write is sent. Both name 1 and get 409, and the second
    // must not pick up version 2 from the first one's conflict copy.
    server.changeElsewhere(QStringLiteral("n1"), "title", "Theirs");
    online = true;
    const auto outcome = replay();
    EXPECT_EQ(outcome.dropped, 2) << "neither is laid over the other device's change";
    ASSERT_TRUE(outcome.lastDecision);
    EXPECT_EQ(outcome.lastDecision->statusCode, 409);
    EXPECT_EQ(server.records[QStringLiteral("n1")].fields["title"], "Theirs");
}

TEST_F(QueuedChains, AnotherUsersVersionsAreNotThisOnes) {
    for (const bool signedOutBetween : {false, true}) {
        SCOPED_TRACE(signedOutBetween ? "signed out, then another account" : "another account at once");
        reset();
        online = true;
        // The first user's write moves n1 from 1 to 2. The same client would let that user's next
        // write naming 1 through, but after the switch it must reach the server as a stale 1 and
        // get 409.
        ASSERT_FALSE(write("PUT", QStringLiteral("/notes/n1"), Json{{"title", "A"}, {"expected_version", 1}})->error);
        if (signedOutBetween)
            queue->releaseUser();
        queue->adoptUser(QStringLiteral("u2"));
        const auto stale = write("PUT", QStringLiteral("/notes/n1"), Json{{"title", "B"}, {"expected_version", 1}});
        const auto failure = stale->errorAs<TransportFailure>();
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->statusCode(), 409);
    }
}

TEST_F(QueuedChains, AnOnlineWriteOfARecordWithQueuedWritesWaitsBehindThem) {
    // n2 exists only in the queue at this point, so a rename sent straight away would get 404. On
    // replay the create gives version 1, which is the version the rename names.
    ASSERT_TRUE(wasQueued(write("POST", QStringLiteral("/notes"), Json{{"id", "n2"}, {"title", "New"}})));
    online = true;
    EXPECT_TRUE(
        wasQueued(write("PUT", QStringLiteral("/notes/n2"), Json{{"title", "New, renamed"}, {"expected_version", 1}})))
        << "sent now it would meet a record that does not exist yet";
    EXPECT_FALSE(
        wasQueued(write("PUT", QStringLiteral("/notes/n1"), Json{{"title", "Other"}, {"expected_version", 1}})))
        << "other records are not held";
    const auto outcome = replay();
    EXPECT_EQ(outcome.replayed, 2);
    EXPECT_EQ(server.records[QStringLiteral("n2")].fields["title"], "New, renamed");
}

TEST_F(QueuedChains, ARebaseTriedTwiceIsOneWrite) {
    online = true;
    ASSERT_FALSE(write("PUT", QStringLiteral("/notes/n1"), Json{{"title", "A"}, {"expected_version", 1}})->error);
    const Json stale{{"title", "B"}, {"expected_version", 1}};
    RequestOptions options;
    // Both attempts carry one fixed key, as a retry of the same write would.
    options.headers.set(QStringLiteral("Idempotency-Key"), QStringLiteral("0123abcd"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto driven = test::start(client->fetch(
            client->buildRequest(QStringLiteral("PUT"), QStringLiteral("/notes/n1"), {}, stale, options)));
        test::drive(driven, timers);
        ASSERT_TRUE(driven->done);
        EXPECT_FALSE(driven->error) << "attempt " << attempt;
    }
    // The first write left n1 at 2, and the rebased one makes it 3. Had the second attempt been
    // rebased onto 3, it would have had a new key and written again, giving 4.
    EXPECT_EQ(server.records[QStringLiteral("n1")].version, 3) << "the second attempt was answered from the first";
    EXPECT_EQ(transport->sent.last().headers.value(QStringLiteral("Idempotency-Key")), QStringLiteral("0123abcd-v2"));
}

struct TargetCase {
    const char* path;
    Json body;
    QStringList targets;
};

TEST(WriteTargets, NameTheRecordsOfAWrite) {
    // Ids come from the path first, decoded and without the query, so "g%201" gives "g 1". A
    // nested path names both records in order. A body id counts too, but only once when the path
    // already has it, and a list body adds none.
    const TargetCase cases[] = {
        {"/notes/n1", Json::object(), {QStringLiteral("n1")}},
        {"/goals/g%201/progress?x=1", Json::object(), {QStringLiteral("g 1")}},
        {"/projects/p1/sections/s1", Json::object(), {QStringLiteral("p1"), QStringLiteral("s1")}},
        {"/tasks", Json{{"id", "t9"}}, {QStringLiteral("t9")}},
        {"/tasks", Json::array({1}), {}},
        {"/tasks/t1", Json{{"id", "t1"}}, {QStringLiteral("t1")}},
        // Another kind's record named by its kind and id: the id is the record, the kind names none.
        {"/tags/task/t1", Json{{"tag_ids", {"a"}}}, {QStringLiteral("t1")}},
        {"/tags/note/n1", Json::object(), {QStringLiteral("n1")}},
        {"/favorites/project/p1", Json::object(), {QStringLiteral("p1")}},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(writeTargets(QString::fromLatin1(c.path), c.body), c.targets);
    }
}

TEST(WriteTargets, AnAnswerNamesOnlyTheRecordsTheWriteNamed) {
    // Only t1 qualifies: t2 has a version but was not named by the write, and t0 was named but its
    // version is text, not a number.
    const Json answer{{"task", {{"id", "t1"}, {"version", 4}}},
                      {"completed_instance", {{"id", "t2"}, {"version", 1}}},
                      {"parent", {{"id", "t0"}, {"version", "7"}}}};
    EXPECT_EQ(answeredVersions(answer, {QStringLiteral("t1"), QStringLiteral("t0")}),
              (QList<RecordVersion>{{QStringLiteral("t1"), 4}}));
    EXPECT_EQ(conflictCopyVersion(Json{{"message", "x"}, {"current", {{"id", "t1"}, {"version", 3}}}}),
              (RecordVersion{QStringLiteral("t1"), 3}));
    // Without a "current" copy a refusal says nothing about a version, so there is nothing to
    // rebase onto.
    EXPECT_FALSE(conflictCopyVersion(Json{{"message", "This occurrence was already completed"}}));
    EXPECT_EQ(rebasedIdempotencyKey(QStringLiteral("abc"), 4), QStringLiteral("abc-v4"));
    // A version suffix is replaced, not added to: "abc-v4" becomes "abc-v6", not "abc-v4-v6".
    EXPECT_EQ(rebasedIdempotencyKey(QStringLiteral("abc-v4"), 6), QStringLiteral("abc-v6"));
}

} // namespace
} // namespace korvella
