#pragma once

#include "core/state/subscription.h"
#include "features/projects/project_body_view.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace korvella {

class NoteGroupList;
class ProviderContainer;
class RouteNavigator;
class TaskListModel;
class VirtualListView;

// A project's Notes tab in list mode, as one virtualised list: the "Notes" group (its header with the count and
// the sort menu of the screen key, drop zones while sorted by hand, the note rows), the AddNoteRow, then an 80 px
// gap. Find steps through the notes in the order drawn.
class ProjectNotesView final : public ProjectBodyView {
    Q_OBJECT
public:
    ProjectNotesView(ProviderContainer& container, QString projectId, QString screenKey, QWidget* parent = nullptr);
    ~ProjectNotesView() override;

    FindItems findItems(const QString& query) const override;
    void setFindMarks(const FindMarks& marks) override;
    void revealItem(const QString& id) override;

    // Where a tapped note opens while the detail panel is not docked.
    void setNavigator(RouteNavigator* navigator);

    NoteGroupList* group() const { return m_group; }
    VirtualListView* list() const { return m_list; }
    TaskListModel* model() const { return m_model; }
    // The shown widget of a row key (a note's row without its selection wrapper), nullptr while off screen.
    QWidget* rowWidget(const QString& key) const;
    // Rebuilds now instead of in the next turn of the event loop (tests).
    void rebuildNow();

private:
    void scheduleRebuild();

    ProviderContainer& m_container;
    QString m_projectId;
    VirtualListView* m_list;
    TaskListModel* m_model;
    NoteGroupList* m_group;
    QStringList m_shownIds;
    bool m_rebuildPending = false;
};

} // namespace korvella
