#include "core/storage/preferences_store.h"
#include "features/tasks/view_options_menu.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/theme/app_colors.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The entries' labels with markers: "*" highlighted (coloured and semibold), "✓" checked.
QStringList marked(const QList<ViewOptionsEntry>& entries) {
    QStringList out;
    for (const ViewOptionsEntry& e : entries) {
        if (e.kind == ViewOptionsEntry::Kind::divider) {
            out << QStringLiteral("--");
            continue;
        }
        QString line = e.label;
        if (!e.description.isEmpty())
            line += QStringLiteral(" / ") + e.description;
        if (e.semibold && e.color)
            line += QStringLiteral(" *");
        if (e.checked)
            line += QStringLiteral(" ✓");
        out << line;
    }
    return out;
}

TEST(ViewOptionsEntries, MarkTheChoicesOfANeverConfiguredList) {
    const ViewOptionsState never{};
    EXPECT_EQ(marked(viewOptionsEntries(never)), (QStringList{"Show Completed",
                                                              "--",
                                                              "FILTER BY PRIORITY",
                                                              "All Priorities * ✓",
                                                              "High Priority",
                                                              "Medium Priority",
                                                              "Low Priority",
                                                              "--",
                                                              "SORT BY",
                                                              "Manual / Custom order",
                                                              "--",
                                                              "Due Date / Earliest first",
                                                              "Due Date / Latest first",
                                                              "--",
                                                              "Priority / High to low * ✓",
                                                              "Priority / Low to high *",
                                                              "--",
                                                              "Name / A to Z",
                                                              "Name / Z to A",
                                                              "--",
                                                              "Created / Newest first",
                                                              "Created / Oldest first"}));
}

struct EntriesCase {
    const char* name;
    ViewOptionsState state;
    QStringList expectedSubset; // lines that must be present
    QStringList absent;         // lines that must not be
};

class ViewOptionsEntryCases : public ::testing::TestWithParam<EntriesCase> {};

TEST_P(ViewOptionsEntryCases, FollowTheListsState) {
    const EntriesCase& c = GetParam();
    const QStringList lines = marked(viewOptionsEntries(c.state));
    for (const QString& line : c.expectedSubset)
        EXPECT_TRUE(lines.contains(line)) << line.toStdString();
    for (const QString& line : c.absent)
        EXPECT_FALSE(lines.contains(line)) << line.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    States, ViewOptionsEntryCases,
    ::testing::Values(
        EntriesCase{"descendingDueDateHighlightsBothButChecksOne",
                    {.sort = TaskSortOption::dueDateDesc},
                    {"Due Date / Earliest first *", "Due Date / Latest first * ✓", "Priority / High to low"},
                    {"Due Date / Earliest first * ✓"}},
        EntriesCase{"zeroCompletedReadsPlain", {.completedCount = 0}, {"Show Completed"}, {"Show Completed (0)"}},
        EntriesCase{"shownCompletedIsGreenAndChecked",
                    {.showCompleted = true, .completedCount = 3},
                    {"Show Completed (3) * ✓"},
                    {}},
        EntriesCase{"currentFilterTakesItsColour",
                    {.filter = TaskPriorityFilter::high},
                    {"High Priority * ✓", "All Priorities"},
                    {"All Priorities * ✓"}},
        EntriesCase{
            "withoutSortNoSortSection", {.showSort = false}, {"Low Priority"}, {"SORT BY", "Manual / Custom order"}},
        EntriesCase{"projectListOffersAddSection", {.canAddSection = true}, {"Add section"}, {}},
        EntriesCase{"otherListsOfferNoAddSection", {}, {}, {"Add section"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ViewOptionsEntries, ColourHighPriorityInTheFilterColours) {
    const auto entries = viewOptionsEntries({.filter = TaskPriorityFilter::medium});
    const auto medium = std::find_if(entries.begin(), entries.end(),
                                     [](const auto& e) { return e.action == ViewOptionsAction::priorityMedium; });
    ASSERT_NE(medium, entries.end());
    EXPECT_EQ(medium->color, QColor(0xD9, 0x9C, 0x3B));
    EXPECT_EQ(medium->dot, QColor(0xD9, 0x9C, 0x3B));
}

class ViewOptionsButtons : public ::testing::Test {
protected:
    ViewOptionsButtons() {
        window.resize(500, 700);
        window.show();
    }
    ViewOptionsMenuList* openList(ViewOptionsMenu& menu) {
        Overlay* overlay = menu.open();
        return overlay ? qobject_cast<ViewOptionsMenuList*>(overlay->content()) : nullptr;
    }
    QTemporaryDir dir;
    PreferencesStore store{dir.path()};
    ProviderContainer container{listPreferencesStoreProvider.overrideWithValue(&store)};
    QWidget window;
};

TEST_F(ViewOptionsButtons, LoseTheirDotOnceTheListIsBackToManualWithEverything) {
    auto* menu = new ViewOptionsMenu(container, {.listKey = QStringLiteral("today")}, &window);
    container.flush();
    EXPECT_TRUE(menu->hasNonDefault()); // the default sort is by priority
    ASSERT_TRUE(openList(*menu)->choose(ViewOptionsAction::sortManual));
    container.flush();
    EXPECT_FALSE(menu->hasNonDefault());
    EXPECT_EQ(OverlayHost::of(&window)->openOverlays().size(), 0);
    EXPECT_EQ(container.read(taskSortProvider(QStringLiteral("today"))), TaskSortOption::manual);

    ASSERT_TRUE(openList(*menu)->choose(ViewOptionsAction::toggleCompleted));
    ASSERT_TRUE(openList(*menu)->choose(ViewOptionsAction::priorityLow));
    container.flush();
    EXPECT_TRUE(menu->state().showCompleted);
    EXPECT_EQ(menu->state().filter, TaskPriorityFilter::low);
    EXPECT_TRUE(menu->hasNonDefault());
    // Another list is untouched.
    EXPECT_EQ(container.read(taskPriorityFilterProvider(QStringLiteral("inbox"))), TaskPriorityFilter::all);
}

TEST_F(ViewOptionsButtons, AddSectionGoesToTheProjectsDialog) {
    QStringList opened;
    auto* menu = new ViewOptionsMenu(container,
                                     {.listKey = QStringLiteral("project_p1"),
                                      .projectId = QStringLiteral("p1"),
                                      .onAddSection = [&opened](const QString& id) { opened << id; }},
                                     &window);
    ASSERT_TRUE(openList(*menu)->choose(ViewOptionsAction::addSection));
    EXPECT_EQ(opened, QStringList{QStringLiteral("p1")});
    auto* inbox = new ViewOptionsMenu(container, {.listKey = QStringLiteral("inbox")}, &window);
    EXPECT_FALSE(openList(*inbox)->choose(ViewOptionsAction::addSection));
}

} // namespace
} // namespace korvella
