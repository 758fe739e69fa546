#pragma once

#include "features/tasks/list_screen_frame.h"

namespace korvella {

class ListRowGroup;

// "/tasks/inbox": tasks (and notes) without an area or project, to be filed. Its rows can always be dragged, and
// a task dropped here from another list moves into the Inbox at the drop position.
class InboxScreen : public ListScreenFrame {
    Q_OBJECT
public:
    InboxScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);

    // The Tasks group's drop: a foreign task is inserted at `index` and the list filed into the Inbox; an own
    // task moves to `index`; the same place changes nothing.
    void dropTask(const QList<Task>& shown, const Task& task, int index);

    // The Notes group another feature gives (none without its hook).
    ListRowGroup* notesGroup() const { return m_notes; }

protected:
    void rebuild() override;

private:
    // The bar's actions and "Select all" ids follow the kind of the selection: the notes' or the tasks'.
    void applySelectionKind();

    ListRowGroup* m_notes = nullptr;
    std::optional<bool> m_selectingNotes;
};

} // namespace korvella
