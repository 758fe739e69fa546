#pragma once

#include "shared/utils/list_selection.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace korvella {

class Overlay;
class ProviderContainer;

// The task actions of the multi-select bar of one list: "Complete" ("Uncomplete" in the completed list),
// "Move", "Set priority", "Set due date" and "Delete" (in red). Their pickers and questions open over
// `context`'s window; each action's writes go through TaskBulkActions, and a failure shows its error toast
// while `context` is shown and is passed on to the bar.
QList<BulkAction> bulkActionItems(ProviderContainer& container, QWidget* context, QString listKey,
                                  bool isCompletedList = false);

// "Delete 3 tasks?", "Delete 1 task?".
QString bulkDeleteQuestion(int count, const QString& noun);
// "3 tasks deleted", "1 task deleted".
QString bulkDeletedMessage(int count);

// Asks whether to delete `count` items of `noun`; `onAnswer` hears true only for an explicit "Delete", and runs only
// while `context` is still there. The deletes can be undone from their toast, so the question does not say
// otherwise.
Overlay* confirmBulkDelete(QWidget* context, int count, const QString& noun, std::function<void(bool)> onAnswer);

} // namespace korvella
