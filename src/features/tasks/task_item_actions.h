#pragma once

#include "data/models/task.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace korvella {

class ProviderContainer;

// The actions a task row offers outside the detail screen: its item menu and what each choice does. Every action
// checks after each wait that its row is still there before it shows anything or opens the next view; writes that
// have started run to their end, and their failures become error toasts.
namespace TaskItemActions {

// The anchor of a menu as the distances of its edges from the overlay's edges.
struct MenuSlot {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const MenuSlot&, const MenuSlot&) = default;
};
// At the pointer (window coordinates).
MenuSlot slotAtPointer(QPoint pointer, QSize overlay);
// A slot `width` wide centred under `button` (window coordinates), 4 px below it.
MenuSlot slotUnderButton(QRect button, QSize overlay, int width);

// The item menu at a global pointer position.
void openMenu(QWidget* row, QPoint globalPosition, ProviderContainer& container, const Task& task);
// The item menu under `moreButton` ("More actions"), or under the row when the button is not shown.
void showContextMenu(QWidget* row, ProviderContainer& container, const Task& task, QWidget* moreButton = nullptr);
// Opens the menu with its top-left at `windowPoint` and performs the choice.
void showMenu(QWidget* row, QPoint windowPoint, ProviderContainer& container, const Task& task);
// Carries out one of the menu's results: "delete", "move", "duplicate" or "skip".
void perform(QWidget* row, ProviderContainer& container, const Task& task, const QString& result);

// "Delete task" asked first; then the task leaves the lists at once, "Task deleted" offers Undo (the very same task
// back) and the server hears of it only when the toast's window has passed.
void deleteTask(QWidget* row, ProviderContainer& container, const Task& task);

// "Move to location": the Move-to picker, then the task goes to the chosen project (none: the Inbox) or area.
void moveTask(QWidget* row, ProviderContainer& container, const Task& task);
// "Set priority": the priority menu under `anchor` (the row when the button is not shown); a choice is written.
void setPriority(QWidget* anchor, QWidget* row, ProviderContainer& container, const Task& task);
// "Set due date": the schedule popover at `anchor` (or the row); each result it reports is applied to the task as
// it is by then, so changing a value and changing it back within one popover ends where it started.
void schedule(QWidget* anchor, QWidget* row, ProviderContainer& container, const Task& task);

// Sends a row's completion once its pause and collapse are over. With `row` given, "Task completed" is shown
// first, offering Undo (which writes from `row`'s scope); a failing completion's error toast then takes its place,
// however early it fails. `logTag` names the row in the log of unawaited work.
void sendCompletion(ProviderContainer& container, QWidget* row, const Task& task, bool withSubtasks,
                    const QString& logTag);

// Awaits a write and drops its answer.
QCoro::Task<> discard(QCoro::Task<std::optional<Task>> write);

} // namespace TaskItemActions

} // namespace korvella
