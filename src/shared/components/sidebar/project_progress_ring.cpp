/*
 * Turns a project's task counts into a fill share and paints it as a small disc through
 * ProgressFillPainter. The share and the colour are worked out from the spec at each paint, so
 * setSpec just has to store the new spec and ask for a repaint.
 */
#include "shared/components/sidebar/project_progress_ring.h"

#include "shared/components/painters/progress_fill_painter.h"
#include "shared/utils/color_utils.h"

#include <QPainter>

#include <algorithm>

namespace korvella {

double progressFraction(qint64 completed, qint64 total) {
    if (total <= 0 || completed <= 0)
        return 0;
    if (completed >= total)
        return 1;
    const qint64 open = total - completed;
    // Capping the done tasks at twice the open ones limits the share to 2 / 3. For 5 of 10 the cap
    // of 10 has no effect and the share is 0.5; for 3 of 4 the 3 becomes 2, giving 2 / (1 + 2).
    const qint64 shown = std::min(completed, 2 * open);
    return double(shown) / double(open + shown);
}

ProjectProgressRing::ProjectProgressRing(Spec spec, QWidget* parent)
    : QWidget(parent)
    , m_spec(std::move(spec)) {
    // Clicks on the disc go to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(m_spec.size, m_spec.size);
}

void ProjectProgressRing::setSpec(Spec spec) {
    if (spec == m_spec)
        return;
    m_spec = std::move(spec);
    // The size is part of the spec, so it may have changed too.
    setFixedSize(m_spec.size, m_spec.size);
    update();
}

QColor ProjectProgressRing::colorFor(const Spec& spec, const AppColors& colors) {
    if (spec.selected)
        return accentColor;
    return parseRgbHexColor(spec.color).value_or(colors.textSecondary);
}

void ProjectProgressRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const ProgressFillPainter ring{fraction(), colorFor(m_spec, AppColors::of(this))};
    ring.paint(p, QRectF(rect()));
}

} // namespace korvella
