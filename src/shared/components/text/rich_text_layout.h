#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

#include <memory>

class QGlyphRun;
class QPainter;

namespace korvella {

// One run of a painted paragraph: text in one font and colour, or an inline chip (an unbreakable box with the
// text inside, drawn on the text baseline).
struct RichRun {
    QString text;
    QFont font;
    QColor color;
    int chip = -1; // >= 0: the chip's index, handed back on its fragment
};

// A laid-out piece of one run on one line. For a chip, `box` is its background; for text, the line box of the
// fragment.
struct RichFragment {
    int run = -1; // -1: the ellipsis
    int chip = -1;
    int line = 0;
    QString text;
    QPointF baseline;
    QRectF box;
    QFont font;
    QColor color;
    // The fragment's text shaped once, on its first paint: a list repainted every frame (a board being scrolled
    // during a drag) draws its glyphs instead of shaping them again.
    mutable std::shared_ptr<const QList<QGlyphRun>> glyphs;
};

struct RichTextLayout {
    QList<RichFragment> fragments;
    int lineCount = 0;
    double height = 0;
    double widest = 0;
    bool elided = false;

    // The chip under `point`, or -1.
    int chipAt(const QPointF& point) const;
};

struct RichLayoutOptions {
    double width = 0;
    int maxLines = 0;      // 0: no limit; the last shown line ends in "…"
    double lineHeight = 0; // 0: the first run's font line spacing
    double chipPaddingX = 6;
    double chipPaddingY = 2;
};

// Wraps runs at line-break opportunities (never inside a chip; a word wider than the line is broken between
// characters, a chip wider than the line is elided), honours line feeds, and cuts the last allowed line with
// an ellipsis in the last run's font and colour.
RichTextLayout layoutRichText(const QList<RichRun>& runs, const RichLayoutOptions& options);

// Draws the text fragments (chips' backgrounds are the caller's: draw them first from the chip fragments' boxes);
// a fragment without a colour of its own takes defaultColor.
void paintRichText(QPainter& painter, const RichTextLayout& layout, const QPointF& origin,
                   const QColor& defaultColor = Qt::black);

// The text the fragments show, in order (chips and ellipsis included), a line feed between lines.
QString richLayoutText(const RichTextLayout& layout);

} // namespace korvella
