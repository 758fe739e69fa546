#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace korvella {

// Lines of `text` wrapped into `width`, each trimmed, at most `maxLines`; the last one holds everything left,
// simplified and cut with an ellipsis when it does not fit. Popups that paint short wrapped labels use it.
QStringList wrappedLines(const QString& text, const QFont& font, qreal width, int maxLines);

} // namespace korvella
