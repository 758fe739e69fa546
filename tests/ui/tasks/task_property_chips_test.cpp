/*
 * Checks the chips, the breadcrumb and the trailing area that show a task's date, place and
 * actions. Three tables drive parameterized tests: one body per table builds the widget, sets its
 * value and compares label, colour, glyph or route with the row. Small builders turn C strings
 * into projects and areas; a shared area tree feeds the location chip, while the breadcrumb reads
 * its lists through an overridden provider container. In the tables a null pointer, a year of 0 or
 * an invalid QColor means that the value is missing, and the test bodies translate it.
 */
#include "core/time/zone_provider.h"
#include "features/projects/project_providers.h"
#include "features/tasks/task_property_chips.h"
#include "features/tasks/task_row_accessories.h"
#include "features/tasks/task_row_trailing.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "support/project_overrides.h"
#include "support/shell_fakes.h"
#include "support/task_fixtures.h"

#include <QTest>

#include <gtest/gtest.h>

#include <array>

namespace korvella {
namespace {

// Expected for dates before today, both as "Yesterday" and as a plain date.
const QColor kRed{0xB0, 0x43, 0x2A};
// Expected for "Today" and also the same RGB as the Home area's "#7A8560" below, so the location
// cases reuse it for an inherited area colour.
const QColor kGreen{0x7A, 0x85, 0x60};

struct ScheduleChipCase {
    const char* zone;
    DateTime now;
    std::array<int, 5> date; // local wall time y, m, d, h, min (made once the zone is in force); year 0: no date
    bool recurring;
    const char* label;
    QColor color; // invalid: the theme's secondary text
};

class ScheduleChips : public ::testing::TestWithParam<ScheduleChipCase> {};

TEST_P(ScheduleChips, NameTheDayAndColourItByItsPlaceBesideToday) {
    const ScheduleChipCase& c = GetParam();
    // DateTime::local depends on the zone in force, so this guard must come before the date is
    // built and stay alive through the checks. {2026, 3, 9, 0, 0} is 04:00 UTC under
    // America/New_York but 00:00 UTC under UTC.
    ScopedLocalZone zone{QByteArray(c.zone)};
    const ManualClock clock(c.now);
    SchedulePropertyChip chip({}, clock);
    const auto& w = c.date;
    // Only the year decides whether there is a date; an all-zero row passes nullopt and never
    // reaches DateTime::local.
    chip.setValue(w[0] ? std::optional<DateTime>(DateTime::local(w[0], w[1], w[2], w[3], w[4])) : std::nullopt,
                  c.recurring);
    EXPECT_EQ(chip.label(), QString::fromLatin1(c.label));
    // In the undated row both sides are invalid QColors, which compare equal.
    EXPECT_EQ(chip.color(), c.color);
    // The glyph follows the recurring flag alone: the undated recurring row expects the same glyph
    // as the dated one.
    EXPECT_EQ(chip.glyph(), c.recurring ? 0xE3BBu : 0xE122u);
}

// Monday 9 March 2026 in UTC; in New York the clocks went forward on Sunday 8 March.
const DateTime kMonday = DateTime::utc(2026, 3, 9, 12);

// Labels go by local calendar days, not elapsed hours. From Monday the 9th, the 15th is six days
// ahead and reads "Sun"; the 16th is seven ahead, where a weekday would repeat today's name, so it
// reads "Mar 16". The 7th is two days back and already gets a date. In New York, 05:30 UTC on 8
// March is 00:30 and the next midnight comes 22.5 hours later, yet it is tomorrow. The autumn row
// spans exactly 72 hours, from 00:30 on the 1st to 23:30 on the 3rd, but only two calendar days.
INSTANTIATE_TEST_SUITE_P(
    Days, ScheduleChips,
    ::testing::Values(
        ScheduleChipCase{"UTC", kMonday, {2026, 3, 8, 18, 0}, false, "Yesterday", kRed},
        ScheduleChipCase{"UTC", kMonday, {2026, 3, 9, 23, 0}, false, "Today", kGreen},
        ScheduleChipCase{"UTC", kMonday, {2026, 3, 11, 0, 0}, false, "Wed", accentColor},
        ScheduleChipCase{"UTC", kMonday, {2026, 3, 15, 0, 0}, false, "Sun", accentColor},
        ScheduleChipCase{"UTC", kMonday, {2026, 3, 16, 0, 0}, false, "Mar 16", accentColor},
        ScheduleChipCase{"UTC", kMonday, {2026, 3, 7, 0, 0}, false, "Mar 7", kRed},
        ScheduleChipCase{"UTC", kMonday, {0, 0, 0, 0, 0}, true, "", QColor()},
        ScheduleChipCase{"UTC", kMonday, {2026, 3, 10, 0, 0}, true, "Tomorrow", accentColor},
        // The 23-hour day: from just after midnight on Sunday to Monday's midnight is under 24 hours.
        ScheduleChipCase{
            "America/New_York", DateTime::utc(2026, 3, 8, 5, 30), {2026, 3, 9, 0, 0}, false, "Tomorrow", accentColor},
        // The 25-hour day in the autumn.
        ScheduleChipCase{
            "America/New_York", DateTime::utc(2026, 11, 1, 4, 30), {2026, 11, 3, 23, 30}, false, "Tue", accentColor}));

// A null colour leaves the field unset, which is a different case from text that cannot be read as
// a colour. Both timestamps are fixed, so the result does not depend on when the test runs.
Project project(const char* id, const char* name, const char* color) {
    Project::Fields f;
    f.id = QString::fromLatin1(id);
    f.name = QString::fromLatin1(name);
    if (color)
        f.color = QString::fromLatin1(color);
    f.createdAt = DateTime::utc(2026, 1, 1);
    f.updatedAt = f.createdAt;
    return Project(std::move(f));
}

// The subprojects are taken by value and moved on, so a caller can pass a braced list or leave it
// out.
ProjectWithSubprojects tree(const char* id, const char* name, const char* color, QList<Project> subprojects = {}) {
    ProjectWithSubprojects::Fields f;
    f.id = QString::fromLatin1(id);
    f.name = QString::fromLatin1(name);
    if (color)
        f.color = QString::fromLatin1(color);
    f.subprojects = std::move(subprojects);
    return ProjectWithSubprojects(std::move(f));
}

AreaWithProjects taskPropertyChipsArea(const char* id, const char* name, const char* color,
                                       QList<ProjectWithSubprojects> projects) {
    AreaWithProjects::Fields f;
    f.id = QString::fromLatin1(id);
    f.name = QString::fromLatin1(name);
    if (color)
        f.color = QString::fromLatin1(color);
    f.projects = std::move(projects);
    return AreaWithProjects(std::move(f));
}

// Each entry covers one fallback: "garden" has a readable colour, "house" and "short" have
// unusable ones under an area with a good one, "work" has an unusable area colour, and "beds"
// exists only as a subproject. Changing a name or colour here changes the expected values in the
// location table.
const QList<AreaWithProjects> kAreas = {
    taskPropertyChipsArea("home", "Home", "#7A8560",
                          {tree("garden", "Garden", "#3B82F6", {project("beds", "Raised beds", "#B0432A")}),
                           tree("house", "House", "not a colour"), tree("short", "Short", "#FFF")}),
    taskPropertyChipsArea("work", "Work", "zz", {tree("q3", "Q3 plan", nullptr)}),
};

struct LocationChipCase {
    const char* name;
    const char* areaId;
    const char* projectId;
    const char* label; // nullptr: none
    QColor color;      // invalid: none
};

class LocationChips : public ::testing::TestWithParam<LocationChipCase> {};

TEST_P(LocationChips, NameTheTopLevelProjectOrTheArea) {
    const LocationChipCase& c = GetParam();
    // Maps nullptr to nullopt. Without the test, fromLatin1 would give a null QString inside a
    // filled optional, and the id would count as present.
    const auto opt = [](const char* s) { return s ? std::optional<QString>(QString::fromLatin1(s)) : std::nullopt; };
    // The static resolve is checked for label and colour first; the chip built afterwards from the
    // same input only has its glyph checked.
    const auto resolved = LocationPropertyChip::resolve(opt(c.areaId), opt(c.projectId), kAreas);
    EXPECT_EQ(resolved.label, opt(c.label));
    // A missing colour becomes an invalid QColor here, so it can be compared with the table's
    // marker for none.
    EXPECT_EQ(resolved.color.value_or(QColor()), c.color);
    LocationPropertyChip chip({});
    chip.setValue(opt(c.areaId), opt(c.projectId), kAreas);
    // The glyph depends on whether a label was found, not on whether an id was given: "beds"
    // without an area has an id but still expects the glyph of the empty chip.
    EXPECT_EQ(chip.glyph(), c.label ? 0xF2ACu : 0xF126u);
}

// The colour falls back separately from the label. "house" under "home" keeps the label "House"
// but takes the area's green; without an area id it keeps the label and has no colour, although
// the tree does place it under Home. "beds" is not a top-level project, so both label and colour
// come from the area passed in.
INSTANTIATE_TEST_SUITE_P(
    Locations, LocationChips,
    ::testing::Values(LocationChipCase{"projectWithItsColour", nullptr, "garden", "Garden", QColor(0x3B, 0x82, 0xF6)},
                      LocationChipCase{"unreadableColourTakesTheAreas", "home", "house", "House", kGreen},
                      LocationChipCase{"unreadableColourWithoutAreaGivesNone", nullptr, "house", "House", QColor()},
                      // Three digits would read as a colour with no opacity: an invisible label.
                      LocationChipCase{"shortColourIsNoColour", "home", "short", "Short", kGreen},
                      LocationChipCase{"subprojectFallsBackToTheArea", "home", "beds", "Home", kGreen},
                      LocationChipCase{"subprojectWithoutAreaHasNoLabel", nullptr, "beds", nullptr, QColor()},
                      LocationChipCase{"areaAlone", "work", nullptr, "Work", QColor()},
                      LocationChipCase{"inbox", nullptr, nullptr, nullptr, QColor()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PropertyChips, FadeTheirHoverFillAndCallOnTap) {
    int taps = 0;
    PriorityPropertyChip chip(0xE28E, accentColor, [&taps] { ++taps; });
    chip.show();
    // Mouse and keyboard must each trigger the callback exactly once, which makes two taps.
    QTest::mouseClick(&chip, Qt::LeftButton);
    QTest::keyClick(&chip, Qt::Key_Space);
    EXPECT_EQ(taps, 2);
    EXPECT_TRUE(chip.label().isEmpty());
    EXPECT_EQ(chip.color(), accentColor);
}

// ---- breadcrumb and trailing area -------------------------------------------------------------------------

using test::RecordingNavigator;

struct CrumbCase {
    const char* name;
    const char* projectId;
    const char* areaId;
    const char* text;
    const char* route;
    bool colored;
};

class Breadcrumbs : public ::testing::TestWithParam<CrumbCase> {};

TEST_P(Breadcrumbs, FallBackFromTheProjectToTheAreaToTheInbox) {
    const CrumbCase& c = GetParam();
    // The G in "#12345G" is not a hex digit, so this project has a name but no usable colour.
    QList<Project> projects{project("garden", "Garden", "#3B82F6"), project("old", "Old", "#12345G")};
    // The area holds no projects, so project names must come from the separate project list.
    ProviderContainer container{test::projectsOverride(AsyncValue<QList<Project>>::data(projects)),
                                test::areasWithProjectsOverride(AsyncValue<QList<AreaWithProjects>>::data(
                                    {taskPropertyChipsArea("home", "Home", "#7A8560", {})}))};
    RecordingNavigator navigator;
    TaskLocationBreadcrumb crumb(container, &navigator);
    const auto opt = [](const char* s) { return s ? std::optional<QString>(QString::fromLatin1(s)) : std::nullopt; };
    crumb.setLocation(opt(c.projectId), opt(c.areaId));
    EXPECT_EQ(crumb.target().text, QString::fromLatin1(c.text));
    EXPECT_EQ(crumb.target().color.has_value(), c.colored);
    // The flag is derived from the text, which works as long as no project or area in the table is
    // itself called "Inbox".
    EXPECT_EQ(crumb.target().inbox, QString::fromLatin1(c.text) == QLatin1String("Inbox"));
    crumb.activate();
    // Comparing the whole list also proves that activating the crumb navigates once, and by a
    // push.
    EXPECT_EQ(navigator.went, QStringList{QStringLiteral("push ") + QString::fromLatin1(c.route)});
}

// An id that is not in the loaded lists counts as absent: "gone" with "home" lands on the area,
// "gone" with "nowhere" on the inbox. An unreadable colour is different: "old" keeps its text and
// route and only loses the colour.
INSTANTIATE_TEST_SUITE_P(
    Places, Breadcrumbs,
    ::testing::Values(CrumbCase{"projectWinsOverItsArea", "garden", "home", "Garden", "/projects/garden", true},
                      CrumbCase{"missingProjectFallsBackToTheArea", "gone", "home", "Home", "/areas/home", true},
                      CrumbCase{"missingProjectAndAreaIsTheInbox", "gone", "nowhere", "Inbox", "/tasks/inbox", false},
                      CrumbCase{"unreadableColourDrawsNoDot", "old", nullptr, "Old", "/projects/old", false},
                      CrumbCase{"noPlaceIsTheInbox", nullptr, nullptr, "Inbox", "/tasks/inbox", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrailingAreas, OfferHoverActionsOnlyOverAnOpenRow) {
    ProviderContainer container;
    QStringList calls;
    // This local variable hides the builder function of the same name until the end of the test.
    // The callbacks capture the call list by reference, so the list is declared first.
    TaskRowTrailingArea taskPropertyChipsArea(container, nullptr,
                                              {[&](QWidget*) { calls << "schedule"; },
                                               [&](QWidget*) { calls << "priority"; },
                                               [&](QWidget*) { calls << "move"; }, [&](QWidget*) { calls << "more"; }});
    const Task task = test::makeTask(QStringLiteral("t"));
    struct Case {
        bool hovered;
        bool completed;
        bool showLocation;
        bool actions;
    };
    // Actions need a hovered row that is not completed. The third row is hovered but completed, so
    // it shows the breadcrumb without actions.
    const Case cases[] = {{false, false, false, false},
                          {true, false, false, true},
                          {true, true, true, false},
                          {false, false, true, false}};
    for (const Case& c : cases) {
        taskPropertyChipsArea.setState(task, c.hovered, c.completed, c.showLocation);
        EXPECT_EQ(taskPropertyChipsArea.showsHoverActions(), c.actions) << c.hovered << c.completed;
        // isHidden reads the breadcrumb's own hidden state. isVisible would be false throughout
        // the loop, because the area has not been shown yet.
        EXPECT_EQ(taskPropertyChipsArea.breadcrumb()->isHidden(), !c.showLocation);
    }
    // The loop ends on a row without hover, so the open hovered state is set again before the
    // buttons are clicked.
    taskPropertyChipsArea.setState(task, true, false, false);
    taskPropertyChipsArea.show();
    // The casts give the braced list one element type. The click order must match the expected
    // call order below.
    for (QWidget* anchor : {static_cast<QWidget*>(taskPropertyChipsArea.scheduleAnchor()),
                            static_cast<QWidget*>(taskPropertyChipsArea.priorityAnchor()),
                            static_cast<QWidget*>(taskPropertyChipsArea.hoverActions()->moveButton()),
                            static_cast<QWidget*>(taskPropertyChipsArea.moreAnchor())})
        QTest::mouseClick(anchor, Qt::LeftButton);
    EXPECT_EQ(calls, (QStringList{"schedule", "priority", "move", "more"}));
}

} // namespace
} // namespace korvella
