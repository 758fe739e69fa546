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
    child->show();
    m_items.append(child);
    arrange(width(), true);
    updateGeometry();
}

int WrapRow::arrange(int width, bool apply) const {
    const QMargins m = contentsMargins();
    const int left = m.left();
    const int right = std::max(left + 1, width - m.right());
    int x = left;
    int y = m.top();
    int line = 0;
    for (QWidget* w : m_items) {
        if (w->isHidden())
            continue;
        const QSize s = w->sizeHint();
        if (x > left && x + s.width() > right) {
            x = left;
            y += line + m_runSpacing;
            line = 0;
        }
        if (apply)
            w->setGeometry(x, y, std::min(s.width(), right - x), s.height());
        x += s.width() + m_spacing;
        line = std::max(line, s.height());
    }
    return y + line + m.bottom();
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
