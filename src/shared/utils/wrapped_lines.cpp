/*
 * Breaks a text into lines with QTextLayout for a given font and width, and elides what is left
 * into the last line allowed.
 */
#include "shared/utils/wrapped_lines.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>

namespace korvella {

QStringList wrappedLines(const QString& text, const QFont& font, qreal width, int maxLines, LineTrimming trimming) {
    const bool trim = trimming == LineTrimming::trimmed;
    QStringList lines;
    if (text.isEmpty() || width <= 0 || maxLines <= 0)
        return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last allowed line ignores where the layout would break and takes all text from its
        // start; with maxLines 1 that is the whole text, elided to the width.
        if (lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart());
            lines << QFontMetricsF(font).elidedText(trim ? rest.simplified() : rest, Qt::ElideRight, width);
            break;
        }
        const QString piece = text.mid(line.textStart(), line.textLength());
        lines << (trim ? piece.trimmed() : piece);
    }
    layout.endLayout();
    return lines;
}

} // namespace korvella
