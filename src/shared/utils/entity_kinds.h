#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace korvella {

// What the views show of an entity kind, named by its lower-case wire word ("task", "person", …).

// The kind's colour, fully opaque; an unknown kind takes the olive of organizations.
QColor entityKindColor(const QString& kind);

// "Task", "Note", "Person", …; "Link" for any other kind.
QString entityTypeLabel(const QString& kind);

// The kind's glyph; a link glyph for any other kind.
char32_t entityTypeIcon(const QString& kind);

// "/tasks/<id>", "/notes/<id>", … for the kinds that have a detail page; none for any other kind.
std::optional<QString> entityRoutePath(const QString& kind, const QString& id);

} // namespace korvella
