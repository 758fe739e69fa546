#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace korvella {

// The one rule of every drop on a slot between rows. Slot s lies before row s (slot `count` after the last).
// An item dragged from row d of the same list lands at index s − 1 when d < s, else at s (indices after it
// was taken out); a drop on the slot just above or below itself (s = d or s = d + 1) changes nothing. An item
// from elsewhere (d none) is inserted at s. Slots outside 0…count are clamped. None: nothing changes.
std::optional<qsizetype> slotTargetIndex(qsizetype slot, std::optional<qsizetype> from, qsizetype count);

// `ids` with `moved` placed by the slot rule (taken out of its row when `ids` holds it, inserted otherwise);
// none when nothing changes.
std::optional<QStringList> reorderedBySlot(const QStringList& ids, const QString& moved, qsizetype slot);

// `ids` with `moved` put before `target`, or at the end when `ids` does not hold the target: the slot rule with
// the target's row as the slot. None when nothing changes (dropped on itself, or already right before it).
std::optional<QStringList> movedBefore(const QStringList& ids, const QString& moved, const QString& target);

} // namespace korvella
