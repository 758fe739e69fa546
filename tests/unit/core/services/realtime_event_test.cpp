/*
 * Checks how server-sent event text becomes typed events, along with two small helpers, the
 * reconnect wait and the reminder key. Each stream case feeds its chunks one by one, handing the
 * unfinished text of one call to the next as a live connection would, and turns the events into
 * short strings for comparison. A case also states the text left over, whether a parse error was
 * logged and whether the cap was passed, so that data dropped silently can be told from data
 * reported as unreadable.
 */
#include "core/services/realtime_event.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvella {
namespace {

using namespace std::chrono_literals;

// Quotes around title and body make an empty text visible in the result. An event that is neither
// a reminder nor an invalidation reads as an update.
QString describe(const RealtimeEvent& event) {
    if (const auto* r = std::get_if<ReminderEvent>(&event)) {
        // One arg() call with all five texts replaces the markers in a single pass, so a marker
        // inside a title would not be filled in again.
        return QStringLiteral("reminder %1/%2 at %3 \"%4\" \"%5\"")
            .arg(r->entityType, r->entityId, r->fireAt.toIso8601(), r->title, r->body);
    }
    if (const auto* s = std::get_if<SyncInvalidateEvent>(&event)) {
        return QStringLiteral("invalidate [") + s->entities.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    return QStringLiteral("update");
}

// Also placed after unreadable data, where its arrival shows that reading went on.
const QString kTasks = QStringLiteral(R"({"type":"sync_invalidate","entities":["tasks"]})");

// Cases fill these fields by position, so one that sets cap has to spell out both flags before it.
struct SseCase {
    const char* name;
    std::vector<QString> chunks;
    // "invalidate []" stands for every kind. Repeated entities come out once: goals, goals, habits
    // gives goals,habits.
    QStringList events;      // described as above, in order
    // A CR at the end of a chunk can be the first half of a CRLF, so it may be held back here: the
    // CR-framed case gives its event and still leaves one CR over.
    QString rest;            // the unfinished text after the last chunk
    // Set for text that is not JSON, JSON that is not an object, nesting too deep and an entity
    // that is not text. An unknown type, or a known one with a required member missing, gives
    // neither an event nor a log line.
    bool parseError = false; // "[Realtime] SSE parse error: " was logged
    bool overflow = false;
    // One case lowers this to 32 and feeds 46 characters without a line end, six for the field
    // prefix and forty more, so the unfinished text passes the cap.
    qsizetype cap = maxSseBufferChars;
};

class SseFrames : public ::testing::TestWithParam<SseCase> {};

TEST_P(SseFrames, SplitAndParseAsTheStreamArrives) {
    const SseCase& c = GetParam();
    // Opened before the first split, since it has to be in place when a parse error is logged.
    test::ScopedLogCapture log;
    QString buffer;
    QStringList events;
    bool overflow = false;
    for (const auto& chunk : c.chunks) {
        SseSplit split = splitSseFrames(buffer, chunk, c.cap);
        for (const auto& event : split.events) {
            events.append(describe(event));
        }
        // The rest already includes what was unread in the old buffer, so it replaces the buffer
        // and is not appended. When a CRLF is cut between chunks, the held CR meets its LF in the
        // next call and the pair ends one line, not two.
        buffer = split.rest;
        // Stays set once any chunk has passed the cap, so a later chunk cannot hide it.
        overflow = overflow || split.overflow;
    }
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(buffer, c.rest);
    EXPECT_EQ(overflow, c.overflow);
    EXPECT_EQ(log.containsPart(QStringLiteral("[Realtime] SSE parse error: ")), c.parseError)
        << log.lines().join('\n').toStdString();
}

// The fire time is written two hours ahead of UTC, so 14:00 has to come out as 12:00.
const QString kReminder = QStringLiteral(
    R"({"type":"reminder","entity_type":"task","entity_id":"t1","fire_at":"2026-03-08T14:00:00+02:00","title":"Call","body":"Bob"})");

INSTANTIATE_TEST_SUITE_P(
    Cases, SseFrames,
    ::testing::Values(
        SseCase{"one event", {"data: " + kTasks + "\n\n"}, {"invalidate [tasks]"}, ""},
        SseCase{"an event split between chunks waits for its end",
                {"data: {\"type\":\"sync_invalid", "ate\",\"entities\":[\"notes\"]}\n", "\n"},
                {"invalidate [notes]"},
                ""},
        SseCase{"three and a half events give three",
                {"data: " + kTasks + "\n\ndata: " + kTasks + "\n\ndata: " + kTasks + "\n\ndata: {\"ty"},
                {"invalidate [tasks]", "invalidate [tasks]", "invalidate [tasks]"},
                "data: {\"ty"},
        SseCase{"comments only give no event", {": connected\n\n: keep-alive\n\n"}, {}, ""},
        SseCase{"data with no space, one space or two",
                {"data:" + kTasks + "\n\ndata: " + kTasks + "\n\ndata:  " + kTasks + "\n\n"},
                {"invalidate [tasks]", "invalidate [tasks]", "invalidate [tasks]"},
                ""},
        SseCase{"two data lines are joined with a line feed",
                {"data: {\"type\":\"sync_invalidate\",\ndata: \"entities\":[\"goals\",\"goals\",\"habits\"]}\n\n"},
                {"invalidate [goals,habits]"},
                ""},
        SseCase{"other fields are ignored",
                {"event: message\nid: 7\nretry: 100\n: note\ndata: " + kTasks + "\n\n"},
                {"invalidate [tasks]"},
                ""},
        SseCase{"CRLF framing is read like LF framing",
                {"data: " + kTasks + "\r\n\r\n: ping\r\n\r\n"},
                {"invalidate [tasks]"},
                ""},
        SseCase{"CR framing is read like LF framing", {"data: " + kTasks + "\r\r"}, {"invalidate [tasks]"}, "\r"},
        SseCase{"a CR that ends a chunk is not counted twice",
                {"data: {\"type\":\"sync_invalidate\",\r", "\ndata: \"entities\":[\"tags\"]}\r\n\r\n"},
                {"invalidate [tags]"},
                ""},
        SseCase{"a CRLF split between chunks ends one line",
                {"data: " + kTasks + "\r", "\n\r", "\n"},
                {"invalidate [tasks]"},
                ""},
        SseCase{"a reminder keeps its texts and its time in UTC",
                {"data: " + kReminder + "\n\n"},
                {"reminder task/t1 at 2026-03-08T12:00:00.000Z \"Call\" \"Bob\""},
                ""},
        SseCase{
            "missing or non-text title and body become empty",
            {R"(data: {"type":"reminder","entity_type":"habit","entity_id":"h","fire_at":"2026-03-08T12:00:00Z","title":5})"
             "\n\n"},
            {"reminder habit/h at 2026-03-08T12:00:00.000Z \"\" \"\""},
            ""},
        SseCase{"missing or non-list entities mean every kind",
                {R"(data: {"type":"sync_invalidate"})"
                 "\n\n"
                 R"(data: {"type":"sync_invalidate","entities":"tasks"})"
                 "\n\n"},
                {"invalidate []", "invalidate []"},
                ""},
        SseCase{"an update notice",
                {R"(data: {"type":"update_available","platform":"linux"})"
                 "\n\n"},
                {"update"},
                ""},
        // Dropped without a log line.
        SseCase{"a reminder without its required members or with a bad time",
                {R"(data: {"type":"reminder","entity_type":"task","fire_at":"2026-03-08T12:00:00Z"})"
                 "\n\n"
                 R"(data: {"type":"reminder","entity_type":"task","entity_id":1,"fire_at":"2026-03-08T12:00:00Z"})"
                 "\n\n"
                 R"(data: {"type":"reminder","entity_type":"task","entity_id":"t","fire_at":"tomorrow"})"
                 "\n\n"},
                {},
                ""},
        SseCase{"an update notice without a text platform",
                {R"(data: {"type":"update_available","platform":null})"
                 "\n\n"},
                {},
                ""},
        SseCase{"an unknown or missing type",
                {R"(data: {"type":"presence"})"
                 "\n\n"
                 R"(data: {"kind":"x"})"
                 "\n\n"
                 R"(data: {"type":3})"
                 "\n\n"},
                {},
                ""},
        // U+FEFF is part of the type, raw or escaped, so these are no known type.
        SseCase{"a type that starts with U+FEFF",
                {QStringLiteral("data: {\"type\":\"\uFEFFsync_invalidate\",\"entities\":[\"tasks\"]}\n\n"),
                 R"(data: {"type":"\uFEFFsync_invalidate","entities":["tasks"]})"
                 "\n\n",
                 R"(data: {"type":"\ufeffupdate_available","platform":"linux"})"
                 "\n\n"},
                {},
                ""},
        SseCase{"an empty data line", {"data:\n\n"}, {}, ""},
        // Unreadable: logged, skipped, and the next event still arrives.
        SseCase{"data that is not JSON", {"data: {oops\n\ndata: " + kTasks + "\n\n"}, {"invalidate [tasks]"}, "", true},
        SseCase{"JSON that is not an object", {"data: [1,2]\n\n"}, {}, "", true},
        SseCase{"JSON nested past the reader's depth",
                {"data: {\"type\":\"sync_invalidate\",\"x\":" + QString(100'000, QLatin1Char('[')) +
                 QString(100'000, QLatin1Char(']')) + "}\n\ndata: " + kTasks + "\n\n"},
                {"invalidate [tasks]"},
                "",
                true},
        SseCase{"an entities element that is not text",
                {R"(data: {"type":"sync_invalidate","entities":["tasks",4]})"
                 "\n\n"},
                {},
                "",
                true},
        SseCase{"unfinished text beyond the cap ends the stream",
                {"data: " + QString(40, QLatin1Char('x'))},
                {},
                "",
                false,
                true,
                32}),
    [](const ::testing::TestParamInfo<SseCase>& info) {
        // GoogleTest takes only letters, digits and underscores here, so "one event" becomes
        // one_event. The results must also differ: two cases whose names differ just in
        // punctuation would clash.
        std::string name = info.param.name;
        for (char& ch : name) {
            // The cast is needed because isalnum is undefined for negative values other than EOF,
            // which a plain char may hold.
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        }
        return name;
    });

TEST(ReconnectBackoff, DoublesToThirtySecondsWithinTwentyPercent) {
    struct Case {
        int attempt;
        double random;
        std::chrono::milliseconds wait;
    };
    // The wait is 1000 ms doubled per attempt, cut at 30000, then scaled by 0.8 + 0.4 * random.
    // Attempt 5 gives 32000, cut to 30000; random 0.0 makes that 24000. Attempt 10 with 0.999999
    // rounds to 36000, so the spread comes after the cap and may pass it. Attempt 50 must not
    // overflow the doubling, and -3 counts as 0.
    const std::vector<Case> cases{
        {0, 0.5, 1000ms},  {0, 0.0, 800ms},         {0, 0.999999, 1200ms}, {1, 0.5, 2000ms},
        {2, 0.5, 4000ms},  {3, 0.5, 8000ms},        {4, 0.5, 16000ms},     {5, 0.5, 30000ms},
        {5, 0.0, 24000ms}, {10, 0.999999, 36000ms}, {50, 0.5, 30000ms},    {-3, 0.5, 1000ms},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reconnectBackoff(c.attempt, c.random), c.wait) << c.attempt << " " << c.random;
    }
}

TEST(ReminderDedupKey, IsTypeIdAndUtcFireTime) {
    // The key uses the instant, not the offset it was written with: 14:00+02:00 becomes 12:00Z, so
    // two sources that write the same moment differently still get the same key.
    const DateTime at = DateTime::parse(QStringLiteral("2026-03-08T14:00:00+02:00"));
    EXPECT_EQ(reminderDedupKey(QStringLiteral("task"), QStringLiteral("t1"), at),
              QStringLiteral("task:t1|2026-03-08T12:00:00.000Z"));
}

} // namespace
} // namespace korvella
