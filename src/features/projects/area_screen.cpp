/*
 * Builds an area's page as one list: its project rows, then its tasks or its notes by the chosen
 * tab, then its connections. The watched providers, the note group and the find marks all ask for
 * a rebuild, which reads everything afresh, decides which page to show, updates the header and
 * hands the new rows to the frame. The selection is the exception: it has its own watch, which
 * switches the bulk actions at once. Find works on ids collected from the providers, and its marks
 * come back into the rows on the next rebuild.
 */
#include "features/projects/area_screen.h"

#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "features/connections/connections_section.h"
#include "features/favorites/favorite_toggle_button.h"
#include "features/notes/note_providers.h"
#include "features/projects/content_tab_bar.h"
#include "features/projects/note_group_list.h"
#include "features/projects/project_mutations.h"
#include "features/projects/project_progress.h"
#include "features/projects/project_providers.h"
#include "features/tasks/task_bulk_action_items.h"
#include "features/tasks/task_list_view_options.h"
#include "features/tasks/task_lists.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/components/find/in_screen_find_bar.h"
#include "shared/components/find/in_screen_find_host.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/icon/material_icon_resolver.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/sidebar/compact_project_row.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/list_selection.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace korvella {

namespace {
constexpr char32_t kAreaNotFoundGlyph = 0xE2C7; // folder
constexpr char32_t kAreaEmptyGlyph = 0xEF46;    // checklist

// The 32 × 32 tile: the area's colour at 15 % behind its icon in that colour.
class AreaIconTile : public QWidget {
public:
    explicit AreaIconTile(QWidget* parent = nullptr)
        : QWidget(parent) {
        setFixedSize(32, 32);
    }
    void set(std::optional<QColor> color, char32_t icon) {
        m_color = color;
        m_icon = icon;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // An area without a colour takes the secondary text colour, looked up at each paint so
        // that it fits the current theme.
        const QColor tint = m_color.value_or(AppColors::of(this).textSecondary);
        QColor back = tint;
        back.setAlphaF(0.15f);
        p.setPen(Qt::NoPen);
        p.setBrush(back);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        IconPainter::paint(p, QRectF(rect()), m_icon, 18, tint);
    }

private:
    std::optional<QColor> m_color;
    char32_t m_icon = 0;
};
} // namespace

// The base is initialised before m_areaId, so areaListKey still sees the whole `areaId` before it
// is moved from. The body has to use m_areaId.
AreaScreen::AreaScreen(ProviderContainer& container, RouteNavigator* navigator, QString areaId, QWidget* parent)
    : ListScreenFrame(container, navigator, areaListKey(areaId), parent)
    , m_areaId(std::move(areaId))
    , m_navigator(navigator) {
    setFocusPolicy(Qt::StrongFocus);
    // The area's notes keep the order of areaNotesProvider: no sort menu and nothing to reorder.
    NoteGroupSpec notes;
    notes.listKey = listKey();
    notes.title = QStringLiteral("All Notes");
    notes.headerWhenEmpty = true;
    notes.navigator = navigator;
    m_notes = new NoteGroupList(container, areaNotesProvider(m_areaId), std::move(notes), this);
    // The group's rows are part of this screen's list, so a change inside the group has to go
    // through a rebuild to be seen.
    connect(m_notes, &ListRowGroup::changed, this, [this] { scheduleRebuild(); });
    m_find = new InScreenFindHost(container, this, listKey(),
                                  [this](const QString& query) { return collectAreaFindItems(query); });
    m_find->setReveal([this](const QString& id, int) { reveal(id); });
    connect(m_find, &InScreenFindHost::marksChanged, this, [this] {
        // The marks take two ways: the note group is given them here, while task rows get them in
        // the rebuild, which copies them into the items.
        m_notes->setFindMarks(m_find->marks());
        scheduleRebuild();
    });
    setBulkActions(bulkActionItems(container, this, listKey()));

    m_headerWidget = new QWidget;
    auto* column = new QVBoxLayout(m_headerWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(20, 16, 20, 8);
    head->setSpacing(12);
    m_tile = new AreaIconTile;
    head->addWidget(m_tile, 0, Qt::AlignVCenter);
    m_title = new QLabel;
    m_title->setWordWrap(true);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(TextStyle::make(24, 700, -0.2).font());
    // Room for two wrapped lines and 2 units to spare: a line spacing of 29 gives 60. A longer
    // name is cut off there.
    m_title->setMaximumHeight(2 * QFontMetrics(m_title->font()).lineSpacing() + 2);
    head->addWidget(m_title, 1);
    head->addWidget(new FavoriteToggleButton(container, m_areaId, FavoriteType::area), 0, Qt::AlignVCenter);
    column->addLayout(head);
    m_tabs = new ContentTabBar(container, {.screenKey = listKey()});
    m_tabs->setContentsMargins(12, 0, 12, 0);
    // The column now holds the title row, the tabs and the find bar; updateHeader later puts the
    // toolbar between the first two.
    column->addWidget(m_tabs);
    column->addWidget(m_find->bar());
    m_find->bar()->setVisible(false);
    setHeaderWidget(m_headerWidget);
    m_headerWidget->hide();

    // These stand for what rebuild and the find read. A provider newly read there needs a line
    // here as well, or its changes alone would not refresh the page. The notes themselves arrive
    // through m_notes instead.
    rebuildOn(tasksProvider);
    rebuildOn(areasWithProjectsProvider);
    rebuildOn(projectsByAreaProvider(m_areaId));
    rebuildOn(areaTasksProvider(m_areaId));
    rebuildOn(completedAreaTasksProvider(m_areaId));
    rebuildOn(areaListOrderedTasksProvider(m_areaId));
    rebuildOn(areaNoteCountsProvider);
    rebuildOn(projectTaskCountsProvider);
    rebuildOn(projectNoteCountsProvider);
    rebuildOn(contentTabChoicesProvider);
    // At once, not after the turn: the bar that a selection brings shows the actions of its kind from the start.
    m_watches.push_back(
        container.listen(listSelectionsProvider, [this](const ListSelections&) { applySelectionKind(); }));
    // Inside this constructor the call runs AreaScreen's own rebuild; the base constructor could
    // not have reached it. It needs the header, m_notes and m_find, so it comes last.
    rebuild();
}

// The watch callbacks use `this` without a guard. They are dropped here, while the members they
// use still exist; the inherited m_watches would otherwise go only after those members.
AreaScreen::~AreaScreen() {
    m_watches.clear();
}

// Gives nothing both while the areas have no value and when none has this id. Callers that must
// tell the two apart check the provider too, as rebuild does.
std::optional<AreaWithProjects> AreaScreen::area() const {
    const AsyncValue<QList<AreaWithProjects>> areas = container().read(areasWithProjectsProvider);
    if (!areas.hasValue())
        return std::nullopt;
    for (const AreaWithProjects& a : areas.value())
        if (a.id() == m_areaId)
            return a;
    return std::nullopt;
}

// With a blank query all ids are still returned but no matches, so the two lists differ in what
// they mean: `itemIds` is what can be walked, `matchIds` what the query hits. On the notes tab the
// group answers for itself.
FindItems AreaScreen::collectAreaFindItems(const QString& query) const {
    const std::optional<AreaWithProjects> found = area();
    if (!found)
        return {};
    if (container().read(contentTabProvider({found->defaultTab(), listKey()})) == ContentTab::notes)
        return m_notes->findItems(query);
    FindItems items;
    const bool blank = query.trimmed().isEmpty();
    for (const Task& t : container().read(areaListOrderedTasksProvider(m_areaId))) {
        items.itemIds << t.id();
        if (!blank && taskMatchKind(t, query))
            items.matchIds << t.id();
    }
    return items;
}

// The id may belong to a task or a note, so the task key is tried first: "7" is looked up as
// "task:7", then under the group's row key. An id without a row in the list, such as a task hidden
// by the priority filter, scrolls nothing.
void AreaScreen::reveal(const QString& id) {
    int row = model()->indexOfKey(QStringLiteral("task:") + id);
    if (row < 0)
        row = model()->indexOfKey(NoteGroupList::rowKey(id));
    if (row >= 0)
        list()->ensureVisible(row);
}

// m_selectingNotes starts unset, so the first call installs a set of actions whatever the kind;
// later calls replace them only when the kind changes. No selection counts as the task kind. The
// ids are set on each call, because the lists behind them can change while the kind stays the
// same.
void AreaScreen::applySelectionKind() {
    const SelectionState* selecting = selection();
    const bool notes = selecting && selecting->itemKind == m_notes->selectionKind();
    if (m_selectingNotes != notes) {
        m_selectingNotes = notes;
        setBulkActions(notes ? m_notes->bulkActions() : bulkActionItems(container(), this, listKey()));
    }
    if (notes)
        setSelectionIds(m_notes->selectionIds());
    else if (area())
        setSelectionIds(taskIdsOf(container().read(areaTasksProvider(m_areaId))));
    else
        setSelectionIds({});
}

void AreaScreen::updateHeader(const AreaWithProjects& found, ContentTab tab, qint64 completed, int open, int notes) {
    // The cast holds because the constructor makes m_tile as an AreaIconTile, a type known only in
    // this file.
    static_cast<AreaIconTile*>(m_tile)->set(parseEntityColor(found.color()), resolveMaterialIcon(found.icon()));
    if (m_title->text() != found.name())
        m_title->setText(found.name());
    const bool showSort = tab == ContentTab::tasks;
    // The notes tab has neither a sort menu nor a completed count, so the count is left unset
    // there rather than 0.
    const std::optional<qint64> count = showSort ? std::optional<qint64>(completed) : std::nullopt;
    // Whether the sort menu shows is fixed when the toolbar is made, so a change between the tabs
    // needs a new one. If only the count changed, the present toolbar is kept and updated.
    if (!m_toolbar || m_toolbarShowsSort != showSort) {
        TaskListViewOptions::Config config;
        config.listKey = listKey();
        config.showSort = showSort;
        config.completedCount = count;
        config.areaId = m_areaId;
        auto* fresh = new TaskListViewOptions(container(), std::move(config));
        auto* column = static_cast<QVBoxLayout*>(m_headerWidget->layout());
        if (m_toolbar) {
            column->replaceWidget(m_toolbar, fresh);
            // replaceWidget only takes the old toolbar out of the layout. Deleting it waits for
            // the event loop, so a toolbar whose own signal led here is still valid when the call
            // returns to it.
            m_toolbar->deleteLater();
        } else {
            // Index 1 is right below the title row and above the tabs.
            column->insertWidget(1, fresh);
        }
        m_toolbar = fresh;
        m_toolbarShowsSort = showSort;
    } else {
        m_toolbar->setCompletedCount(count);
    }
    // The tab bar keeps the callback below, so it holds a guarded pointer instead of a bare
    // `this`.
    QPointer<AreaScreen> self(this);
    m_tabs->setConfig(
        {.screenKey = listKey(),
         .taskCount = open,
         .noteCount = notes,
         .defaultTab = found.defaultTab(),
         .onDefaultTabChanged = [self](const QString& defaultTab) {
             if (!self)
                 return;
             // Only the default tab; the tree shows it once the server took it.
             UpdateAreaRequest change({.defaultTab = defaultTab});
             detach(
                 self->container().read(areaMutationsProvider.notifier()).updateArea(self->m_areaId, std::move(change)),
                 QStringLiteral("[AreaScreen]"));
         }});
}

void AreaScreen::rebuild() {
    ProviderContainer& c = container();
    const AsyncValue<QList<AreaWithProjects>> areas = c.read(areasWithProjectsProvider);
    const std::optional<AreaWithProjects> found = area();
    const AsyncValue<QList<Task>> tasks = c.read(tasksProvider);
    m_headerWidget->setVisible(found.has_value());
    // Run on each rebuild, since tasks or notes may have come or gone without any change of the
    // selection itself.
    applySelectionKind();
    if (!found) {
        // "Area not found" needs both lists loaded. The tasks are judged first: while they have no
        // value, their error or loading state decides the page, and the state of the areas counts
        // only once the tasks are there.
        if (!tasks.hasValue() || !areas.hasValue()) {
            const auto& failed = !tasks.hasValue() ? tasks.hasError() : areas.hasError();
            if (failed) {
                m_page = Page::error;
                if (!tasks.hasValue())
                    showError(tasks.error(), [this] { invalidateTasks(); });
                else
                    showError(areas.error(), [this] { container().invalidate(areasWithProjectsProvider); });
            } else {
                // The areas may still bring it: loading, not "Area not found".
                m_page = Page::loading;
                showLoading(QStringLiteral("Loading…"));
            }
            return;
        }
        m_page = Page::notFound;
        QVector<TaskListItem> items;
        items.append(fill(QStringLiteral("not-found"), [] {
            return new EmptyState({.icon = kAreaNotFoundGlyph,
                                   .title = QStringLiteral("Area not found"),
                                   .subtitle = QStringLiteral("This area may have been deleted")});
        }));
        showItems(std::move(items));
        return;
    }

    const QList<Project> projects = c.read(projectsByAreaProvider(m_areaId));
    const QList<Task> open = c.read(areaTasksProvider(m_areaId));
    const QList<Task> completed = c.read(completedAreaTasksProvider(m_areaId));
    const int notes = c.read(areaNoteCountsProvider).value(m_areaId, 0);
    const ContentTab tab = c.read(contentTabProvider({found->defaultTab(), listKey()}));
    // Comes before the check of the tasks, so a known area already shows its name and tabs while
    // the tasks load or after they failed.
    updateHeader(*found, tab, completed.size(), int(open.size()), notes);
    if (!tasks.hasValue()) {
        m_page = tasks.hasError() ? Page::error : Page::loading;
        if (tasks.hasError())
            showError(tasks.error(), [this] { invalidateTasks(); });
        else
            showLoading(found->name());
        return;
    }

    QVector<TaskListItem> items;
    // Completed tasks don't count here: an area with three completed tasks and nothing else is an
    // empty one. This page also leaves out the connections.
    if (projects.isEmpty() && open.isEmpty() && notes == 0) {
        m_page = Page::empty;
        items.append(fill(QStringLiteral("empty"), [] {
            return new EmptyState({.icon = kAreaEmptyGlyph,
                                   .title = QStringLiteral("Empty area"),
                                   .subtitle = QStringLiteral("Add tasks above or create projects to organize "
                                                              "this area")});
        }));
        showItems(std::move(items));
        return;
    }
    m_page = Page::content;
    if (!projects.isEmpty()) {
        TaskListItem header;
        header.kind = TaskListRowKind::sectionHeader;
        header.key = QStringLiteral("header:projects");
        header.title = QStringLiteral("Projects");
        header.count = int(projects.size());
        items.append(header);
        const QHash<QString, int> taskCounts = c.read(projectTaskCountsProvider);
        const QHash<QString, int> noteCounts = c.read(projectNoteCountsProvider);
        RouteNavigator* navigator = m_navigator;
        for (const Project& p : projects) {
            // Tasks and notes are added up: 3 tasks and 2 notes show as 5.
            const int count = taskCounts.value(p.id(), 0) + noteCounts.value(p.id(), 0);
            // The key carries what the row shows, so a rename or a new count makes the row again.
            const QString key =
                QStringLiteral("project:%1:%2:%3:%4").arg(p.id(), p.name(), p.color().value_or(QString())).arg(count);
            // The callback owns copies of all it needs and doesn't capture `this` or the loop
            // variable, so it can run after this rebuild has returned.
            items.append(slot(key, [p, count, navigator]() -> QWidget* {
                return new CompactProjectRow(p.id(), p.name(), p.color(), count, navigator);
            }));
        }
        items.append(spacer(16, QStringLiteral("spacer:projects")));
    }
    const FindMarks& marks = m_find->marks();
    // Starts at the first row of the task groups, so the project rows before it are left alone,
    // and passes over rows without a task, such as headers. It must run after the groups are
    // appended.
    const auto withHighlight = [&](qsizetype from) {
        for (qsizetype i = from; i < items.size(); ++i)
            if (items[i].task) {
                items[i].highlightQuery = marks.query();
                items[i].findMark = marks.markOf(items[i].task->id());
            }
    };
    if (tab == ContentTab::tasks) {
        // Sort and priority filter apply to the open tasks only. The group's count is that of the
        // filtered list: with 10 open tasks of which 4 pass, the header says 4 while the tab says
        // 10.
        const QList<Task> shown = filterByPriority(sortTasks(open, sortOption()), priorityFilter());
        const qsizetype first = items.size();
        if (!shown.isEmpty())
            appendGroup(items, {.key = QStringLiteral("tasks"),
                                .tasks = shown,
                                .title = QStringLiteral("All Tasks"),
                                .count = int(shown.size()),
                                .draggable = !isSelecting()});
        // Positions run on from the open group: after 5 shown tasks the first completed one has
        // position 5, so the two groups never share a position.
        if (showCompleted() && !completed.isEmpty())
            appendGroup(items, {.key = QStringLiteral("completed"),
                                .tasks = completed,
                                .title = QStringLiteral("Completed"),
                                .count = int(completed.size()),
                                .completedStyle = true,
                                .firstPosition = int(shown.size()),
                                .firstEntrance = int(shown.size())});
        withHighlight(first);
    } else {
        // "All Notes" with its count (none without notes), then the notes in the order they are given.
        m_notes->setFirstPosition(0);
        // No task rows stand before the notes on this tab, so their positions start at 0.
        appendRowGroup(items, m_notes);
    }
    // The key is constant, unlike those of the project rows, so new counts or names are no reason
    // to make the section again.
    items.append(
        slot(QStringLiteral("connections"), [container = &c, navigator = m_navigator, id = m_areaId]() -> QWidget* {
            return new ConnectionsSection(*container, navigator, EntityKey{QStringLiteral("area"), id});
        }));
    items.append(spacer());
    showItems(std::move(items));
    // Comes after showItems, so that a row looked up by reveal is sought among the new rows, not
    // the old ones.
    m_find->refresh();
}

} // namespace korvella
