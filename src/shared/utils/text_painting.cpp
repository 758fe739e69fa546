#include "shared/utils/text_painting.h"

#include <QFontMetricsF>
#include <QHash>
#include <QStaticText>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

struct LaidOut {
    std::vector<QString> lines;
    double lineHeight = 0;
    double ascentOffset = 0; // baseline below the line top, with the extra leading split above and below
};

LaidOut layoutLines(const TextBlock& block, double width) {
    LaidOut out;
    const QFont font = block.font();
    const QFontMetricsF metrics(font);
    out.lineHeight = block.style.height > 0 ? block.style.size * block.style.height : metrics.lineSpacing();
    out.ascentOffset = (out.lineHeight - metrics.height()) / 2 + metrics.ascent();
    const QStringList paragraphs = block.text.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        bool any = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(1.0, width));
            out.lines.push_back(paragraph.mid(line.textStart(), line.textLength()).trimmed());
            any = true;
        }
        layout.endLayout();
        if (!any)
            out.lines.emplace_back();
    }
    if (block.maxLines > 0 && int(out.lines.size()) > block.maxLines) {
        out.lines.resize(std::size_t(block.maxLines));
        out.lines.back() += QStringLiteral("…");
    }
    if (block.maxLines > 0) {
        QString& last = out.lines.back();
        last = metrics.elidedText(last, Qt::ElideRight, std::max(1.0, width));
    }
    return out;
}

} // namespace

QFont TextBlock::font() const {
    QFont f = style.font();
    if (strikeOut)
        f.setStrikeOut(true);
    return f;
}

QSizeF TextBlock::measure(double width) const {
    const LaidOut lines = layoutLines(*this, width);
    const QFont f = font();
    const QFontMetricsF metrics(f);
    double widest = 0;
    for (const QString& line : lines.lines)
        widest = std::max(widest, tabularFigures ? tabularFiguresWidth(f, line) : metrics.horizontalAdvance(line));
    return {std::min(widest, width), lines.lineHeight * double(lines.lines.size())};
}

double TextBlock::paint(QPainter& painter, const QRectF& rect, const QColor& color) const {
    const LaidOut lines = layoutLines(*this, rect.width());
    const QFont font = this->font();
    const QFontMetricsF metrics(font);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    double y = rect.top();
    for (const QString& line : lines.lines) {
        const double w = tabularFigures ? tabularFiguresWidth(font, line) : metrics.horizontalAdvance(line);
        double x = rect.left();
        if (alignment & Qt::AlignHCenter)
            x += (rect.width() - w) / 2;
        else if (alignment & Qt::AlignRight)
            x += rect.width() - w;
        const QPointF baseline(x, y + lines.ascentOffset);
        if (tabularFigures)
            drawTabularFigures(painter, baseline, font, line);
        else
            painter.drawText(baseline, line);
        y += lines.lineHeight;
    }
    painter.restore();
    return y - rect.top();
}

namespace {

// One line as painted before: its elided text shaped once. Rows and headers repaint the same few texts on every
// frame of a scroll or a drag, and shaping them again each time costs more than the rest of their painting.
struct OneLineKey {
    QString text;
    QString font;
    int width;
    friend bool operator==(const OneLineKey&, const OneLineKey&) = default;
    friend size_t qHash(const OneLineKey& k, size_t seed = 0) { return qHashMulti(seed, k.text, k.font, k.width); }
};

struct OneLineText {
    QStaticText text;
    double ascent = 0;
    double descent = 0;
};

constexpr qsizetype kOneLineCacheSize = 2048;

const OneLineText& oneLineText(const QFont& font, const QString& text, double width) {
    static QHash<OneLineKey, OneLineText> cache;
    OneLineKey key{text, font.key(), int(std::floor(std::max(0.0, width) * 4))};
    const auto it = cache.constFind(key);
    if (it != cache.cend())
        return *it;
    if (cache.size() >= kOneLineCacheSize)
        cache.clear();
    const QFontMetricsF metrics(font);
    OneLineText line;
    line.text.setTextFormat(Qt::PlainText);
    line.text.setText(metrics.elidedText(text, Qt::ElideRight, std::max(0.0, width)));
    line.text.prepare(QTransform(), font);
    line.ascent = metrics.ascent();
    line.descent = metrics.descent();
    return *cache.insert(std::move(key), std::move(line));
}

} // namespace

void paintOneLine(QPainter& painter, const QRectF& box, const TextStyle& style, const QString& text,
                  const QColor& color, bool strikeOut) {
    QFont font = style.font();
    font.setStrikeOut(strikeOut);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    // A line break would start a second line in a laid-out text: such a text keeps the plain path.
    if (text.contains(QLatin1Char('\n')) || text.contains(QChar::LineSeparator)) {
        const QFontMetricsF metrics(font);
        const QString shown = metrics.elidedText(text, Qt::ElideRight, std::max(0.0, box.width()));
        const double baseline = box.center().y() + (metrics.ascent() - metrics.descent()) / 2;
        painter.drawText(QPointF(box.left(), baseline), shown);
    } else {
        const OneLineText& line = oneLineText(font, text, box.width());
        const double baseline = box.center().y() + (line.ascent - line.descent) / 2;
        painter.drawStaticText(QPointF(box.left(), baseline - line.ascent), line.text);
    }
    painter.restore();
}

namespace {
double digitCell(const QFontMetricsF& metrics) {
    double cell = 0;
    for (char d = '0'; d <= '9'; ++d)
        cell = std::max(cell, metrics.horizontalAdvance(QLatin1Char(d)));
    return cell;
}
} // namespace

double tabularFiguresWidth(const QFont& font, const QString& text) {
    const QFontMetricsF metrics(font);
    const double cell = digitCell(metrics);
    double width = 0;
    for (QChar ch : text)
        width += ch.isDigit() ? cell : metrics.horizontalAdvance(ch);
    return width;
}

void drawTabularFigures(QPainter& painter, const QPointF& baselineStart, const QFont& font, const QString& text) {
    // Qt 6.4 cannot switch on the font's own tabular digits, so each digit is centred in a fixed cell.
    const QFontMetricsF metrics(font);
    const double cell = digitCell(metrics);
    painter.save();
    painter.setFont(font);
    double x = baselineStart.x();
    for (QChar ch : text) {
        const double advance = metrics.horizontalAdvance(ch);
        if (ch.isDigit()) {
            painter.drawText(QPointF(x + (cell - advance) / 2, baselineStart.y()), QString(ch));
            x += cell;
        } else {
            painter.drawText(QPointF(x, baselineStart.y()), QString(ch));
            x += advance;
        }
    }
    painter.restore();
}

} // namespace korvella
