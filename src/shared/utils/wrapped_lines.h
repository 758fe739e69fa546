#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace korvella {

// Whether wrapped lines are trimmed (and the last one's rest simplified): labels are, a link target keeps its
// characters as they are.
enum class LineTrimming { trimmed, keepAsIs };

// Lines of `text` wrapped into `width`, at most `maxLines`; the last one holds everything left, cut with an
// ellipsis when it does not fit. Popups that paint short wrapped labels use it.
QStringList wrappedLines(const QString& text, const QFont& font, qreal width, int maxLines,
                         LineTrimming trimming = LineTrimming::trimmed);

} // namespace korvella
