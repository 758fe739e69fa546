/*
 * Maps a slider's value to a page and animates the change between two dots. follow() records the
 * old and new page and restarts the controller, whose progress paintEvent uses for both the widths
 * and the colours. With one page or none the widget has no height and paints nothing.
 */
#include "shared/components/frames/page_dots.h"

#include "shared/components/animation/animation_controller.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"

#include <QAbstractSlider>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvella {

using namespace std::chrono_literals;

PageDots::PageDots(QAbstractSlider* scroll, int count, double pageWidth, QWidget* parent)
    : QWidget(parent)
    , m_scroll(scroll)
    , m_count(count)
    , m_pageWidth(pageWidth)
    , m_change(new AnimationController(this, 150ms, std::nullopt, 1.0)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The dots fill the upper 6 pixels; the 8 below stay empty as spacing.
    setFixedHeight(m_count <= 1 ? 0 : 6 + 8);
    if (m_scroll)
        connect(m_scroll, &QAbstractSlider::valueChanged, this, [this] { follow(); });
    connect(m_change, &AnimationController::valueChanged, this, [this] { update(); });
    // Picks up a slider that is already scrolled when the dots are made.
    follow();
}

int PageDots::pageFor(double offset, double pageWidth, int count, int current) {
    // Without pages or a page width the current page stays; this also keeps the upper bound of the
    // clamp from falling below 0.
    if (pageWidth <= 0 || count <= 0)
        return current;
    // The page turns at the halfway point: with pages 400 wide, 560 gives 1 and 600 gives 2.
    return std::clamp(int(std::lround(offset / pageWidth)), 0, count - 1);
}

void PageDots::follow() {
    if (!m_scroll)
        return;
    const int page = pageFor(m_scroll->value(), m_pageWidth, m_count, m_current);
    if (page == m_current)
        return;
    m_previous = m_current;
    m_current = page;
    // Starts again from 0 even if the last change is still running.
    m_change->forward(0.0);
    setAccessibleName(tr("Page %1 of %2").arg(m_current + 1).arg(m_count));
}

QSize PageDots::sizeHint() const {
    if (m_count <= 1)
        return {0, 0};
    // One wide dot, the narrow ones and a gap of 6 for each: three pages need 16 + 12 + 18 = 46,
    // the same total as in paintEvent.
    return {int(16 + 6 * (m_count - 1) + 6 * m_count), 14};
}

void PageDots::paintEvent(QPaintEvent*) {
    if (m_count <= 1)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const double t = m_change->value();
    auto widthOf = [&](int i) {
        const double target = i == m_current ? 16 : 6;
        const double from = i == m_previous ? 16 : 6;
        // The two changing widths always add up to 22, so the row keeps its place: at t = 0.25 the
        // new dot is 8.5 wide and the old one 13.5.
        return from + (target - from) * t;
    };
    double total = 0;
    for (int i = 0; i < m_count; ++i)
        total += widthOf(i) + 6;
    double x = (width() - total) / 2;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < m_count; ++i) {
        const double w = widthOf(i);
        const double share = i == m_current ? t : (i == m_previous ? 1 - t : 0);
        p.setBrush(blendColors(colors.textFaint, accentColor, share));
        // Half of each dot's gap lies on either side of it, hence the 3.
        p.drawRoundedRect(QRectF(x + 3, 0, w, 6), 3, 3);
        x += w + 6;
    }
}

} // namespace korvella
