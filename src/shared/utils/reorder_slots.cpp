#include "shared/utils/reorder_slots.h"

#include <algorithm>

namespace korvella {

std::optional<qsizetype> slotTargetIndex(qsizetype slot, std::optional<qsizetype> from, qsizetype count) {
    if (count < 0)
        return std::nullopt;
    if (from && (*from < 0 || *from >= count))
        from.reset();
    const qsizetype s = std::clamp<qsizetype>(slot, 0, count);
    if (!from)
        return s;
    const qsizetype d = *from;
    if (s == d || s == d + 1)
        return std::nullopt;
    return d < s ? s - 1 : s;
}

std::optional<QStringList> reorderedBySlot(const QStringList& ids, const QString& moved, qsizetype slot) {
    const qsizetype at = ids.indexOf(moved);
    const std::optional<qsizetype> from = at < 0 ? std::nullopt : std::optional<qsizetype>(at);
    const std::optional<qsizetype> target = slotTargetIndex(slot, from, ids.size());
    if (!target)
        return std::nullopt;
    QStringList out = ids;
    if (from)
        out.removeAt(*from);
    out.insert(std::clamp<qsizetype>(*target, 0, out.size()), moved);
    return out;
}

std::optional<QStringList> movedBefore(const QStringList& ids, const QString& moved, const QString& target) {
    if (moved == target)
        return std::nullopt;
    const qsizetype at = ids.indexOf(target);
    return reorderedBySlot(ids, moved, at < 0 ? ids.size() : at);
}

} // namespace korvella
