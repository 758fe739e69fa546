// The full screen's side section, its tiles and the goal picker, offscreen on Monday 9 March 2026, noon UTC.
#include "core/time/zone_provider.h"
#include "features/goals/goal_picker.h"
#include "features/goals/goal_providers.h"
#include "features/projects/project_providers.h"
#include "features/tags/entity_tags_cache.h"
#include "features/tags/tag_providers.h"
#include "features/task_detail/task_detail_format.h"
#include "features/task_detail/task_detail_side_section.h"
#include "features/tasks/priority_views.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "support/location_fixtures.h"
#include "support/project_overrides.h"
#include "support/qt_printers.h"
#include "support/tag_overrides.h"
#include "support/task_view_rig.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace korvella {
namespace {

using test::makeTask;

// Expected colours come from the light palette, so the tests follow a change of palette but still
// tell muted from primary.
const QColor kTdsMuted = AppColors::light().textSecondary;
const QColor kTdsPrimary = AppColors::light().textPrimary;

// Fields the patch leaves out keep the fixture's values. The id is always "t", which the tags test
// relies on for its cache key.
Task tdsTask(Task::Patch patch) {
    return makeTask(QStringLiteral("t")).copyWith(patch);
}

// A null color leaves the field as Goal::Fields sets it, which gives the tests a goal without a
// colour of its own.
Goal tdsGoal(const char* id, const char* title, const char* color = nullptr) {
    Goal::Fields f;
    f.id = QString::fromLatin1(id);
    f.userId = QStringLiteral("u1");
    f.title = QString::fromLatin1(title);
    if (color)
        f.color = QString::fromLatin1(color);
    f.createdAt = DateTime::utc(2026, 1, 1);
    f.updatedAt = f.createdAt;
    return Goal(std::move(f));
}

struct TdsRig {
    // The parameter is moved into the member, so the override at the end must read tagRepository
    // and not tags, which is empty by then. The projects cover a readable colour, an unreadable
    // one and one archived before the rig's date.
    explicit TdsRig(std::shared_ptr<test::FakeTagRepository> tags = std::make_shared<test::FakeTagRepository>())
        : zone(QByteArrayLiteral("UTC"))
        , tagRepository(std::move(tags))
        , rig({}, {}, DateTime::utc(2026, 3, 9, 12),
              {test::projectsOverride(
                   AsyncValue<QList<Project>>::data({test::locationProject("blue", "Blue project", "#3B82F6"),
                                                     test::locationProject("plain", "Plain project", "not a colour"),
                                                     test::locationProject("old", "Old project", "#3B82F6")
                                                         .copyWith({.archivedAt = DateTime::utc(2026, 2, 1)})})),
               test::areasWithProjectsOverride(AsyncValue<QList<AreaWithProjects>>::data(test::locationAreas())),
               activeGoalsProvider.overrideWithValue(
                   QList<Goal>{tdsGoal("g1", "Run a marathon", "#7A8560"), tdsGoal("g2", "Read 20 books")}),
               tagRepositoryProvider.overrideWithValue(tagRepository)}) {}
    ProviderContainer& container() { return rig.container; }

    // Member order matters: the zone is in force before the container is built, and the tag
    // repository is set before the override list reads it.
    ScopedLocalZone zone;
    std::shared_ptr<test::FakeTagRepository> tagRepository;
    test::TaskViewRig rig;
};

// hasValue is kept apart from the text because the word Inbox can appear both as a placeholder and
// as the fallback for an area that was not found.
struct LocationTileCase {
    const char* name;
    Task::Patch patch;
    const char* shown;
    bool hasValue;
    QColor color;
};

class TdsLocationTile : public ::testing::TestWithParam<LocationTileCase> {};

TEST_P(TdsLocationTile, ResolvesTheProjectThenTheAreaThenTheInbox) {
    const LocationTileCase& c = GetParam();
    TdsRig rig;
    TaskDetailLocationTile tile(rig.container());
    tile.setTask(tdsTask(c.patch));
    EXPECT_EQ(tile.shownText(), QString::fromUtf8(c.shown));
    EXPECT_EQ(tile.hasValue(), c.hasValue);
    EXPECT_EQ(tile.textColor(), c.color);
}

// The project decides first: with area work and an unknown project, the tile says "Unknown
// project" and does not fall back to Work. An unknown area reads Inbox but still counts as a
// value, so it is muted without the 0.6 fade of the true placeholder. "#3B82F6" becomes
// QColor(0x3B, 0x82, 0xF6), while "not a colour" cannot be read and gives the text colour.
INSTANTIATE_TEST_SUITE_P(
    Tasks, TdsLocationTile,
    ::testing::Values(
        LocationTileCase{"inboxIsTheFadedPlaceholder", {}, "Inbox", false, withOpacity(kTdsMuted, 0.6)},
        LocationTileCase{"missingAreaIsTheInbox", {.areaId = QStringLiteral("gone")}, "Inbox", true, kTdsMuted},
        LocationTileCase{"missingProjectIsUnknown",
                         {.areaId = QStringLiteral("work"), .projectId = QStringLiteral("gone")},
                         "Unknown project",
                         true,
                         kTdsMuted},
        LocationTileCase{"areaInItsColour", {.areaId = QStringLiteral("work")}, "Work", true, QColor(0x33, 0x66, 0xCC)},
        LocationTileCase{
            "areaWithoutColourInTheTextColour", {.areaId = QStringLiteral("home")}, "Home", true, kTdsPrimary},
        LocationTileCase{"projectInItsColour",
                         {.projectId = QStringLiteral("blue")},
                         "Blue project",
                         true,
                         QColor(0x3B, 0x82, 0xF6)},
        LocationTileCase{"unreadableColourGivesTheTextColour",
                         {.projectId = QStringLiteral("plain")},
                         "Plain project",
                         true,
                         kTdsPrimary},
        LocationTileCase{"archivedProjectSaysSo",
                         {.projectId = QStringLiteral("old")},
                         "Old project (Archived)",
                         true,
                         QColor(0x3B, 0x82, 0xF6)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TdsTagsTile, OffersToAddTagsUntilTheTagsArriveThenNamesThemInTheirOrder) {
    auto tags = std::make_shared<test::FakeTagRepository>(
        QList<Tag>{test::makeTag("work", "work"), test::makeTag("home", "home"), test::makeTag("errand", "errand")});
    // Set before the rig exists, so that whatever first asks for the tags finds the load held
    // back.
    tags->holdLoad = true;
    TdsRig rig(tags);
    // The task's tag ids are known from the start, while the tags that give them names are not.
    // One id matches no tag at all.
    rig.container()
        .read(entityTagsCacheProvider.notifier())
        .setEntry(entityTagKey(QStringLiteral("task"), QStringLiteral("t")),
                  {QStringLiteral("home"), QStringLiteral("work"), QStringLiteral("unknown")});
    TagsEditor tile(rig.container());
    tile.setTask(tdsTask({}));
    rig.container().flush();
    // With ids but no names to show, the tile looks the same as for a task without tags.
    EXPECT_FALSE(tile.hasValue());
    EXPECT_EQ(tile.shownText(), QStringLiteral("Add tags"));
    EXPECT_EQ(tile.iconColor(), kTdsMuted);

    // The hold is lifted before the waiting load is released, so a further load would not be held
    // again. The provider is then awaited and the container flushed, in that order, so the tile
    // has the names when it is read.
    tags->holdLoad = false;
    tags->held.resolve();
    runSync(rig.container().future(tagsProvider));
    rig.container().flush();
    EXPECT_TRUE(tile.hasValue());
    // The entry was home, work, unknown, but the repository lists work before home. The tile
    // follows the repository's order and drops the id it cannot name.
    EXPECT_EQ(tile.shownText(), QStringLiteral("work, home"));
    EXPECT_EQ(tile.iconColor(), kTdsPrimary);
}

TEST(TdsGoalTile, LinksAGoalOrNamesAnUnknownOneInTheAccent) {
    TdsRig rig;
    GoalLinkPicker tile(rig.container());
    tile.setTask(tdsTask({}));
    EXPECT_EQ(tile.shownText(), QStringLiteral("Link a goal"));
    EXPECT_FALSE(tile.hasValue());
    EXPECT_EQ(tile.iconColor(), kTdsMuted);
    // Goal g2 has no colour, yet its icon takes the accent, as does an id missing from the active
    // goals. So the accent means that a goal is linked, not that it was found.
    tile.setTask(tdsTask({.goalId = QStringLiteral("g2")}));
    EXPECT_EQ(tile.shownText(), QStringLiteral("Read 20 books"));
    EXPECT_EQ(tile.iconColor(), accentColor);
    tile.setTask(tdsTask({.goalId = QStringLiteral("completed-goal")}));
    EXPECT_EQ(tile.shownText(), QStringLiteral("Unknown goal"));
    EXPECT_EQ(tile.iconColor(), accentColor);
}

struct SideSectionCase {
    const char* name;
    Task::Patch patch;
    const char* schedule;
    QColor scheduleColor;
    const char* deadline;
    const char* priority;
    bool warning;
    bool recurrence;
};

class TdsSideSection : public ::testing::TestWithParam<SideSectionCase> {};

TEST_P(TdsSideSection, ShowsEachPropertyOrItsPlaceholder) {
    const SideSectionCase& c = GetParam();
    TdsRig rig;
    TaskDetailSideSection side(rig.container());
    side.setTask(tdsTask(c.patch));
    // The accessor gives a plain widget, and static_cast does not check: this holds only as long
    // as the schedule tile is a TaskDetailTile.
    auto* schedule = static_cast<TaskDetailTile*>(side.scheduleTile());
    EXPECT_EQ(schedule->shownText(), QString::fromUtf8(c.schedule));
    EXPECT_EQ(schedule->textColor(), c.scheduleColor);
    EXPECT_EQ(side.deadlineTile()->shownText(), QString::fromUtf8(c.deadline));
    EXPECT_EQ(side.priorityTile()->shownText(), QString::fromUtf8(c.priority));
    EXPECT_EQ(side.showsDeadlineWarning(), c.warning);
    // Asks isHidden() because the section is never shown here. isVisible() would be false for
    // every child, whereas isHidden() tells whether this one was itself hidden.
    EXPECT_EQ(!side.recurrenceInfo()->isHidden(), c.recurrence);
}

// Must stay below kTdsMuted: constants in one file are initialised from top to bottom, and this
// one is computed from it.
const QColor kTdsPlaceholder = withOpacity(kTdsMuted, 0.6);

// Days are counted from 9 March 2026: the 8th is "Yesterday" in red and the 10th is "Tomorrow",
// while the 21st is written as a date. That due date falls one day after the deadline of the 20th,
// which raises the warning. A weekly rule with interval 2 adds "Every 2w". Reminders without a
// date change the wording from "Set a date" to "Schedule" and use the full text colour.
INSTANTIATE_TEST_SUITE_P(
    Tasks, TdsSideSection,
    ::testing::Values(
        SideSectionCase{"bare", {}, "Set a date", kTdsPlaceholder, "Set deadline", "Set priority", false, false},
        SideSectionCase{"remindersOnlySayScheduleInTheTextColour",
                        {.reminderOffsets = QList<qint64>{15}},
                        "Schedule",
                        kTdsPrimary,
                        "Set deadline",
                        "Set priority",
                        false,
                        false},
        SideSectionCase{"pastDueDayIsRed",
                        {.dueDate = DateTime::utc(2026, 3, 8)},
                        "Yesterday",
                        kDetailOverdueRed,
                        "Set deadline",
                        "Set priority",
                        false,
                        false},
        SideSectionCase{"dueAfterTheDeadlineWarns",
                        {.dueDate = DateTime::utc(2026, 3, 21),
                         .priority = TaskPriority::medium,
                         .deadline = DateTime::utc(2026, 3, 20)},
                        "Mar 21",
                        kTdsPrimary,
                        "Mar 20",
                        "Medium",
                        true,
                        false},
        SideSectionCase{"weeklyEveryTwoWeeks",
                        {.dueDate = DateTime::utc(2026, 3, 10),
                         .isRecurring = true,
                         .recurrenceFrequency = RecurrenceFrequency::weekly,
                         .recurrenceInterval = 2},
                        "Tomorrow • Every 2w",
                        kTdsPrimary,
                        "Set deadline",
                        "Set priority",
                        false,
                        true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TdsSideSectionTaps, AnOpenTaskReportsTapsAndACompletedOneShowsValuesButTakesNone) {
    TdsRig rig;
    // The taps need a shown window with a real layout, both to deliver the clicks and to give
    // global positions.
    QWidget window;
    window.resize(260, 700);
    auto* side = new TaskDetailSideSection(rig.container(), &window);
    side->setGeometry(0, 0, 260, 700);
    int schedules = 0;
    QStringList opened;
    std::optional<QPoint> deadlineAt;
    // Builds a handler that notes its name and ignores the position. It keeps the bare pointer,
    // which is fine for the string literals passed here, and refers to opened, which must outlive
    // the section.
    const auto record = [&opened](const char* what) {
        return [&opened, what](std::optional<QPoint>) { opened << QString::fromLatin1(what); };
    };
    // Opening the schedule takes no position and has its own counter, so the names in opened cover
    // just the other five tiles.
    side->setHandlers({.openSchedule = [&schedules] { ++schedules; },
                       .openDeadline =
                           [&deadlineAt, &opened](std::optional<QPoint> at) {
                               deadlineAt = at;
                               opened << QStringLiteral("deadline");
                           },
                       .openPriority = record("priority"),
                       .openLocation = record("location"),
                       .openTags = record("tags"),
                       .openGoal = record("goal")});
    const Task open = tdsTask({.dueDate = DateTime::utc(2026, 3, 10), .priority = TaskPriority::high});
    side->setTask(open);
    window.show();
    // The casts bring tiles of different classes to QWidget*, since a braced list needs a single
    // element type. The click at (20, 10) has to fall inside each tile.
    const auto clickAll = [side] {
        for (QWidget* tile : {side->scheduleTile(), static_cast<QWidget*>(side->deadlineTile()),
                              static_cast<QWidget*>(side->priorityTile()), static_cast<QWidget*>(side->locationTile()),
                              static_cast<QWidget*>(side->tagsTile()), static_cast<QWidget*>(side->goalTile())})
            QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(20, 10));
    };
    clickAll();
    EXPECT_EQ(schedules, 1);
    // The names appear in the order of the clicks, which shows that each tile calls its own
    // handler and calls it once.
    EXPECT_EQ(opened, (QStringList{"deadline", "priority", "location", "tags", "goal"}));
    ASSERT_TRUE(deadlineAt.has_value());
    // The handler is given a global position: the clicked point (20, 10) mapped out of the
    // deadline tile.
    EXPECT_EQ(*deadlineAt, side->deadlineTile()->mapToGlobal(QPoint(20, 10)));

    // Completed at nine on the same day, hence "Completed Today". The counts below must stay at 1
    // and 5, so the second round of clicks reached no handler.
    side->setTask(open.copyWith({.completedAt = DateTime::utc(2026, 3, 9, 9)}));
    clickAll();
    EXPECT_EQ(schedules, 1);
    EXPECT_EQ(opened.size(), 5);
    EXPECT_EQ(side->priorityTile()->shownText(), QStringLiteral("High"));
    EXPECT_FALSE(side->priorityTile()->isTappable());
    EXPECT_EQ(side->timestamps()->completedText(), QStringLiteral("Completed Today"));

    // Reopened, the same handlers answer again.
    side->setTask(open);
    QTest::mouseClick(side->scheduleTile(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(schedules, 2);
}

// The rig is declared before the window, so the window and what it holds are destroyed while the
// container is still alive. The anchor is a child of the window, which deletes it.
class TdsGoalPicker : public ::testing::Test {
protected:
    TdsGoalPicker() {
        window.resize(500, 600);
        anchor = new QWidget(&window);
        anchor->setGeometry(20, 20, 100, 30);
        window.show();
    }
    // Looks the panel up afresh at each call, as every opening makes its own. Null when no overlay
    // is open or the top one holds something else.
    GoalPickerPanel* panel() {
        Overlay* top = OverlayHost::of(&window)->topOverlay();
        return top ? qobject_cast<GoalPickerPanel*>(top->content()) : nullptr;
    }

    TdsRig rig;
    QWidget window;
    QWidget* anchor = nullptr;
    // Tells a callback with an empty answer from one that never ran, as answer looks the same in
    // both cases.
    int calls = 0;
    // Two levels give three outcomes: empty outside means closed without a choice, empty inside
    // means "No goal" was picked, and a string is the id of the chosen goal.
    std::optional<std::optional<QString>> answer;
    std::function<void(std::optional<std::optional<QString>>)> record() {
        return [this](std::optional<std::optional<QString>> choice) {
            ++calls;
            answer = std::move(choice);
        };
    }
};

TEST_F(TdsGoalPicker, ListsNoGoalAndTheActiveGoalsWithTheCurrentMarked) {
    const struct {
        std::optional<QString> current;
        const char* marked;
    } cases[] = {{std::nullopt, "No goal"}, {QStringLiteral("g2"), "Read 20 books"}, {QStringLiteral("done"), ""}};
    for (const auto& c : cases) {
        Overlay* overlay = showGoalPicker(anchor, rig.container(), c.current, record());
        ASSERT_NE(panel(), nullptr);
        EXPECT_EQ(panel()->rowLabels(), (QStringList{"No goal", "Run a marathon", "Read 20 books"}));
        EXPECT_EQ(panel()->markedLabel(), QString::fromLatin1(c.marked));
        // Closed before the next round, so that panel() then finds the new picker and not this
        // one.
        overlay->dismiss();
    }
}

TEST_F(TdsGoalPicker, TellsAPickFromNoGoalFromClosingWithoutAChoice) {
    showGoalPicker(anchor, rig.container(), std::nullopt, record());
    // Rows are chosen by their label, but the answer carries the id: "Run a marathon" gives g1.
    ASSERT_TRUE(panel()->choose(QStringLiteral("Run a marathon")));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(answer, std::optional<std::optional<QString>>(QStringLiteral("g1")));

    showGoalPicker(anchor, rig.container(), QStringLiteral("g1"), record());
    ASSERT_TRUE(panel()->choose(QStringLiteral("No goal")));
    EXPECT_EQ(calls, 2);
    // Checked first, as reading through an empty optional is undefined. The outer level is set and
    // the inner one empty, which is how "No goal" differs from closing.
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::nullopt);

    Overlay* overlay = showGoalPicker(anchor, rig.container(), QStringLiteral("g1"), record());
    overlay->dismiss();
    // The third call replaced the answer left by the second, so the empty value was truly
    // delivered by the dismissal.
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(answer.has_value());
}

} // namespace
} // namespace korvella
