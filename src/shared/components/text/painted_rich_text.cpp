/*
 * Keeps three cached results for a painted text: the runs, the layout for one width, and the
 * natural size. Each is made when first asked for and dropped when something it depends on
 * changes, with updateGeometry and update called so that size and picture follow.
 */
#include "shared/components/text/painted_rich_text.h"

#include "shared/components/theme/app_colors.h"

#include <QEvent>
#include <QPainter>

#include <cmath>
#include <limits>

namespace korvella {

PaintedRichText::PaintedRichText(QWidget* parent)
    : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PaintedRichText::setTextStyle(const TextStyle& style) {
    if (style == m_style)
        return;
    m_style = style;
    invalidateRuns();
}

void PaintedRichText::setMaxLines(int maxLines) {
    if (maxLines == m_maxLines)
        return;
    m_maxLines = maxLines;
    // The runs stay, because the line limit affects only how they are laid out.
    m_layout.reset();
    m_naturalSize.reset();
    updateGeometry();
    update();
}

void PaintedRichText::invalidateRuns() {
    m_runs.reset();
    m_layout.reset();
    m_naturalSize.reset();
    updateGeometry();
    update();
}

const QList<RichRun>& PaintedRichText::runs() const {
    if (!m_runs)
        m_runs = buildRuns();
    return *m_runs;
}

const RichTextLayout& PaintedRichText::layoutFor(int width) const {
    // Only one width is cached. Asking for another one destroys the held layout, so a reference
    // from an earlier call must not be used after that.
    if (!m_layout || m_layout->first != width) {
        RichLayoutOptions options;
        options.width = width;
        options.maxLines = m_maxLines;
        options.lineHeight = lineHeight();
        m_layout.emplace(width, layoutRichText(runs(), options));
    }
    return m_layout->second;
}

int PaintedRichText::heightForWidth(int width) const {
    // Rounded up so the last line isn't cut: a height of 36.8 gives 37.
    return int(std::ceil(layoutFor(width).height));
}

QSize PaintedRichText::sizeHint() const {
    if (!m_naturalSize) {
        // The natural width: one line per paragraph, as long as the text wants.
        RichLayoutOptions options;
        options.width = double(std::numeric_limits<int>::max() / 4);
        options.maxLines = m_maxLines;
        options.lineHeight = lineHeight();
        // Laid out apart from m_layout, so that asking for the hint doesn't throw away the layout
        // of the real width.
        const RichTextLayout natural = layoutRichText(runs(), options);
        m_naturalSize = QSize(int(std::ceil(natural.widest)), int(std::ceil(natural.height)));
    }
    return *m_naturalSize;
}

QSize PaintedRichText::minimumSizeHint() const {
    // A minimum width of 0 lets the parent layout squeeze the text, which then wraps or breaks.
    return {0, int(std::ceil(lineHeight()))};
}

void PaintedRichText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const RichTextLayout& layout = currentLayout();
    paintChips(p, layout);
    const QColor color = m_style.color.isValid() ? m_style.color : AppColors::of(this).textPrimary;
    paintRichText(p, layout, QPointF(0, 0), color);
}

void PaintedRichText::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::StyleChange)
        invalidateRuns();
}

} // namespace korvella
