#pragma once

#include "data/models/tag.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace korvella {

// The colours a new tag can take, in the order the create form offers them after "no colour".
inline const std::array<const char*, 6> kTagPalette{"#EF4444", "#F59E0B", "#10B981", "#3B82F6", "#8B5CF6", "#EC4899"};

// The tags whose name holds the query (trimmed, any case), in list order; every tag for a blank query.
QList<Tag> tagsMatching(const QList<Tag>& tags, const QString& query);

// A tag's colour as the sheets, the chip and the "Add tag" list read it: six digits opaque, eight with their
// own alpha, anything else none.
std::optional<QColor> tagSwatchColor(const Tag& tag);
// A tag's colour as the selector popover's rows read it (the full reader).
std::optional<QColor> tagRowColor(const Tag& tag);

// The choice of one open tag picker: the ids in the order they were chosen, started from the ids it was given
// (also those that name no tag, which stay as they were).
class TagSelection {
public:
    explicit TagSelection(const QStringList& initial = {});

    const QStringList& ids() const { return m_ids; }
    bool contains(const QString& id) const { return m_ids.contains(id); }
    // Removes a chosen id, adds another at the end.
    void toggle(const QString& id);
    // Adds the id at the end unless it is chosen already.
    void add(const QString& id);

private:
    QStringList m_ids;
};

} // namespace korvella
