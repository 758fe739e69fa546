/*
 * Draws one project's notes as the rows of a virtual list. A change in the note group asks for a
 * rebuild, a zero-delay timer folds the requests of one event loop turn into a single pass, and
 * that pass gives the model a complete new row list. Find and its marks go straight to the group,
 * while revealing a note or fetching its widget goes through the model's row keys, so those two
 * see the rows of the last rebuild.
 */
#include "features/projects/project_notes_view.h"

#include "core/state/provider_container.h"
#include "features/notes/note_providers.h"
#include "features/projects/add_note_row.h"
#include "features/projects/note_group_list.h"
#include "features/tasks/task_list_model.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/selection/selectable_list_item.h"

#include <QTimer>
#include <QVBoxLayout>

namespace korvella {

ProjectNotesView::ProjectNotesView(ProviderContainer& container, QString projectId, QString screenKey, QWidget* parent)
    : ProjectBodyView(parent)
    , m_container(container)
    , m_projectId(std::move(projectId))
    , m_list(new VirtualListView(this))
    , m_model(new TaskListModel(this)) {
    // The rows' toasts find their container from here even outside an app scope.
    if (!providerContainerOf(this))
        setProviderScope(this, container);
    NoteGroupSpec spec;
    spec.listKey = std::move(screenKey);
    spec.title = QStringLiteral("Notes");
    // Reads the member, as the parameter was already moved from in the initialiser list.
    spec.sortKey = projectNotesSortKey(m_projectId);
    spec.headerWhenEmpty = true;
    spec.reorderable = true;
    // As the task list beside it: rows 8 px in, headers 16 more.
    spec.headerInsets = QMargins(16, 18, 16, 6);
    m_group = new NoteGroupList(container, projectNotesProvider(m_projectId), std::move(spec), this);
    connect(m_group, &ListRowGroup::changed, this, [this] { scheduleRebuild(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->addWidget(m_list);
    m_list->setAccessibleName(QStringLiteral("Notes"));
    m_model->setView(m_list);
    m_model->setDelegate(TaskListRowKind::spacer, {.create = [](QWidget* parent) -> QWidget* {
                                                       auto* w = new QWidget(parent);
                                                       w->setAttribute(Qt::WA_TransparentForMouseEvents);
                                                       return w;
                                                   },
                                                   .bind = {}});
    m_list->setModel(m_model);
    rebuildNow();
}

ProjectNotesView::~ProjectNotesView() = default;

void ProjectNotesView::setNavigator(RouteNavigator* navigator) {
    m_group->setNavigator(navigator);
}

void ProjectNotesView::scheduleRebuild() {
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // With `this` as context, the call is dropped when the view is destroyed first. The flag is
    // tested again because a direct rebuildNow in between clears it and leaves this timer nothing
    // to do.
    QTimer::singleShot(0, this, [this] {
        if (m_rebuildPending)
            rebuildNow();
    });
}

void ProjectNotesView::rebuildNow() {
    m_rebuildPending = false;
    QVector<TaskListItem> rows;
    appendRowGroup(rows, m_group);
    TaskListItem add;
    add.kind = TaskListRowKind::slot;
    add.key = QStringLiteral("addNote");
    // The factory captures the container's address and a copy of the id, not the view; the
    // container must outlive the model's use of it.
    ProviderContainer* container = &m_container;
    add.make = [container, projectId = m_projectId]() -> QWidget* { return new AddNoteRow(*container, projectId); };
    rows.append(std::move(add));
    TaskListItem gap;
    gap.kind = TaskListRowKind::spacer;
    gap.key = QStringLiteral("gap:end");
    gap.height = 80;
    rows.append(std::move(gap));
    m_model->setItems(std::move(rows));
    QStringList shown;
    for (const Note& n : m_group->shownNotes())
        shown << n.id();
    // Order counts too: a, b turning into b, a emits, while an edit that leaves ids and order
    // alone does not.
    if (shown != m_shownIds) {
        // Stored before the signal, so a slot that rebuilds again compares with the new ids and
        // does not emit twice.
        m_shownIds = std::move(shown);
        emit itemsChanged();
    }
}

FindItems ProjectNotesView::findItems(const QString& query) const {
    return m_group->findItems(query);
}

void ProjectNotesView::setFindMarks(const FindMarks& marks) {
    m_group->setFindMarks(marks);
}

void ProjectNotesView::revealItem(const QString& id) {
    const int row = m_model->indexOfKey(NoteGroupList::rowKey(id));
    if (row >= 0)
        m_list->ensureVisible(row);
}

QWidget* ProjectNotesView::rowWidget(const QString& key) const {
    const int row = m_model->indexOfKey(key);
    QWidget* w = row < 0 ? nullptr : m_list->widgetForRow(row);
    // The cast gives null for a null widget as well, so a missing row falls through and returns
    // nullptr.
    if (auto* selectable = qobject_cast<SelectableListItem*>(w))
        return selectable->row();
    return w;
}

} // namespace korvella
