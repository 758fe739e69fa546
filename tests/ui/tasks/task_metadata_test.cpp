/*
 * Checks the line of small facts under a task row: due day, deadline, reminder, repeat, parent,
 * subtask progress, tags and description preview. Most tests put tasks into a rig with its own
 * clock, bind one to the line or to a single chip, flush the container and read back text, colour
 * and visibility. Others change the clock, the counts or the task list afterwards and expect the
 * line to follow without being bound again. The local time zone is set in each test, because day
 * labels depend on it.
 */
#include "core/time/zone_provider.h"
#include "features/tags/entity_tags_cache.h"
#include "features/tags/tag_providers.h"
#include "features/tasks/due_labels.h"
#include "features/tasks/task_lookups.h"
#include "features/tasks/task_metadata_view.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "support/shell_fakes.h"
#include "support/tag_overrides.h"
#include "support/task_view_rig.h"
#include "support/user_zones.h"

#include <QTest>

#include <gtest/gtest.h>

#include <string_view>

namespace korvella {
namespace {

using test::makeTask;

// The base text colour handed to the line; a chip that keeps it has no urgency to show, so tests
// compare against it to prove that nothing turned red.
const ChipColor kGrey = ChipColor(QColor(0x55, 0x50, 0x4B));

Task titled(const char* id, const char* title) {
    return makeTask(QString::fromLatin1(id)).copyWith({.title = QString::fromLatin1(title)});
}

// Monday 9 March 2026, noon UTC; the machine's zone is UTC unless a case says otherwise.
struct MetadataCase {
    const char* name;
    Task task;
    bool empty;
    const char* due;
    bool overdueDot;
    bool bell;
    bool repeat;
    const char* parent;
    const char* preview;
};

class MetadataLine : public ::testing::TestWithParam<MetadataCase> {};

TEST_P(MetadataLine, ShowsWhatTheTaskHas) {
    const MetadataCase& c = GetParam();
    // Declared before the rig and the line, so it is destroyed after them and the zone holds for
    // their whole life.
    ScopedLocalZone zone(QByteArrayLiteral("UTC"));
    // The possible parents "p" and "q" are loaded with each case, so a parentId of either can be
    // resolved while "gone" cannot.
    test::TaskViewRig rig(
        {titled("p", "Plan the trip"), titled("q", "Pack for [#trip](tag:g1) with [@Ana](person:u1)"), c.task});
    TaskRowMetadata line(rig.container);
    line.setTask(c.task, kGrey, c.task.completedAt().has_value(), [] {});
    rig.container.flush();
    // An empty line must also be hidden, so that a bare task's row keeps no gap for it.
    EXPECT_EQ(line.isEmpty(), c.empty);
    EXPECT_EQ(line.isHidden(), c.empty);
    EXPECT_EQ(line.dueText(), QString::fromUtf8(c.due));
    EXPECT_EQ(line.showsReminder(), c.bell);
    EXPECT_EQ(line.showsRepeat(), c.repeat);
    EXPECT_EQ(line.parentText(), QString::fromUtf8(c.parent));
    EXPECT_EQ(line.previewText(), QString::fromUtf8(c.preview));
    // The overdue mark is compared where the schedule group has a due chip; a task without a due
    // date may have none.
    if (auto* due = line.scheduleChip()->findChild<DueChip*>()) {
        EXPECT_EQ(due->overdueMark(), c.overdueDot);
    }
}

// 19 hours before the clock's noon on the 9th, so a timed task due then is overdue.
const DateTime kYesterday5pm = DateTime::utc(2026, 3, 8, 17);

// Completing a task keeps the words "Overdue 5PM" but drops the dot, and it silences the bell even
// though the reminder is still set. An empty description or a parent that cannot be found counts
// as nothing, which leaves the line empty. Links are shown by their display text, so
// "[#trip](tag:g1)" reads "#trip".
INSTANTIATE_TEST_SUITE_P(
    Tasks, MetadataLine,
    ::testing::Values(
        MetadataCase{"bareTaskShowsNothing", makeTask(QStringLiteral("t")), true, "", false, false, false, "", ""},
        MetadataCase{"descriptionOnlyShowsThePreview",
                     makeTask(QStringLiteral("t")).copyWith({.description = QStringLiteral("**Call** [Bob](x)")}),
                     false, "", false, false, false, "", "Call Bob"},
        MetadataCase{"emptyDescriptionCountsAsNone", makeTask(QStringLiteral("t")).copyWith({.description = QString()}),
                     true, "", false, false, false, "", ""},
        MetadataCase{"openOverdueIsRedWithADot",
                     makeTask(QStringLiteral("t")).copyWith({.dueDate = kYesterday5pm, .hasDueTime = true}), false,
                     "Overdue 5PM", true, false, false, "", ""},
        MetadataCase{
            "completedOverdueLosesTheDot",
            makeTask(QStringLiteral("t"))
                .copyWith({.dueDate = kYesterday5pm, .hasDueTime = true, .completedAt = DateTime::utc(2026, 3, 9, 8)}),
            false, "Overdue 5PM", false, false, false, "", ""},
        MetadataCase{"recurringWithoutDateShowsTheRepeatMarkAlone",
                     makeTask(QStringLiteral("t")).copyWith({.isRecurring = true}), false, "", false, false, true, "",
                     ""},
        MetadataCase{"reminderOfAnOpenTaskRingsTheBell",
                     makeTask(QStringLiteral("t"))
                         .copyWith({.dueDate = DateTime::utc(2026, 3, 10), .reminderOffsets = QList<qint64>{15}}),
                     false, "Tomorrow", false, true, false, "", ""},
        MetadataCase{"completedTaskHasNoBell",
                     makeTask(QStringLiteral("t"))
                         .copyWith({.completedAt = DateTime::utc(2026, 3, 9, 8), .reminderOffsets = QList<qint64>{15}}),
                     false, "", false, false, false, "", ""},
        MetadataCase{"knownParentIsNamed", makeTask(QStringLiteral("t")).copyWith({.parentId = QStringLiteral("p")}),
                     false, "", false, false, false, "Plan the trip", ""},
        MetadataCase{"parentLinksShowTheirDisplayForm",
                     makeTask(QStringLiteral("t")).copyWith({.parentId = QStringLiteral("q")}), false, "", false, false,
                     false, "Pack for #trip with @Ana", ""},
        MetadataCase{"unknownParentShowsNothing",
                     makeTask(QStringLiteral("t")).copyWith({.parentId = QStringLiteral("gone")}), true, "", false,
                     false, false, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MetadataLineZones, AnAllDayTaskDueTodayIsNeverRedInAnyZone) {
    for (const test::ZoneInstant& at : test::userZoneInstants()) {
        SCOPED_TRACE(at.describe());
        ScopedLocalZone zone(at.zone.id());
        const Date day = Date::fromYmd(at.year, at.month, at.day);
        // An all-day date is stored as midnight UTC of the calendar day. West of UTC that instant
        // falls on the evening before, for example 17:00 on 8 March in Los Angeles for the 9th, so
        // comparing instants would make today's task look overdue.
        const Task today = makeTask(QStringLiteral("t")).copyWith({.dueDate = DateTime::utcMidnight(day)});
        const Task yesterday =
            makeTask(QStringLiteral("y")).copyWith({.dueDate = DateTime::utcMidnight(day.addDays(-1))});
        test::TaskViewRig rig({today, yesterday}, {}, at.utc());
        DueChip chip;
        // The context holds a pointer to the rig's clock, so the rig has to live as long as the
        // context is used.
        const DayLabelContext context{&rig.clock, rig.container.read(timezoneServiceProvider)};
        chip.setTask(today, kGrey, context);
        EXPECT_EQ(chip.text(), QStringLiteral("Today"));
        EXPECT_FALSE(chip.overdueMark());
        EXPECT_EQ(chip.look().textColor, kGrey);
        // The same chip is bound again, so the red colour and the mark have to be worked out
        // afresh for each task.
        chip.setTask(yesterday, kGrey, context);
        EXPECT_EQ(chip.text(), QStringLiteral("Overdue"));
        EXPECT_TRUE(chip.overdueMark());
        EXPECT_EQ(chip.look().textColor, ChipColor(kOverdueRed));
    }
}

TEST(MetadataLineDays, TheLabelMovesOnAtLocalMidnightWithoutATaskChange) {
    for (const test::ZoneInstant& at : test::userZoneInstants()) {
        // Other instants are skipped because the short step below would not cross midnight. The
        // string_view makes this a comparison of the text and not of two pointers.
        if (std::string_view(at.label) != "before midnight")
            continue;
        SCOPED_TRACE(at.describe());
        ScopedLocalZone zone(at.zone.id());
        const Date tomorrow = Date::fromYmd(at.year, at.month, at.day).addDays(1);
        const Task task = makeTask(QStringLiteral("t")).copyWith({.dueDate = DateTime::utcMidnight(tomorrow)});
        test::TaskViewRig rig({task}, {}, at.utc());
        TaskRowMetadata line(rig.container);
        line.setTask(task, kGrey, false, {});
        EXPECT_EQ(line.dueText(), QStringLiteral("Tomorrow"));
        // The clock and the timers are separate and both must move: one says what time it is, the
        // other lets the waiting refresh fire. The clock goes first, so that the refresh reads the
        // new day. The task is not set again.
        rig.clock.advanceSeconds(120);
        rig.timers.advance(std::chrono::minutes(2));
        rig.container.flush();
        EXPECT_EQ(line.dueText(), QStringLiteral("Today"));
    }
}

TEST(MetadataLineSchedule, OnlyAnOpenRowsScheduleGroupTakesTaps) {
    ScopedLocalZone zone(QByteArrayLiteral("UTC"));
    const Task task = makeTask(QStringLiteral("t")).copyWith({.dueDate = DateTime::utc(2026, 3, 12)});
    test::TaskViewRig rig({task});
    QWidget window;
    auto* line = new TaskRowMetadata(rig.container, &window);
    int opened = 0;
    line->setTask(task, kGrey, false, [&opened] { ++opened; });
    window.resize(400, 60);
    line->setGeometry(0, 0, 400, line->heightForWidth(400));
    window.show();
    MetadataChip* chip = line->scheduleChip();
    ASSERT_TRUE(chip->tappable());
    QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(6, chip->height() / 2));
    EXPECT_EQ(opened, 1);

    // The completed row is given a counting callback as well, so an unchanged count shows that the
    // chip refuses the tap and not that there was nothing to call.
    line->setTask(task, kGrey, true, [&opened] { ++opened; });
    EXPECT_FALSE(chip->tappable());
    QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(6, chip->height() / 2));
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(chip->hovered());
}

TEST(MetadataLineProgress, CountsSubtasksAndTurnsGreenWhenAllAreDone) {
    ScopedLocalZone zone(QByteArrayLiteral("UTC"));
    const Task parent = makeTask(QStringLiteral("p"));
    const Task child = makeTask(QStringLiteral("c")).copyWith({.parentId = QStringLiteral("p")});
    test::TaskViewRig rig({parent, child});
    rig.subtaskCounts[QStringLiteral("p")] = {1, 12}; // wider than the local count's "0/1"
    TaskRowMetadata line(rig.container);
    line.resize(400, 40);
    line.setTask(parent, kGrey, false, {});
    rig.container.flush();
    EXPECT_FALSE(line.isEmpty());
    // Waits for the counts to load, then flushes so that the chip takes them. They win over the
    // count from the loaded tasks: "1/12" and not "0/1".
    runSync(rig.container.future(parentTaskCountsProvider(QStringLiteral("p"))));
    rig.container.flush();
    EXPECT_EQ(line.progressChip()->text(), QStringLiteral("1/12"));
    // The counts came after the line was laid out: the chip still gets its room.
    EXPECT_EQ(line.progressChip()->width(), line.progressChip()->sizeHint().width());
    EXPECT_EQ(line.progressChip()->look().textColor, ChipColor(kGrey.fixed, 0.6));

    rig.subtaskCounts[QStringLiteral("p")] = {12, 12};
    // Changing the rig's numbers is not enough, as the provider still holds the old result; it has
    // to be invalidated and loaded again before the chip can turn green at 12 of 12.
    rig.container.invalidate(parentTaskCountsProvider(QStringLiteral("p")));
    runSync(rig.container.future(parentTaskCountsProvider(QStringLiteral("p"))));
    rig.container.flush();
    EXPECT_EQ(line.progressChip()->text(), QStringLiteral("12/12"));
    EXPECT_EQ(line.progressChip()->look().textColor, ChipColor(QColor(0x7A, 0x85, 0x60)));

    // A recycled row showing a task without subtasks drops the chip.
    line.setTask(child, kGrey, false, {});
    rig.container.flush();
    EXPECT_TRUE(line.progressChip()->isHidden());
}

// The id doubles as the name, so the expected chip texts can be read straight from the ids in the
// cache entry.
Tag tag(const char* id) {
    Tag::Fields f;
    f.id = QString::fromLatin1(id);
    f.name = QString::fromLatin1(id);
    f.createdAt = DateTime::utc(2026, 1, 1);
    f.updatedAt = DateTime::utc(2026, 1, 1);
    return Tag(std::move(f));
}

TEST(MetadataLineTags, FourTagsShowThreeChipsAndACountInTheTagsOrder) {
    ScopedLocalZone zone(QByteArrayLiteral("UTC"));
    const Task task = makeTask(QStringLiteral("t")).copyWith({.dueDate = DateTime::utc(2026, 3, 12)});
    test::TaskViewRig rig({task}, {}, DateTime::utc(2026, 3, 9, 12),
                          {test::tagsFrom({tag("work"), tag("home"), tag("errand"), tag("later"), tag("unused")})});
    // The cached ids are deliberately in another order than the tag list. The chips follow the
    // list: work, home and errand are shown, and "later" is left for "+1". "unused" is not on the
    // task and is not counted.
    rig.container.read(entityTagsCacheProvider.notifier())
        .setEntry(entityTagKey(QStringLiteral("task"), QStringLiteral("t")),
                  {QStringLiteral("later"), QStringLiteral("home"), QStringLiteral("work"), QStringLiteral("errand")});
    TaskRowMetadata line(rig.container);
    line.setTask(task, kGrey, false, {});
    rig.container.flush();
    EXPECT_EQ(line.tagTexts(), (QStringList{"work", "home", "errand", "+1"}));
}

TEST(MetadataLineLayout, WrapsIntoMoreLinesWhenNarrowAndKeepsThePreviewLast) {
    ScopedLocalZone zone(QByteArrayLiteral("UTC"));
    const Task task = titled("t", "t")
                          .copyWith({.description = QStringLiteral("Notes"),
                                     .dueDate = DateTime::utc(2026, 3, 12),
                                     .deadline = DateTime::utc(2026, 3, 20),
                                     .parentId = QStringLiteral("p")})
                          .copyWith({.reminderOffsets = QList<qint64>{15}});
    test::TaskViewRig rig({titled("p", "A parent with a rather long title"), task});
    TaskRowMetadata line(rig.container);
    line.setTask(task, kGrey, false, [] {});
    rig.container.flush();
    const int wide = line.heightForWidth(600);
    const int narrow = line.heightForWidth(90);
    EXPECT_GT(narrow, wide);
    // The line gets the height it asked for at this width, so the item positions read below belong
    // to the wrapped layout.
    line.resize(90, narrow);
    // Every item lies inside the line, and the items sit above the preview's line.
    for (QWidget* item : {static_cast<QWidget*>(line.deadlineChip()), static_cast<QWidget*>(line.scheduleChip())}) {
        EXPECT_TRUE(line.rect().contains(item->geometry())) << item->metaObject()->className();
        // The lowest 16 px are left to the preview, so no item may reach into them.
        EXPECT_LE(item->geometry().bottom(), narrow - 16);
    }
    EXPECT_GT(line.scheduleChip()->y(), line.deadlineChip()->y()); // wrapped onto a line of its own
}

TEST(DeadlineChips, UrgencyFollowsTheDeadlinesUtcDate) {
    ScopedLocalZone zone(QByteArrayLiteral("America/Los_Angeles"));
    // The zone is chosen to set the two calendars apart: the deadline of 9 March is midnight UTC,
    // which is 17:00 on the 8th in Los Angeles. Read as local time it would say "Yesterday", but
    // its UTC date gives "Today".
    const ManualClock clock(DateTime::utc(2026, 3, 9, 20)); // Monday 13:00 in Los Angeles
    const TimezoneService& zoneService = test::machineZone();
    const DayLabelContext context{&clock, &zoneService};
    struct Case {
        DateTime deadline;
        bool completed;
        DeadlineChip::Urgency urgency;
        const char* text;
        bool pill;
    };
    // Three days ahead, the 12th, still counts as approaching, while four days, the 13th, is
    // normal. Only the past deadline gets the filled pill, and a completed task has no urgency
    // however old its deadline is.
    const Case cases[] = {
        {DateTime::utc(2026, 3, 8), false, DeadlineChip::Urgency::past, "Yesterday", true},
        {DateTime::utc(2026, 3, 9), false, DeadlineChip::Urgency::approaching, "Today", false},
        {DateTime::utc(2026, 3, 12), false, DeadlineChip::Urgency::approaching, "Thursday", false},
        {DateTime::utc(2026, 3, 13), false, DeadlineChip::Urgency::normal, "Friday", false},
        {DateTime::utc(2026, 3, 1), true, DeadlineChip::Urgency::normal, "Mar 1", false},
    };
    DeadlineChip chip;
    for (const Case& c : cases) {
        chip.setDeadline(c.deadline, c.completed, context);
        EXPECT_EQ(chip.urgency(), c.urgency) << c.text;
        EXPECT_EQ(chip.text(), QString::fromLatin1(c.text));
        EXPECT_EQ(chip.look().fill.has_value(), c.pill) << c.text;
    }
    // Taking the deadline away from a chip that has shown one must clear its text and its width,
    // as chips are used again for other tasks.
    chip.setDeadline(std::nullopt, false, context);
    EXPECT_TRUE(chip.text().isEmpty());
    EXPECT_EQ(chip.sizeHint().width(), 0);
}

using test::RecordingNavigator;

TEST(ParentLinks, AppearOnceTheParentIsKnownAndOpenIt) {
    ScopedLocalZone zone(QByteArrayLiteral("UTC"));
    const Task child = makeTask(QStringLiteral("c")).copyWith({.parentId = QStringLiteral("p")});
    // Only the child is loaded, so the parent's id is known but its title is not; the link has to
    // stay hidden and take no room.
    test::TaskViewRig rig({child});
    RecordingNavigator navigator;
    ParentTaskLink link(rig.container, &navigator);
    link.setTask(child, kGrey);
    rig.container.flush();
    EXPECT_FALSE(link.parentKnown());
    EXPECT_TRUE(link.isHidden());
    EXPECT_EQ(link.sizeHint(), QSize(0, 0));

    // The parent arrives through a reload of the task list: new data is served, the provider is
    // invalidated and awaited, and the flush brings it to the link. setTask() is not called again,
    // so the link has to watch for its parent by itself.
    rig.serve({child, titled("p", "Plan the [#trip](tag:g1)")}, {});
    rig.container.invalidate(tasksProvider);
    runSync(rig.container.future(tasksProvider));
    rig.container.flush();
    EXPECT_EQ(link.text(), QStringLiteral("Parent: Plan the #trip"));
    EXPECT_FALSE(link.isHidden());
    link.activate();
    EXPECT_EQ(navigator.went, QStringList{QStringLiteral("push /tasks/p")});
}

} // namespace
} // namespace korvella
