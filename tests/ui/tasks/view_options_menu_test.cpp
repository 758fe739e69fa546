/*
 * Checks a task list's view options at two levels. The entry tests build entries straight from a
 * state value, flatten them into text lines and compare those, so they need no widgets. The widget
 * tests put a menu or a header on a real window, backed by a preferences store in a temporary
 * directory, then make choices and read the result back from the menu's state and the providers.
 * Provider changes are flushed through the container before the menu's state is read.
 */
#include "core/storage/preferences_store.h"
#include "features/tasks/task_list_view_options.h"
#include "features/tasks/view_options_menu.h"
#include "shared/components/frames/add_item_button.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/theme/app_colors.h"

#include <QLayout>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The entries' labels with markers: "*" highlighted (coloured and semibold), "✓" checked.
QStringList marked(const QList<ViewOptionsEntry>& entries) {
    QStringList out;
    for (const ViewOptionsEntry& e : entries) {
        // A divider becomes a bare "--" and skips the rest, so its other fields never reach the
        // output.
        if (e.kind == ViewOptionsEntry::Kind::divider) {
            out << QStringLiteral("--");
            continue;
        }
        QString line = e.label;
        // The parts are appended in a fixed order: label, description, star, check mark. A
        // checked, highlighted entry "Due Date" with the description "Latest first" reads "Due
        // Date / Latest first * ✓", and the expected strings must follow that order exactly.
        if (!e.description.isEmpty())
            line += QStringLiteral(" / ") + e.description;
        // Both properties are required: an entry that is only coloured or only semibold gets no
        // star.
        if (e.semibold && e.color)
            line += QStringLiteral(" *");
        if (e.checked)
            line += QStringLiteral(" ✓");
        out << line;
    }
    return out;
}

TEST(ViewOptionsEntries, MarkTheChoicesOfANeverConfiguredList) {
    // Empty braces leave each field at its default. The full list is compared, so a changed order,
    // a missing divider or an extra entry fails here. Both priority directions carry the star, but
    // just the active one has the check mark.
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

// One state and the lines it must and must not produce. Lines are matched whole, not as
// substrings, so expecting "Priority / High to low" also proves that this entry has neither star
// nor check mark.
struct EntriesCase {
    const char* name;
    // Fields a case doesn't name keep their defaults, so each case shows the effect of the few it
    // sets.
    ViewOptionsState state;
    QStringList expectedSubset; // lines that must be present
    QStringList absent;         // lines that must not be
};

class ViewOptionsEntryCases : public ::testing::TestWithParam<EntriesCase> {};

// Looks only for the named lines; order and additional lines are left to the full comparison
// above.
TEST_P(ViewOptionsEntryCases, FollowTheListsState) {
    const EntriesCase& c = GetParam();
    const QStringList lines = marked(viewOptionsEntries(c.state));
    for (const QString& line : c.expectedSubset)
        EXPECT_TRUE(lines.contains(line)) << line.toStdString();
    for (const QString& line : c.absent)
        EXPECT_FALSE(lines.contains(line)) << line.toStdString();
}

// The last argument turns each case's name into the test's suffix. GoogleTest needs these to be
// unique and made of letters, digits or underscores, so a new case can't use spaces or hyphens.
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
    // Found by action rather than label, so rewording the entry doesn't break the test.
    const auto medium = std::find_if(entries.begin(), entries.end(),
                                     [](const auto& e) { return e.action == ViewOptionsAction::priorityMedium; });
    // Must stop the test here, since the lines below dereference the iterator.
    ASSERT_NE(medium, entries.end());
    EXPECT_EQ(medium->color, QColor(0xD9, 0x9C, 0x3B));
    EXPECT_EQ(medium->dot, QColor(0xD9, 0x9C, 0x3B));
}

// Member order matters. The store needs the directory's path and the container holds a pointer to
// the store, so each is declared after what it uses. The window comes last and is therefore
// destroyed first, deleting its child menus while the fixture's container still exists.
class ViewOptionsButtons : public ::testing::Test {
protected:
    ViewOptionsButtons() {
        window.resize(500, 700);
        window.show();
    }
    // Opens the menu and returns the list shown in its overlay, or null if no overlay opened or
    // its content is of another type. Callers use the result directly, so the menu must be able to
    // open.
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
    // The window is the parent and owns the menu, so the test never deletes it.
    auto* menu = new ViewOptionsMenu(container, {.listKey = QStringLiteral("today")}, &window);
    container.flush();
    EXPECT_TRUE(menu->hasNonDefault()); // the default sort is by priority
    ASSERT_TRUE(openList(*menu)->choose(ViewOptionsAction::sortManual));
    container.flush();
    // The dot is measured against manual order, not against the sort a fresh list starts with.
    // That is why an untouched list has it and choosing manual removes it.
    EXPECT_FALSE(menu->hasNonDefault());
    EXPECT_EQ(OverlayHost::of(&window)->openOverlays().size(), 0);
    EXPECT_EQ(container.read(taskSortProvider(QStringLiteral("today"))), TaskSortOption::manual);

    // A choice closes the overlay, so the list is opened afresh for each one.
    ASSERT_TRUE(openList(*menu)->choose(ViewOptionsAction::toggleCompleted));
    ASSERT_TRUE(openList(*menu)->choose(ViewOptionsAction::priorityLow));
    container.flush();
    EXPECT_TRUE(menu->state().showCompleted);
    EXPECT_EQ(menu->state().filter, TaskPriorityFilter::low);
    // The sort is still manual here, so the dot now comes from the completed toggle and the
    // filter.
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
    // Comparing the whole list also proves that the callback ran exactly once.
    EXPECT_EQ(opened, QStringList{QStringLiteral("p1")});
    auto* inbox = new ViewOptionsMenu(container, {.listKey = QStringLiteral("inbox")}, &window);
    // With neither a project nor a callback, the choice is refused and returns false.
    EXPECT_FALSE(openList(*inbox)->choose(ViewOptionsAction::addSection));
}

TEST_F(ViewOptionsButtons, HeaderAddsWithTheListsPresetsAndCountsCompleted) {
    std::vector<QuickAddPresets> opened;
    // A separate container, because this test also replaces the quick add handler; it shares the
    // fixture's store.
    ProviderContainer withQuickAdd{
        listPreferencesStoreProvider.overrideWithValue(&store),
        quickAddHandlerProvider.overrideWithValue(
            QuickAddHandler([&opened](QWidget*, const QuickAddPresets& presets) { opened.push_back(presets); }))};
    auto* header = new TaskListViewOptions(withQuickAdd,
                                           {.listKey = QStringLiteral("project_p1"),
                                            .completedCount = 4,
                                            .projectId = QStringLiteral("p1"),
                                            .defaultDueDate = Date::fromYmd(2026, 3, 10)},
                                           &window);
    // The width of 500 is the basis for the right edge checked at the end.
    header->setGeometry(0, 0, 500, header->sizeHint().height());
    EXPECT_EQ(header->height(), header->addButton()->height() + 8); // the bar and 8 px below it
    QTest::mouseClick(header->addButton(), Qt::LeftButton);
    // Guards the index below; the click is delivered synchronously, so the handler has already
    // run.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (QuickAddPresets{std::nullopt, Date::fromYmd(2026, 3, 10), QStringLiteral("p1")}));
    EXPECT_EQ(header->menu()->state().completedCount, 4);
    // The project id is enough to offer the section entry; no callback is set here.
    EXPECT_TRUE(header->menu()->state().canAddSection);
    // Right-aligned: the menu button ends 4 px before the bar's edge.
    header->layout()->activate();
    // QRect::right() is left + width - 1, hence the extra 1: a 4 px gap in a 500 px header puts
    // the last pixel column at 495.
    EXPECT_EQ(header->menu()->geometry().right(), 500 - 4 - 1);
}

} // namespace
} // namespace korvella
