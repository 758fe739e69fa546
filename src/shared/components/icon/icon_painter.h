#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace korvella {

// Draws icons from the bundled icon font: code point -> ligature -> glyph, centred in a box. An unknown code point
// draws a neutral placeholder and is logged once.
class IconPainter {
public:
    // Paints the icon at `pixelSize` centred in `box`; `mirrored` flips it horizontally (right-to-left text).
    static void paint(QPainter& painter, const QRectF& box, char32_t codePoint, qreal pixelSize, const QColor& color,
                      bool mirrored = false);

    // The font's glyph index for a ligature name, 0 when it does not shape to exactly one real glyph.
    static quint32 glyphForLigature(const QString& name);

    // Whether `codePoint` has a table entry whose ligature the font draws.
    static bool canDraw(char32_t codePoint);

    // The log line written for an unknown code point.
    static QString unknownCodePointMessage(char32_t codePoint);
};

} // namespace korvella
