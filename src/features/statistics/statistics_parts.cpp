/*
 * Supplies the building blocks of the statistics screens: card, bar and figure painting, small
 * tiles, and two containers that place their children by hand without a QLayout. Heights depend on
 * width throughout: a container asks each child for its height through statsHeightOf and adds up
 * or compares the answers. StatsEqualRow gives its cells equal widths and one height, while
 * StatsColumn stacks its children and lays them out again when one is added, replaced or asks for
 * a new layout. In both, heightForWidth and resizeEvent must follow the same rules, or children
 * would not fit the height reported.
 */
#include "features/statistics/statistics_parts.h"

#include "shared/components/sections/collapsible_section_header.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/text_painting.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

// A missing widget counts as 0, and a negative height for a width is raised to 0. A size hint is
// passed on as it is and can be -1 for a plain QWidget, which the callers treat as no height.
int statsHeightOf(const QWidget* widget, int width) {
    if (!widget)
        return 0;
    if (widget->hasHeightForWidth())
        return std::max(0, widget->heightForWidth(width));
    return widget->sizeHint().height();
}

} // namespace

// ---- StatsBlock ----------------------------------------------------------------------------------------------

StatsBlock::StatsBlock(QWidget* parent)
    : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes Qt and statsHeightOf ask for the height at a given width instead of taking the size
    // hint, which is measured at the current width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize StatsBlock::sizeHint() const {
    const int w = width() > 0 ? width() : 320;
    return {w, heightFor(w)};
}

QSize StatsBlock::minimumSizeHint() const {
    return {0, 0};
}

// ---- painting helpers --------------------------------------------------------------------------------------

void paintStatsCard(QPainter& painter, const QRectF& rect, const AppColors& colors) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(colors.surface);
    // The half-pixel inset keeps the 1 px border inside the rectangle; drawn on the edge itself,
    // half of it would fall outside.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), statsMetrics::cardRadius, statsMetrics::cardRadius);
    painter.restore();
}

void paintStatsBar(QPainter& painter, const QRectF& rect, double fraction, const QColor& track, const QColor& fill,
                   bool rightToLeft) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double radius = rect.height() / 2;
    painter.setBrush(track);
    painter.drawRoundedRect(rect, radius, radius);
    // NaN, as from 0 / 0, would pass through the clamp unchanged, so non-finite input becomes 0,
    // infinity included. A fraction of 1.5 gives a full bar.
    const double f = std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0);
    if (f > 0) {
        const double w = rect.width() * f;
        const QRectF filled = rightToLeft ? QRectF(rect.right() - w, rect.top(), w, rect.height())
                                          : QRectF(rect.left(), rect.top(), w, rect.height());
        QPainterPath clip;
        clip.addRoundedRect(rect, radius, radius);
        // A small fraction gives a fill narrower than the track's round end: 1% of 200 px is 2 px
        // wide. Without the clip its corners would stick out of the track. The restore below also
        // removes the clip.
        painter.setClipPath(clip);
        painter.setBrush(fill);
        painter.drawRoundedRect(filled, radius, radius);
    }
    painter.restore();
}

double statsFiguresWidth(const TextStyle& style, const QString& text) {
    return tabularFiguresWidth(style.font(), text);
}

void paintStatsFigures(QPainter& painter, const QRectF& box, const TextStyle& style, const QString& text,
                       const QColor& color, Qt::Alignment alignment) {
    const QFont font = style.font();
    const QFontMetricsF metrics(font);
    const double w = tabularFiguresWidth(font, text);
    // The half pixel absorbs rounding in the measured width. Text that is really too wide goes to
    // paintOneLine, where the alignment no longer applies.
    if (w > box.width() + 0.5) {
        paintOneLine(painter, box, style, text, color);
        return;
    }
    double x = box.left();
    if (alignment & Qt::AlignRight)
        x = box.right() - w;
    else if (alignment & Qt::AlignHCenter)
        x = box.center().x() - w / 2;
    // Centres the span from ascent to descent. With a box centre of 15, ascent 20 and descent 6
    // the baseline is 15 + 7 = 22, so the text runs from 2 to 28 in a box 30 high.
    const double baseline = box.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    painter.save();
    painter.setPen(color);
    drawTabularFigures(painter, QPointF(x, baseline), font, text);
    painter.restore();
}

TextStyle statsValueStyle() {
    return TextStyle::make(24, 800);
}
TextStyle statsLabelStyle() {
    return TextStyle::make(12, 500);
}
TextStyle statsTitleStyle() {
    return TextStyle::make(14, 700);
}
TextStyle statsRowStyle() {
    return TextStyle::make(14, 600);
}
TextStyle statsCaptionStyle() {
    return TextStyle::make(12, 500);
}

// ---- StatsMetricTile ---------------------------------------------------------------------------------------

StatsMetricTile::StatsMetricTile(QString value, QString label, bool highlight, QWidget* parent)
    : StatsBlock(parent)
    , m_value(std::move(value))
    , m_label(std::move(label))
    , m_highlight(highlight) {
    setObjectName(QStringLiteral("statsMetricTile"));
    setAccessibleName(m_value + QLatin1Char(' ') + m_label);
}

// Ignores the width because value and label take one line each. The 30, 2 and 18 must match the
// rectangles in paintEvent.
int StatsMetricTile::heightFor(int) const {
    return statsMetrics::cardPadding * 2 + 30 + 2 + 18;
}

void StatsMetricTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const AppColors& colors = AppColors::of(this);
    paintStatsCard(p, rect(), colors);
    const double pad = 14;
    const QRectF inner = QRectF(rect()).adjusted(pad, statsMetrics::cardPadding, -pad, -statsMetrics::cardPadding);
    // The side is picked by layout direction here, because paintStatsFigures tests for the right
    // and centre flags and otherwise starts at the left.
    const Qt::Alignment start = isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft;
    paintStatsFigures(p, QRectF(inner.left(), inner.top(), inner.width(), 30), statsValueStyle(), m_value,
                      m_highlight ? accentColor : colors.textPrimary, start);
    TextBlock label{.style = statsLabelStyle(), .text = m_label, .alignment = start, .maxLines = 1};
    label.paint(p, QRectF(inner.left(), inner.top() + 32, inner.width(), 18), colors.textSecondary);
}

// ---- StatsEmptyCard ----------------------------------------------------------------------------------------

StatsEmptyCard::StatsEmptyCard(QString text, QWidget* parent)
    : StatsBlock(parent)
    , m_text(std::move(text)) {
    setObjectName(QStringLiteral("statsEmptyCard"));
    setAccessibleName(m_text);
}

int StatsEmptyCard::heightFor(int width) const {
    const TextBlock block{.style = TextStyle::make(14, 500), .text = m_text, .alignment = Qt::AlignHCenter};
    // Measures the text without the 20 px padding of each side, so a width of 320 measures at 280.
    // Below 80 the measured width stays at 40, which keeps it positive.
    return int(std::ceil(block.measure(std::max(40, width - 40)).height())) + 2 * 20;
}

void StatsEmptyCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const AppColors& colors = AppColors::of(this);
    paintStatsCard(p, rect(), colors);
    // Has to use the same style and text as heightFor, or the text would not fit the height
    // measured there.
    const TextBlock block{.style = TextStyle::make(14, 500), .text = m_text, .alignment = Qt::AlignHCenter};
    block.paint(p, QRectF(rect()).adjusted(20, 20, -20, -20), colors.textSecondary);
}

// ---- StatsEqualRow -----------------------------------------------------------------------------------------

StatsEqualRow::StatsEqualRow(QList<QWidget*> children, int gap, QWidget* parent)
    : QWidget(parent)
    , m_gap(gap) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (QWidget* child : children) {
        child->setParent(this);
        // Changing the parent hides a widget, so it has to be shown again. The row owns it from
        // here on.
        child->show();
        m_cells.append(child);
    }
}

// Counts at least one cell, so an empty row does not divide by zero. The division drops the
// remainder, which resizeEvent hands to a cell.
int StatsEqualRow::cellWidth(int width) const {
    const int n = std::max<int>(1, int(m_cells.size()));
    return std::max(0, (width - m_gap * (n - 1)) / n);
}

// The tallest cell sets the height. A missing cell adds no height but still takes its share of the
// width.
int StatsEqualRow::heightForWidth(int width) const {
    int h = 0;
    for (const auto& cell : m_cells)
        h = std::max(h, statsHeightOf(cell, cellWidth(width)));
    return h;
}

QSize StatsEqualRow::sizeHint() const {
    const int w = width() > 0 ? width() : 320;
    return {w, heightForWidth(w)};
}

QSize StatsEqualRow::minimumSizeHint() const {
    return {0, 0};
}

void StatsEqualRow::resizeEvent(QResizeEvent*) {
    const int n = int(m_cells.size());
    const int w = cellWidth(width());
    // What the whole-number division left over. For 322 px, a gap of 10 and three cells the width
    // is 302 / 3 = 100, and the 2 px over make the last one 102.
    const int extra = width() - (w * n + m_gap * std::max(0, n - 1));
    int x = 0;
    for (int i = 0; i < n; ++i) {
        // x runs from left to right in both directions, so right-to-left takes the cells in
        // reverse. The leftover pixels thus go to the rightmost cell either way.
        const int index = isRightToLeft() ? n - 1 - i : i;
        const int cw = w + (i == n - 1 ? extra : 0);
        if (m_cells[index])
            m_cells[index]->setGeometry(x, 0, cw, height());
        x += cw + m_gap;
    }
}

// ---- StatsColumn -------------------------------------------------------------------------------------------

StatsColumn::StatsColumn(int gap, bool onCard, QWidget* parent)
    : QWidget(parent)
    , m_gap(gap)
    , m_onCard(onCard) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void StatsColumn::add(QWidget* child) {
    child->setParent(this);
    child->show();
    m_children.append(child);
    relayout();
}

// A replacement takes the old widget's slot, or goes to the end if the old one is not found.
// Without a replacement the slot is removed and the rest move up.
void StatsColumn::replace(QWidget* old, QWidget* replacement) {
    const qsizetype at = m_children.indexOf(old);
    if (replacement) {
        replacement->setParent(this);
        replacement->show();
        if (at >= 0)
            m_children[at] = replacement;
        else
            m_children.append(replacement);
    } else if (at >= 0) {
        m_children.removeAt(at);
    }
    if (old && old != replacement) {
        if (!replacement)
            m_children.removeAll(old);
        // deleteLater acts only after control returns to the event loop, so the old widget is
        // hidden now to keep it from showing until then.
        old->hide();
        old->deleteLater();
    }
    relayout();
}

bool StatsColumn::event(QEvent* event) {
    // Qt posts this event to the parent when a child's size hint changes or a child is shown or
    // hidden. There is no layout object here to act on it, so the column does.
    if (event->type() == QEvent::LayoutRequest) {
        relayout();
        return true;
    }
    return QWidget::event(event);
}

void StatsColumn::relayout() {
    updateGeometry();
    // Places the children at the current width, even when the column's own size does not change.
    // The event passed is null, so resizeEvent must not use it.
    resizeEvent(nullptr);
}

QList<QWidget*> StatsColumn::items() const {
    QList<QWidget*> out;
    for (const auto& child : m_children)
        if (child)
            out.append(child);
    return out;
}

int StatsColumn::heightForWidth(int width) const {
    const int inner = width - 2 * inset();
    int h = 0;
    int shown = 0;
    for (const auto& child : m_children) {
        // isHidden reports an explicit hide, unlike isVisible, which is false for every child
        // until the column itself is on screen and would measure it as empty.
        if (!child || child->isHidden())
            continue;
        const int ch = statsHeightOf(child, inner);
        if (ch <= 0)
            continue;
        h += ch;
        ++shown;
    }
    // Gaps count only between children that have a height: with a gap of 12 and heights 50, 0 and
    // 30 the sum is 80 + 12 = 92, before the insets.
    h += m_gap * std::max(0, shown - 1);
    return h + 2 * inset();
}

QSize StatsColumn::sizeHint() const {
    const int w = width() > 0 ? width() : 320;
    return {w, heightForWidth(w)};
}

QSize StatsColumn::minimumSizeHint() const {
    return {0, 0};
}

void StatsColumn::paintEvent(QPaintEvent*) {
    if (!m_onCard)
        return;
    QPainter p(this);
    paintStatsCard(p, rect(), AppColors::of(this));
}

void StatsColumn::resizeEvent(QResizeEvent*) {
    const int inner = width() - 2 * inset();
    int y = inset();
    for (const auto& child : m_children) {
        if (!child || child->isHidden())
            continue;
        const int h = statsHeightOf(child, inner);
        child->setGeometry(inset(), y, inner, h);
        // A child without height gets its geometry but moves nothing down, so it leaves no double
        // gap and the total agrees with heightForWidth.
        if (h > 0)
            y += h + m_gap;
    }
}

QWidget* makeStatsSection(const QString& title, QWidget* content) {
    // The gap is 0 because the header's own insets, 8 above and 10 below, make the spacing. The
    // column has no parent yet, so the caller must give it one; the content becomes its child.
    auto* column = new StatsColumn(0);
    column->setObjectName(QStringLiteral("statsSection"));
    column->setAccessibleName(title);
    CollapsibleSectionHeader::Fields fields;
    fields.title = title;
    fields.insets = QMargins(0, 8, 0, 10);
    column->add(new CollapsibleSectionHeader(std::move(fields)));
    column->add(content);
    return column;
}

} // namespace korvella
