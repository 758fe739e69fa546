// The detail panel's property rows and details block, offscreen over a task rig on Monday 9 March 2026, noon UTC.
#include "core/time/zone_provider.h"
#include "features/goals/goal_providers.h"
#include "features/projects/project_providers.h"
#include "features/tags/entity_tags_cache.h"
#include "features/task_detail/task_detail_format.h"
#include "features/task_detail/task_detail_rows.h"
#include "features/task_detail/task_detail_view.h"
#include "features/tasks/priority_views.h"
#include "shared/components/chips/inline_chip.h"
#include "shared/components/detail_panel/detail_panel_state.h"
#include "shared/components/theme/app_colors.h"
#include "support/location_fixtures.h"
#include "support/project_overrides.h"
#include "support/qt_printers.h"
#include "support/tag_overrides.h"
#include "support/task_view_rig.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace korvella {
namespace {

using test::makeTask;

const QColor kTdrMuted = AppColors::light().textSecondary;
const QColor kTdrPrimary = AppColors::light().textPrimary;
const QColor kTdrTertiary = AppColors::light().textTertiary;

// The fixed id "t" is also the one the tags test uses in its cache key; the two have to match for
// the row to find its tags.
Task tdrTask(Task::Patch patch) {
    return makeTask(QStringLiteral("t")).copyWith(patch);
}

Goal tdrGoal(const char* id, const char* title) {
    Goal::Fields f;
    f.id = QString::fromLatin1(id);
    f.userId = QStringLiteral("u1");
    f.title = QString::fromLatin1(title);
    f.createdAt = DateTime::utc(2026, 1, 1);
    f.updatedAt = f.createdAt;
    return Goal(std::move(f));
}

// The rig every case of this file uses: the machine in UTC, projects, areas, goals and tags loaded.
struct TdrRig {
    // The zone is declared before the rig and so is set up first and destroyed last: the day
    // arithmetic behind "Today" and "Yesterday" runs in UTC for the rig's whole life. The clock
    // stands at noon on 9 March, and "g1" is the one active goal.
    explicit TdrRig(QList<Project> projects = {})
        : zone(QByteArrayLiteral("UTC"))
        , rig({}, {}, DateTime::utc(2026, 3, 9, 12),
              {test::projectsOverride(AsyncValue<QList<Project>>::data(projects)),
               test::areasWithProjectsOverride(AsyncValue<QList<AreaWithProjects>>::data(test::locationAreas())),
               activeGoalsProvider.overrideWithValue(QList<Goal>{tdrGoal("g1", "Run a marathon")}),
               test::tagsFrom({test::makeTag("work", "work"), test::makeTag("home", "home"),
                               test::makeTag("errand", "errand"), test::makeTag("later", "later")})}) {}
    ProviderContainer& container() { return rig.container; }

    ScopedLocalZone zone;
    test::TaskViewRig rig;
};

// The text is read as UTF-8 because the overdue wording contains a dash outside ASCII.
struct ScheduleRowCase {
    const char* name;
    Task::Patch patch;
    const char* text;
    QColor color;
};

class TdrScheduleRow : public ::testing::TestWithParam<ScheduleRowCase> {};

TEST_P(TdrScheduleRow, ColoursOverdueAndTodayAndOnlyOpenTasksAreOverdue) {
    const ScheduleRowCase& c = GetParam();
    TdrRig rig;
    TaskDetailScheduleRow row(rig.container());
    row.setTask(tdrTask(c.patch));
    EXPECT_EQ(row.valueText(), QString::fromUtf8(c.text));
    EXPECT_EQ(row.valueColor(), c.color);
}

// The cases separate two rules. Overdue goes by the day, so a task due at 8 AM is still green at
// noon, while one due on 8 March is red. It also needs an open task: with a completion time the
// same date reads plain "Yesterday" in the primary colour.
INSTANTIATE_TEST_SUITE_P(
    Tasks, TdrScheduleRow,
    ::testing::Values(
        ScheduleRowCase{"noDueDate", {}, "None", kTdrMuted},
        ScheduleRowCase{
            "openDueYesterday", {.dueDate = DateTime::utc(2026, 3, 8)}, "Overdue — Yesterday", kDetailOverdueRed},
        ScheduleRowCase{"completedDueYesterday",
                        {.dueDate = DateTime::utc(2026, 3, 8), .completedAt = DateTime::utc(2026, 3, 9, 8)},
                        "Yesterday",
                        kTdrPrimary},
        ScheduleRowCase{"allDayToday", {.dueDate = DateTime::utc(2026, 3, 9)}, "Today", kDetailTodayGreen},
        ScheduleRowCase{"timedTodayShowsTheTime",
                        {.dueDate = DateTime::utc(2026, 3, 9, 15), .hasDueTime = true},
                        "Today, 3 PM",
                        kDetailTodayGreen},
        ScheduleRowCase{"timedEarlierTodayIsNotOverdue",
                        {.dueDate = DateTime::utc(2026, 3, 9, 8), .hasDueTime = true},
                        "Today, 8 AM",
                        kDetailTodayGreen},
        ScheduleRowCase{"tomorrow", {.dueDate = DateTime::utc(2026, 3, 10)}, "Tomorrow", kTdrPrimary}),
    [](const auto& info) { return std::string(info.param.name); });

// Text and icon colours are kept apart because they part ways on a plain row: the value is
// primary, or muted for "None", while the icon stays tertiary. With a passed or near deadline both
// take the same signal colour.
struct DeadlineRowCase {
    const char* name;
    Task::Patch patch;
    const char* text;
    QColor color;
    QColor icon;
    bool warning;
};

class TdrDeadlineRow : public ::testing::TestWithParam<DeadlineRowCase> {};

TEST_P(TdrDeadlineRow, ShowsUrgencyAndTheDueAfterDeadlineWarning) {
    const DeadlineRowCase& c = GetParam();
    TdrRig rig;
    TaskDetailDeadlineRow row(rig.container());
    row.setTask(tdrTask(c.patch));
    EXPECT_EQ(row.valueText(), QString::fromUtf8(c.text));
    EXPECT_EQ(row.valueColor(), c.color);
    EXPECT_EQ(row.iconColor(), c.icon);
    EXPECT_EQ(row.showsWarning(), c.warning);
}

// The near range ends between three and four days: from 9 March, the 12th is amber and the 13th
// plain. The warning compares the due date with the deadline and not with today: due on the 20th
// with a deadline on the 20th is quiet, due on the 21st warns. It leaves the colours alone, since
// a deadline 11 days away stays plain in both cases. Completing the task removes the overdue
// wording as well as the red.
INSTANTIATE_TEST_SUITE_P(
    Tasks, TdrDeadlineRow,
    ::testing::Values(DeadlineRowCase{"none", {}, "None", kTdrMuted, kTdrTertiary, false},
                      DeadlineRowCase{"passed",
                                      {.deadline = DateTime::utc(2026, 3, 8)},
                                      "Overdue — Yesterday",
                                      kDetailOverdueRed,
                                      kDetailOverdueRed,
                                      false},
                      DeadlineRowCase{"threeDaysAwayIsNear",
                                      {.deadline = DateTime::utc(2026, 3, 12)},
                                      "Thursday",
                                      kDetailDeadlineAmber,
                                      kDetailDeadlineAmber,
                                      false},
                      DeadlineRowCase{"fourDaysAwayIsPlain",
                                      {.deadline = DateTime::utc(2026, 3, 13)},
                                      "Friday",
                                      kTdrPrimary,
                                      kTdrTertiary,
                                      false},
                      DeadlineRowCase{
                          "completedIsAlwaysPlain",
                          {.completedAt = DateTime::utc(2026, 3, 9, 8), .deadline = DateTime::utc(2026, 3, 8)},
                          "Yesterday",
                          kTdrPrimary,
                          kTdrTertiary,
                          false},
                      DeadlineRowCase{"dueTheSameDayGivesNoWarning",
                                      {.dueDate = DateTime::utc(2026, 3, 20), .deadline = DateTime::utc(2026, 3, 20)},
                                      "Mar 20",
                                      kTdrPrimary,
                                      kTdrTertiary,
                                      false},
                      DeadlineRowCase{"dueADayLaterWarns",
                                      {.dueDate = DateTime::utc(2026, 3, 21), .deadline = DateTime::utc(2026, 3, 20)},
                                      "Mar 20",
                                      kTdrPrimary,
                                      kTdrTertiary,
                                      true}),
    [](const auto& info) { return std::string(info.param.name); });

// Carries no name, so the instantiation below has no name generator and googletest numbers the
// cases from 0.
struct PriorityRowCase {
    TaskPriority priority;
    const char* text;
    QColor color;
    QColor icon;
    bool flag;
};

class TdrPriorityRow : public ::testing::TestWithParam<PriorityRowCase> {};

TEST_P(TdrPriorityRow, NamesThePriorityInItsColour) {
    const PriorityRowCase& c = GetParam();
    TdrRig rig;
    TaskDetailPriorityRow row(rig.container());
    row.setTask(tdrTask({.priority = c.priority}));
    EXPECT_EQ(row.valueText(), QString::fromLatin1(c.text));
    EXPECT_EQ(row.valueColor(), c.color);
    EXPECT_EQ(row.iconColor(), c.icon);
    EXPECT_EQ(row.showsFlag(), c.flag);
}

// Without a priority the row shows no flag, and its text and icon have different quiet colours.
// With a priority set, flag, text and icon colour go together.
INSTANTIATE_TEST_SUITE_P(
    Priorities, TdrPriorityRow,
    ::testing::Values(PriorityRowCase{TaskPriority::none, "None", kTdrMuted, kTdrTertiary, false},
                      PriorityRowCase{TaskPriority::low, "Low", kPrioritySlate, kPrioritySlate, true},
                      PriorityRowCase{TaskPriority::medium, "Medium", kPriorityAmber, kPriorityAmber, true},
                      PriorityRowCase{TaskPriority::high, "High", accentColor, accentColor, true}));

// An empty dot means that none is drawn, which is different from a dot in some default colour.
struct LocationRowCase {
    const char* name;
    Task::Patch patch;
    const char* text;
    std::optional<QColor> dot;
    QColor color;
};

class TdrLocationRow : public ::testing::TestWithParam<LocationRowCase> {};

TEST_P(TdrLocationRow, NamesTheProjectOrAreaOrSaysNone) {
    const LocationRowCase& c = GetParam();
    // The archived project is put in the same list as the open ones, so the row can find its name
    // and colour and has no reason to say "None".
    Project archived =
        test::locationProject("old", "Old project", "#3B82F6").copyWith({.archivedAt = DateTime::utc(2026, 2, 1)});
    TdrRig rig({test::locationProject("blue", "Blue project", "#3B82F6"),
                test::locationProject("named", "Named colour", "blue"), archived});
    TaskDetailLocationRow row(rig.container());
    row.setTask(tdrTask(c.patch));
    EXPECT_EQ(row.valueText(), QString::fromUtf8(c.text));
    EXPECT_EQ(row.dotColor(), c.dot);
    EXPECT_EQ(row.valueColor(), c.color);
}

// A project id takes precedence over an area id, and a project that cannot be found does not fall
// back to the area: "gone" together with the existing area "work" still gives "None". The project
// "named" has the colour word "blue", which Qt would accept as a colour, yet the row must show no
// dot because it is not a hex value.
INSTANTIATE_TEST_SUITE_P(
    Tasks, TdrLocationRow,
    ::testing::Values(
        LocationRowCase{"inbox", {}, "None", std::nullopt, kTdrMuted},
        LocationRowCase{"hexColourGivesAnOpaqueDot",
                        {.projectId = QStringLiteral("blue")},
                        "Blue project",
                        QColor(0x3B, 0x82, 0xF6),
                        kTdrPrimary},
        LocationRowCase{"colourThatIsNotHexGivesNoDot",
                        {.projectId = QStringLiteral("named")},
                        "Named colour",
                        std::nullopt,
                        kTdrPrimary},
        LocationRowCase{"archivedProjectShowsThePlainName",
                        {.projectId = QStringLiteral("old")},
                        "Old project",
                        QColor(0x3B, 0x82, 0xF6),
                        kTdrPrimary},
        LocationRowCase{"missingProjectIsNoneEvenWithAnArea",
                        {.areaId = QStringLiteral("work"), .projectId = QStringLiteral("gone")},
                        "None",
                        std::nullopt,
                        kTdrMuted},
        LocationRowCase{"area", {.areaId = QStringLiteral("work")}, "Work", QColor(0x33, 0x66, 0xCC), kTdrPrimary},
        LocationRowCase{"missingArea", {.areaId = QStringLiteral("gone")}, "None", std::nullopt, kTdrMuted}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TdrTagsRow, ShowsThreeChipsAndACountOrNone) {
    TdrRig rig;
    TaskDetailTagsRow row(rig.container());
    row.setTask(tdrTask({}));
    // The row reads its tags through providers, so the container is flushed before each check.
    // Here the cache has no entry for the task yet, and the row must read as "None" with no chips.
    rig.container().flush();
    EXPECT_TRUE(row.showsNone());
    EXPECT_TRUE(row.chipTexts().isEmpty());

    // The ids go in as later, home, work, errand, but the chips are expected in the order of the
    // rig's tag list: work, home, errand. The fourth tag is folded into a count, 4 - 3 = "+1".
    rig.container()
        .read(entityTagsCacheProvider.notifier())
        .setEntry(entityTagKey(QStringLiteral("task"), QStringLiteral("t")),
                  {QStringLiteral("later"), QStringLiteral("home"), QStringLiteral("work"), QStringLiteral("errand")});
    rig.container().flush();
    EXPECT_FALSE(row.showsNone());
    EXPECT_EQ(row.chipTexts(), (QStringList{"work", "home", "errand", "+1"}));
}

TEST(TdrGoalRow, NamesAnActiveGoalAndAnyOtherAsUnknown) {
    TdrRig rig;
    TaskDetailGoalRow row(rig.container());
    const struct {
        std::optional<QString> goal;
        const char* text;
        QColor textColor;
        QColor icon;
    } cases[] = {
        {std::nullopt, "None", kTdrMuted, kTdrTertiary},
        {QStringLiteral("g1"), "Run a marathon", kTdrPrimary, accentColor},
        // A completed or archived goal is not among the active ones.
        {QStringLiteral("done"), "Unknown goal", kTdrPrimary, accentColor},
    };
    // One row is reused for the three cases, so each setTask must also clear what the previous
    // goal left in text and colours. An unknown goal keeps the colours of a set one, because the
    // task does have a goal id.
    for (const auto& c : cases) {
        row.setTask(tdrTask({.goalId = c.goal}));
        EXPECT_EQ(row.valueText(), QString::fromLatin1(c.text));
        EXPECT_EQ(row.valueColor(), c.textColor) << c.text;
        EXPECT_EQ(row.iconColor(), c.icon) << c.text;
    }
}

TEST(TdrDetailsBlock, SaysWhenTheTaskWasCreatedAndCompleted) {
    TdrRig rig;
    TaskDetailDetailsBlock block(rig.container());
    // Noon on 9 March is the present, so 8 March at 10:00 reads "Yesterday" although it is just 26
    // hours back. With no completion time the second text stays empty.
    block.setTask(tdrTask({.createdAt = DateTime::utc(2026, 3, 8, 10)}));
    EXPECT_EQ(block.createdText(), QStringLiteral("Created Yesterday"));
    EXPECT_EQ(block.completedText(), QString());
    block.setTask(tdrTask({.createdAt = DateTime::utc(2026, 3, 8, 10), .completedAt = DateTime::utc(2026, 3, 9, 9)}));
    EXPECT_EQ(block.completedText(), QStringLiteral("Completed Today"));
}

TEST(TdrPropertyRow, ATapReachesThePositionAwareHandlerFirstAndNothingWithoutOne) {
    QWidget window;
    window.resize(320, 60);
    // The window owns the row as its parent and deletes it at the end of the test. It has no
    // layout, so the row gets its geometry by hand.
    auto* row = new TaskDetailPropertyRow(0xE3BB, QStringLiteral("Repeats"), nullptr, &window);
    row->setGeometry(0, 0, 320, 40);
    window.show();

    // A click with neither handler set must pass without effect, and the row must not present
    // itself as tappable.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(50, 20));
    EXPECT_FALSE(row->isTappable());

    int plain = 0;
    std::optional<QPoint> at;
    row->onTap = [&plain] { ++plain; };
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(50, 20));
    EXPECT_EQ(plain, 1);

    // The plain handler stays attached, and its count must stay at 1: the position-aware one
    // replaces it and is not called in addition. It receives global coordinates, while the
    // simulated click is given in the row's own.
    row->onTapAt = [&at](QPoint pos) { at = pos; };
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(50, 20));
    EXPECT_EQ(plain, 1);
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(*at, row->mapToGlobal(QPoint(50, 20)));
}

TEST(TdrValueText, CutsTheLastAllowedLineWithAnEllipsis) {
    TaskDetailValueText text;
    // The text needs far more than two lines at 120 px, so the second has to end in U+2026. At
    // 2000 px it fits on one line, which gives the height of a single line. The height at 120 px
    // must be exactly twice that, so the widget asks for room for the allowed lines and not for
    // the whole text.
    text.setMaxLines(2);
    text.setText(QStringLiteral("Every Mon, Tue, Wed, Thu and Fri of every other week until the end of the year"));
    text.resize(120, 60);
    const QStringList lines = text.shownText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
    EXPECT_EQ(text.heightForWidth(120), 2 * text.heightForWidth(2000));
}

// A task whose every value is long: a time today, a deadline on a weekday, "Medium", four tags, a goal with a long
// title and a weekly rule on several days.
Task tdrLongValuesTask() {
    // The weekly rule spells out four weekdays to make its text long. The deadline on 11 March is
    // two days ahead and lies after the due date, so it brings a weekday name but no warning. The
    // goal id has to match the goal that the test registers, or the row would show the shorter
    // "Unknown goal".
    return makeTask(QStringLiteral("long"))
        .copyWith({.title = QStringLiteral("Prepare the quarterly review"),
                   .dueDate = DateTime::utc(2026, 3, 9, 17),
                   .hasDueTime = true,
                   .priority = TaskPriority::medium,
                   .isRecurring = true,
                   .recurrenceFrequency = RecurrenceFrequency::weekly,
                   .recurrenceInterval = 1,
                   .recurrenceWeekdays = QList<qint64>{0, 3, 4, 5},
                   .deadline = DateTime::utc(2026, 3, 11),
                   .goalId = QStringLiteral("g1")});
}

// Every text of the panel's property rows at `width`: drawn whole (its lines together are its full text), each line
// no wider than its box, and every box inside the panel.
void expectNoCutText(TaskDetailView& view, int width) {
    const QWidget* rows = view.propertyRows();
    // Every box ends inside the panel: the rows themselves are no wider than the view.
    const int right = width - (rows->mapTo(&view, QPoint(0, 0)).x());
    EXPECT_LE(rows->mapTo(&view, QPoint(rows->width(), 0)).x(), width);
    for (const TaskDetailValueText* text : rows->findChildren<TaskDetailValueText*>()) {
        // Visibility is asked relative to the rows, so the check does not depend on whether the
        // window is on screen. Hidden and empty values have nothing that could be cut.
        if (!text->isVisibleTo(rows) || text->text().isEmpty())
            continue;
        SCOPED_TRACE(text->text().toStdString());
        const QFontMetricsF metrics(text->textStyle().font());
        const QStringList lines = text->shownText().split(QLatin1Char('\n'));
        // Wrapping drops the space at which a line breaks. Joining the lines with a space and
        // collapsing runs of blanks on both sides makes the comparison blind to the wrapping, but
        // not to a missing word or an ellipsis.
        EXPECT_EQ(lines.join(QLatin1Char(' ')).simplified(), text->text().simplified()) << "at " << width;
        // A dot takes 12 px of the box before the text, and this is charged to each line and not
        // just to the first.
        const double lead = text->dot() ? 12 : 0;
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line) + lead, text->width() + 0.5) << line.toStdString();
        // One line when it fits the box: a short value is not broken for nothing.
        if (metrics.horizontalAdvance(text->text()) + lead <= text->width())
            EXPECT_EQ(lines.size(), 1);
        const QRect box(text->mapTo(rows, QPoint(0, 0)), text->size());
        EXPECT_GE(box.left(), 0);
        // QRect's right edge is the last pixel inside, left + width - 1, so a box that fills the
        // panel exactly ends at right - 1.
        EXPECT_LE(box.right(), right - 1);
        // The box must be tall enough for its wrapped lines too; text that fits in width could
        // still lose its last line.
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    }
    for (const TaskDetailPropertyRow* row : rows->findChildren<TaskDetailPropertyRow*>()) {
        if (!row->isVisibleTo(rows))
            continue;
        SCOPED_TRACE(row->label().toStdString());
        // The label and its icon never give way to the value.
        EXPECT_GE(row->width(), row->minimumSizeHint().width());
        EXPECT_GE(row->height(), row->heightForWidth(row->width()));
    }
    const QList<InlineChip*> chips = rows->findChildren<InlineChip*>();
    // Chips are checked apart from the values, since a tag's name has to appear in full within its
    // chip. The "+1" chip is held to the same rule.
    for (const InlineChip* chip : chips) {
        if (!chip->isVisibleTo(rows))
            continue;
        SCOPED_TRACE(chip->text().toStdString());
        EXPECT_EQ(chip->shownText(), chip->text());
        EXPECT_GE(chip->width(), chip->sizeHint().width());
        const QRect box(chip->mapTo(rows, QPoint(0, 0)), chip->size());
        EXPECT_GE(box.left(), 0);
        EXPECT_LE(box.right(), right - 1);
    }
}

TEST(TdrPanelWidths, NoValueIsCutAtTheMinimumAndTheDefaultWidth) {
    // Declared ahead of the rig for the same reason as in TdrRig: dates are worked out in UTC from
    // the start. This test builds a rig of its own because it needs the task in the store, a
    // longer goal title and longer tag names.
    ScopedLocalZone zone(QByteArrayLiteral("UTC"));
    const Task task = tdrLongValuesTask();
    test::TaskViewRig rig(
        {task}, {}, DateTime::utc(2026, 3, 9, 12),
        {test::projectsOverride(AsyncValue<QList<Project>>::data({})),
         test::areasWithProjectsOverride(AsyncValue<QList<AreaWithProjects>>::data(test::locationAreas())),
         activeGoalsProvider.overrideWithValue(
             QList<Goal>{tdrGoal("g1", "Run a marathon before the end of the spring season")}),
         test::tagsFrom({test::makeTag("work", "quarterly-planning"), test::makeTag("home", "household"),
                         test::makeTag("errand", "errands-in-town"), test::makeTag("later", "later")})});
    // The tags are cached before the view exists, so its first layout already has the chips to
    // place. The key uses the task's own id, "long".
    rig.container.read(entityTagsCacheProvider.notifier())
        .setEntry(entityTagKey(QStringLiteral("task"), task.id()),
                  {QStringLiteral("work"), QStringLiteral("home"), QStringLiteral("errand"), QStringLiteral("later")});
    DetailPanel::openTask(rig.container, task.id());
    rig.container.flush();
    // The panel's narrowest (280) and its default (320), less its 1-pixel edge.
    for (const int width : {279, 319}) {
        SCOPED_TRACE(width);
        QWidget window;
        window.resize(width, 900);
        auto* view = new TaskDetailView(rig.container, task.id(), &window);
        view->setGeometry(0, 0, width, 900);
        window.show();
        // Provider updates and layout events feed each other: a flush can change values, which
        // posts layout requests. Alternating the two several times lets the heights come to rest
        // before anything is measured.
        for (int i = 0; i < 6; ++i) {
            rig.container.flush();
            QApplication::processEvents();
        }
        ASSERT_TRUE(view->showsTask());
        auto* tags = view->propertyRows()->findChild<TaskDetailTagsRow*>();
        ASSERT_NE(tags, nullptr);
        // Three tag names and the count, 3 + 1 = 4. It is a fatal check because missing tags would
        // make the chip measurements below pass without testing anything.
        ASSERT_EQ(tags->chipTexts().size(), 4);
        expectNoCutText(*view, width);
        // At these widths the long values go under their labels, the short ones stay beside them.
        auto* priority = view->propertyRows()->findChild<TaskDetailPriorityRow*>();
        ASSERT_NE(priority, nullptr);
        EXPECT_EQ(priority->valueText(), QStringLiteral("Medium"));
        EXPECT_FALSE(priority->isStacked());
    }
}

TEST(TdrPropertyRow, AValueTooLongToSitBesideItsLabelGoesUnderIt) {
    TaskDetailValueText* text = nullptr;
    QWidget window;
    auto* value = new TaskDetailValueText;
    text = value;
    text->setAlignment(Qt::AlignRight);
    // With 0 lines allowed as the limit the text is not cut at all, which the comparison of the
    // whole text at the end of the loop relies on, down to 120 px.
    text->setMaxLines(0);
    text->setText(QStringLiteral("Every Mon, Thu, Fri and Sat"));
    auto* row = new TaskDetailPropertyRow(0xE3BB, QStringLiteral("Repeats"), value, &window);
    // The size hint is the narrowest width at which label and value still share a line. The cases
    // test both sides of that limit: at natural the value stays beside the label, one pixel less
    // sends it below.
    const int natural = row->sizeHint().width();
    const struct {
        int width;
        bool stacked;
    } cases[] = {{natural + 40, false}, {natural, false}, {natural - 1, true}, {200, true}, {120, true}};
    window.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // No layout manages the row, so the test gives it the height it asks for at this width. A
        // stacked row needs more height than one whose value sits beside the label.
        row->setGeometry(0, 0, c.width, row->heightForWidth(c.width));
        EXPECT_EQ(row->isStacked(), c.stacked);
        EXPECT_LE(text->geometry().right(), c.width - 1);
        // Beside the label on its line, under it on a line of its own.
        if (c.stacked)
            EXPECT_GE(text->geometry().top(), 8 + 20);
        else
            EXPECT_LT(text->geometry().top(), 8 + 20);
        // The wrapped lines joined with spaces must be the full text again, so going under the
        // label costs no words.
        EXPECT_EQ(text->shownText().split(QLatin1Char('\n')).join(QLatin1Char(' ')), text->text());
    }
}

} // namespace
} // namespace korvella
