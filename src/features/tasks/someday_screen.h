#pragma once

#include "core/state/provider.h"
#include "data/models/task.h"
#include "features/tasks/list_screen_frame.h"

#include <QList>

namespace korvella {

// Completed tasks without a due date, newest first: what Someday's Completed group shows. Read from the
// completed list, since a completion takes a task out of the active list.
QList<Task> selectSomedayCompleted(const QList<Task>& completed, const QSet<QString>& archived);

// "/tasks/someday": open top-level tasks without a due date.
class SomedayScreen : public ListScreenFrame {
    Q_OBJECT
public:
    SomedayScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);

protected:
    void rebuild() override;
};

} // namespace korvella
