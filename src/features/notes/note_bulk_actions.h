#pragma once

#include "shared/utils/list_selection.h"

#include <QList>
#include <QString>

class QWidget;

namespace korvella {

class ProviderContainer;

// The note actions of the multi-select bar of one list, in this order: "Toggle pin" (the selection stays),
// "Move" (the Move-to picker; the Inbox takes the notes out of every project and area), "Archive" and "Delete"
// (in red: asks first, then takes the notes out at once with one toast "3 notes deleted" whose Undo puts the
// very same notes back; the deletes go out after the Undo window). Move, Archive and Delete end the selection of
// `listKey` once every write settled. A failure shows its error toast while `view` is shown and reaches the bar,
// which keeps the selection.
QList<BulkAction> buildNoteBulkActions(ProviderContainer& container, QWidget* view, QString listKey);

// "3 notes deleted", "1 note deleted".
QString noteBulkDeletedMessage(int count);

} // namespace korvella
