/*
 * A widget that flows its children into lines without a QLayout. Measuring and placing both go
 * through arrange, which takes off the margins and hands the rest to flowWidgets. Adding a child,
 * a resize or a layout request places the children again; the first and last also call
 * updateGeometry, since the number of lines may have changed.
 */
#include "shared/components/layout/wrap_row.h"

#include <QEvent>

#include <algorithm>

namespace korvella {

WrapRow::WrapRow(int spacing, int runSpacing, QWidget* parent)
    : QWidget(parent)
    , m_spacing(spacing)
    , m_runSpacing(runSpacing) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrapRow::add(QWidget* child) {
    child->setParent(this);
    // A child added to a parent already on screen stays hidden until it is shown.
    child->show();
    m_items.append(child);
    arrange(width(), true);
    updateGeometry();
}

int flowWidgets(const QList<QWidget*>& items, const QRect& area, int spacing, int runSpacing, bool apply) {
    const int width = std::max(1, area.width());
    int x = 0;
    int y = 0;
    int line = 0;
    for (QWidget* item : items) {
        // isHidden is also true for a widget not shown yet; the attribute narrows this to an
        // explicit hide, so children can be measured before they first appear.
        if (item->isHidden() && item->testAttribute(Qt::WA_WState_ExplicitShowHide))
            continue;
        const QSize size = item->sizeHint();
        // An item 150 wide in an area of 100 is cut to 100 and fills a line alone.
        const int w = std::min(size.width(), width);
        if (x > 0 && x + w > width) {
            x = 0;
            y += line + runSpacing;
            line = 0;
        }
        if (apply)
            item->setGeometry(area.x() + x, area.y() + y, w, size.height());
        x += w + spacing;
        line = std::max(line, size.height());
    }
    return y + line;
}

int WrapRow::arrange(int width, bool apply) const {
    const QMargins m = contentsMargins();
    // The height is 0 because flowWidgets reads only the position and width.
    const QRect area(m.left(), m.top(), width - m.left() - m.right(), 0);
    return m.top() + flowWidgets(m_items, area, m_spacing, m_runSpacing, apply) + m.bottom();
}

int WrapRow::heightForWidth(int width) const {
    return arrange(width, false);
}

QSize WrapRow::sizeHint() const {
    int width = 0;
    for (QWidget* item : m_items) {
        if (!item->isHidden())
            width += item->sizeHint().width() + m_spacing;
    }
    const QMargins m = contentsMargins();
    // Each item added a gap after itself, so one is taken off: 40 and 60 with a spacing of 8 give
    // 116 - 8 = 108. With no items the result would be negative, hence the floor of 0.
    width = std::max(width - m_spacing, 0) + m.left() + m.right();
    return {width, heightForWidth(width)};
}

QSize WrapRow::minimumSizeHint() const {
    int widest = 0;
    for (QWidget* item : m_items) {
        if (!item->isHidden())
            widest = std::max(widest, item->sizeHint().width());
    }
    const QMargins m = contentsMargins();
    // Capped at 120 so that one wide item does not keep the row from shrinking; flowWidgets
    // narrows that item.
    return {std::min(widest, 120) + m.left() + m.right(), 0};
}

void WrapRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(width(), true);
}

bool WrapRow::event(QEvent* event) {
    // A child shown, hidden or resized asks for its place again.
    if (event->type() == QEvent::LayoutRequest) {
        arrange(width(), true);
        updateGeometry();
    }
    return QWidget::event(event);
}

} // namespace korvella
