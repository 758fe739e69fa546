/*
 * Pins the path of the habit editor's form: a state is created empty, filled from a stored habit
 * or from a template, changed by the controls, checked, summed up in one line and turned into a
 * create or update request. The state is a plain value, so most tests set its fields directly. The
 * with… functions matter where a change has to do more than set a field, above all to drop a
 * stored number the steppers cannot show. An update also needs the habit it started from, which
 * supplies the version.
 */
#include "core/time/date_time.h"
#include "features/habits/habit_editor_state.h"

#include <gtest/gtest.h>

using namespace korvella;

namespace {

// A boolean daily habit as the server would send it; the patch sets the rest.
Habit editorTestHabit(Habit::Patch patch = {}) {
    // The version is an unusual number so that the update test can tell that it came from this
    // habit and not from a default.
    Habit habit({.id = QStringLiteral("h1"),
                 .userId = QStringLiteral("u1"),
                 .title = QStringLiteral("Stretch"),
                 .version = 7,
                 .createdAt = DateTime::utc(2026, 3, 1),
                 .updatedAt = DateTime::utc(2026, 3, 1)});
    return habit.copyWith(std::move(patch));
}

// A name is needed for the form to pass validation, so each case starts from a valid state and
// changes only what it is about.
HabitEditorState namedEditorState(const QString& name = QStringLiteral("Stretch")) {
    HabitEditorState state;
    state.name = name;
    return state;
}

// Templates are looked up by name so that reordering the list does not break the tests. The result
// refers to the list's own entry, so it relies on habitTemplates() handing out a list that
// outlives the call.
const HabitTemplate& editorTemplateNamed(const QString& name) {
    for (const HabitTemplate& t : habitTemplates())
        if (t.name == name)
            return t;
    // A renamed template ends the test with this exception instead of letting it go on with a
    // wrong entry.
    throw std::runtime_error("no such template");
}

} // namespace

TEST(HabitEditorState, ANewFormIsADailyYesNoHabitToBuildWithWeekdaysReady) {
    const HabitEditorState state;
    EXPECT_EQ(state.mode, "daily");
    EXPECT_FALSE(state.quit);
    EXPECT_FALSE(state.measurable);
    // Monday to Friday are already chosen while the mode is still daily, so switching to Days
    // gives a form that passes validation without a tap.
    EXPECT_EQ(state.weekdays, (std::set<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(state.timesCount, 3);
    EXPECT_EQ(state.timesPeriod, "week");
    EXPECT_EQ(state.everyN, 3);
    // Colour and icon start without a value rather than with a default, which is what keeps them
    // out of the request later.
    EXPECT_FALSE(state.color);
    EXPECT_FALSE(state.icon);
    EXPECT_EQ(habitEditorSummary(state), "Once \u00B7 every day");
}

// The fields of the modes not in use keep their new-form values, so each case lists all of them: 3
// times, a week, every 3 days and the workweek. Changing a default breaks many cases here at once.
TEST(HabitEditorState, OpeningAHabitFillsTheFormFromItsSchedule) {
    struct Case {
        const char* what;
        Habit::Patch patch;
        QString mode;
        int timesCount;
        QString timesPeriod;
        int everyN;
        bool afterCompletion;
        std::set<int> weekdays;
    };
    const std::set<int> workweek{1, 2, 3, 4, 5};
    // The times count is the target rounded and held within 1 to 30: 2.4 gives 2, 0 gives 1 and 45
    // gives 30. The interval is held within 1 to 90, so 0 gives 1 and 120 gives 90. A measurable
    // habit's target is an amount, so 12 does not reach the count. Both interval schedules open in
    // the mode "every" and differ only in afterCompletion.
    const Case cases[] = {
        {"daily", {}, "daily", 3, "week", 3, false, workweek},
        {"unknown schedule reads daily",
         {.scheduleType = QStringLiteral("hourly")},
         "daily",
         3,
         "week",
         3,
         false,
         workweek},
        {"weekdays keep exactly the stored list",
         {.scheduleType = QStringLiteral("weekdays"), .scheduledWeekdays = QList<qint64>{6, 1, 3}},
         "weekdays",
         3,
         "week",
         3,
         false,
         {1, 3, 6}},
        {"weekdays without a list keep Monday to Friday",
         {.scheduleType = QStringLiteral("weekdays"), .scheduledWeekdays = QList<qint64>{}},
         "weekdays",
         3,
         "week",
         3,
         false,
         workweek},
        {"weekly yes/no target 4",
         {.scheduleType = QStringLiteral("times_per_period"), .period = QStringLiteral("week"), .periodTarget = 4},
         "times",
         4,
         "week",
         3,
         false,
         workweek},
        {"monthly target 2.4 rounds",
         {.scheduleType = QStringLiteral("times_per_period"), .period = QStringLiteral("month"), .periodTarget = 2.4},
         "times",
         2,
         "month",
         3,
         false,
         workweek},
        {"a day period counts as a week",
         {.scheduleType = QStringLiteral("times_per_period"), .period = QStringLiteral("day"), .periodTarget = 0},
         "times",
         1,
         "week",
         3,
         false,
         workweek},
        {"stored target 45 shows 30",
         {.scheduleType = QStringLiteral("times_per_period"), .period = QStringLiteral("week"), .periodTarget = 45},
         "times",
         30,
         "week",
         3,
         false,
         workweek},
        {"a measurable times habit keeps the count",
         {.habitKind = QStringLiteral("measurable"),
          .scheduleType = QStringLiteral("times_per_period"),
          .period = QStringLiteral("week"),
          .periodTarget = 12},
         "times",
         3,
         "week",
         3,
         false,
         workweek},
        {"fixed interval 5",
         {.scheduleType = QStringLiteral("interval_fixed"), .scheduleInterval = 5},
         "every",
         3,
         "week",
         5,
         false,
         workweek},
        {"fixed interval absent",
         {.scheduleType = QStringLiteral("interval_fixed")},
         "every",
         3,
         "week",
         3,
         false,
         workweek},
        {"interval 0 clamps to 1",
         {.scheduleType = QStringLiteral("interval_fixed"), .scheduleInterval = 0},
         "every",
         3,
         "week",
         1,
         false,
         workweek},
        {"after completion 120 shows 90",
         {.scheduleType = QStringLiteral("interval_after_completion"), .scheduleInterval = 120},
         "every",
         3,
         "week",
         90,
         true,
         workweek},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HabitEditorState state = editorStateForHabit(editorTestHabit(c.patch));
        EXPECT_EQ(state.name, "Stretch");
        EXPECT_EQ(state.mode, c.mode);
        EXPECT_EQ(state.timesCount, c.timesCount);
        EXPECT_EQ(state.timesPeriod, c.timesPeriod);
        EXPECT_EQ(state.everyN, c.everyN);
        EXPECT_EQ(state.afterCompletion, c.afterCompletion);
        EXPECT_EQ(state.weekdays, c.weekdays);
    }
}

TEST(HabitEditorState, OpeningAHabitReadsItsKindDirectionUnitColourAndIcon) {
    // The target is held as the text of an input field, hence "2.5" as a string, and this habit
    // shows that measurable and quit can be set together.
    const HabitEditorState limit = editorStateForHabit(editorTestHabit({.habitKind = QStringLiteral("measurable"),
                                                                        .periodTarget = 2.5,
                                                                        .goalDirection = QStringLiteral("at_most"),
                                                                        .unit = QStringLiteral("coffees"),
                                                                        .color = QStringLiteral("#6b9dae"),
                                                                        .icon = QStringLiteral("57820")}));
    EXPECT_TRUE(limit.measurable);
    EXPECT_TRUE(limit.quit);
    EXPECT_EQ(limit.target, "2.5");
    EXPECT_EQ(limit.unit, "coffees");
    // The hex digits are read regardless of case, and the decimal icon text 57820 is the code
    // point 0xE1DC.
    EXPECT_EQ(limit.color, QColor(0x6B9DAE));
    EXPECT_EQ(limit.icon, char32_t(0xE1DC));

    // A yes/no habit shows no target; a colour or icon that does not read is none.
    const HabitEditorState plain = editorStateForHabit(editorTestHabit({.periodTarget = 1,
                                                                        .allowMultiplePerDay = true,
                                                                        .color = QStringLiteral("#12"),
                                                                        .icon = QStringLiteral("run")}));
    EXPECT_EQ(plain.target, "");
    EXPECT_FALSE(plain.color);
    EXPECT_FALSE(plain.icon);
    EXPECT_TRUE(plain.allowMultiple);
    // The stored value is kept next to the one the control edits, because a request for a form
    // that hides the control sends the stored one.
    EXPECT_TRUE(plain.storedAllowMultiple);
}

TEST(HabitEditorState, ATemplateFillsNameKindScheduleTargetAndLook) {
    // The interval of 200 is above the stepper's 90, so the state starts with a kept interval.
    // Together with allowMultiple this gives the template something to clear.
    HabitEditorState state = editorStateForHabit(editorTestHabit(
        {.scheduleType = QStringLiteral("interval_fixed"), .scheduleInterval = 200, .allowMultiplePerDay = true}));
    state = applyHabitTemplate(state, editorTemplateNamed(QStringLiteral("Drink water")));
    EXPECT_EQ(state.name, "Drink water");
    EXPECT_TRUE(state.measurable);
    EXPECT_FALSE(state.quit);
    EXPECT_EQ(state.mode, "daily");
    EXPECT_EQ(state.target, "8");
    EXPECT_EQ(state.unit, "glasses");
    // What came from the opened habit must not leak through: a kept interval that survived here
    // could be sent later if the user went back to the interval mode.
    EXPECT_FALSE(state.allowMultiple);
    EXPECT_FALSE(state.keptInterval);
    EXPECT_EQ(state.color, QColor(0x6B9DAE));
    EXPECT_EQ(state.icon, char32_t(0xF179));
    EXPECT_EQ(habitEditorSummary(state), "8 glasses \u00B7 every day");

    state = applyHabitTemplate(state, editorTemplateNamed(QStringLiteral("Exercise")));
    EXPECT_FALSE(state.measurable);
    // Target and unit from the template before are emptied, so applying templates one after
    // another leaves no trace of the earlier one.
    EXPECT_EQ(state.target, "");
    EXPECT_EQ(state.unit, "");
    EXPECT_EQ(state.mode, "times");
    EXPECT_EQ(state.timesCount, 3);
    EXPECT_EQ(habitEditorSummary(state), "3\u00D7 per week \u00B7 separate days");

    state = applyHabitTemplate(state, editorTemplateNamed(QStringLiteral("No smoking")));
    EXPECT_TRUE(state.quit);
    // The mode goes back from "times" to "daily", which shows that the template sets the schedule
    // and does not just leave the current one in place.
    EXPECT_EQ(state.mode, "daily");
    EXPECT_EQ(habitEditorSummary(state), "Avoid \u2014 any slip counts \u00B7 every day");
    // The number of templates is fixed here, so adding or removing one means changing this line
    // too.
    EXPECT_EQ(habitTemplates().size(), 11u);
}

TEST(HabitEditorState, SummaryFollowsGoalAndSchedule) {
    struct Case {
        const char* what;
        // Each case is a function that changes a fresh valid state, which keeps the table to the
        // fields that matter for it.
        std::function<void(HabitEditorState&)> set;
        QString summary;
    };
    // The summary has two halves, the goal and the schedule. "Separate days" or "same day OK"
    // appears only for a yes/no habit to build in the times mode, the one place where that choice
    // applies.
    const Case cases[] = {
        {"once every day", [](HabitEditorState&) {}, "Once \u00B7 every day"},
        {"times, separate days", [](HabitEditorState& s) { s.mode = "times"; },
         "3\u00D7 per week \u00B7 separate days"},
        {"times, same day OK",
         [](HabitEditorState& s) {
             s.mode = "times";
             s.timesPeriod = "month";
             s.timesCount = 5;
             s.allowMultiple = true;
         },
         "5\u00D7 per month \u00B7 same day OK"},
        {"measurable daily",
         [](HabitEditorState& s) {
             s.measurable = true;
             // The blanks around the target and unit are on purpose: the summary trims both.
             s.target = " 8 ";
             s.unit = " glasses ";
         },
         "8 glasses \u00B7 every day"},
        {"limit per week",
         [](HabitEditorState& s) {
             s.measurable = true;
             s.quit = true;
             s.target = "2";
             s.unit = "coffees";
             // timesCount is still 3 here but does not appear. The amount of 2 is the goal for the
             // whole week, so the schedule half says only "per week".
             s.mode = "times";
         },
         "At most 2 coffees \u00B7 per week"},
        {"measurable without a target",
         [](HabitEditorState& s) {
             s.measurable = true;
             // A target of blanks counts as missing and shows an ellipsis, so the summary can be
             // drawn while the user is still typing.
             s.target = "  ";
         },
         "\u2026 \u00B7 every day"},
        {"avoid on chosen days",
         [](HabitEditorState& s) {
             s.quit = true;
             s.mode = "weekdays";
             // The set orders the days, so they read from Monday on whatever the order in which
             // they were chosen.
             s.weekdays = {3, 1};
         },
         "Avoid \u2014 any slip counts \u00B7 Mon, Wed"},
        {"avoid a number of times drops the counting",
         [](HabitEditorState& s) {
             s.quit = true;
             // Avoiding still shows the 3 times per week but leaves out the words about separate
             // days.
             s.mode = "times";
         },
         "Avoid \u2014 any slip counts \u00B7 3\u00D7 per week"},
        {"all seven days",
         [](HabitEditorState& s) {
             s.mode = "weekdays";
             // All seven days read the same as the daily mode, and so does an interval of 1
             // further down.
             s.weekdays = {1, 2, 3, 4, 5, 6, 7};
         },
         "Once \u00B7 every day"},
        {"an amount on days with every day taken away",
         [](HabitEditorState& s) {
             s.measurable = true;
             s.target = "6";
             s.unit = "glasses";
             s.mode = "weekdays";
             // With no day left the summary says so instead of showing an empty list; validation
             // refuses such a form separately.
             s.weekdays = {};
         },
         "6 glasses \u00B7 no day chosen yet"},
        {"every 3 days after the last check-in",
         [](HabitEditorState& s) {
             s.mode = "every";
             s.afterCompletion = true;
         },
         "Once \u00B7 every 3 days after the last check-in"},
        {"every day",
         [](HabitEditorState& s) {
             s.mode = "every";
             s.everyN = 1;
         },
         "Once \u00B7 every day"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HabitEditorState state = namedEditorState();
        c.set(state);
        EXPECT_EQ(habitEditorSummary(state), c.summary);
    }
}

TEST(HabitEditorState, ValidationStopsAtTheFirstFault) {
    struct Case {
        const char* what;
        std::function<void(HabitEditorState&)> set;
        // No value means that the form is valid.
        std::optional<QString> error;
    };
    const QString noTarget = QStringLiteral("Enter a target greater than 0");
    // The checks run in a fixed order, name, then target, then days, and only the first fault is
    // reported. Two cases break several rules at once to hold that order in place.
    const Case cases[] = {
        {"a valid form", [](HabitEditorState&) {}, std::nullopt},
        {"a blank name comes first",
         [](HabitEditorState& s) {
             // A name of blanks counts as empty. The missing target and the missing days in this
             // case must not be reported before it.
             s.name = "   ";
             s.measurable = true;
             s.mode = "weekdays";
             s.weekdays.clear();
         },
         QStringLiteral("Give your habit a name")},
        {"target 0",
         [](HabitEditorState& s) {
             s.measurable = true;
             s.target = "0";
         },
         noTarget},
        {"target -2",
         [](HabitEditorState& s) {
             s.measurable = true;
             s.target = "-2";
         },
         noTarget},
        {"target abc",
         [](HabitEditorState& s) {
             s.measurable = true;
             s.target = "abc";
         },
         noTarget},
        {"target empty", [](HabitEditorState& s) { s.measurable = true; }, noTarget},
        {"target 0.5",
         [](HabitEditorState& s) {
             s.measurable = true;
             // A fraction above 0 is enough, and the blanks around it do not stop it from being
             // read as a number.
             s.target = " 0.5 ";
         },
         std::nullopt},
        {"a yes/no habit ignores the target text", [](HabitEditorState& s) { s.target = "abc"; }, std::nullopt},
        {"target before days",
         [](HabitEditorState& s) {
             s.measurable = true;
             s.mode = "weekdays";
             s.weekdays.clear();
         },
         noTarget},
        {"no day chosen",
         [](HabitEditorState& s) {
             s.mode = "weekdays";
             s.weekdays.clear();
         },
         QStringLiteral("Pick at least one day")},
        {"no day chosen outside Days mode", [](HabitEditorState& s) { s.weekdays.clear(); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HabitEditorState state = namedEditorState();
        c.set(state);
        EXPECT_EQ(validateHabitEditor(state), c.error);
    }
}

TEST(HabitEditorState, TheFormMapsOntoTheRequestByMode) {
    struct Case {
        const char* what;
        std::function<void(HabitEditorState&)> set;
        QString scheduleType;
        QString period;
        // The target carries different things: the amount for a measurable habit, 0 for one to
        // avoid, the count for a yes/no habit in the times mode, and 1 otherwise.
        double target;
        // An interval is sent only in the mode "every" and weekdays only in the mode "weekdays";
        // everywhere else they stay without a value, even though the state still holds its
        // defaults for them.
        std::optional<qint64> interval;
        std::optional<QList<qint64>> weekdays;
        QString direction;
    };
    const QString build = QStringLiteral("at_least");
    const QString quit = QStringLiteral("at_most");
    const Case cases[] = {
        {"daily yes/no", [](HabitEditorState&) {}, "daily", "day", 1, std::nullopt, std::nullopt, build},
        {"daily avoid", [](HabitEditorState& s) { s.quit = true; }, "daily", "day", 0, std::nullopt, std::nullopt,
         quit},
        {"daily amount",
         [](HabitEditorState& s) {
             s.measurable = true;
             s.target = "2.5";
         },
         "daily", "day", 2.5, std::nullopt, std::nullopt, build},
        {"weekdays ascending",
         [](HabitEditorState& s) {
             s.mode = "weekdays";
             // The request holds the days in ascending order because the state keeps them in a
             // set.
             s.weekdays = {5, 1, 3};
         },
         "weekdays", "day", 1, std::nullopt, QList<qint64>{1, 3, 5}, build},
        {"times yes/no",
         [](HabitEditorState& s) {
             s.mode = "times";
             s.timesCount = 4;
             s.timesPeriod = "month";
         },
         "times_per_period", "month", 4, std::nullopt, std::nullopt, build},
        {"times avoid sends 0",
         [](HabitEditorState& s) {
             s.mode = "times";
             s.quit = true;
             // The count is set to show that it is ignored: avoiding sends 0 whatever the stepper
             // says.
             s.timesCount = 4;
         },
         "times_per_period", "week", 0, std::nullopt, std::nullopt, quit},
        {"times limit sends the target",
         [](HabitEditorState& s) {
             s.mode = "times";
             s.quit = true;
             s.measurable = true;
             // Here the typed 5 is sent rather than the count of 3, since the habit is measurable,
             // and the period is still the week of the times mode.
             s.target = "5";
         },
         "times_per_period", "week", 5, std::nullopt, std::nullopt, quit},
        {"every, fixed",
         [](HabitEditorState& s) {
             s.mode = "every";
             s.everyN = 10;
         },
         "interval_fixed", "day", 1, 10, std::nullopt, build},
        {"every, after completion, avoid",
         [](HabitEditorState& s) {
             s.mode = "every";
             s.afterCompletion = true;
             // everyN is not touched, so the interval of 3 in the request is the one a new form
             // starts with.
             s.quit = true;
         },
         "interval_after_completion", "day", 0, 3, std::nullopt, quit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The blanks around the name must be gone in the request's title, which every case checks
        // along the way.
        HabitEditorState state = namedEditorState(QStringLiteral("  Stretch  "));
        c.set(state);
        const CreateHabitRequest request = createRequestFromEditor(state);
        EXPECT_EQ(request.title(), "Stretch");
        EXPECT_EQ(request.scheduleType(), c.scheduleType);
        EXPECT_EQ(request.period(), c.period);
        EXPECT_DOUBLE_EQ(request.periodTarget(), c.target);
        EXPECT_EQ(request.scheduleInterval(), c.interval);
        EXPECT_EQ(request.scheduledWeekdays(), c.weekdays);
        EXPECT_EQ(request.goalDirection(), c.direction);
        EXPECT_EQ(request.habitKind(), state.measurable ? "measurable" : "boolean");
        // The editor has no input for these three, so the request leaves them without a value
        // instead of sending empty ones.
        EXPECT_FALSE(request.id());
        EXPECT_FALSE(request.description());
        EXPECT_FALSE(request.weekStart());
    }
}

TEST(HabitEditorState, UnitColourAndIconGoOnlyWhenTheyHoldSomething) {
    HabitEditorState state = namedEditorState();
    // A unit typed before switching to yes/no stays in the state, but it is not sent while the
    // habit is not measurable.
    state.unit = "glasses";
    CreateHabitRequest plain = createRequestFromEditor(state);
    EXPECT_FALSE(plain.unit());
    EXPECT_FALSE(plain.color());
    EXPECT_FALSE(plain.icon());

    state.measurable = true;
    state.target = "8";
    state.unit = "  glasses ";
    state.color = QColor(0x6b9dae);
    state.icon = char32_t(0xE1DC);
    const CreateHabitRequest full = createRequestFromEditor(state);
    EXPECT_EQ(full.unit(), "glasses");
    // The colour goes out as # and six upper-case digits, and the icon as a decimal number: 0xE1DC
    // becomes 57820. These are the forms that editorStateForHabit reads back.
    EXPECT_EQ(full.color(), "#6B9DAE");
    EXPECT_EQ(full.icon(), "57820");

    // The habit is still measurable here, so it is the blank text alone that keeps the unit out.
    state.unit = "  ";
    EXPECT_FALSE(createRequestFromEditor(state).unit());
}

TEST(HabitEditorState, AnUpdateCarriesTheVersionAndLeavesDescriptionWeekStartAndOrderAlone) {
    // Description and sort order are given values so that a request copying them from the habit
    // would fail below.
    const Habit habit = editorTestHabit({.description = QStringLiteral("morning"), .sortOrder = 4});
    const UpdateHabitRequest request = updateRequestFromEditor(editorStateForHabit(habit), habit);
    // The version is the one of the habit being edited, so the receiver can tell which state the
    // change was based on.
    EXPECT_EQ(request.expectedVersion(), 7);
    EXPECT_EQ(request.title(), "Stretch");
    EXPECT_FALSE(request.description());
    EXPECT_FALSE(request.weekStart());
    EXPECT_FALSE(request.sortOrder());
}

TEST(HabitEditorState, AStoredTargetOrIntervalBeyondTheStepperIsSentAgainUntilTheStepperMoves) {
    // 45 is beyond the 30 the stepper can show, so the state holds both: 30 for the stepper and 45
    // as the kept target. Without the kept number, opening a habit and saving it untouched would
    // lower its target.
    const Habit weekly = editorTestHabit(
        {.scheduleType = QStringLiteral("times_per_period"), .period = QStringLiteral("week"), .periodTarget = 45});
    HabitEditorState state = editorStateForHabit(weekly);
    EXPECT_EQ(state.timesCount, 30);
    EXPECT_DOUBLE_EQ(updateRequestFromEditor(state, weekly).periodTarget(), 45);
    // The summary uses the kept 45, so it describes what will be sent and not what the stepper
    // displays.
    EXPECT_EQ(habitEditorSummary(state), "45\u00D7 per week \u00B7 separate days");
    // Other controls leave it alone.
    state.timesPeriod = "month";
    state.allowMultiple = true;
    EXPECT_DOUBLE_EQ(updateRequestFromEditor(state, weekly).periodTarget(), 45);
    // The stepper's minus from the 30 it shows.
    state = withTimesCount(state, state.timesCount - 1);
    EXPECT_DOUBLE_EQ(updateRequestFromEditor(state, weekly).periodTarget(), 29);
    EXPECT_FALSE(state.keptTimesTarget);

    const Habit sparse =
        editorTestHabit({.scheduleType = QStringLiteral("interval_after_completion"), .scheduleInterval = 120});
    state = editorStateForHabit(sparse);
    EXPECT_EQ(state.everyN, 90);
    EXPECT_TRUE(state.afterCompletion);
    // The same rule for intervals: the stepper shows at most 90, while the stored 120 is what goes
    // out.
    EXPECT_EQ(updateRequestFromEditor(state, sparse).scheduleInterval(), 120);
    // Switching between fixed and after completion changes the schedule type but is no change of
    // the interval, so the 120 stays.
    state.afterCompletion = false;
    EXPECT_EQ(updateRequestFromEditor(state, sparse).scheduleInterval(), 120);
    EXPECT_EQ(updateRequestFromEditor(state, sparse).scheduleType(), "interval_fixed");
    // 90 is already what the stepper shows, yet setting it counts as a choice: the kept 120 is
    // dropped even though everyN does not change.
    state = withEveryN(state, 90);
    EXPECT_EQ(updateRequestFromEditor(state, sparse).scheduleInterval(), 90);

    // Within the range nothing is kept.
    EXPECT_FALSE(
        editorStateForHabit(editorTestHabit({.scheduleType = QStringLiteral("interval_fixed"), .scheduleInterval = 90}))
            .keptInterval);
}

TEST(HabitEditorState, AllowMultipleIsSentFromItsControlOnlyWhereTheControlIsShown) {
    // A new habit: "Same day OK" chosen, then the mode switched to Daily.
    HabitEditorState fresh = namedEditorState();
    // The choice is shown for a yes/no habit to build in the times mode. That takes three
    // conditions, and the test breaks them one at a time.
    fresh.mode = "times";
    fresh.allowMultiple = true;
    EXPECT_EQ(createRequestFromEditor(fresh).allowMultiplePerDay(), true);
    fresh.mode = "daily";
    // allowMultiple is still true in the state. With the control hidden the request falls back to
    // the stored value, which is false for a new habit.
    EXPECT_EQ(createRequestFromEditor(fresh).allowMultiplePerDay(), false);
    fresh.mode = "times";
    // Back in the times mode the control would show again, but avoiding hides it as well.
    fresh.quit = true;
    EXPECT_EQ(createRequestFromEditor(fresh).allowMultiplePerDay(), false);

    // An edited habit whose stored value is true keeps it where the control is hidden.
    const Habit habit =
        editorTestHabit({.habitKind = QStringLiteral("measurable"), .periodTarget = 3, .allowMultiplePerDay = true});
    HabitEditorState state = editorStateForHabit(habit);
    // The form's value now differs from the stored one, so the next two checks reveal which of
    // them was sent.
    state.allowMultiple = false;
    EXPECT_EQ(updateRequestFromEditor(state, habit).allowMultiplePerDay(), true);
    state.measurable = false;
    // A yes/no habit in the times mode shows the control again, so now the false from the form
    // replaces the stored true.
    state.mode = "times";
    EXPECT_EQ(updateRequestFromEditor(state, habit).allowMultiplePerDay(), false);
}

TEST(HabitEditorState, WeekdayTapsAddAndRemoveDays) {
    HabitEditorState state;
    // A new form has Monday to Friday chosen, so tapping 1 removes Monday and tapping 7 adds
    // Sunday.
    state = withWeekdayToggled(state, 1);
    state = withWeekdayToggled(state, 7);
    EXPECT_EQ(state.weekdays, (std::set<int>{2, 3, 4, 5, 7}));
    // 0 is no weekday, as the days run from 1 to 7, and a tap with it changes nothing.
    EXPECT_EQ(withWeekdayToggled(state, 0).weekdays, state.weekdays);
}
