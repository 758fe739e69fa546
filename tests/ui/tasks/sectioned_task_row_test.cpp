/*
 * Checks the task card used in sectioned lists, starting with the plain functions behind it (blank
 * folding, duration text, section menu items) and going on to the card as a live widget. The
 * fixture builds a host whose callbacks log section lookups and drags, binds a task to a card and
 * drives it with real mouse and key events. Writes are answered by a handler that each test sets,
 * and time is moved by hand to walk a completion through its feedback, its write, its toast and
 * its undo. Dragging is followed from the press to the end that the host is told about.
 */
#include "features/tasks/completing_task_ids.h"
#include "features/tasks/completion_checkbox.h"
#include "features/tasks/section_menu.h"
#include "features/tasks/sectioned_task_row.h"
#include "shared/components/chips/inline_chip.h"
#include "shared/components/detail_panel/detail_panel_state.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/rows/keyboard_row.h"
#include "shared/components/text/highlighted_text.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/box_shadow.h"
#include "support/qt_printers.h"
#include "support/shell_fakes.h"
#include "ui/tasks/task_row_fixture.h"

#include <QAccessible>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::makeTask;

// Each section belongs to project "p", the project that projectTask() uses, so the sections fit
// the tasks they are offered for.
Section sectionedRowSection(const char* id, const char* name) {
    Section::Fields f;
    f.id = QString::fromLatin1(id);
    f.projectId = QStringLiteral("p");
    f.name = QString::fromUtf8(name);
    f.createdAt = DateTime::utc(2026, 3, 1, 9);
    f.updatedAt = f.createdAt;
    return Section(std::move(f));
}

// Builds the completed form of a task as a server answer would carry it: the task's own JSON with
// a completion time set and the rest unchanged.
Json sectionedCompletedJson(const Task& task) {
    Json done = task.toJson();
    done["completed_at"] = "2026-03-09T12:00:00.000Z";
    return done;
}

// ---- pure rules -------------------------------------------------------------------------------------------

struct WhitespaceCase {
    // nullopt stands for no text at all, which is a different input from "", though both are
    // expected to come out as nullopt.
    std::optional<const char*> text;
    std::optional<const char*> expected;
};

class CollapseWhitespace : public ::testing::TestWithParam<WhitespaceCase> {};

TEST_P(CollapseWhitespace, TrimsAndFoldsRunsOfBlanks) {
    const WhitespaceCase& c = GetParam();
    const std::optional<QString> text = c.text ? std::optional(QString::fromUtf8(*c.text)) : std::nullopt;
    const std::optional<QString> expected = c.expected ? std::optional(QString::fromUtf8(*c.expected)) : std::nullopt;
    EXPECT_EQ(collapseWhitespace(text), expected);
}

// Text made of blanks alone gives nullopt and not an empty string, so a caller has one test for
// "nothing to show". Inside a text, a run of any length becomes one space: the two line breaks
// after "First line" count as one, and the trailing pair of spaces goes.
INSTANTIATE_TEST_SUITE_P(Table, CollapseWhitespace,
                         ::testing::Values(WhitespaceCase{std::nullopt, std::nullopt}, WhitespaceCase{"", std::nullopt},
                                           WhitespaceCase{"  \n\t ", std::nullopt},
                                           WhitespaceCase{"First line\n\nsecond\tline  ", "First line second line"},
                                           WhitespaceCase{" one ", "one"}));

struct DurationCase {
    qint64 minutes;
    const char* text;
};

class DurationText : public ::testing::TestWithParam<DurationCase> {};

TEST_P(DurationText, MinutesHoursOrBoth) {
    EXPECT_EQ(taskDurationText(GetParam().minutes), QString::fromLatin1(GetParam().text));
}

// A zero part is left out: 135 is 2 * 60 + 15 and gives "2h 15m", 120 gives "2h" without "0m", and
// 45 gives no hour part.
INSTANTIATE_TEST_SUITE_P(Table, DurationText,
                         ::testing::Values(DurationCase{45, "45m"}, DurationCase{120, "2h"},
                                           DurationCase{135, "2h 15m"}, DurationCase{90, "1h 30m"},
                                           DurationCase{60, "1h"}, DurationCase{1, "1m"}));

struct SectionMenuCase {
    const char* name;
    std::optional<const char*> sectionId;
    const char* enabled; // per item after the divider: No Section, Errands, Work ('+' enabled, '-' disabled)
};

class SectionMenuChoices : public ::testing::TestWithParam<SectionMenuCase> {};

TEST_P(SectionMenuChoices, OfferEverySectionButTheTasksOwn) {
    const SectionMenuCase& c = GetParam();
    const auto items = sectionMenuItems({sectionedRowSection("s1", "Errands"), sectionedRowSection("s2", "Work")},
                                        c.sectionId ? std::optional(QString::fromLatin1(*c.sectionId)) : std::nullopt);
    QStringList values;
    QString enabled;
    // The loop reduces the items to two strings that are easy to compare: the values in order,
    // with "-" for a divider, and one sign per "move_" item. "complete" and "open" have no sign,
    // so the enabled string speaks of the move targets alone.
    for (const SectionMenuItem& item : items) {
        values << (item.divider ? QStringLiteral("-") : item.value);
        if (!item.divider && item.value.startsWith(QLatin1String("move_")))
            enabled += item.enabled ? '+' : '-';
    }
    EXPECT_EQ(values, (QStringList{"complete", "open", "-", "move_unsectioned", "move_s1", "move_s2"}));
    // Index 3 is the first item after the divider, as 0 and 1 are "complete" and "open" and 2 is
    // the divider itself.
    EXPECT_EQ(items.at(3).label, QStringLiteral("No Section"));
    EXPECT_TRUE(items.at(3).secondaryText);
    EXPECT_EQ(items.at(4).label, QStringLiteral("Errands"));
    EXPECT_EQ(enabled, QString::fromLatin1(c.enabled));
}

// The section a task is already in stays listed but disabled: a task in s1 gives "+-+", that is No
// Section on, Errands off, Work on. A task without a section has "No Section" disabled in the same
// way. The last argument turns the case name into the test name, so names must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, SectionMenuChoices,
                         ::testing::Values(SectionMenuCase{"Unsectioned", std::nullopt, "-++"},
                                           SectionMenuCase{"InErrands", "s1", "+-+"},
                                           SectionMenuCase{"InWork", "s2", "++-"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the card ---------------------------------------------------------------------------------------------

class SectionedTaskRowTest : public test::TaskRowRig {
protected:
    // The callbacks capture the fixture and write to its members, so a test can read what the card
    // asked and published. Sections are returned from the member at the time of the call, and a
    // drag without a section is logged with "-", as in "start t -".
    SectionedTaskRowHost host() {
        return SectionedTaskRowHost{
            .projectSections =
                [this](const QString& projectId) {
                    asked << projectId;
                    return sections;
                },
            .onDragStarted =
                [this](const Task& task, const std::optional<QString>& sectionId) {
                    drags << QStringLiteral("start ") + task.id() + QLatin1Char(' ') + sectionId.value_or("-");
                },
            .onDragEnded = [this] { drags << QStringLiteral("end"); },
            .navigator = &navigator,
        };
    }
    // The task is bound before the geometry is set because the height depends on what the card
    // shows. The window owns the row, but a test may delete it early to play a card that leaves
    // the list.
    SectionedTaskRow* makeRow(const Task& task, SectionedTaskRowOptions options = {}) {
        auto* row = new SectionedTaskRow(container, host(), &window);
        row->bind(task, std::move(options));
        row->setGeometry(0, 0, 480, row->heightForWidth(480));
        row->show();
        settle();
        return row;
    }
    // Fixes today as 9 March 2026, so the labels do not depend on the day the tests run.
    QString due(const Task& task) {
        return sectionedDueDayLabel(task, Date::fromYmd(2026, 3, 9), *container.read(timezoneServiceProvider));
    }
    // Null when the window holds no section menu, which lets tests use it both to check for the
    // menu and to reach it.
    SectionMenu* menu() { return window.findChild<SectionMenu*>(); }
    void click(QWidget* widget, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(widget, button, {}, widget->rect().center());
        settle();
    }
    // Pointer events go to this inner widget, while key events go to the keyboard row around it;
    // tests must pick the right one of the two.
    QWidget* body(SectionedTaskRow* row) { return row->keyboardRow()->child(); }
    // Takes a completion through the whole feedback: first the card's own pause, then another 200
    // ms. Settling between the steps lets work started by one be handled before time moves again.
    void runFeedback() {
        settle();
        advance(int(SectionedTaskRow::kCompletionPause.count()));
        settle();
        advance(200);
        settle();
    }
    // Without an argument the task is in the project but in no section; the id "t" is what the
    // expected request paths are built on.
    Task projectTask(std::optional<QString> section = std::nullopt) {
        return makeTask(QStringLiteral("t")).copyWith({.projectId = QStringLiteral("p"), .sectionId = section});
    }

    QList<Section> sections{sectionedRowSection("s1", "Errands"), sectionedRowSection("s2", "Work")};
    QStringList asked;
    QStringList drags;
    test::RecordingNavigator navigator;
};

struct DueDayCase {
    int days;
    const char* label;
};

// The parameter comes in through WithParamInterface because the fixture is already a test class;
// TestWithParam would bring in a second Test base.
class SectionedDueDay : public SectionedTaskRowTest, public ::testing::WithParamInterface<DueDayCase> {};

TEST_P(SectionedDueDay, NamesTheDayFromToday) {
    // Monday 9 March 2026.
    const Task task =
        makeTask(QStringLiteral("t"))
            .copyWith({.dueDate = DateTime::utcMidnight(Date::fromYmd(2026, 3, 9).addDays(GetParam().days)),
                       .hasDueTime = false});
    EXPECT_EQ(due(task), QString::fromLatin1(GetParam().label));
}

// Counted from Monday the 9th, 2 days on is "Wed" and 7 is still a weekday name, "Mon", though
// that is a week away. From 8 days the date is shown: 9 + 8 is "Mar 17", and 9 + 30 runs past the
// 31 days of March to "Apr 8". Backwards, one day has its own word and -3 is counted as "3d
// overdue".
INSTANTIATE_TEST_SUITE_P(Table, SectionedDueDay,
                         ::testing::Values(DueDayCase{0, "Today"}, DueDayCase{1, "Tomorrow"},
                                           DueDayCase{-1, "Yesterday"}, DueDayCase{-3, "3d overdue"},
                                           DueDayCase{2, "Wed"}, DueDayCase{5, "Sat"}, DueDayCase{7, "Mon"},
                                           DueDayCase{8, "Mar 17"}, DueDayCase{30, "Apr 8"}));

TEST_F(SectionedTaskRowTest, TheLabelEndsWithACommaAndNamesPriorityAndDueDay) {
    Task plain = makeTask(QStringLiteral("t")).copyWith({.title = QStringLiteral("Water plants")});
    // An empty due text means that no due part is added. The comma and the space stay at the end
    // even when the title stands alone, so the expected strings must keep them.
    EXPECT_EQ(sectionedTaskRowLabel(plain, QString()), QStringLiteral("Water plants, "));
    Task both = plain.copyWith({.dueDate = DateTime::utc(2026, 3, 9), .priority = TaskPriority::high});
    EXPECT_EQ(sectionedTaskRowLabel(both, QStringLiteral("Today")),
              QStringLiteral("Water plants, high priority, due Today, "));
    load({plain});
    SectionedTaskRow* row = makeRow(plain);
    EXPECT_EQ(row->keyboardRow()->accessibleName(), QStringLiteral("Water plants, "));
    EXPECT_EQ(row->keyboardRow()->accessibleDescription(),
              QStringLiteral("Enter opens, Space completes, menu key moves to a section"));
    QAccessibleInterface* card = QAccessible::queryAccessibleInterface(row->keyboardRow());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->role(), QAccessible::Button);
    EXPECT_FALSE(card->state().checked);
    // The card's interface was fetched before this bind and is read again after it, so the checked
    // state has to follow the bound task and not the moment of the query.
    row->bind(plain.copyWith({.completedAt = DateTime::utc(2026, 3, 9, 11)}));
    EXPECT_TRUE(card->state().checked) << "a completed task's card reads as checked";
}

TEST_F(SectionedTaskRowTest, ChipsShowDeadlineDueDayRecurrenceAndDurationOnlyWhenTheyApply) {
    Task bare = makeTask(QStringLiteral("t"));
    load({bare});
    SectionedTaskRow* row = makeRow(bare);
    EXPECT_TRUE(row->shownChips().isEmpty());
    // Kept as the measure for the next step: once chips appear, the full height at the same width
    // must be greater.
    const int bareHeight = row->fullHeight(480);

    // Due on the 6th with today the 9th makes 3 days overdue. The expected list compares the chip
    // widgets themselves, so it fixes their order as well as their presence.
    const Task overdue = bare.copyWith(
        {.dueDate = DateTime::utc(2026, 3, 6), .hasDueTime = false, .durationMinutes = 135, .isRecurring = true});
    row->bind(overdue);
    EXPECT_EQ(row->shownChips(), (QList<InlineChip*>{row->dueChip(), row->recurringChip(), row->durationChip()}));
    EXPECT_EQ(row->dueChip()->text(), QStringLiteral("3d overdue"));
    EXPECT_EQ(row->dueChip()->look().textColor, ChipColor(QColor(0xB0, 0x43, 0x2A)));
    EXPECT_EQ(row->durationChip()->text(), QStringLiteral("2h 15m"));
    EXPECT_GT(row->fullHeight(480), bareHeight) << "the chip row takes its own line";

    // Each bind starts again from the bare task, so the recurrence and duration chips of the one
    // before must disappear. The 14th is five days ahead, hence "Sat" in the neutral secondary
    // colour.
    row->bind(bare.copyWith({.dueDate = DateTime::utc(2026, 3, 14), .hasDueTime = false, .durationMinutes = 0}));
    EXPECT_EQ(row->shownChips(), QList<InlineChip*>{row->dueChip()}) << "a zero duration shows no chip";
    EXPECT_EQ(row->dueChip()->text(), QStringLiteral("Sat"));
    EXPECT_EQ(row->dueChip()->look().textColor, ChipColor::palette(&AppColors::textSecondary));

    // The deadline chip stands before the due chip. A due day of today has a lighter red than an
    // overdue one, while a past deadline is filled with the darker red and written in white.
    row->bind(bare.copyWith(
        {.dueDate = DateTime::utc(2026, 3, 9), .hasDueTime = false, .deadline = DateTime::utc(2026, 3, 2)}));
    EXPECT_EQ(row->shownChips(), (QList<InlineChip*>{row->deadlineChip(), row->dueChip()}));
    EXPECT_EQ(row->dueChip()->look().textColor, ChipColor(QColor(0xE2, 0x72, 0x5B))) << "due today";
    EXPECT_EQ(row->deadlineChip()->look().fill, ChipColor(QColor(0xB0, 0x43, 0x2A))) << "a past deadline";
    EXPECT_EQ(row->deadlineChip()->look().textColor, ChipColor(Qt::white));
}

TEST_F(SectionedTaskRowTest, ThePreviewFoldsBlanksAndFollowsTheDescription) {
    // A description of blanks alone counts as none: the preview is nullopt and its view is hidden,
    // so it takes no line on the card.
    Task task = makeTask(QStringLiteral("t")).copyWith({.description = QStringLiteral("   \n  ")});
    load({task});
    SectionedTaskRow* row = makeRow(task);
    EXPECT_EQ(row->descriptionPreview(), std::nullopt);
    EXPECT_TRUE(row->descriptionView()->isHidden());
    row->bind(task.copyWith({.description = QStringLiteral("Buy\nmilk\n\nand  bread")}));
    EXPECT_EQ(row->descriptionPreview(), QStringLiteral("Buy milk and bread"));
    EXPECT_EQ(row->descriptionView()->text(), QStringLiteral("Buy milk and bread"));
    EXPECT_FALSE(row->descriptionView()->isHidden());
    // Saved as markdown: the row shows the text as typed, without its escapes or marks.
    row->bind(task.copyWith({.description = QStringLiteral("Buy \\*two\\* eggs\n\n**Then** \\# bake")}));
    // The escaped stars and the escaped hash stay as characters, the bold marks around "Then" go,
    // and the paragraph break becomes one space.
    EXPECT_EQ(row->descriptionPreview(), QStringLiteral("Buy *two* eggs Then # bake"));
}

TEST_F(SectionedTaskRowTest, FindMarksTintTheCardAndAMatchingQueryHighlightsTheTitle) {
    const Task task = makeTask(QStringLiteral("t")).copyWith({.title = QStringLiteral("Plan the plan")});
    load({task});
    SectionedTaskRow* row = makeRow(task);
    // The unmarked colour is the base of both blends below: 16 percent of the accent for the
    // current match and 7 percent for the other matches.
    const QColor base = row->cardColor();
    row->bind(task, {.highlightQuery = QStringLiteral("PLAN"), .findMark = FindMark::current});
    EXPECT_EQ(row->cardColor(), lerpColor(base, QColor(0xE2, 0x72, 0x5B), 0.16));
    // Matching ignores case, so "PLAN" is found at both ends of "Plan the plan".
    EXPECT_EQ(row->titleView()->highlights().size(), 2);
    // The tint follows the find mark and not the title: here the query matches nothing in the
    // title, yet the card is still tinted.
    row->bind(task, {.highlightQuery = QStringLiteral("zzz"), .findMark = FindMark::match});
    EXPECT_EQ(row->cardColor(), lerpColor(base, QColor(0xE2, 0x72, 0x5B), 0.07));
    EXPECT_TRUE(row->titleView()->highlights().isEmpty()) << "a query the title does not hold highlights nothing";
}

TEST_F(SectionedTaskRowTest, TapAndEnterOpenSpaceCompletesAndTheMenuKeyOpensTheMenu) {
    const Task task = projectTask();
    load({task});
    SectionedTaskRow* row = makeRow(task);
    click(body(row));
    EXPECT_EQ(navigator.went, QStringList{"push /tasks/t"});
    row->keyboardRow()->setFocus();
    QTest::keyClick(row->keyboardRow(), Qt::Key_Return);
    QTest::keyClick(row->keyboardRow(), Qt::Key_Enter);
    EXPECT_EQ(navigator.went, (QStringList{"push /tasks/t", "push /tasks/t", "push /tasks/t"}));
    // Docking changes where the same key leads: the active task id is set for the panel, and the
    // navigator gets no fourth entry.
    container.read(detailPanelDockedProvider.notifier()).setState(true);
    QTest::keyClick(row->keyboardRow(), Qt::Key_Return);
    EXPECT_EQ(navigator.went.size(), 3) << "docked, the panel opens the task";
    EXPECT_EQ(container.read(activeDetailPanelTaskIdProvider), QStringLiteral("t"));
    QTest::keyClick(row->keyboardRow(), Qt::Key_Delete);
    settle();
    EXPECT_TRUE(writes.isEmpty()) << "Delete does nothing";
    QTest::keyClick(row->keyboardRow(), Qt::Key_F10, Qt::ShiftModifier);
    settle();
    ASSERT_TRUE(menu());
    // The host has been asked once, although the card was clicked and keyed several times before,
    // so the sections are fetched for the menu and not for opening the task.
    EXPECT_EQ(asked, QStringList{"p"});
    OverlayHost::of(&window)->topOverlay()->dismiss();
    settle();
    QTest::keyClick(row->keyboardRow(), Qt::Key_Space);
    EXPECT_TRUE(row->completing());
    EXPECT_EQ(audio->plays, 1);
}

struct SectionMoveRowCase {
    const char* name;
    std::optional<const char*> from;
    const char* choice;
    const char* body; // the write's section_id, "" for no write
};

class SectionedRowMenuMove : public SectionedTaskRowTest, public ::testing::WithParamInterface<SectionMoveRowCase> {};

TEST_P(SectionedRowMenuMove, MovesToTheChosenSectionOnly) {
    const SectionMoveRowCase& c = GetParam();
    const std::optional<QString> from = c.from ? std::optional(QString::fromLatin1(*c.from)) : std::nullopt;
    const Task task = projectTask(from);
    load({task});
    // Echoes the requested section_id back, so that the answer agrees with the move just made. A
    // request without a body is answered with a null section.
    answerFor = [](const HttpRequest& request) {
        Json moved = makeTask(QStringLiteral("t")).toJson();
        moved["project_id"] = "p";
        moved["section_id"] = request.data ? (*request.data)["section_id"] : Json();
        return moved;
    };
    SectionedTaskRow* row = makeRow(task, {.sectionId = from});
    click(body(row), Qt::RightButton);
    ASSERT_TRUE(menu()) << "a secondary click opens the section menu";
    menu()->choose(QString::fromLatin1(c.choice));
    settle();
    // An empty expected body marks a refused choice: the item is there but disabled for the task's
    // own place, so choosing it must send nothing and the test ends here.
    if (!*c.body) {
        EXPECT_TRUE(writes.isEmpty()) << writes.join(',').toStdString();
        return;
    }
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes.first(), QStringLiteral("PUT /tasks/t"));
    // "-" in the table stands for a null section_id, which moves the task out of its section; null
    // is turned into an empty string so that both kinds compare as text.
    const Json sent = bodies.first().value("section_id", Json());
    EXPECT_EQ(sent.is_null() ? std::string() : sent.get<std::string>(),
              std::string(c.body == std::string("-") ? "" : c.body));
}

INSTANTIATE_TEST_SUITE_P(Table, SectionedRowMenuMove,
                         ::testing::Values(SectionMoveRowCase{"OwnSectionIsRefused", "s1", "move_s1", ""},
                                           SectionMoveRowCase{"ToAnotherSection", "s1", "move_s2", "s2"},
                                           SectionMoveRowCase{"FromUnsectioned", std::nullopt, "move_s1", "s1"},
                                           SectionMoveRowCase{"NoSectionFromUnsectionedIsRefused", std::nullopt,
                                                              "move_unsectioned", ""},
                                           SectionMoveRowCase{"OutOfItsSection", "s2", "move_unsectioned", "-"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SectionedTaskRowTest, AFailedSectionMoveSaysSo) {
    const Task task = projectTask(QStringLiteral("s1"));
    load({task});
    // Switched on after the tasks are loaded, so the failure falls on the move. The error must
    // then reach the user as a toast with the error tone.
    failing = true;
    SectionedTaskRow* row = makeRow(task, {.sectionId = QStringLiteral("s1")});
    row->showSectionMenu(row->mapToGlobal(row->rect().center()));
    settle();
    ASSERT_TRUE(menu());
    menu()->choose(QStringLiteral("move_s2"));
    settle();
    EXPECT_EQ(toastText(), QStringLiteral("Server error"));
    EXPECT_EQ(toast()->tone(), ToastTone::error);
}

// ---- completion -------------------------------------------------------------------------------------------

struct SectionedCompletionCase {
    // Cases name just the fields that differ and leave the others at these defaults. Designated
    // initializers must follow the declaration order, so moving a field here means reordering the
    // table too.
    const char* name;
    bool recurring = false;
    bool reduceMotion = false;
    bool failing = false;
    const char* toast = "";
    bool errorToast = false;
    const char* undoWrite = "";
};

class SectionedCompletionFlow : public SectionedTaskRowTest,
                                public ::testing::WithParamInterface<SectionedCompletionCase> {};

TEST_P(SectionedCompletionFlow, RunsTheFeedbackThenTheMutationAndNeverCallsAFailureASuccess) {
    const SectionedCompletionCase& c = GetParam();
    Task task = projectTask(QStringLiteral("s1"));
    if (c.recurring)
        task = task.copyWith({.isRecurring = true, .recurrenceFrequency = RecurrenceFrequency::daily});
    // An open subtask: this card never asks about it.
    load({task, makeTask(QStringLiteral("sub")).copyWith({.parentId = QStringLiteral("t")})});
    // A recurring task is answered with two parts: the task itself, still open and due a day
    // later, and a separate completed instance "t-1" that points back to it. A plain task comes
    // back as completed. The task is captured by copy, so the handler holds its own.
    answerFor = [task, recurring = c.recurring](const HttpRequest&) -> Json {
        if (recurring) {
            Json next = task.toJson();
            next["due_date"] = "2026-03-10T00:00:00.000Z";
            Json instance = sectionedCompletedJson(makeTask(QStringLiteral("t-1")));
            instance["recurring_parent_id"] = "t";
            return Json{{"task", next}, {"completed_instance", instance}};
        }
        return Json{{"task", sectionedCompletedJson(task)}};
    };
    failing = c.failing;
    // The settings are one shared instance, so each case sets the value, including false, before
    // the card is made.
    MotionSettings::instance().setDisableAnimations(c.reduceMotion);
    SectionedTaskRow* row = makeRow(task, {.sectionId = QStringLiteral("s1")});

    click(row->checkbox());
    EXPECT_FALSE(window.findChild<ChoiceDialog*>()) << "no subtask prompt";
    EXPECT_TRUE(row->completing());
    // With motion reduced, the write is out after settling alone, with no time advanced and no
    // strike drawn. Otherwise nothing may be sent yet.
    if (c.reduceMotion) {
        settle();
        EXPECT_EQ(writes, QStringList{"POST /tasks/t/complete"}) << "under reduced motion the completion goes at once";
        EXPECT_EQ(row->strikeProgress(), 0.0);
    } else {
        EXPECT_TRUE(writes.isEmpty()) << "the write waits for the feedback";
    }
    runFeedback();
    // Checked again after the feedback time has passed in both modes, so a reduced motion
    // completion that was already sent must not be sent a second time.
    EXPECT_EQ(writes, QStringList{"POST /tasks/t/complete"});
    EXPECT_EQ(toastText(), QString::fromUtf8(c.toast));
    ASSERT_TRUE(toast());
    EXPECT_EQ(toast()->tone() == ToastTone::error, c.errorToast);
    EXPECT_EQ(audio->plays, 1);
    // On failure the task is active again at once, but the card keeps its completing mark for a
    // while and needs the extra time to drop it. There is no completion to undo, so the case ends
    // here.
    if (c.failing) {
        EXPECT_TRUE(activeIds().contains(QStringLiteral("t"))) << "a failed completion puts the task back";
        // The mark holds for at least 1.5 s.
        timers.advance(std::chrono::milliseconds(1500));
        settle();
        EXPECT_FALSE(row->completing()) << "and the card shows it open again";
        EXPECT_EQ(row->collapseProgress(), 0.0);
        return;
    }
    ASSERT_EQ(toast()->action().kind(), ToastAction::Kind::undo);
    // Cleared so that the final comparison sees the undo's requests alone; joining them would also
    // show an unwanted second one. The handler changes too, since the undo is answered with the
    // bare task.
    writes.clear();
    answerFor = [task](const HttpRequest&) { return task.toJson(); };
    toast()->action().callback()();
    settle();
    EXPECT_EQ(writes.join(','), QString::fromLatin1(c.undoWrite));
}

// The undo depends on what the completion did: a plain task is uncompleted, while a recurring one
// is moved back with "un-advance" on "t", the series itself and not the instance "t-1".
INSTANTIATE_TEST_SUITE_P(Cases, SectionedCompletionFlow,
                         ::testing::Values(SectionedCompletionCase{.name = "Plain",
                                                                   .toast = "Task completed",
                                                                   .undoWrite = "POST /tasks/t/uncomplete"},
                                           SectionedCompletionCase{.name = "RecurringUndoTakesTheOccurrenceBack",
                                                                   .recurring = true,
                                                                   .toast = "Task completed",
                                                                   .undoWrite = "POST /tasks/t/un-advance"},
                                           SectionedCompletionCase{.name = "ReducedMotion",
                                                                   .reduceMotion = true,
                                                                   .toast = "Task completed",
                                                                   .undoWrite = "POST /tasks/t/uncomplete"},
                                           SectionedCompletionCase{.name = "FailingWriteShowsItsErrorNotSuccess",
                                                                   .failing = true,
                                                                   .toast = "Server error",
                                                                   .errorToast = true},
                                           SectionedCompletionCase{.name = "FailingWriteUnderReducedMotion",
                                                                   .reduceMotion = true,
                                                                   .failing = true,
                                                                   .toast = "Server error",
                                                                   .errorToast = true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SectionedTaskRowTest, UndoAfterTheCardLeftItsSectionStillTakesTheCompletionBack) {
    const Task task = projectTask(QStringLiteral("s1"));
    load({task});
    answerFor = [task](const HttpRequest&) { return Json{{"task", sectionedCompletedJson(task)}}; };
    SectionedTaskRow* row = makeRow(task, {.sectionId = QStringLiteral("s1")});
    click(row->checkbox());
    click(row->checkbox()); // a second press while it completes does nothing
    runFeedback();
    ASSERT_EQ(toastText(), QStringLiteral("Task completed"));
    EXPECT_EQ(writes, QStringList{"POST /tasks/t/complete"});
    // The callback is copied out before the card is deleted, as the toast's undo has to work from
    // what it holds itself and not from the card.
    const auto undo = toast()->action().callback();
    delete row;
    writes.clear();
    answerFor = [task](const HttpRequest&) { return task.toJson(); };
    undo();
    settle();
    EXPECT_EQ(writes, QStringList{"POST /tasks/t/uncomplete"});
}

TEST_F(SectionedTaskRowTest, ACardThatGoesMidwayStillCompletesWithoutSayingSo) {
    const Task task = projectTask();
    load({task});
    answerFor = [task](const HttpRequest&) { return Json{{"task", sectionedCompletedJson(task)}}; };
    SectionedTaskRow* row = makeRow(task);
    click(row->checkbox());
    // The card goes 100 ms into its feedback. The write must still arrive, and just once, when the
    // remaining time has run.
    advance(100);
    delete row;
    runFeedback();
    EXPECT_EQ(writes, QStringList{"POST /tasks/t/complete"});
    EXPECT_FALSE(toast()) << "no toast from a card no longer shown";
}

// ---- dragging ---------------------------------------------------------------------------------------------

TEST_F(SectionedTaskRowTest, AHeldPressDragsTheTaskAndPublishesItUntilTheDragEnds) {
    const Task task = projectTask(QStringLiteral("s2"));
    load({task});
    SectionedTaskRow* row = makeRow(task, {.sectionId = QStringLiteral("s2")});
    const int height = row->heightForWidth(480);
    QWidget* b = body(row);
    QTest::mousePress(b, Qt::LeftButton, {}, b->rect().center());
    // This wait uses real time: the press is held for the long press time plus 80 ms of slack, and
    // no release is sent.
    QTest::qWait(int(SectionedTaskRow::kLongPress.count()) + 80);
    settle();
    ASSERT_TRUE(row->dragging());
    EXPECT_EQ(drags, QStringList{"start t s2"});
    EXPECT_EQ(row->heightForWidth(480), 48 + 6) << "a 48 px box holds the card's place";
    DragSession* session = DragController::of(row)->active();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->payload().as<Task>()->id(), QStringLiteral("t"));
    // The image is 288 wide, a 260 card with 14 on either side, measured in device independent
    // units so that the screen's scale does not matter.
    EXPECT_EQ(session->image().deviceIndependentSize().width(), 260 + 2 * 14);
    // Ending the session has to undo both effects of the drag: the host hears "end", and the card
    // returns from the placeholder to the height noted before the press.
    session->cancel();
    settle();
    EXPECT_EQ(drags, (QStringList{"start t s2", "end"}));
    EXPECT_FALSE(row->dragging());
    EXPECT_EQ(row->heightForWidth(480), height);
    EXPECT_TRUE(navigator.went.isEmpty()) << "a long press opens nothing";
}

TEST_F(SectionedTaskRowTest, AQuickPressThatMovesNeitherDragsNorOpens) {
    const Task task = projectTask();
    load({task});
    SectionedTaskRow* row = makeRow(task);
    QWidget* b = body(row);
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(60, 10));
    // The pointer moves 60 px before the long press time is up, which gives up the hold; the wait
    // then shows that no drag starts late, and the release that it does not count as a tap.
    QTest::mouseMove(b, QPoint(120, 10));
    QTest::qWait(int(SectionedTaskRow::kLongPress.count()) + 80);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(120, 10));
    settle();
    EXPECT_FALSE(row->dragging());
    EXPECT_TRUE(drags.isEmpty());
    EXPECT_TRUE(navigator.went.isEmpty());
}

TEST_F(SectionedTaskRowTest, ACardGoneMidDragStillEndsThePublishedDrag) {
    const Task task = projectTask();
    load({task});
    SectionedTaskRow* row = makeRow(task);
    row->startDrag(row->mapToGlobal(row->rect().center()));
    DragSession* session = DragController::of(row)->active();
    ASSERT_TRUE(session);
    // The session is used after its card is gone, so it has to outlive the card, and its end must
    // still reach the host; without that the host would go on believing a drag is under way.
    delete row;
    session->cancel();
    settle();
    EXPECT_EQ(drags, (QStringList{"start t -", "end"}));
}

} // namespace
} // namespace korvella
