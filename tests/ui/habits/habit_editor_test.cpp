/*
 * Drives the habit editor sheet with clicks, key presses and direct state changes in a shown
 * window, and checks the form, the toasts, the writes that reach a fake repository and the answer
 * given to the opener. A test calls start() to build the container and window, then open() to show
 * the sheet as the top overlay and get it back. Input changes the sheet's state, and settle() lets
 * Qt events and provider updates run before the widgets are read. The answer arrives through a
 * callback that fills finished and result. The last tests build single form controls directly,
 * without the fixture.
 */
#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "features/habits/habit_editor.h"
#include "features/habits/habit_form_controls.h"
#include "features/habits/habit_providers.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/utils/motion_settings.h"
#include "support/fake_habit_repository.h"
#include "support/manual_frame_time.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "unit/features/habits/habit_fixtures.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

// The editor in a shown window over a fake habit server; the real habit writes go through it.
class HabitEditorSheets : public testing::ManualFrameTime {
protected:
    // The subscriptions and the window both depend on the container, so they go before it. The
    // animation switch sits in a process-wide singleton and would carry over into later tests if
    // it were not put back here. The base fixture is torn down last, once nothing built on top of
    // it is left.
    void TearDown() override {
        m_toasts.close();
        m_habits.close();
        window.reset();
        container.reset();
        MotionSettings::instance().setDisableAnimations(false);
        testing::ManualFrameTime::TearDown();
    }

    // The fake is filled before the container exists, so the first load of the habit list already
    // finds the given habits. With no argument the list is empty, which suits the tests that
    // create a habit.
    void start(QList<Habit> habits = {}) {
        repository = std::make_shared<test::FakeHabitRepository>();
        repository->habits = std::move(habits);
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            habitRepositoryProvider.overrideWithValue(std::static_pointer_cast<HabitRepository>(repository))});
        m_habits = container->listen(habitsProvider, [](const auto&) {});
        // Waits for the first load to finish, so the editor opens over a loaded list and a later
        // list call can be told apart from this one.
        runSync(container->future(habitsProvider));
        window = std::make_unique<QWidget>();
        window->resize(720, 900);
        setProviderScope(window.get(), *container);
        window->show();
        // Qt gives keyboard focus to a widget only inside the active window, and both the
        // hasFocus() check and the typing tests rely on that focus.
        QApplication::setActiveWindow(window.get());
        m_toasts = container->listen(toastProvider, [](const auto&) {});
        settle();
    }
    // One pass is not enough, because handling an event can change a provider and flushing a
    // provider can post new events. The eight rounds are a fixed number, not a test for quiet, so
    // a longer chain of updates would still be pending afterwards.
    void settle() {
        for (int i = 0; i < 8; ++i) {
            QCoreApplication::processEvents();
            container->flush();
        }
    }
    // Gives back null when no overlay is open or when the top one holds something other than an
    // editor sheet, so callers assert on it before use. The finished and result members are not
    // reset here: a test that opens a second sheet has to clear finished itself, or it would read
    // the first sheet's answer.
    HabitEditorSheet* open(std::optional<Habit> habit = std::nullopt) {
        openHabitEditor(*container, window.get(), std::move(habit), [this](std::optional<Habit> saved) {
            finished = true;
            result = std::move(saved);
        });
        settle();
        Overlay* top = OverlayHost::of(window.get())->topOverlay();
        return top ? qobject_cast<HabitEditorSheet*>(top->content()) : nullptr;
    }
    // Closes through the overlay, not through the sheet. With nothing open it just settles.
    void dismissOpenEditor() {
        if (Overlay* top = OverlayHost::of(window.get())->topOverlay())
            top->dismiss();
        settle();
    }
    // An empty string stands for no toast at all, so a test that expects some toast checks that
    // the text is not empty.
    QString toastText() {
        const std::optional<Toast> t = container->read(toastProvider);
        return t ? t->message() : QString();
    }
    // The keys go in at the cursor and nothing is cleared first, so the text adds to what the
    // field already holds: " daily" typed into "Read" gives "Read daily".
    void type(HabitTextField* field, const QString& text) {
        field->lineEdit()->setFocus();
        QTest::keyClicks(field->lineEdit(), text);
        settle();
    }

    // The container's override shares this same object, so a test can change the stored habits,
    // queue a failure or count calls while the editor is using it.
    std::shared_ptr<test::FakeHabitRepository> repository;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> window;
    // Tells whether the callback has run at all, which result alone cannot: an empty result means
    // either no answer yet or a dismissed sheet.
    bool finished = false;
    std::optional<Habit> result;

private:
    // Held as members so the two providers keep a listener for the whole test, and closed by hand
    // in TearDown().
    Subscription m_habits;
    Subscription m_toasts;
};

TEST_F(HabitEditorSheets, ANewHabitReadsNewHabitUntilANameIsTypedAndStartsOnADailyYesNo) {
    start();
    HabitEditorSheet* sheet = open();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->header()->shownText(), "New habit");
    EXPECT_TRUE(sheet->header()->showsPlaceholder());
    ASSERT_TRUE(sheet->templateRow());
    EXPECT_EQ(sheet->templateRow()->pills().size(), 11);
    EXPECT_EQ(sheet->scheduleChoice()->selected(), "daily");
    EXPECT_EQ(sheet->goalChoice()->selected(), "build");
    EXPECT_EQ(sheet->typeChoice()->labels(), (QStringList{"Yes / No", "Amount"}));
    // isVisibleTo(sheet) asks whether the form itself hides the field, so the answer does not
    // depend on the field being scrolled into view.
    EXPECT_FALSE(sheet->targetField()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->submitButton()->label(), "Create habit");
    EXPECT_TRUE(sheet->nameField()->lineEdit()->hasFocus());

    // The two leading spaces are typed on purpose: the header has to show the trimmed name.
    type(sheet->nameField(), QStringLiteral("  Stretch"));
    EXPECT_EQ(sheet->header()->shownText(), "Stretch");
    EXPECT_EQ(sheet->summaryBanner()->text(), "Once \u00B7 every day");
}

// The form's rows come and go with the kind and the schedule: the sheet stays inside the window (its column scrolls)
// and its top edge never drops back as rows go, in a short window and a tall one.
TEST_F(HabitEditorSheets, TheSheetStaysInTheWindowAndKeepsItsTopAsTheFormChanges) {
    // The steps build on one another, since each one edits the state the sheet has at that moment.
    // The second step, for example, still has the "times" mode from the first and adds an amount
    // to it, which shows the rows of both together.
    const struct {
        const char* what;
        std::function<void(HabitEditorState&)> set;
    } steps[] = {
        {"times, yes / no", [](HabitEditorState& s) { s.mode = QStringLiteral("times"); }},
        {"times, an amount", [](HabitEditorState& s) { s.measurable = true; }},
        {"back to yes / no", [](HabitEditorState& s) { s.measurable = false; }},
        {"days", [](HabitEditorState& s) { s.mode = QStringLiteral("weekdays"); }},
        {"every", [](HabitEditorState& s) { s.mode = QStringLiteral("every"); }},
        {"daily", [](HabitEditorState& s) { s.mode = QStringLiteral("daily"); }},
    };
    for (const int windowHeight : {560, 1400}) {
        SCOPED_TRACE(windowHeight);
        start();
        window->resize(720, windowHeight);
        settle();
        HabitEditorSheet* sheet = open();
        ASSERT_TRUE(sheet);
        // The starting point for the comparison. It moves along with each step, so the sheet is
        // compared with its last position and not with its first: once the top has risen, it may
        // not sink back.
        int top = sheet->geometry().top();
        for (const auto& step : steps) {
            SCOPED_TRACE(step.what);
            HabitEditorState next = sheet->state();
            step.set(next);
            sheet->setState(next);
            settle();
            const QRect place = sheet->geometry();
            EXPECT_LE(place.top(), top); // never moves down
            // Together with the check on the bottom edge this limits the height: in the 560 window
            // the sheet may cover rows 48 to 559, which is 512 pixels at most.
            EXPECT_GE(place.top(), 48);  // never over the whole window
            // QRect::bottom() is the last row inside the rectangle, so a window 560 high ends at
            // 559.
            EXPECT_LE(place.bottom(), windowHeight - 1);
            top = place.top();
            // The column scrolls to everything it holds, the submit button too.
            sheet->scrollArea()->ensureWidgetVisible(sheet->submitButton());
            // The visible region is empty when the scroll area clips the button away entirely, so
            // this proves that at least a part of it can be reached by scrolling.
            EXPECT_FALSE(sheet->submitButton()->visibleRegion().isEmpty());
        }
        dismissOpenEditor();
    }
}

// The segments are found by key and not by label, because the labels change with the goal. Going
// from build to quit turns "Yes / No" and "Amount" into "Avoid" and "Limit", while the chosen key
// stays "measurable" and the target field takes the wording of a limit.
TEST_F(HabitEditorSheets, QuitOrLimitRelabelsTheTypeAndTheTargetHint) {
    start();
    HabitEditorSheet* sheet = open();
    ASSERT_TRUE(sheet);
    sheet->typeChoice()->segment("measurable")->click();
    settle();
    EXPECT_TRUE(sheet->targetField()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->targetField()->hint(), "Target (e.g. 8)");
    EXPECT_EQ(sheet->unitField()->hint(), "Unit (glasses)");

    sheet->goalChoice()->segment("quit")->click();
    settle();
    EXPECT_EQ(sheet->typeChoice()->labels(), (QStringList{"Avoid", "Limit"}));
    EXPECT_EQ(sheet->typeChoice()->selected(), "measurable");
    EXPECT_EQ(sheet->targetField()->hint(), "Limit (e.g. 5)");
    // Tapping the chosen segment again reports it again and changes nothing.
    sheet->goalChoice()->segment("quit")->click();
    settle();
    // A second click must not act as a toggle and send the goal back to build.
    EXPECT_TRUE(sheet->state().quit);
}

TEST_F(HabitEditorSheets, ATemplateFillsTheForm) {
    start();
    HabitEditorSheet* sheet = open();
    ASSERT_TRUE(sheet);
    // A single click has to fill the name, type, target and unit together, and the header and the
    // summary have to follow from the same state.
    sheet->templateRow()->pills().front()->click(); // "Drink water"
    settle();
    EXPECT_EQ(sheet->nameField()->text(), "Drink water");
    EXPECT_EQ(sheet->header()->shownText(), "Drink water");
    EXPECT_EQ(sheet->typeChoice()->selected(), "measurable");
    EXPECT_EQ(sheet->targetField()->text(), "8");
    EXPECT_EQ(sheet->unitField()->text(), "glasses");
    EXPECT_EQ(sheet->summaryBanner()->text(), "8 glasses \u00B7 every day");
    // Counting the selected swatches checks that the template's colour is one of the palette's and
    // matches a single swatch, without tying the test to a particular colour.
    int chosenSwatches = 0;
    for (HabitColorSwatch* swatch : sheet->appearancePicker()->swatches())
        chosenSwatches += swatch->isSelected() ? 1 : 0;
    EXPECT_EQ(chosenSwatches, 1);
}

TEST_F(HabitEditorSheets, TheSteppersStopAtTheirEnds) {
    start();
    HabitEditorSheet* sheet = open();
    ASSERT_TRUE(sheet);
    sheet->scheduleChoice()->segment("times")->click();
    settle();
    HabitStepper* times = sheet->timesStepper();
    ASSERT_TRUE(times->isVisibleTo(sheet));
    EXPECT_EQ(times->value(), 3);
    EXPECT_EQ(times->label(), "times per week");
    // There is no settle() between the two presses, so the second has to count from the result of
    // the first: 3 goes to 2 and then to 1, the lowest value, where minus is disabled.
    times->minusButton()->click();
    times->minusButton()->click();
    settle();
    EXPECT_EQ(sheet->state().timesCount, 1);
    EXPECT_FALSE(times->minusButton()->isEnabled());
    EXPECT_TRUE(times->plusButton()->isEnabled());
    EXPECT_TRUE(sheet->countingChoice()->isVisibleTo(sheet));

    sheet->scheduleChoice()->segment("every")->click();
    settle();
    HabitStepper* every = sheet->intervalStepper();
    // Two presses are enough to reach an interval of one day. There the label turns singular and
    // the summary reads the same as for a daily habit.
    for (int i = 0; i < 2; ++i)
        every->minusButton()->click();
    settle();
    EXPECT_EQ(every->label(), "day");
    EXPECT_FALSE(every->minusButton()->isEnabled());
    EXPECT_EQ(sheet->summaryBanner()->text(), "Once \u00B7 every day");
}

// The checks run in order, name first and target second, and each refusal shows its own toast.
// Neither may reach the repository or run the callback.
TEST_F(HabitEditorSheets, AnInvalidFormShowsWhyAndSendsNothing) {
    start();
    HabitEditorSheet* sheet = open();
    ASSERT_TRUE(sheet);
    sheet->submitButton()->click();
    settle();
    EXPECT_EQ(toastText(), "Give your habit a name");
    // With a name in place the next refusal can only come from the target, where "abc" gives no
    // number above 0.
    type(sheet->nameField(), QStringLiteral("Water"));
    sheet->typeChoice()->segment("measurable")->click();
    settle();
    type(sheet->targetField(), QStringLiteral("abc"));
    // Return in the target field submits the form just as the button does, so it has to pass
    // through the same checks.
    QTest::keyClick(sheet->targetField()->lineEdit(), Qt::Key_Return);
    settle();
    EXPECT_EQ(toastText(), "Enter a target greater than 0");
    EXPECT_EQ(repository->count("create"), 0);
    EXPECT_FALSE(finished);
}

TEST_F(HabitEditorSheets, DaysStartOnTheWorkweekAndNoDayLeftIsRefused) {
    start();
    HabitEditorSheet* sheet = open();
    ASSERT_TRUE(sheet);
    type(sheet->nameField(), QStringLiteral("Stretch"));
    EXPECT_FALSE(sheet->weekdayPicker()->isVisibleTo(sheet));
    sheet->scheduleChoice()->segment("weekdays")->click();
    settle();
    WeekdayPicker* days = sheet->weekdayPicker();
    ASSERT_TRUE(days->isVisibleTo(sheet));
    EXPECT_EQ(days->circle(1)->accessibleName(), "Monday");
    EXPECT_TRUE(days->circle(5)->isSelected());
    EXPECT_FALSE(days->circle(6)->isSelected());
    // Days count from 1 for Monday, and 1 to 5 start out selected. A click on each one deselects
    // it, and as Saturday was not selected either, the submit below finds no day left.
    for (int day = 1; day <= 5; ++day)
        days->circle(day)->click();
    settle();
    EXPECT_FALSE(days->circle(1)->isSelected());
    sheet->submitButton()->click();
    settle();
    EXPECT_EQ(toastText(), "Pick at least one day");
    EXPECT_EQ(repository->count("create"), 0);
}

// Return in the name field takes the whole path of a save: one create call, the created habit
// handed to the callback, and the overlay gone.
TEST_F(HabitEditorSheets, EnterInTheNameCreatesTheHabitAndClosesWithIt) {
    start();
    HabitEditorSheet* sheet = open();
    ASSERT_TRUE(sheet);
    type(sheet->nameField(), QStringLiteral("Stretch"));
    QTest::keyClick(sheet->nameField()->lineEdit(), Qt::Key_Return);
    settle();
    ASSERT_EQ(repository->count("create"), 1);
    EXPECT_EQ(repository->last("create")->create->title(), "Stretch");
    EXPECT_TRUE(finished);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->title(), "Stretch");
    EXPECT_EQ(OverlayHost::of(window.get())->topOverlay(), nullptr);
}

TEST_F(HabitEditorSheets, AConflictRefreshesTheListAndKeepsTheSheetOpenToSaveAgain) {
    const Habit habit = test::makeHabit(QStringLiteral("h1"), QStringLiteral("Read"));
    start({habit});
    HabitEditorSheet* sheet = open(habit);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->header()->shownText(), "Read");
    EXPECT_EQ(sheet->submitButton()->label(), "Save changes");
    // The template pills are offered for a new habit only, so an edit sheet has no such row.
    EXPECT_EQ(sheet->templateRow(), nullptr);
    // Another device changed it meanwhile.
    repository->habits[0] = habit.copyWith({.title = QStringLiteral("Read more"), .version = 2});
    // Start() has already loaded the list, so the refresh shows as a rise over this count and not
    // as a fixed number.
    const int listsBefore = repository->count("list");
    type(sheet->nameField(), QStringLiteral(" daily"));
    sheet->submitButton()->click();
    settle();
    EXPECT_EQ(repository->count("update"), 1);
    EXPECT_EQ(toastText(), "This habit changed on another device \u2014 refreshed. Review and save again.");
    EXPECT_GT(repository->count("list"), listsBefore);
    EXPECT_FALSE(finished);
    // The overlay has to hold the very sheet opened before, not a new one built from the refreshed
    // habit. That is why the name still reads "Read daily" and not "Read more" from the
    // repository.
    ASSERT_EQ(OverlayHost::of(window.get())->topOverlay()->content(), sheet);
    EXPECT_EQ(sheet->nameField()->text(), "Read daily");
    EXPECT_FALSE(sheet->submitButton()->saving());
    EXPECT_TRUE(sheet->submitButton()->isEnabled());
}

// A write that was queued counts as saved: the sheet closes and the callback gets the habit. A
// server error does not, so the sheet stays with what was typed and can be submitted again.
TEST_F(HabitEditorSheets, AQueuedCreateClosesWithTheHabitAndARefusedOneKeepsTheForm) {
    start();
    repository->failures.push_back(std::make_exception_ptr(test::habitQueuedError()));
    HabitEditorSheet* sheet = open();
    ASSERT_TRUE(sheet);
    type(sheet->nameField(), QStringLiteral("Stretch"));
    sheet->submitButton()->click();
    settle();
    EXPECT_TRUE(finished);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->title(), "Stretch");

    // Clears the first sheet's answer, since open() leaves it as it is and the check further down
    // expects false.
    finished = false;
    repository->failures.push_back(std::make_exception_ptr(test::habitApiError(500)));
    sheet = open();
    ASSERT_TRUE(sheet);
    type(sheet->nameField(), QStringLiteral("Walk"));
    sheet->submitButton()->click();
    settle();
    EXPECT_FALSE(finished);
    EXPECT_FALSE(toastText().isEmpty());
    // Rules out the form's own refusal, so the toast must come from the failed write.
    EXPECT_NE(toastText(), "Give your habit a name");
    EXPECT_EQ(sheet->nameField()->text(), "Walk");
    EXPECT_TRUE(sheet->submitButton()->isEnabled());
}

TEST_F(HabitEditorSheets, WhileASaveRunsTheButtonSpinsAndTakesNoSecondPress) {
    start();
    // Keeps the create call pending, so the test can look at the sheet in the middle of a save.
    // awaitHeld(1) then waits until that one write has arrived.
    repository->holdWrites = true;
    HabitEditorSheet* sheet = open();
    ASSERT_TRUE(sheet);
    type(sheet->nameField(), QStringLiteral("Stretch"));
    sheet->submitButton()->click();
    ASSERT_TRUE(repository->awaitHeld(1));
    EXPECT_TRUE(sheet->submitButton()->saving());
    EXPECT_FALSE(sheet->submitButton()->isEnabled());
    // Calling submit() and pressing Return both go around the disabled button, so the sheet itself
    // has to refuse a second save while one is running. The create count must still be 1 after
    // both.
    sheet->submit();
    QTest::keyClick(sheet->nameField()->lineEdit(), Qt::Key_Return);
    settle();
    EXPECT_EQ(repository->count("create"), 1);
    repository->releaseOne();
    settle();
    EXPECT_TRUE(finished);
}

// One case of the unit test: what the habit starts with, what is done in the form, and what the
// update must carry. An empty string and nullptr in the last member are different expectations and
// are compared as such.
struct UnitEditCase {
    const char* name;
    const char* unit; // the habit's unit, nullptr for none
    const char* edit; // "clear", "yes/no", "keep", or a unit typed in place of the old one
    const char* sent; // the update's unit, nullptr for none (the server then leaves it alone)
};

// GoogleTest uses this to print the parameter. Without it a failing case would show as raw bytes
// instead of its name.
std::ostream& operator<<(std::ostream& os, const UnitEditCase& c) {
    return os << c.name;
}

// Adds the parameter to the existing fixture, so the cases can use start(), open() and the other
// helpers unchanged.
class HabitUnitEdits : public HabitEditorSheets, public ::testing::WithParamInterface<UnitEditCase> {};

// Null leaves a habit's member alone on the server, so a unit the form no longer has goes out as "", which clears it.
TEST_P(HabitUnitEdits, SendTheClearingFormOnlyForAUnitTakenAway) {
    const UnitEditCase& c = GetParam();
    Habit habit = test::makeMeasurableHabit(QStringLiteral("h1"), 8);
    // A case without a unit removes it explicitly, so the result does not hang on the unit the
    // helper habit comes with.
    habit = c.unit ? habit.copyWith({.unit = QString::fromUtf8(c.unit)}) : habit.copyWith({.unit = cleared});
    start({habit});
    HabitEditorSheet* sheet = open(habit);
    ASSERT_TRUE(sheet);
    const QByteArray edit(c.edit);
    // "yes/no" leaves the unit field alone and only switches the type. Any other word but "keep"
    // empties the field first; "clear" stops there, and a real unit such as "cups" is then typed
    // into the empty field.
    if (edit == "yes/no") {
        sheet->typeChoice()->segment("boolean")->click();
        settle();
    } else if (edit != "keep") {
        QLineEdit* field = sheet->unitField()->lineEdit();
        field->setFocus();
        // Type() would add to the old text, so the field is emptied first; otherwise "glasses" and
        // "cups" would run together.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        settle();
        if (edit != "clear")
            type(sheet->unitField(), QString::fromUtf8(c.edit));
    }
    sheet->submitButton()->click();
    settle();
    ASSERT_EQ(repository->count("update"), 1);
    // Kept as an optional, so that a unit that was not sent and a unit sent as an empty string do
    // not compare equal.
    const std::optional<QString> sent = repository->last("update")->update->unit();
    EXPECT_EQ(sent, c.sent ? std::optional<QString>(QString::fromUtf8(c.sent)) : std::nullopt);
    EXPECT_TRUE(finished);
}

// The case names hold spaces and slashes, which GoogleTest does not accept in a test name, so the
// cases are numbered instead, from case0 to case4.
INSTANTIATE_TEST_SUITE_P(
    Cases, HabitUnitEdits,
    ::testing::Values(UnitEditCase{"an emptied unit is cleared", "glasses", "clear", ""},
                      UnitEditCase{"a habit made yes/no drops its unit", "glasses", "yes/no", ""},
                      UnitEditCase{"a unit typed over the old one", "glasses", "cups", "cups"},
                      UnitEditCase{"an untouched unit goes as it is", "glasses", "keep", "glasses"},
                      UnitEditCase{"no unit before nor after sends none", nullptr, "keep", nullptr}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// A dismissed sheet still runs the callback, with no habit in it, so the opener can tell a
// cancelled edit from one that is still open.
TEST_F(HabitEditorSheets, DismissingTheSheetAnswersNothing) {
    start();
    HabitEditorSheet* sheet = open();
    ASSERT_TRUE(sheet);
    OverlayHost::of(window.get())->topOverlay()->dismiss();
    settle();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(result);
}

TEST(HabitFormControls, AColourOffThePaletteChoosesNoSwatchButTintsTheChosenIcon) {
    HabitAppearancePicker picker(QColor(0x3E5766), char32_t(0xE28D), {}, {});
    for (HabitColorSwatch* swatch : picker.swatches())
        EXPECT_FALSE(swatch->isSelected());
    // The checks on the icon and its tint sit inside a condition and would pass unnoticed if no
    // tile were selected. The count of exactly one closes that gap.
    int chosen = 0;
    for (HabitIconTile* tile : picker.iconTiles()) {
        chosen += tile->isSelected() ? 1 : 0;
        if (tile->isSelected()) {
            EXPECT_EQ(tile->icon(), char32_t(0xE28D));
            EXPECT_EQ(tile->tint(), QColor(0x3E5766));
        }
    }
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(picker.swatches().size(), 12);
    EXPECT_EQ(picker.iconTiles().size(), 40);

    // No colour: the chosen icon takes the accent.
    picker.setChoice(std::nullopt, char32_t(0xE28D));
    for (HabitIconTile* tile : picker.iconTiles()) {
        if (tile->isSelected()) {
            EXPECT_EQ(tile->tint(), QColor(0xE2725B));
        }
    }
}

// The stepper starts at 90 with a maximum of 90, so plus is off and one press on minus reports 89.
// Setting the value to 1 turns the two buttons around. The optional stays empty if nothing is
// reported, so a silent press would fail the comparison too.
TEST(HabitFormControls, AStepperAtItsMaximumTakesNoPlusAndTapsReportTheNextValue) {
    std::optional<int> reported;
    HabitStepper stepper(QStringLiteral("days"), 90, 90, [&](int value) { reported = value; });
    EXPECT_FALSE(stepper.plusButton()->isEnabled());
    EXPECT_TRUE(stepper.minusButton()->isEnabled());
    stepper.minusButton()->click();
    EXPECT_EQ(reported, 89);
    stepper.setValue(1, 90, QStringLiteral("day"));
    EXPECT_FALSE(stepper.minusButton()->isEnabled());
    EXPECT_TRUE(stepper.plusButton()->isEnabled());
}

// The last argument picks between the two placeholders and matters only while the name is empty.
// Once setLook() brings a name, the header shows that and no longer counts as a placeholder.
TEST(HabitFormControls, TheEditorHeaderNamesANewOrEditedHabitUntilANameIsGiven) {
    HabitEditorHeader fresh(QString(), QColor(0xE2725B), 0xF5CA, false);
    EXPECT_EQ(fresh.shownText(), "New habit");
    HabitEditorHeader edited(QString(), QColor(0xE2725B), 0xF5CA, true);
    EXPECT_EQ(edited.shownText(), "Edit habit");
    edited.setLook(QStringLiteral("Walk"), QColor(0xC79472), 0xE1E1);
    EXPECT_EQ(edited.shownText(), "Walk");
    EXPECT_FALSE(edited.showsPlaceholder());
}

} // namespace
} // namespace korvella
