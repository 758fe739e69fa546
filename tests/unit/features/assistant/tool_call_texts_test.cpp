/*
 * Checks what the assistant's tool-call cards say: titles and progress, result summaries, failure
 * texts, argument summaries, weather, result bodies, initials and the label over a group of steps.
 * textsCall builds the call state for the suites that judge a whole call or a list of calls; the
 * others pass names, codes or parsed JSON to the function under test. Rows with a label put it in
 * SCOPED_TRACE, so a failing row names itself. One failure rule, an error on the call or an
 * unsuccessful result, runs through summaries, failure texts and step labels.
 */
#include "core/json/json.h"
#include "features/assistant/cards/agent_steps_summary.h"
#include "features/assistant/cards/tool_call_card.h"
#include "features/assistant/cards/tool_call_texts.h"
#include "features/assistant/cards/tool_result_body.h"
#include "shared/components/preview/entity_result_card_parts.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

// A call from its parts; `result` is JSON text or null for none.
ToolCallState textsCall(const char* name, bool complete, const char* result, const char* error = nullptr) {
    // Each call gets the same id, so nothing checked here may depend on telling steps apart by it.
    ToolCallState::Fields f;
    f.id = QStringLiteral("c1");
    f.name = QString::fromUtf8(name);
    f.isComplete = complete;
    // Result and error are set independently and stay unset for null, so a call can be complete
    // with neither, or carry an error beside a successful result.
    if (result)
        f.result = Json::parse(result);
    if (error)
        f.error = QString::fromUtf8(error);
    return ToolCallState(std::move(f));
}

struct TitleCase {
    const char* name;
    const char* title;
    const char* progress;
};
class ToolTitles : public ::testing::TestWithParam<TitleCase> {};
TEST_P(ToolTitles, FollowTheTableOrTheDefaultRule) {
    const auto& c = GetParam();
    EXPECT_EQ(toolDisplayTitle(QString::fromUtf8(c.name)), QString::fromUtf8(c.title));
    EXPECT_EQ(toolProgressText(QString::fromUtf8(c.name)), QString::fromUtf8(c.progress));
}
// Title and progress are looked up separately, so a tool may have one without the other:
// get_goal_detail has its own title but the general progress text. The default title treats
// underscores and spaces alike as separators: send eMail_now becomes three words, and eMail keeps
// its inner capital.
INSTANTIATE_TEST_SUITE_P(
    Tools, ToolTitles,
    ::testing::Values(TitleCase{"get_tasks", "Getting Tasks", "Fetching your tasks…"},
                      TitleCase{"save_to_memory", "Saving to Memory", "Remembering this for later…"},
                      TitleCase{"get_goal_detail", "Getting Goal", "Processing…"},
                      TitleCase{"update_goal_progress", "Updating Goal", "Recording your progress…"},
                      TitleCase{"get_weather", "Checking Weather", "Looking up the forecast…"},
                      // Calendar tools have a progress text but the default title.
                      TitleCase{"get_calendar_events", "Get Calendar Events", "Fetching your calendar events…"},
                      TitleCase{"delete_calendar_event", "Delete Calendar Event", "Removing calendar event…"},
                      TitleCase{"search", "Search", "Processing…"},
                      TitleCase{"", "", "Processing…"},
                      // Empty words between doubled separators stay, and only first characters change.
                      TitleCase{"do__it", "Do  It", "Processing…"},
                      TitleCase{"send eMail_now", "Send EMail Now", "Processing…"},
                      TitleCase{"éclair_x", "Éclair X", "Processing…"},
                      TitleCase{"_lead", " Lead", "Processing…"}));

struct SummaryCase {
    const char* label;
    const char* result; // null: no result
    const char* error;  // null: none
    const char* summary;
};
class ToolSummaries : public ::testing::TestWithParam<SummaryCase> {};
TEST_P(ToolSummaries, ReadTheResultDefensively) {
    const auto& c = GetParam();
    SCOPED_TRACE(c.label);
    // The tool name is the same for each row, so the summary has to come from the result and not
    // from the name.
    EXPECT_EQ(toolResultSummary(textsCall("get_tasks", true, c.result, c.error)), QString::fromUtf8(c.summary));
}
// An error on the call wins even over a successful task list; next come success false and the
// error type, which use the result's own error text or a general one. Otherwise result_type picks
// the wording. List types read count, where absent equals 0, 1 takes the singular and 2.0 is
// accepted as 2, and a filter goes before the noun. A created task prefers its message, but one
// that is not text, such as 5, is passed over for the default.
INSTANTIATE_TEST_SUITE_P(
    Results, ToolSummaries,
    ::testing::Values(
        SummaryCase{"no result", nullptr, nullptr, "Done"},
        SummaryCase{"error set", R"({"success":true,"result_type":"task_list","count":2})", "Timed out",
                    "Failed: Timed out"},
        SummaryCase{"success false without error", R"({"success":false})", nullptr, "Failed: Operation failed"},
        SummaryCase{"success false with error", R"({"success":false,"error":"Denied"})", nullptr, "Failed: Denied"},
        SummaryCase{"error type without success is a failure", R"({"result_type":"error","error":"Nope"})", nullptr,
                    "Failed: Nope"},
        SummaryCase{"error type, no text", R"({"result_type":"error"})", nullptr, "Failed: Operation failed"},
        SummaryCase{"task list, one, filtered", R"({"result_type":"task_list","count":1,"filter":"overdue"})",
                    nullptr, "1 overdue task found"},
        SummaryCase{"task list, three", R"({"result_type":"task_list","count":3})", nullptr, "3 tasks found"},
        SummaryCase{"task list counts from count, not the list",
                    R"({"result_type":"task_list","count":0,"tasks":[{"id":"t1"}]})", nullptr, "No tasks found"},
        SummaryCase{"task list, count absent", R"({"result_type":"task_list"})", nullptr, "No tasks found"},
        SummaryCase{"note list, one", R"({"result_type":"note_list","count":1})", nullptr, "1 note found"},
        SummaryCase{"contacts", R"({"result_type":"person_list","count":4})", nullptr, "4 contacts found"},
        SummaryCase{"no areas", R"({"result_type":"area_list","count":0})", nullptr, "No areas found"},
        SummaryCase{"events", R"({"result_type":"calendar_events","count":2})", nullptr, "2 events found"},
        SummaryCase{"goals, count as a whole fraction", R"({"result_type":"goal_list","count":2.0})", nullptr,
                    "2 goals found"},
        SummaryCase{"task created, message", R"({"result_type":"task_created","message":"Added it"})", nullptr,
                    "Added it"},
        SummaryCase{"task created, default", R"({"result_type":"task_created"})", nullptr, "Task created"},
        SummaryCase{"goal updated, default", R"({"result_type":"goal_updated"})", nullptr, "Progress updated"},
        SummaryCase{"person detail, default", R"({"result_type":"person_detail"})", nullptr, "Contact"},
        SummaryCase{"event deleted", R"({"success":true,"result_type":"calendar_event_deleted"})", nullptr,
                    "Event deleted"},
        SummaryCase{"weather", R"({"result_type":"weather","location":"Lisbon"})", nullptr, "Weather for Lisbon"},
        SummaryCase{"weather without place", R"({"result_type":"weather"})", nullptr, "Weather"},
        SummaryCase{"note detail falls to the message", R"({"result_type":"note_detail","message":"Here"})",
                    nullptr, "Here"},
        SummaryCase{"unknown type", R"({"result_type":"mystery"})", nullptr, "Done"},
        SummaryCase{"message of another type", R"({"result_type":"task_created","message":5})", nullptr,
                    "Task created"}));

struct FailureCase {
    const char* label;
    const char* result;
    const char* error;
    const char* failure; // null: none
};
class ToolFailureTexts : public ::testing::TestWithParam<FailureCase> {};
TEST_P(ToolFailureTexts, ExistExactlyForFailedCalls) {
    const auto& c = GetParam();
    SCOPED_TRACE(c.label);
    const ToolCallState call = textsCall("create_task", true, c.result, c.error);
    const auto text = failureText(call);
    // Ties the two functions together: a text exists exactly when the call counts as failed.
    EXPECT_EQ(text.has_value(), toolCallIsFailure(call));
    // Both arms need one type, hence the explicit optional; a null row must match an unset text,
    // not an empty one.
    EXPECT_EQ(text, c.failure ? std::optional<QString>(QString::fromUtf8(c.failure)) : std::nullopt);
}
// The success member has to be the boolean false to mark a failure, so the text yes does not, and
// neither does a completed call with no result.
INSTANTIATE_TEST_SUITE_P(
    Calls, ToolFailureTexts,
    ::testing::Values(FailureCase{"error wins over a successful result", R"({"success":true})", "Boom", "Boom"},
                      FailureCase{"success false", R"({"success":false,"error":"No"})", nullptr, "No"},
                      FailureCase{"success false, no error", R"({"success":false})", nullptr, "Operation failed"},
                      FailureCase{"error type", R"({"result_type":"error","error":"Off"})", nullptr, "Off"},
                      FailureCase{"success not a boolean", R"({"success":"yes"})", nullptr, nullptr},
                      FailureCase{"succeeded", R"({"success":true})", nullptr, nullptr},
                      FailureCase{"no result", nullptr, nullptr, nullptr}));

struct ArgumentCase {
    const char* label;
    const char* arguments;
    const char* summary; // null: none
};
class ToolArgumentSummaries : public ::testing::TestWithParam<ArgumentCase> {};
TEST_P(ToolArgumentSummaries, TakeTheTitleOrTheFirstThreeScalars) {
    const auto& c = GetParam();
    SCOPED_TRACE(c.label);
    EXPECT_EQ(toolArgumentSummary(Json::parse(c.arguments)),
              c.summary ? std::optional<QString>(QString::fromUtf8(c.summary)) : std::nullopt);
}
// A title with visible text is quoted with its own spaces and ends the summary, so due_date is
// left out. A blank title, or one that is not text, is treated like any other scalar: its two
// spaces, with one separator space on either side, give four in a row. Scalars keep the order of
// the JSON text, so b comes before a; a Json type that sorted its keys would break that row.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ToolArgumentSummaries,
    ::testing::Values(
        ArgumentCase{"title only", R"({"title":" Call mum ","due_date":"2026-03-10"})", "\" Call mum \""},
        ArgumentCase{"blank title listed first", R"({"title":"  ","priority":"high"})", "title:    · priority: high"},
        ArgumentCase{"first three of five, in order", R"({"b":1,"a":2.5,"c":true,"d":false,"e":"x"})",
                     "b: 1 · a: 2.5 · c: true"},
        ArgumentCase{"objects, lists and nulls are skipped", R"({"tags":["a"],"when":{"d":1},"x":null,"n":7})",
                     "n: 7"},
        ArgumentCase{"only objects and lists", R"({"tags":["a"],"when":{"d":1}})", nullptr},
        ArgumentCase{"title that is not text", R"({"title":5})", "title: 5"},
        ArgumentCase{"empty", R"({})", nullptr}, ArgumentCase{"not an object", R"(["title"])", nullptr}));

struct WeatherCodeCase {
    int code;
    const char* label;
};
class ToolWeatherCodes : public ::testing::TestWithParam<WeatherCodeCase> {};
TEST_P(ToolWeatherCodes, ReadTheInterpretationTable) {
    EXPECT_EQ(toolWeatherCondition(GetParam().code).label, QString::fromUtf8(GetParam().label));
}
// The rows sit on the ends of the ranges and just past some of them. Codes between ranges, such as
// 4, 49 and 58, or outside them, such as -1 and 100, read as Cloudy. Rain and snow have two
// separate ranges each: 61 to 67 and 80 to 82 for rain, 71 to 77 and 85 to 86 for snow.
INSTANTIATE_TEST_SUITE_P(
    Codes, ToolWeatherCodes,
    ::testing::Values(WeatherCodeCase{0, "Clear"}, WeatherCodeCase{1, "Partly cloudy"},
                      WeatherCodeCase{3, "Partly cloudy"}, WeatherCodeCase{4, "Cloudy"}, WeatherCodeCase{45, "Fog"},
                      WeatherCodeCase{48, "Fog"}, WeatherCodeCase{49, "Cloudy"}, WeatherCodeCase{51, "Drizzle"},
                      WeatherCodeCase{57, "Drizzle"}, WeatherCodeCase{58, "Cloudy"}, WeatherCodeCase{61, "Rain"},
                      WeatherCodeCase{67, "Rain"}, WeatherCodeCase{80, "Rain"}, WeatherCodeCase{82, "Rain"},
                      WeatherCodeCase{71, "Snow"}, WeatherCodeCase{77, "Snow"}, WeatherCodeCase{85, "Snow"},
                      WeatherCodeCase{86, "Snow"}, WeatherCodeCase{95, "Thunderstorm"},
                      WeatherCodeCase{99, "Thunderstorm"}, WeatherCodeCase{100, "Cloudy"},
                      WeatherCodeCase{-1, "Cloudy"}));

TEST(ToolWeatherCodes, DrizzleAndRainShareTheirIcon) {
    // 53 lies among the drizzle codes and 63 among the rain codes. Their labels differ, so the
    // label table cannot show that the icon is common.
    EXPECT_EQ(toolWeatherCondition(53).icon, toolWeatherCondition(63).icon);
}

TEST(WeatherCard, RoundsTruncatesAndDropsToday) {
    // One answer mixes fractional codes, a string among the days, a broken date and absent
    // members. None of them may stop the card from being built.
    const WeatherCardContent content = weatherCardContent(Json::parse(
        R"({"unit":"celsius","current_temp":21.6,"current_code":80.9,
        "daily":["x",{"date":"2026-03-09","code":0},{"date":"2026-03-10","code":61.7,"max_temp":18.5},
        {"date":"nope","max_temp":-0.4},{"date":"2026-03-12T00:00:00Z"}]})"));
    EXPECT_EQ(content.title, QStringLiteral("Weather"));
    // 21.6 rounds to the nearest degree, and the unit celsius selects the C; the daily 18.5 below
    // rounds up to 19.
    EXPECT_EQ(content.temperature, QStringLiteral("22°C"));
    EXPECT_EQ(content.condition.label, QStringLiteral("Rain"));
    ASSERT_EQ(content.days.size(), 3); // the string is no day; the first object is today
    EXPECT_EQ(content.days[0].weekday, QStringLiteral("Tue"));
    EXPECT_EQ(content.days[0].condition.label, QStringLiteral("Rain"));
    EXPECT_EQ(content.days[0].maxTemperature, QStringLiteral("19°"));
    // A date that cannot be read leaves the weekday empty but keeps the day.
    EXPECT_EQ(content.days[1].weekday, QString());
    EXPECT_EQ(content.days[1].condition.label, QStringLiteral("Clear")); // no code reads as 0
    // -0.4 rounds to zero and must lose its minus sign; a rounded double printed directly could
    // show -0.
    EXPECT_EQ(content.days[1].maxTemperature, QStringLiteral("0°"));
    EXPECT_EQ(content.days[2].weekday, QStringLiteral("Thu"));
    // An absent maximum shows a dash, unlike an absent code, because 0° would pass for a real
    // temperature.
    EXPECT_EQ(content.days[2].maxTemperature, QStringLiteral("—"));
}

TEST(WeatherCard, KeepsSixDaysAfterTodayAndAOneDayListWhole) {
    // Builds a card from n days whose max_temp is the day's index, so a temperature tells which
    // day survived.
    const auto days = [](int n) {
        Json result = Json::parse(R"({"current_temp":50,"location":"  Porto "})");
        result["daily"] = Json::array();
        for (int i = 0; i < n; ++i)
            result["daily"].push_back(Json{{"date", "2026-03-" + std::to_string(9 + i)}, {"max_temp", i}});
        return weatherCardContent(result);
    };
    // Index 0 is dropped as today, and 1 to 6 remain. The answer names no unit, so 50 is shown as
    // Fahrenheit, and the location is trimmed. With ten days, nine follow today and the card still
    // stops at six.
    const WeatherCardContent seven = days(7);
    EXPECT_EQ(seven.title, QStringLiteral("Porto"));
    EXPECT_EQ(seven.temperature, QStringLiteral("50°F"));
    ASSERT_EQ(seven.days.size(), 6);
    EXPECT_EQ(seven.days.first().maxTemperature, QStringLiteral("1°"));
    EXPECT_EQ(seven.days.last().maxTemperature, QStringLiteral("6°"));
    EXPECT_EQ(days(10).days.size(), 6);
    // A single day has nothing after it to show, so it stays. The size is asserted before first()
    // is called, which needs a list that is not empty.
    ASSERT_EQ(days(1).days.size(), 1);
    EXPECT_EQ(days(1).days.first().maxTemperature, QStringLiteral("0°"));
}

struct BodyCase {
    const char* label;
    const char* result;
    bool hasBody;
};
class ToolResultBodies : public ::testing::TestWithParam<BodyCase> {};
TEST_P(ToolResultBodies, ExistWhenTheTypesKeyHoldsSomething) {
    const auto& c = GetParam();
    SCOPED_TRACE(c.label);
    EXPECT_EQ(hasToolResultBody(Json::parse(c.result)), c.hasBody);
}
// A list type needs a non-empty array under its key and does not check what the array holds; a
// single item needs a value that is not null, of any shape; weather needs current_temp. Deleted
// events, errors and results without a type have no body, even when an item or a list is there.
INSTANTIATE_TEST_SUITE_P(
    Results, ToolResultBodies,
    ::testing::Values(BodyCase{"task list", R"({"result_type":"task_list","tasks":[{}]})", true},
                      BodyCase{"empty task list", R"({"result_type":"task_list","tasks":[]})", false},
                      BodyCase{"list of strings still has a body", R"({"result_type":"person_list","people":["a"]})",
                               true},
                      BodyCase{"list that is not a list", R"({"result_type":"goal_list","goals":{}})", false},
                      BodyCase{"single item", R"({"result_type":"note_detail","note":{}})", true},
                      BodyCase{"single item of another shape", R"({"result_type":"person_detail","person":"x"})",
                               true},
                      BodyCase{"null item", R"({"result_type":"task_created","task":null})", false},
                      BodyCase{"weather", R"({"result_type":"weather","current_temp":3})", true},
                      BodyCase{"weather without temperature", R"({"result_type":"weather","location":"x"})", false},
                      BodyCase{"event deleted", R"({"result_type":"calendar_event_deleted","event":{}})", false},
                      BodyCase{"error", R"({"result_type":"error","task":{}})", false},
                      BodyCase{"no type", R"({"tasks":[{}]})", false}));

TEST(ToolResultTexts, FooterMemoryAndPercent) {
    EXPECT_EQ(MoreItemsFooter::textFor(2, QStringLiteral("task")), QStringLiteral("and 2 more tasks"));
    EXPECT_EQ(MoreItemsFooter::textFor(1, QStringLiteral("contact")), QStringLiteral("and 1 more contact"));
    // The number 5 is not text, so the content stays empty and does not become "5"; the field with
    // no member in this JSON is empty too.
    EXPECT_EQ(memoryCardContent(Json::parse(R"({"subject":"Tea","content":5})")),
              (MemoryCardContent{QString(), QStringLiteral("Tea"), QString()}));
    EXPECT_EQ(GoalProgressBar::percentText(0.666), QStringLiteral("67%"));
    EXPECT_EQ(GoalProgressBar::percentText(0), QStringLiteral("0%"));
    EXPECT_EQ(GoalProgressBar::percentText(1), QStringLiteral("100%"));
}

struct InitialsCase {
    const char* name;
    const char* initials;
};
class ResultCardInitials : public ::testing::TestWithParam<InitialsCase> {};
TEST_P(ResultCardInitials, TakeTheFirstTwoWords) {
    EXPECT_EQ(initialsOf(QString::fromUtf8(GetParam().name)), QString::fromUtf8(GetParam().initials));
}
// Runs of spaces and spaces at either end make no words, so a blank name has none and gets the
// question mark. A single word gives one letter, not two. The emoji takes two UTF-16 units in a
// QString, so taking one QChar per word would cut it in half.
INSTANTIATE_TEST_SUITE_P(Names, ResultCardInitials,
                         ::testing::Values(InitialsCase{"ann  lee  smith", "AL"}, InitialsCase{"   ", "?"},
                                           InitialsCase{"", "?"}, InitialsCase{"émile", "É"},
                                           InitialsCase{"Bo", "B"}, InitialsCase{" bo chen ", "BC"},
                                           InitialsCase{"😀 smile", "😀S"}));

struct StepsCase {
    const char* label;
    std::vector<ToolCallState> steps;
    ToolCallStatus status;
    int failed;
    const char* text;
};
class StepsLabels : public ::testing::TestWithParam<StepsCase> {};
TEST_P(StepsLabels, SayHowTheWorkWent) {
    const auto& c = GetParam();
    SCOPED_TRACE(c.label);
    const QList<ToolCallState> steps(c.steps.begin(), c.steps.end());
    // Status, count and text come from three separate calls on the same steps, and each row holds
    // them to one outcome.
    EXPECT_EQ(stepsGroupStatus(steps), c.status);
    EXPECT_EQ(countFailedToolCalls(steps), c.failed);
    EXPECT_EQ(stepsLabel(steps), QString::fromUtf8(c.text));
}
// Neither result has an error text: a step built from kStepsFail fails through success alone.
const char* const kStepsOk = R"({"success":true})";
const char* const kStepsFail = R"({"success":false})";
// Failure outranks running, and running outranks done. A step that is complete without a result
// counts as done. While work goes on, the label takes the display title, not the progress text, of
// the last step still running, with its place counted from 1: update_calendar_event has index 2,
// so it reads step 3, and the finished step before it still counts.
INSTANTIATE_TEST_SUITE_P(
    Steps, StepsLabels,
    ::testing::Values(
        StepsCase{"failure wins over running",
                  {textsCall("get_tasks", true, kStepsOk), textsCall("create_task", true, kStepsFail),
                   textsCall("get_notes", false, nullptr)},
                  ToolCallStatus::failed,
                  1,
                  "3 steps · 1 failed"},
        StepsCase{"all failed",
                  {textsCall("a", true, kStepsFail), textsCall("b", true, nullptr, "x")},
                  ToolCallStatus::failed,
                  2,
                  "2 steps failed"},
        StepsCase{"all done",
                  {textsCall("a", true, kStepsOk), textsCall("b", true, nullptr), textsCall("c", true, kStepsOk),
                   textsCall("d", true, kStepsOk)},
                  ToolCallStatus::success,
                  0,
                  "Worked through 4 steps"},
        StepsCase{"the last running step names the label",
                  {textsCall("get_tasks", false, nullptr), textsCall("create_task", false, nullptr)},
                  ToolCallStatus::running,
                  0,
                  "Creating Task… (step 2)"},
        StepsCase{"running behind a finished one",
                  {textsCall("get_tasks", false, nullptr), textsCall("get_weather", true, kStepsOk),
                   textsCall("update_calendar_event", false, nullptr)},
                  ToolCallStatus::running,
                  0,
                  "Update Calendar Event… (step 3)"}));

} // namespace
} // namespace korvella
