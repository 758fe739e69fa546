#pragma once

#include "core/state/subscription.h"
#include "data/models/section.h"
#include "data/models/task.h"
#include "features/projects/project_body_view.h"
#include "features/projects/task_group_list.h"
#include "features/tasks/task_list_model.h"
#include "features/tasks/task_view_options.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

#include <optional>
#include <vector>

namespace korvella {

class ProviderContainer;
class RouteNavigator;
class VirtualListView;
struct SelectableRowState;

// What a project's list shows, read from state.
struct ProjectListInputs {
    QString projectId;
    QList<Section> sections;                  // in display order
    QHash<QString, QList<Task>> sectionTasks; // section id → its open tasks, before sorting and filtering
    QList<Task> unsectioned;                  // open tasks without a section
    QList<Task> completed;                    // in the order given, neither sorted nor filtered
    TaskSortOption sort = TaskSortOption::priority;
    TaskPriorityFilter filter = TaskPriorityFilter::all;
    bool showCompleted = false;
    bool unsectionedCollapsed = false;
    bool selecting = false;
    bool findActive = false;
};

// The rows of a project's list and, per group key, the tasks it shows and its section (none: unsectioned).
struct ProjectListRows {
    QVector<TaskListItem> rows;
    QHash<QString, QList<Task>> groupTasks;
    QHash<QString, std::optional<QString>> groupSections;
    // Every task row, top to bottom: the order find steps through.
    QList<Task> drawnTasks() const;
};

// Each section (8 px gap, header, and while expanded its top slot and rows), the unsectioned group (its header
// only when the project has sections; its rows unless collapsed there), the completed group when shown, then an
// 80 px gap. Group keys: "section:<id>", "unsectioned", "completed".
ProjectListRows buildProjectListRows(const ProjectListInputs& inputs);

// A project's tasks as one virtualised list of sections. Rows are rebuilt from state whenever it changes; a
// drop, a rename or a collapse goes through the mutations and comes back through state. Failures show an
// error toast.
class ProjectListView final : public ProjectBodyView {
    Q_OBJECT
public:
    ProjectListView(ProviderContainer& container, QString projectId, QString screenKey, QWidget* parent = nullptr);
    ~ProjectListView() override;

    FindItems findItems(const QString& query) const override;
    void setFindMarks(const FindMarks& marks) override;
    void revealItem(const QString& id) override;

    // Where a tapped task opens while the detail panel is not docked; set before the view is first shown (the
    // rows take it as they are made).
    void setNavigator(RouteNavigator* navigator) { m_navigator = navigator; }

    VirtualListView* list() const { return m_list; }
    TaskListModel* model() const { return m_model; }
    const ProjectListRows& rows() const { return m_rows; }
    // The shown widget of a row key (a task's row without its selection wrapper), nullptr while off screen.
    QWidget* rowWidget(const QString& key) const;
    // Rebuilds now instead of at the end of the event-loop turn (tests).
    void rebuildNow();

private:
    void installDelegates();
    template <class P> void rebuildOn(const P& provider);
    void scheduleRebuild();
    ProjectListInputs readInputs();
    void dropOnZone(const QString& key, const Task& task);
    // Binds a task row (the sectioned card or a plain row) with its item and the selection state it was given.
    void applyRowState(QWidget* row, const SelectableRowState& state);

    ProviderContainer& m_container;
    QString m_projectId;
    QString m_screenKey;
    VirtualListView* m_list;
    TaskListModel* m_model;
    ProjectListRows m_rows;
    QList<Task> m_drawn;
    FindMarks m_marks;
    QHash<QWidget*, TaskListItem> m_rowItems; // what each task row widget is bound to
    RouteNavigator* m_navigator = nullptr;
    bool m_rebuildPending = false;
    std::vector<Subscription> m_watches; // last: ends before the children go
};

} // namespace korvella
