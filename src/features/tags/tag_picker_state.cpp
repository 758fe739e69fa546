#include "features/tags/tag_picker_state.h"

#include "shared/utils/color_utils.h"
#include "shared/utils/text_utils.h"

namespace korvella {

QList<Tag> tagsMatching(const QList<Tag>& tags, const QString& query) {
    if (query.trimmed().isEmpty())
        return tags;
    QList<Tag> out;
    for (const Tag& tag : tags)
        if (matchesQuery(tag.name(), query))
            out.append(tag);
    return out;
}

std::optional<QColor> tagSwatchColor(const Tag& tag) {
    return parseRgbHexColor(tag.color());
}

std::optional<QColor> tagRowColor(const Tag& tag) {
    return parseHexColor(tag.color());
}

TagSelection::TagSelection(const QStringList& initial) {
    for (const QString& id : initial)
        add(id);
}

void TagSelection::toggle(const QString& id) {
    if (!m_ids.removeOne(id))
        m_ids.append(id);
}

void TagSelection::add(const QString& id) {
    if (!m_ids.contains(id))
        m_ids.append(id);
}

} // namespace korvella
