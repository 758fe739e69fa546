/*
 * Covers how memories are read, written and compared, and which requests the memory repository
 * sends. The record tests feed JSON straight to the read functions, changing one key of a valid
 * memory at a time. The call tests send a table of coroutines through an ApiClient on a fake
 * transport, scripting the answer before the call and checking the request after it. Malformed
 * feedback is treated apart from other damage: it is dropped with a log line and the memory
 * survives, while a bad required field fails the read.
 */
#include "core/log/log.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/network/request_paths.h"
#include "data/models/memory.h"
#include "data/repositories/memory_repository.h"
#include "support/fake_transport.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvella {
namespace {

using test::FakeTransport;

// The smallest source used as a memory's hero. Its time is readable, so a test that wants a
// failure has to break it on purpose.
Json memorySourceJson(const char* id = "n1") {
    return Json{{"entity_type", "note"},
                {"entity_id", id},
                {"title", "Trip"},
                {"snippet", "We went"},
                {"occurred_at", "2025-03-05T09:00:00.000Z"}};
}

// Replaces one key or adds it if absent; the rest stays valid, so a failure can be traced to that
// key.
Json memorySourceWith(const char* key, Json value) {
    Json json = memorySourceJson();
    json[key] = std::move(value);
    return json;
}

// Leaves out months_ago, more and feedback, which shows that a memory reads without them.
Json memoryJson(const char* id = "m1") {
    return Json{{"id", id},       {"local_date", "2026-03-05"}, {"tier", "on_this_day"},
                {"years_ago", 1}, {"headline", "On"},           {"body", "You wrote"},
                {"tone", "warm"}, {"hero", memorySourceJson()}};
}

Json memoryWith(const char* key, Json value) {
    Json json = memoryJson();
    json[key] = std::move(value);
    return json;
}

// Removing a key is a different case from setting it to null, and the tier is tested both ways.
Json memoryWithout(const char* key) {
    Json json = memoryJson();
    json.erase(key);
    return json;
}

// Log lines that begin with "[memories]", the breadcrumbs of dropped feedback.
struct MemoryDropNotes {
    MemoryDropNotes() {
        // A repository fills the process's drop hook once.
        MemoryRepository repository(nullptr);
        // The callback holds this object's address, so the object must stay where it is while the
        // sink is registered.
        m_sink = addLogSink([this](const QString& line) {
            if (line.startsWith(QStringLiteral("[memories]")))
                lines.append(line);
        });
    }
    QStringList lines;

private:
    // Declared after the list and therefore destroyed before it, so the list is still alive when
    // the handle goes.
    LogSinkHandle m_sink;
};

// Shows which oddities are tolerated and which are fatal. An unknown tier falls back to months
// ago, but a missing or null one fails.
TEST(MemoryRecords, ReadingMemories) {
    struct Case {
        const char* name;
        Json json;
        bool fails;
        // Left empty in the failing cases, where there is no memory to check.
        std::function<void(const Memory&)> check;
    };
    const Case cases[] = {
        {"an unknown tier reads as months ago", memoryWith("tier", "someday"), false,
         [](const Memory& m) { EXPECT_EQ(m.tier(), MemoryTier::monthsAgo); }},
        {"a missing tier fails", memoryWithout("tier"), true, {}},
        {"a null tier fails", memoryWith("tier", nullptr), true, {}},
        {"a fraction is cut off", memoryWith("years_ago", 2.7), false,
         [](const Memory& m) { EXPECT_EQ(m.yearsAgo(), 2); }},
        {"no more items gives an empty list", memoryJson(), false,
         [](const Memory& m) { EXPECT_TRUE(m.more().isEmpty()); }},
        {"a hero that is no object fails", memoryWith("hero", "n1"), true, {}},
        {"an unreadable occurred_at fails", memoryWith("hero", memorySourceWith("occurred_at", "x")), true, {}},
        {"a missing headline fails", memoryWithout("headline"), true, {}},
        {"an unknown reason reads as none", memoryWith("feedback", {{"value", "negative"}, {"reason", "odd"}}), false,
         [](const Memory& m) {
             // Returns from this lambda only, before the empty optional would be dereferenced; the
             // loop goes on with the next case.
             ASSERT_TRUE(m.feedback());
             EXPECT_EQ(m.feedback()->value(), MemoryFeedbackValue::negative);
             EXPECT_FALSE(m.feedback()->reason());
         }},
    };
    for (const auto& c : cases) {
        if (c.fails) {
            // Accepts any exception type, because these read functions are called directly and not
            // through the repository.
            EXPECT_ANY_THROW(readMemoryAnswer(c.json)) << c.name;
            // Needed because calling the empty check of a failing case would itself throw.
            continue;
        }
        const Memory memory = readMemoryAnswer(c.json);
        c.check(memory);
    }
}

// Feedback ends in one of three ways: absent without a note, dropped with exactly one note, or
// kept. A null is plain absence, and an unknown reason is not damage, as the feedback stays
// without it.
TEST(MemoryRecords, MalformedFeedbackIsDroppedWithOneNote) {
    MemoryDropNotes notes;
    struct Case {
        const char* name;
        Json feedback;
        bool kept;
        const char* notePrefix; // null: no note
    };
    const Case cases[] = {
        {"null", nullptr, false, nullptr},
        {"a text", "positive", false, "[memories] warning: dropped memory feedback: not a JSON object (string)"},
        {"an unknown value",
         {{"value", "meh"}, {"reason", nullptr}},
         false,
         "[memories] warning: dropped unparseable memory feedback: "},
        {"an unknown reason", {{"value", "negative"}, {"reason", "odd"}}, true, nullptr},
        {"good", {{"value", "positive"}, {"reason", nullptr}}, true, nullptr},
    };
    for (const auto& c : cases) {
        // The collector lives across all cases, so old lines have to go before each read or the
        // counts would add up.
        notes.lines.clear();
        const Memory memory = readMemoryAnswer(memoryWith("feedback", c.feedback));
        EXPECT_EQ(memory.feedback().has_value(), c.kept) << c.name;
        EXPECT_EQ(memory.id(), QStringLiteral("m1")) << "the memory itself survives: " << c.name;
        if (!c.notePrefix) {
            EXPECT_TRUE(notes.lines.isEmpty()) << c.name << ": " << notes.lines.join(QLatin1Char('|')).toStdString();
        } else {
            ASSERT_EQ(notes.lines.size(), 1) << c.name;
            // Only the start is compared, since the rest of the line may carry details of the
            // value that was dropped.
            EXPECT_TRUE(notes.lines.front().startsWith(QString::fromUtf8(c.notePrefix)))
                << notes.lines.front().toStdString();
        }
    }
}

// Writing has to be lossless for what was read, because a memory that is written and read again
// must equal the first one.
TEST(MemoryRecords, WritingComparingAndCopying) {
    // A missing reason is written as an explicit null and the key is not left out.
    EXPECT_EQ(MemoryFeedback({.value = MemoryFeedbackValue::positive}).toJson(),
              (Json{{"value", "positive"}, {"reason", nullptr}}));
    const Memory memory =
        readMemoryAnswer(memoryWith("feedback", {{"value", "negative"}, {"reason", "too_repetitive"}}));
    // The same eleven keys in order, nulls written.
    std::vector<std::string> keys;
    // Kept in a variable because items() refers to the object it is called on, and a temporary
    // would be gone before the loop starts.
    const Json written = memory.toJson();
    for (const auto& [key, value] : written.items())
        keys.push_back(key);
    // The order is not alphabetical, so it holds only while the JSON type keeps keys in the order
    // of insertion. The input had no months_ago or more, yet both are written.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "local_date", "tier", "years_ago", "months_ago", "headline", "body",
                                              "tone", "hero", "more", "feedback"}));
    EXPECT_EQ(readMemoryAnswer(memory.toJson()), memory);

    // A copy tells three requests apart: a field left out keeps the old value, cleared removes it,
    // and a value replaces it. Without the separate marker, removing feedback would look the same
    // as not mentioning it.
    const Memory clearedCopy = memory.copyWith({.feedback = cleared});
    EXPECT_FALSE(clearedCopy.feedback());
    // Putting the old feedback back gives an equal memory, so clearing touched no other field.
    EXPECT_EQ(clearedCopy.copyWith({.feedback = memory.feedback()}), memory);
    EXPECT_EQ(memory.copyWith({}).feedback(), memory.feedback()) << "an empty copy keeps the feedback";

    // The same two sources in opposite order, so only the order can make the memories differ.
    Json twoMore = memoryJson();
    twoMore["more"] = Json::array({memorySourceJson("a"), memorySourceJson("b")});
    Json swapped = memoryJson();
    swapped["more"] = Json::array({memorySourceJson("b"), memorySourceJson("a")});
    EXPECT_NE(readMemoryAnswer(twoMore), readMemoryAnswer(swapped)) << "the order of more counts";

    EXPECT_TRUE(memory.toString().startsWith(
        QStringLiteral("Memory(id: m1, localDate: 2026-03-05, tier: MemoryTier.onThisDay")))
        << memory.toString().toStdString();
    EXPECT_EQ(HiddenDate({.month = 2, .day = 29}).toString(), QStringLiteral("HiddenDate(month: 2, day: 29)"));
}

// For today's answer, a null memory and a missing key both mean that there is none. An empty
// history object likewise reads as no memories and no next page.
TEST(MemoryRecords, AnswersOfTheListCalls) {
    EXPECT_FALSE(readTodayMemoryResponse(Json{{"memory", nullptr}}).memory());
    EXPECT_FALSE(readTodayMemoryResponse(Json::object()).memory());
    const MemoryHistoryResponse empty = readMemoryHistoryResponse(Json::object());
    EXPECT_TRUE(empty.memories().isEmpty());
    EXPECT_FALSE(empty.nextCursor());
    // A bad feedback in one memory of a page costs only that feedback.
    const MemoryHistoryResponse page = readMemoryHistoryResponse(
        Json{{"memories", {memoryWith("feedback", 3), memoryJson("m2")}}, {"next_cursor", "c2"}});
    // Asserted before the first element is read, and proof that neither memory was lost to the bad
    // feedback.
    ASSERT_EQ(page.memories().size(), 2);
    EXPECT_FALSE(page.memories()[0].feedback());
    EXPECT_EQ(page.nextCursor(), QStringLiteral("c2"));
}

// The transport is created by its member initialiser before the constructor's body hands it to the
// client, and the rig keeps it for scripting and inspection.
struct MemoryCallsRig {
    MemoryCallsRig() {
        client = std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport);
        memories = std::make_shared<MemoryRepository>(client);
    }
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<MemoryRepository> memories;
};

struct MemoryCallCase {
    const char* name;
    std::function<QCoro::Task<>(MemoryRepository&)> call;
    // What the transport returns with status 200; null for calls whose answer is of no interest.
    Json answer;
    QString method;
    // Compared as sent, with the escapes and the query.
    QString pathWithQuery;
    Json body;
    // Whether the request may wait in the offline queue; the value in GET rows is not looked at.
    bool queueable;
};

// Lets GoogleTest show the case by name in a failure message.
void PrintTo(const MemoryCallCase& c, std::ostream* os) {
    *os << c.name;
}

class MemoryCalls : public ::testing::TestWithParam<MemoryCallCase> {};

TEST_P(MemoryCalls, SendTheirRequest) {
    const MemoryCallCase& c = GetParam();
    MemoryCallsRig rig;
    rig.transport->script({FakeTransport::answer(200, c.answer)});
    runSync(c.call(*rig.memories));
    ASSERT_EQ(rig.transport->sent.size(), 1);
    const HttpRequest& sent = rig.transport->sent.front();
    EXPECT_EQ(sent.method, c.method);
    EXPECT_EQ(sent.pathWithQuery(), c.pathWithQuery);
    // No data and null data both count as having no body.
    if (c.body.is_null()) {
        EXPECT_FALSE(sent.data.has_value() && !sent.data->is_null());
    } else {
        ASSERT_TRUE(sent.data.has_value());
        EXPECT_EQ(*sent.data, c.body);
    }
    // Only writes can be queued, so reads are left out of this check.
    if (c.method != QLatin1String("GET")) {
        EXPECT_EQ(requestPaths::isQueueable(sent), c.queueable);
    }
}

// The id falls back to an empty string when there is no memory, so the comparison fails cleanly
// instead of dereferencing an empty optional. An ASSERT could not guard it, because its plain
// return does not compile in a coroutine.
QCoro::Task<> memoryCallToday(MemoryRepository& r) {
    auto t = r.getToday();
    const TodayMemoryResponse today = co_await t;
    EXPECT_EQ(today.memory() ? today.memory()->id() : QString(), QStringLiteral("m1"));
}
// Without a cursor the path must be just "/memories?limit=20", with no empty cursor parameter. The
// answer has no next_cursor, so the page reports none.
QCoro::Task<> memoryCallFirstPage(MemoryRepository& r) {
    auto t = r.getHistory(std::nullopt);
    const MemoryHistoryResponse page = co_await t;
    EXPECT_FALSE(page.nextCursor());
}
// The cursor is passed on unchanged as "cursor=o20" after the limit.
QCoro::Task<> memoryCallNextPage(MemoryRepository& r) {
    auto t = r.getHistory(QStringLiteral("o20"));
    const MemoryHistoryResponse page = co_await t;
    EXPECT_EQ(page.memories().size(), 1);
}
// The slash in the id must become "%2F", or "b" would turn into a segment of its own.
QCoro::Task<> memoryCallSeen(MemoryRepository& r) {
    co_await r.markSeen(QStringLiteral("a/b"));
}
QCoro::Task<> memoryCallPositive(MemoryRepository& r) {
    auto t = r.setFeedback(QStringLiteral("m1"), MemoryFeedbackValue::positive, std::nullopt);
    const Memory memory = co_await t;
    EXPECT_EQ(memory.id(), QStringLiteral("m1"));
}
// Only the request matters here: the scripted answer carries positive feedback, and it is not
// looked at. The reason must be sent as "dont_show_topic".
QCoro::Task<> memoryCallNegative(MemoryRepository& r) {
    auto t = r.setFeedback(QStringLiteral("m1"), MemoryFeedbackValue::negative, MemoryFeedbackReason::dontShowTopic);
    co_await t;
}
QCoro::Task<> memoryCallClearFeedback(MemoryRepository& r) {
    auto t = r.clearFeedback(QStringLiteral("m1"));
    co_await t;
}
// The date is a path segment and goes out as the given text.
QCoro::Task<> memoryCallHide(MemoryRepository& r) {
    co_await r.hideDate(QStringLiteral("2025-03-05"));
}
QCoro::Task<> memoryCallDismiss(MemoryRepository& r) {
    co_await r.dismiss(QStringLiteral("m?1"));
}
QCoro::Task<> memoryCallDelete(MemoryRepository& r) {
    co_await r.deleteMemory(QStringLiteral("m#1"));
}
// Expects the count from the answer. This call must not be queued, in contrast to deleting a
// single memory.
QCoro::Task<> memoryCallClearAll(MemoryRepository& r) {
    auto t = r.clearAll();
    const qint64 removed = co_await t;
    EXPECT_EQ(removed, 5);
}
// The answer gives removed as the text "5", which reads as 0 and does not fail. The knowledge
// repository is stricter and throws for a count given as text.
QCoro::Task<> memoryCallClearAllUnread(MemoryRepository& r) {
    auto t = r.clearAll();
    const qint64 removed = co_await t;
    EXPECT_EQ(removed, 0);
}
// The scripted item has no title, which must leave the title absent and not reject the item.
QCoro::Task<> memoryCallSuppressions(MemoryRepository& r) {
    auto t = r.getSuppressions();
    const QList<SuppressedItem> items = co_await t;
    EXPECT_EQ(items.size(), 1);
    // Guards front(), since the expectation above records a failure but does not stop the
    // coroutine.
    if (!items.isEmpty()) {
        EXPECT_FALSE(items.front().title());
    }
}
// The answer's dates value is a text; that reads as no hidden dates and raises no error.
QCoro::Task<> memoryCallHiddenDatesNotAList(MemoryRepository& r) {
    auto t = r.getHiddenDates();
    const QList<HiddenDate> dates = co_await t;
    EXPECT_TRUE(dates.isEmpty());
}
// The scripted day is 29.9 and is cut to 29. The 29th of February passes because a hidden date has
// no year to check it against.
QCoro::Task<> memoryCallHiddenDates(MemoryRepository& r) {
    auto t = r.getHiddenDates();
    const QList<HiddenDate> dates = co_await t;
    const QList<HiddenDate> expected{HiddenDate({.month = 2, .day = 29})};
    EXPECT_EQ(dates, expected);
}
// The dots and the slash stay within one segment, "..%2Fx", so the id is accepted. A bare ".." is
// refused by the test further down.
QCoro::Task<> memoryCallRestore(MemoryRepository& r) {
    co_await r.restoreSuppressedItem(QStringLiteral("note"), QStringLiteral("../x"));
}
QCoro::Task<> memoryCallUnhide(MemoryRepository& r) {
    co_await r.unhideDate(QStringLiteral("2000-03-05"));
}

// Inner braces around a single object make a list of one, which the next page case relies on when
// it expects one memory.
const Json kMemoryPage{{"memories", {memoryJson()}}};
// Answers both feedback cases, the positive and the negative one.
const Json kFeedbackMemory = memoryWith("feedback", {{"value", "positive"}, {"reason", nullptr}});

INSTANTIATE_TEST_SUITE_P(
    Memories, MemoryCalls,
    ::testing::Values(
        MemoryCallCase{"today", memoryCallToday, {{"memory", memoryJson()}}, "GET", "/memories/today", nullptr, false},
        MemoryCallCase{"first page", memoryCallFirstPage, kMemoryPage, "GET", "/memories?limit=20", nullptr, false},
        MemoryCallCase{"next page", memoryCallNextPage, kMemoryPage, "GET", "/memories?limit=20&cursor=o20", nullptr,
                       false},
        MemoryCallCase{"seen, id escaped", memoryCallSeen, nullptr, "POST", "/memories/a%2Fb/seen", nullptr, true},
        MemoryCallCase{"positive",
                       memoryCallPositive,
                       kFeedbackMemory,
                       "PUT",
                       "/memories/m1/feedback",
                       {{"value", "positive"}, {"reason", nullptr}},
                       true},
        MemoryCallCase{"negative with reason",
                       memoryCallNegative,
                       kFeedbackMemory,
                       "PUT",
                       "/memories/m1/feedback",
                       {{"value", "negative"}, {"reason", "dont_show_topic"}},
                       true},
        MemoryCallCase{"clear feedback", memoryCallClearFeedback, memoryJson(), "DELETE", "/memories/m1/feedback",
                       nullptr, true},
        MemoryCallCase{"hide a date", memoryCallHide, nullptr, "POST", "/memories/dates/2025-03-05/hide", nullptr,
                       true},
        MemoryCallCase{"dismiss", memoryCallDismiss, nullptr, "POST", "/memories/m%3F1/dismiss", nullptr, true},
        MemoryCallCase{"delete", memoryCallDelete, nullptr, "DELETE", "/memories/m%231", nullptr, true},
        MemoryCallCase{
            "clear all, never queued", memoryCallClearAll, {{"removed", 5}}, "DELETE", "/memories", nullptr, false},
        MemoryCallCase{"clear all, removed as text",
                       memoryCallClearAllUnread,
                       {{"removed", "5"}},
                       "DELETE",
                       "/memories",
                       nullptr,
                       false},
        MemoryCallCase{"suppressions",
                       memoryCallSuppressions,
                       {{"items", {{{"entity_type", "note"}, {"entity_id", "n1"}}}}},
                       "GET",
                       "/memories/suppressions",
                       nullptr,
                       false},
        MemoryCallCase{"hidden dates not a list",
                       memoryCallHiddenDatesNotAList,
                       {{"dates", "x"}},
                       "GET",
                       "/memories/hidden-dates",
                       nullptr,
                       false},
        MemoryCallCase{"hidden dates",
                       memoryCallHiddenDates,
                       {{"dates", {{{"month", 2}, {"day", 29.9}}}}},
                       "GET",
                       "/memories/hidden-dates",
                       nullptr,
                       false},
        MemoryCallCase{"restore, segments escaped", memoryCallRestore, nullptr, "DELETE",
                       "/memories/suppressions/note/..%2Fx", nullptr, true},
        MemoryCallCase{"unhide", memoryCallUnhide, nullptr, "DELETE", "/memories/dates/2000-03-05/hide", nullptr,
                       true}));

// One rig serves the whole loop, because nothing may be sent in any round and a single check at
// the end covers them all.
TEST(MemoryCallsRefused, UnsafeIdsSendNothing) {
    MemoryCallsRig rig;
    // Besides the empty and dotted parts, the word "all" is refused, even where the id is followed
    // by a further segment as in markSeen.
    for (const char* id : {"", ".", "..", "all"}) {
        EXPECT_THROW(runSync(rig.memories->deleteMemory(QString::fromLatin1(id))), ApiError) << id;
        EXPECT_THROW(runSync(rig.memories->markSeen(QString::fromLatin1(id))), ApiError) << id;
        EXPECT_THROW(runSync(rig.memories->hideDate(QString::fromLatin1(id))), ApiError) << id;
        EXPECT_THROW(runSync(rig.memories->restoreSuppressedItem(QStringLiteral("note"), QString::fromLatin1(id))),
                     ApiError)
            << id;
    }
    EXPECT_TRUE(rig.transport->sent.isEmpty());
}

// Here the list itself is fine but its element is a number. Unlike a dates value that is no list,
// this is not read as empty and fails the call.
TEST(MemoryCallsRefused, AListElementThatIsNoObjectFailsTheCall) {
    MemoryCallsRig rig;
    rig.transport->script({FakeTransport::answer(200, Json{{"items", {1}}})});
    EXPECT_THROW(runSync(rig.memories->getSuppressions()), ApiError);
}

} // namespace
} // namespace korvella
