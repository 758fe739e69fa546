/*
 * Runs NoteRepository against a fake transport and an entity cache, and checks what callers
 * receive, which requests go out and what the cache holds afterwards. A typical test builds a
 * NoteRepositoryRig, fills the cache, sets up the answers, drives the repository's task to its end
 * with runSync and then looks at transport->sent and the cache. The checks of what a read or a
 * create stored first wait for whenWritesSettle(), as those writes may outlast the call. The tests
 * of overlapping reads start several tasks before awaiting one, hold the answers back and release
 * them in a chosen order.
 */
#include "core/async/cancelled_error.h"
#include "core/async/wait_list.h"
#include "core/network/api_error.h"
#include "core/storage/entity_cache.h"
#include "support/held_requests.h"
#include "support/log_capture.h"
#include "support/note_fixtures.h"
#include "support/pump_until.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace korvella {
namespace {

using test::FakeTransport;
using test::noteJson;
using test::NoteRepositoryRig;

// The first match wins. A parameter that was not sent gives a null QString, which toLongLong()
// turns into 0, so a request without an offset counts as offset 0 in the tests below.
QString noteQueryValue(const HttpRequest& request, const char* name) {
    for (const auto& [key, value] : request.queryParameters)
        if (key == QLatin1String(name))
            return value;
    return {};
}

// Keeps the order of sending. The path is compared whole, so requests such as /notes/reorder or
// /notes/daily/… do not appear in the list.
QList<qint64> askedOffsets(const FakeTransport& transport) {
    QList<qint64> offsets;
    for (const HttpRequest& request : transport.sent)
        if (request.pathPart() == QLatin1String("/notes"))
            offsets << noteQueryValue(request, "offset").toLongLong();
    return offsets;
}

// Sorted, so that a test does not depend on the order in which the cache gives its entries back;
// expected lists have to be written in sorted order too. An entry without an id shows up as an
// empty string instead of ending the test with an exception.
QStringList cachedNoteIds(EntityCache& cache, const char* kind) {
    QStringList ids;
    for (const Json& entry : runSync(cache.read(QString::fromLatin1(kind))))
        ids << QString::fromStdString(entry.value("id", std::string()));
    ids.sort();
    return ids;
}

// `count` notes "n<first>" … as a JSON list.
Json notePage(qint64 first, qint64 count) {
    // Starting from an explicit array makes a count of 0 an empty list, not null. With first 4000
    // and count 2 the page holds n4000 and n4001, so ids stay distinct from page to page.
    Json page = Json::array();
    for (qint64 i = first; i < first + count; ++i)
        page.push_back(noteJson(QStringLiteral("n%1").arg(i)));
    return page;
}

// ---- paging -------------------------------------------------------------------------------------

// A server of `total` notes that sends at most `perPage` of them a page and answers `has_more` through `more`
// (given the offset after the page and the total); `pageBody` may replace the whole answer of a page.
struct NotePagingCase {
    const char* name;
    qint64 total;
    qint64 perPage;
    // A discarded value means that the has_more key is left out altogether, which differs from
    // sending null.
    std::function<Json(qint64 nextOffset, qint64 total)> more;
    // May be left empty; a nullopt result falls back to the normal page for that offset.
    std::function<std::optional<Json>(qint64 offset)> pageBody;
    QList<qint64> offsets; // the offsets asked, in order
    qint64 received;       // notes returned
};

// GoogleTest runs the parameterised cases as the suite "Notes/NotePaging", so the plain TEST
// further down can use the bare name NotePaging without two fixture classes meeting in one suite.
class NotePaging : public ::testing::TestWithParam<NotePagingCase> {};

TEST_P(NotePaging, FollowsHasMoreUntilItEndsOrAPageIsEmpty) {
    const NotePagingCase& c = GetParam();
    NoteRepositoryRig rig;
    // The captures of a coroutine lambda live in the lambda object, not in the coroutine's frame.
    // c refers to the test parameter, which outlives the test body, so the reference holds for
    // every page served.
    rig.transport->setHandler([&c](const HttpRequest& request) -> QCoro::Task<HttpResponse> {
        const qint64 offset = noteQueryValue(request, "offset").toLongLong();
        // The limit stays at 10000 on each page, even when the server has been sending fewer. It
        // is an EXPECT because the ASSERT macros use a plain return, which a coroutine may not
        // contain.
        EXPECT_EQ(noteQueryValue(request, "limit"), QStringLiteral("10000"));
        // An empty std::function throws when called, so it is tested before use.
        if (c.pageBody)
            if (std::optional<Json> body = c.pageBody(offset))
                co_return FakeTransport::answer(200, *body);
        // The last page may be short: with 10000 notes at 4000 a page, offset 8000 gives min(4000,
        // 2000) = 2000. The max turns an offset beyond the total into an empty page instead of a
        // negative count.
        const qint64 count = std::max<qint64>(0, std::min(c.perPage, c.total - offset));
        Json answer = Json::object();
        answer["notes"] = notePage(offset, count);
        // The offset passed on is the one after the notes really sent, not after the limit asked
        // for. Null cannot serve as the marker for "no key", since one of the cases sends null as
        // the value itself.
        const Json more = c.more(offset + count, c.total);
        if (!more.is_discarded())
            answer["has_more"] = more;
        co_return FakeTransport::answer(200, answer);
    });
    const QList<Note> notes = runSync(rig.repository->getAllNotes());
    // The offsets show both how far each step went and that reading ended in time: one request too
    // many adds an entry here even if it brings no notes and leaves the count below unchanged.
    EXPECT_EQ(askedOffsets(*rig.transport), c.offsets) << c.name;
    EXPECT_EQ(notes.size(), c.received) << c.name;
}

// Strictly less, so a page that ends exactly at the total is the last. For 25000 notes at 10000 a
// page the next offsets are 10000, 20000 and 25000, giving true, true and false, and no fourth
// request follows.
Json noteMoreWhileLeft(qint64 next, qint64 total) {
    return Json(next < total);
}
// With this answer has_more never ends the read; only an empty page or the page cap can.
Json noteMoreAlways(qint64, qint64) {
    return Json(true);
}
Json noteMoreAbsent(qint64, qint64) {
    return Json(Json::value_t::discarded);
}

// Only a JSON true asks for another page: missing, null, false and the text "true" all stop after
// offset 0 with 10 of the 30 notes. In the 4,000 case the repository asks 0, 4000 and 8000, adding
// what arrived rather than its limit of 10000. Test names may hold only letters, digits and
// underscores, so the cases run as Case0, Case1 and so on, and the readable name goes into the
// failure message.
INSTANTIATE_TEST_SUITE_P(
    Notes, NotePaging,
    ::testing::Values(
        NotePagingCase{"has_more true with an empty page ends", 0, 10000, noteMoreAlways, {}, {0}, 0},
        NotePagingCase{"has_more missing ends after the first page", 30, 10, noteMoreAbsent, {}, {0}, 10},
        NotePagingCase{"has_more null ends after the first page",
                       30,
                       10,
                       [](qint64, qint64) { return Json(nullptr); },
                       {},
                       {0},
                       10},
        NotePagingCase{"has_more false ends after the first page",
                       30,
                       10,
                       [](qint64, qint64) { return Json(false); },
                       {},
                       {0},
                       10},
        NotePagingCase{
            "has_more as text is not true", 30, 10, [](qint64, qint64) { return Json("true"); }, {}, {0}, 10},
        NotePagingCase{"a missing notes member is an empty page",
                       0,
                       10000,
                       noteMoreAlways,
                       [](qint64) {
                           // One key and value in double braces makes a JSON object, here without
                           // a notes member. Since has_more is true, it is the lack of notes that
                           // must end the read.
                           return std::optional<Json>(Json{{"has_more", true}});
                       },
                       {0},
                       0},
        NotePagingCase{
            "25,000 notes served 10,000 a page", 25000, 10000, noteMoreWhileLeft, {}, {0, 10000, 20000}, 25000},
        NotePagingCase{"4,000 a page while has_more: the offset follows what came",
                       10000,
                       4000,
                       noteMoreWhileLeft,
                       {},
                       {0, 4000, 8000},
                       10000}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// A server that never stops saying has_more makes the read stop at the cap, with what it gathered, and say so.
TEST(NotePaging, StopsAtThePageCap) {
    // Each page brings exactly one note, so the rule about empty pages cannot end the read, and
    // the number of notes gathered equals the number of pages asked for.
    NoteRepositoryRig rig;
    rig.transport->setHandler([](const HttpRequest& request) -> QCoro::Task<HttpResponse> {
        const qint64 offset = noteQueryValue(request, "offset").toLongLong();
        co_return FakeTransport::answer(200, Json{{"notes", notePage(offset, 1)}, {"has_more", true}});
    });
    // Has to exist before the read starts, as the message is logged while the read runs.
    test::ScopedLogCapture log;
    const QList<Note> notes = runSync(rig.repository->getAllNotes());
    EXPECT_EQ(rig.transport->countFor(QStringLiteral("/notes")), NoteRepository::kMaxNotePages);
    EXPECT_EQ(notes.size(), NoteRepository::kMaxNotePages);
    // The 100 is written out here, while the two checks above follow kMaxNotePages; a change of
    // the cap has to be carried into this text by hand.
    EXPECT_TRUE(log.containsPart(QStringLiteral("[NoteRepository] Stopped after 100 pages")));
}

// ---- the list read with its cache ---------------------------------------------------------------

struct NoteListReadCase {
    const char* name;
    ConnectivityStatus status;
    bool cached;          // the cache holds "old"
    const char* answer;   // "ok" (notes a, b), "down" (no connection), "500", "unreadable" (notes not a list)
    // Compared in the order returned, unlike cacheAfter, which is compared with sorted ids.
    QStringList expected; // the ids returned
    bool throws;
    // Checked only when the read returned; in a case that throws the value has no effect.
    bool fromServer;
    // Tells a cached list served without asking (0) from one served after the server failed (1).
    int requests;
    QStringList cacheAfter;
};

class NoteListReads : public ::testing::TestWithParam<NoteListReadCase> {};

TEST_P(NoteListReads, AnswerFromTheServerOrTheCache) {
    const NoteListReadCase& c = GetParam();
    NoteRepositoryRig rig(c.status);
    if (c.cached)
        runSync(rig.cache.putAll(QStringLiteral("note"), {noteJson(QStringLiteral("old"))}));
    // The answer is scripted for the offline cases as well; there the expected count of 0 requests
    // shows that it was not fetched. A text that matches none of the branches below counts as
    // "ok".
    const QString answer = QString::fromLatin1(c.answer);
    Json fresh = Json::array();
    fresh.push_back(noteJson(QStringLiteral("a")));
    fresh.push_back(noteJson(QStringLiteral("b")));
    if (answer == QLatin1String("down"))
        rig.transport->script({TransportFailureKind::connectionError});
    else if (answer == QLatin1String("500"))
        rig.transport->script({FakeTransport::answer(500, Json{{"message", "down"}})});
    else if (answer == QLatin1String("unreadable"))
        rig.transport->script({FakeTransport::answer(200, Json{{"notes", "nope"}})});
    else
        rig.transport->script({FakeTransport::answer(200, Json{{"notes", fresh}, {"has_more", false}})});
    // Stays empty when the read throws, so the list checks below are skipped and threw alone
    // decides the case.
    std::optional<CachedListRead<Note>> read;
    bool threw = false;
    try {
        read = runSync(rig.repository->readAllNotes());
    } catch (const ApiError&) {
        // Only ApiError is expected. Another exception type leaves the try block and fails the
        // test, so the unreadable answer, too, has to surface as an ApiError.
        threw = true;
    }
    // Without this wait the check of cacheAfter could see the cache before the new list has been
    // written to it.
    runSync(rig.cache.whenWritesSettle());
    EXPECT_EQ(threw, c.throws) << c.name;
    if (read) {
        EXPECT_EQ(test::noteIdsOf(read->items), c.expected) << c.name;
        EXPECT_EQ(read->fromServer, c.fromServer) << c.name;
    }
    EXPECT_EQ(rig.transport->countFor(QStringLiteral("/notes")), c.requests) << c.name;
    EXPECT_EQ(cachedNoteIds(rig.cache, "note"), c.cacheAfter) << c.name;
}

// The cached list stands in when there is no connection or the server answers 500. A 200 whose
// notes member is not a list is different: the server did answer, so the read throws although
// "old" is cached, and "old" stays in place because nothing usable came to replace it. A
// successful read replaces the whole list: "old" is gone afterwards, not kept beside "a" and "b".
INSTANTIATE_TEST_SUITE_P(Notes, NoteListReads,
                         ::testing::Values(NoteListReadCase{"offline, empty cache: nothing, no request",
                                                            ConnectivityStatus::offline,
                                                            false,
                                                            "ok",
                                                            {},
                                                            false,
                                                            false,
                                                            0,
                                                            {}},
                                           NoteListReadCase{"offline with a cache: the cached list",
                                                            ConnectivityStatus::offline,
                                                            true,
                                                            "ok",
                                                            {"old"},
                                                            false,
                                                            false,
                                                            0,
                                                            {"old"}},
                                           NoteListReadCase{"online: the server's list replaces the cache",
                                                            ConnectivityStatus::online,
                                                            true,
                                                            "ok",
                                                            {"a", "b"},
                                                            false,
                                                            true,
                                                            1,
                                                            {"a", "b"}},
                                           NoteListReadCase{"unreachable with a cache: the cached list",
                                                            ConnectivityStatus::online,
                                                            true,
                                                            "down",
                                                            {"old"},
                                                            false,
                                                            false,
                                                            1,
                                                            {"old"}},
                                           NoteListReadCase{"unreachable without a cache: the error",
                                                            ConnectivityStatus::online,
                                                            false,
                                                            "down",
                                                            {},
                                                            true,
                                                            false,
                                                            1,
                                                            {}},
                                           NoteListReadCase{"a 500 with a cache: the cached list",
                                                            ConnectivityStatus::online,
                                                            true,
                                                            "500",
                                                            {"old"},
                                                            false,
                                                            false,
                                                            1,
                                                            {"old"}},
                                           NoteListReadCase{"an unreadable answer fails even with a cache",
                                                            ConnectivityStatus::online,
                                                            true,
                                                            "unreadable",
                                                            {},
                                                            true,
                                                            false,
                                                            1,
                                                            {"old"}}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// The cached copy is read only when the server does not answer: one that does not decode then stands in for
// nothing, so the failure stands, and the next answer replaces it.
TEST(NoteListReads, ACacheThatDoesNotDecodeIsLoggedAndReplaced) {
    // The entry has an id and nothing else; the test rests on a Note not being decodable from
    // that.
    NoteRepositoryRig rig;
    Json broken = Json::object();
    broken["id"] = "bad";
    runSync(rig.cache.putAll(QStringLiteral("note"), {broken}));
    // The outcomes are used up in order, one per request: the first read meets the lost
    // connection, the second gets the list. That answer has no has_more, so one page completes the
    // read.
    rig.transport->script({FakeTransport::Outcome(TransportFailureKind::connectionError),
                           FakeTransport::answer(200, Json{{"notes", Json::array({noteJson(QStringLiteral("a"))})}})});
    test::ScopedLogCapture log;
    // The caller sees the ApiError of the failed request, not the decoding error of the cache,
    // which only reaches the log.
    EXPECT_THROW(runSync(rig.repository->getAllNotes()), ApiError);
    EXPECT_TRUE(log.containsPart(QStringLiteral("[NoteRepository] Cache read failed: ")));
    const QList<Note> notes = runSync(rig.repository->getAllNotes());
    runSync(rig.cache.whenWritesSettle());
    EXPECT_EQ(test::noteIdsOf(notes), QStringList{"a"});
    // The entry "bad" has to be gone, which shows that the new list replaced the old one without
    // needing to decode it.
    EXPECT_EQ(cachedNoteIds(rig.cache, "note"), QStringList{"a"});
}

// A long list is read from its texts on several workers, from the server and then, with the server out of reach,
// from the cache it left: the order stands both times.
TEST(NoteListReads, ALongListKeepsItsOrderFromTheServerAndFromTheCache) {
    constexpr int kCount = 457;
    Json page = Json::array();
    QStringList ids;
    // Ids run n0 to n456 in number order, which is not text order: "n10" sorts before "n2". A read
    // that gave the notes back sorted by id would therefore fail the comparison, as would one that
    // joined its parts in the order they finished.
    for (int i = 0; i < kCount; ++i) {
        ids << QStringLiteral("n%1").arg(i);
        page.push_back(noteJson(ids.last()));
    }
    NoteRepositoryRig rig;
    rig.transport->script({FakeTransport::answer(200, Json{{"notes", page}, {"has_more", false}}),
                           FakeTransport::Outcome(TransportFailureKind::connectionError)});
    EXPECT_EQ(test::noteIdsOf(runSync(rig.repository->getAllNotes())), ids);
    // The second read is answered from the cache alone, so the list of the first must be
    // completely written by then.
    runSync(rig.cache.whenWritesSettle());
    EXPECT_EQ(test::noteIdsOf(runSync(rig.repository->getAllNotes())), ids);
}

// ---- reads shared while they run ----------------------------------------------------------------

QCoro::Task<QStringList> sharedListReadIds(NoteRepository& repository, std::shared_ptr<CancelToken> cancel) {
    // A QCoro::Task starts running when it is created, not when it is awaited. Calling this
    // function therefore starts the read at once, which lets the tests below have several under
    // way. The repository is taken by reference and must outlive the task.
    auto reading = repository.readAllNotes(std::move(cancel));
    CachedListRead<Note> read = co_await reading;
    co_return test::noteIdsOf(read.items);
}

// Wraps the single note in a list of one id, so that both kinds of read fit the same function type
// and the same expectations. The date must match the path given in the "daily" case below.
QCoro::Task<QStringList> sharedDailyReadIds(NoteRepository& repository, std::shared_ptr<CancelToken> cancel) {
    auto getting = repository.getDailyNote(Date::fromYmd(2026, 3, 7), std::move(cancel));
    Note note = co_await getting;
    co_return QStringList{note.id()};
}

// A read several callers need at start: what the server answers to its `n`th request (a note "n<n>"), where the
// answer is cached and how the read is called.
struct SharedNoteReadCase {
    const char* name;
    const char* path;
    const char* cacheKind;
    // The number in the id shows which request an answer belongs to, so a test can tell a shared
    // answer from a newly fetched one.
    std::function<Json(int n)> answer;
    std::function<QCoro::Task<QStringList>(NoteRepository&, std::shared_ptr<CancelToken>)> read;
    // GoogleTest finds this by argument-dependent lookup and prints the case by its name; without
    // it a failure would show the raw bytes of the struct.
    friend void PrintTo(const SharedNoteReadCase& c, std::ostream* out) { *out << c.name; }
};

class SharedNoteReads : public ::testing::TestWithParam<SharedNoteReadCase> {
protected:
    // The members declared below are constructed before this body runs, so rig and held are ready.
    // From here on the answers wait until a test releases them by number.
    SharedNoteReads() { test::HeldRequests::install(*rig.transport, held, GetParam().answer); }
    QCoro::Task<QStringList> read(std::shared_ptr<CancelToken> cancel = nullptr) {
        return GetParam().read(*rig.repository, std::move(cancel));
    }
    int requests() const { return rig.transport->countFor(QString::fromLatin1(GetParam().path)); }

    NoteRepositoryRig rig;
    std::shared_ptr<test::HeldRequests> held = std::make_shared<test::HeldRequests>();
};

// Reads that overlap (a build and the sync's refresh at start) share one request and its answer; a caller whose
// token was cancelled still ends with its CancelledError, and a read after the shared one ended asks again.
TEST_P(SharedNoteReads, OverlappingReadsSendOneRequestAndACancelledCallerStillEnds) {
    const auto token = CancelToken::create();
    // All three reads are started before an answer is let go, so they overlap for certain. The one
    // that will be cancelled sits between the others, which shows that its end neither stops the
    // shared request nor keeps the later caller from its answer.
    QCoro::Task<QStringList> first = read();
    QCoro::Task<QStringList> cancelled = read(token);
    QCoro::Task<QStringList> third = read();
    // Cancelled while the answer is still held back, so the caller was waiting on the shared read
    // when its token changed.
    token->cancel(QStringLiteral("the screen left"));
    held->release(1);
    EXPECT_EQ(runSync(std::move(first)), QStringList{"n1"});
    EXPECT_EQ(runSync(std::move(third)), QStringList{"n1"});
    EXPECT_THROW(runSync(std::move(cancelled)), CancelledError);
    EXPECT_EQ(requests(), 1);
    runSync(rig.cache.whenWritesSettle());
    // The answer is stored although one of the callers that shared it was cancelled.
    EXPECT_EQ(cachedNoteIds(rig.cache, GetParam().cacheKind), QStringList{"n1"});

    // Released ahead of the read, so the second request does not have to wait. Getting n2 and not
    // n1 proves that the finished read was not reused.
    held->release(2);
    EXPECT_EQ(runSync(read()), QStringList{"n2"});
    // The token is still cancelled from above. The count of 2 on the next line includes only n1's
    // and n2's requests, so this read added none.
    EXPECT_THROW(runSync(read(token)), CancelledError) << "cancelled before: nothing is sent";
    EXPECT_EQ(requests(), 2);
}

// After a change of user (a sign-out and another sign-in) a read does not join the earlier user's, and that one's
// answer, coming last, is not stored in the next user's cache.
TEST_P(SharedNoteReads, AReadForTheNextUserIsItsOwnAndTheEarlierAnswerIsNotStoredForIt) {
    QCoro::Task<QStringList> earlier = read();
    // The first request must have reached the server before the user changes; otherwise it could
    // go out as a read of the new user and the test would prove nothing. An ASSERT, because the
    // later steps make no sense without it.
    ASSERT_TRUE(test::pumpUntil([this] { return held->served() == 1; }));
    rig.cache.setUser(QStringLiteral("u2"));
    QCoro::Task<QStringList> later = read();
    ASSERT_TRUE(test::pumpUntil([this] { return held->served() == 2; })) << "the next user's read is its own";
    // Released in reverse: the new user's answer is stored first and the earlier one arrives after
    // it, when a careless write would do the damage.
    held->release(2);
    EXPECT_EQ(runSync(std::move(later)), QStringList{"n2"});
    held->release(1);
    // The earlier caller still receives its own answer; only the storing is left out.
    EXPECT_EQ(runSync(std::move(earlier)), QStringList{"n1"});
    runSync(rig.cache.whenWritesSettle());
    // The cache now belongs to "u2". A stray write of the earlier answer would put n1 in place of
    // n2 for the list, or beside it for the daily note, and either would show here.
    EXPECT_EQ(cachedNoteIds(rig.cache, GetParam().cacheKind), QStringList{"n2"});
}

// Here the case name itself becomes part of the test name, so it may hold only letters, digits and
// underscores. The cache kinds differ: the list is looked up under "note", the daily note under
// "note_detail".
INSTANTIATE_TEST_SUITE_P(
    Reads, SharedNoteReads,
    ::testing::Values(
        SharedNoteReadCase{
            "list", "/notes", "note",
            [](int n) {
                return Json{{"notes", Json::array({noteJson(QStringLiteral("n%1").arg(n))})}, {"has_more", false}};
            },
            &sharedListReadIds},
        SharedNoteReadCase{"daily", "/notes/daily/2026-03-07", "note_detail",
                           [](int n) { return noteJson(QStringLiteral("n%1").arg(n)); }, &sharedDailyReadIds}),
    [](const auto& info) { return std::string(info.param.name); });

// The daily notes of two days are two reads, each with its own day's note.
TEST(SharedDailyNoteReads, TwoDaysAreReadApart) {
    NoteRepositoryRig rig;
    // Holds both answers until the two reads are under way, so that they would have the chance to
    // be merged if reads were matched without regard to the day.
    auto gate = std::make_shared<WaitList>();
    rig.transport->setHandler([gate](const HttpRequest& request) -> QCoro::Task<HttpResponse> {
        // Takes the last path segment, "2026-03-07" from "/notes/daily/2026-03-07", as the note's
        // id, so each answer names the day it was asked for. It is read before the wait, so the
        // request reference is not used after the coroutine has been suspended.
        const QString day = request.pathPart().section(QLatin1Char('/'), -1);
        co_await gate->wait();
        co_return FakeTransport::answer(200, noteJson(day));
    });
    QCoro::Task<Note> seventh = rig.repository->getDailyNote(Date::fromYmd(2026, 3, 7));
    QCoro::Task<Note> eighth = rig.repository->getDailyNote(Date::fromYmd(2026, 3, 8));
    gate->open();
    EXPECT_EQ(runSync(std::move(seventh)).id(), QStringLiteral("2026-03-07"));
    EXPECT_EQ(runSync(std::move(eighth)).id(), QStringLiteral("2026-03-08"));
    EXPECT_EQ(rig.transport->sent.size(), 2);
}

// ---- single notes -------------------------------------------------------------------------------

struct NoteDetailReadCase {
    const char* name;
    bool cached;
    // A function, so the outcome is built when the test runs and not while the cases are being
    // registered.
    std::function<FakeTransport::Outcome()> answer;
    // When false, nothing is checked about a returned note; the case is then decided by the error.
    bool cachedCopyReturned;
    std::optional<int> thrownStatus; // none with `throws`: a failure without status
    bool throws;
};

class NoteDetailReads : public ::testing::TestWithParam<NoteDetailReadCase> {};

TEST_P(NoteDetailReads, TheCachedCopyAnswersOnlyWhenTheServerIsOutOfReach) {
    const NoteDetailReadCase& c = GetParam();
    NoteRepositoryRig rig;
    // The title "Cached" marks the stored copy, so the check at the end can tell where the note
    // came from.
    if (c.cached)
        runSync(rig.cache.put(QStringLiteral("note_detail"), QStringLiteral("n1"),
                              noteJson(QStringLiteral("n1"), QStringLiteral("Cached"))));
    rig.transport->script({c.answer()});
    std::optional<Note> note;
    // Keeps a copy of the error, so that its status can be compared after the catch block has
    // ended.
    std::optional<ApiError> error;
    try {
        note = runSync(rig.repository->getNote(QStringLiteral("n1")));
    } catch (const ApiError& e) {
        error = e;
    }
    EXPECT_EQ(error.has_value(), c.throws) << c.name;
    if (error) {
        // Compares two optionals: a lost connection has no status, so nullopt must equal nullopt,
        // whereas a 404 must come through as 404.
        EXPECT_EQ(error->statusCode(), c.thrownStatus) << c.name;
    }
    if (c.cachedCopyReturned) {
        // An ASSERT, since the next line dereferences the optional.
        ASSERT_TRUE(note) << c.name;
        EXPECT_EQ(note->title(), QStringLiteral("Cached")) << c.name;
    }
}

// A 503 is treated like a lost connection, so the cached copy is returned and no error is raised.
// A 404 and a 401 are real answers about this note or this session, and a cached copy must not
// hide them.
INSTANTIATE_TEST_SUITE_P(
    Notes, NoteDetailReads,
    ::testing::Values(
        NoteDetailReadCase{"no connection, cached: the cached copy", true,
                           [] { return FakeTransport::Outcome(TransportFailureKind::connectionError); }, true,
                           std::nullopt, false},
        NoteDetailReadCase{"no connection, not cached: the error", false,
                           [] { return FakeTransport::Outcome(TransportFailureKind::connectionError); }, false,
                           std::nullopt, true},
        NoteDetailReadCase{"a 503, cached: the cached copy", true,
                           [] { return FakeTransport::Outcome(FakeTransport::answer(503, Json::object())); }, true,
                           std::nullopt, false},
        NoteDetailReadCase{"a 404 raises even with a cached copy", true,
                           [] { return FakeTransport::Outcome(FakeTransport::answer(404, Json::object())); }, false,
                           404, true},
        NoteDetailReadCase{"a 401 raises even with a cached copy", true,
                           [] { return FakeTransport::Outcome(FakeTransport::answer(401, Json::object())); }, false,
                           401, true}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// The id of a deep link goes into the path as one escaped segment.
TEST(NoteDetailReads, EscapeTheIdInThePath) {
    NoteRepositoryRig rig;
    rig.transport->script({FakeTransport::answer(200, noteJson(QStringLiteral("a/../b?x")))});
    runSync(rig.repository->getNote(QStringLiteral("a/../b?x")));
    ASSERT_EQ(rig.transport->sent.size(), 1);
    // Both slashes become %2F and the question mark %3F, while the dots stay as they are.
    // Unescaped, the same id would split into several segments and everything after the question
    // mark would be taken for a query.
    EXPECT_EQ(rig.transport->sent[0].pathPart(), QStringLiteral("/notes/a%2F..%2Fb%3Fx"));
}

TEST(NoteWrites, CreateCachesUnderTheAnswersId) {
    // The id sent and the id answered differ on purpose: caching under the request's id would
    // leave "client-id" in the lists checked below. The new note is stored twice, as a list entry
    // and as a detail copy.
    NoteRepositoryRig rig;
    rig.transport->script({FakeTransport::answer(201, noteJson(QStringLiteral("server-id"), QStringLiteral("T")))});
    const Note created = runSync(rig.repository->createNote(
        CreateNoteRequest({.id = QStringLiteral("client-id"), .title = QStringLiteral("T"), .isPinned = false})));
    runSync(rig.cache.whenWritesSettle());
    EXPECT_EQ(created.id(), QStringLiteral("server-id"));
    EXPECT_EQ(cachedNoteIds(rig.cache, "note"), QStringList{"server-id"});
    EXPECT_EQ(cachedNoteIds(rig.cache, "note_detail"), QStringList{"server-id"});
    // Every key travels, nulls included.
    const Json& body = *rig.transport->sent[0].data;
    for (const char* key :
         {"id", "title", "content", "content_delta", "area_id", "project_id", "is_pinned", "google_event_id"})
        EXPECT_TRUE(body.contains(key)) << key;
    // The request never set content, so the key has to be there with a null value. Updates work
    // differently: there a key that is not set is left out.
    EXPECT_TRUE(body["content"].is_null());
}

struct NoteUpdateBodyCase {
    const char* name;
    UpdateNoteRequest request;
    const char* body;
};

class NoteUpdateBody : public ::testing::TestWithParam<NoteUpdateBodyCase> {};

// updateBody is static and builds the JSON without a transport or cache, so no rig is needed.
// Whole documents are compared, so a key too many fails a case just as a missing one does.
TEST_P(NoteUpdateBody, SendsOnlyWhatIsSetAndTheClearsAsNull) {
    EXPECT_EQ(NoteRepository::updateBody(GetParam().request), Json::parse(GetParam().body)) << GetParam().name;
}

// Pin and sort order are dropped even when set: a title with isPinned true and sortOrder 5 leaves
// {"title":"T"}. A clear beats a value, so projectId "p1" with clearProjectId gives null. The
// daily flag is sent as false, which shows that "not set" and "set to false" are kept apart.
INSTANTIATE_TEST_SUITE_P(
    Notes, NoteUpdateBody,
    ::testing::Values(
        NoteUpdateBodyCase{"document and version only",
                           UpdateNoteRequest({.contentDelta = QStringLiteral("{}"), .expectedVersion = 3}),
                           R"({"content_delta":"{}","expected_version":3})"},
        NoteUpdateBodyCase{"pin and sort order never travel",
                           UpdateNoteRequest({.title = QStringLiteral("T"), .isPinned = true, .sortOrder = 5}),
                           R"({"title":"T"})"},
        NoteUpdateBodyCase{"out of every project", UpdateNoteRequest({.expectedVersion = 2, .clearProjectId = true}),
                           R"({"expected_version":2,"project_id":null})"},
        NoteUpdateBodyCase{"out of the area", UpdateNoteRequest({.expectedVersion = 2, .clearAreaId = true}),
                           R"({"expected_version":2,"area_id":null})"},
        NoteUpdateBodyCase{"into the Inbox: both cleared",
                           UpdateNoteRequest({.expectedVersion = 2, .clearAreaId = true, .clearProjectId = true}),
                           R"({"expected_version":2,"project_id":null,"area_id":null})"},
        NoteUpdateBodyCase{"a clear wins over a value",
                           UpdateNoteRequest({.projectId = QStringLiteral("p1"), .clearProjectId = true}),
                           R"({"project_id":null})"},
        NoteUpdateBodyCase{"the daily flag travels", UpdateNoteRequest({.isDailyNote = false}),
                           R"({"is_daily_note":false})"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// The null of a clear reaches the wire as null, not as an absent key.
TEST(NoteUpdateBody, AClearedProjectGoesOutAsNull) {
    NoteRepositoryRig rig;
    rig.transport->script({FakeTransport::answer(200, noteJson(QStringLiteral("n1")))});
    runSync(rig.repository->updateNote(QStringLiteral("n1"),
                                       UpdateNoteRequest({.expectedVersion = 1, .clearProjectId = true})));
    // Looks at the body the transport received, so the whole way through updateNote is covered,
    // not just updateBody.
    const Json& body = *rig.transport->sent[0].data;
    ASSERT_TRUE(body.contains("project_id"));
    EXPECT_TRUE(body["project_id"].is_null());
    // Clearing the project must not touch the area: a null here would take the note out of its
    // area as well.
    EXPECT_FALSE(body.contains("area_id"));
}

TEST(NoteWrites, DailyNotePathPadsMonthAndDay) {
    NoteRepositoryRig rig;
    rig.transport->script({FakeTransport::answer(200, noteJson(QStringLiteral("d1")))});
    runSync(rig.repository->getDailyNote(Date::fromYmd(2025, 3, 7)));
    EXPECT_EQ(rig.transport->sent[0].pathPart(), QStringLiteral("/notes/daily/2025-03-07"));
    // Only month and day are padded to two digits, so March 7 gives 03-07; the year 987 stays at
    // three digits.
    EXPECT_EQ(NoteRepository::dailyNotePath(Date::fromYmd(987, 12, 31)), QStringLiteral("/notes/daily/987-12-31"));
}

TEST(NoteWrites, DeleteOfAnUncachedIdSucceedsAndLeavesTheCache) {
    NoteRepositoryRig rig;
    runSync(rig.cache.putAll(QStringLiteral("note"), {noteJson(QStringLiteral("kept"))}));
    rig.transport->script({FakeTransport::answer(204)});
    // The id is not in the cache, so there is nothing to drop; the call must still end without an
    // exception and leave "kept" alone.
    runSync(rig.repository->deleteNote(QStringLiteral("other")));
    EXPECT_EQ(cachedNoteIds(rig.cache, "note"), QStringList{"kept"});
    EXPECT_EQ(rig.transport->sent[0].method, QStringLiteral("DELETE"));
}

TEST(NoteWrites, DeleteDropsBothCachedCopies) {
    NoteRepositoryRig rig;
    runSync(rig.cache.putAll(QStringLiteral("note"), {noteJson(QStringLiteral("n1")), noteJson(QStringLiteral("n2"))}));
    runSync(rig.cache.put(QStringLiteral("note_detail"), QStringLiteral("n1"), noteJson(QStringLiteral("n1"))));
    rig.transport->script({FakeTransport::answer(204)});
    // The cache is checked right after this call, without whenWritesSettle(), so the removal has
    // to be visible by the time the task ends. A change that lets it run on in the background
    // would break these checks.
    runSync(rig.repository->deleteNote(QStringLiteral("n1")));
    EXPECT_EQ(cachedNoteIds(rig.cache, "note"), QStringList{"n2"});
    EXPECT_TRUE(cachedNoteIds(rig.cache, "note_detail").isEmpty());
}

TEST(NoteWrites, ReorderPostsTheIdsInOrder) {
    NoteRepositoryRig rig;
    rig.transport->script({FakeTransport::answer(200, Json::object())});
    // "b" before "a" is deliberately not alphabetical, so a repository that sorted the ids on the
    // way would fail the comparison of the body.
    runSync(rig.repository->reorderNotes({QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(rig.transport->sent[0].pathPart(), QStringLiteral("/notes/reorder"));
    EXPECT_EQ(*rig.transport->sent[0].data, Json::parse(R"({"note_ids":["b","a"]})"));
}

} // namespace
} // namespace korvella
