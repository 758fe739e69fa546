#include "shared/components/icon/icon_painter.h"

#include "core/log/log.h"
#include "shared/components/icon/icon_table.h"
#include "shared/components/theme/bundled_fonts.h"

#include <QGlyphRun>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>

#include <cmath>

namespace korvella {

namespace {

QFont iconFont(qreal pixelSize) {
    registerBundledFonts();
    QFont f(iconFontFamily());
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

// Shaping is the slow step, so the glyph for each code point is looked up once.
quint32 cachedGlyph(char32_t codePoint) {
    static QHash<char32_t, quint32> cache;
    const auto it = cache.constFind(codePoint);
    if (it != cache.constEnd())
        return *it;
    const char* name = iconLigature(codePoint);
    const quint32 glyph = name ? IconPainter::glyphForLigature(QString::fromLatin1(name)) : 0;
    cache.insert(codePoint, glyph);
    return glyph;
}

// The bundled file at `pixelSize`; through the font database only when that file is missing.
QRawFont makeIconRawFont(int pixelSize) {
    registerBundledFonts();
    if (const QByteArray data = iconFontData(); !data.isEmpty()) {
        QRawFont font(data, pixelSize);
        if (font.isValid())
            return font;
    }
    return QRawFont::fromFont(iconFont(pixelSize));
}

const QRawFont& rawFont(int pixelSize) {
    static QHash<int, QRawFont> fonts;
    auto it = fonts.find(pixelSize);
    if (it == fonts.end())
        it = fonts.insert(pixelSize, makeIconRawFont(pixelSize));
    return *it;
}

void logUnknownOnce(char32_t codePoint) {
    static QMutex mutex;
    static QSet<char32_t> logged;
    QMutexLocker lock(&mutex);
    if (logged.contains(codePoint))
        return;
    logged.insert(codePoint);
    logLine(IconPainter::unknownCodePointMessage(codePoint));
}

void paintPlaceholder(QPainter& p, const QRectF& box, qreal size, const QColor& color) {
    const qreal side = size * 0.6;
    const QRectF r(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    QColor c = color;
    c.setAlphaF(c.alphaF() * 0.5f);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c, std::max<qreal>(1, size / 12)));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, side / 5, side / 5);
    p.restore();
}

} // namespace

quint32 IconPainter::glyphForLigature(const QString& name) {
    QTextLayout layout(name, iconFont(24));
    layout.setRawFont(rawFont(24));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1)
        return 0;
    const QList<quint32> glyphs = runs.first().glyphIndexes();
    if (glyphs.size() != 1)
        return 0;
    return glyphs.first(); // index 0 is .notdef, so 0 also means "not drawn"
}

bool IconPainter::canDraw(char32_t codePoint) {
    return cachedGlyph(codePoint) != 0;
}

QString IconPainter::unknownCodePointMessage(char32_t codePoint) {
    const QString hex = QString::number(qulonglong(codePoint), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    return QStringLiteral("[Icons] Unknown icon code point 0x%1: drawing a placeholder").arg(hex);
}

void IconPainter::paint(QPainter& painter, const QRectF& box, char32_t codePoint, qreal pixelSize, const QColor& color,
                        bool mirrored) {
    const quint32 glyph = cachedGlyph(codePoint);
    if (glyph == 0) {
        if (!iconLigature(codePoint))
            logUnknownOnce(codePoint);
        paintPlaceholder(painter, box, pixelSize, color);
        return;
    }
    const int px = std::max(1, int(std::lround(pixelSize)));
    const QRawFont& font = rawFont(px);
    const qreal advance = font.advancesForGlyphIndexes(QList<quint32>{glyph}).value(0).x();
    const qreal height = font.ascent() + font.descent();
    // The icon font draws every glyph inside its em box, so centring the box centres the icon.
    const QPointF origin(-advance / 2, -height / 2 + font.ascent());

    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes({glyph});
    run.setPositions({origin});

    painter.save();
    painter.translate(box.center());
    if (mirrored)
        painter.scale(-1, 1);
    painter.setPen(color);
    painter.drawGlyphRun(QPointF(0, 0), run);
    painter.restore();
}

} // namespace korvella
