/*
 * Flows layout items into lines. One routine, arrange, does both jobs: heightForWidth runs it to
 * measure and setGeometry runs it to place, so the reported height and the real positions follow
 * the same wrapping.
 */
#include "shared/components/layout/wrap_layout.h"

#include <QWidget>

#include <algorithm>

namespace korvella {

WrapLayout::WrapLayout(QWidget* parent, int spacing)
    : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
}

WrapLayout::~WrapLayout() {
    // The layout owns its items, not the widgets in them, which belong to their parent widget.
    // takeAt returns null once the list is empty and ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void WrapLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

QLayoutItem* WrapLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int WrapLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize WrapLayout::minimumSize() const {
    QSize size;
    // Each item can have a line to itself, so the largest single item is enough.
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize WrapLayout::sizeHint() const {
    // One line as wide as every item side by side; a narrower width wraps through heightForWidth.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        const QSize s = item->sizeHint();
        width += s.width() + (width > 0 ? spacing() : 0);
        height = std::max(height, s.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void WrapLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrapLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem* item : m_items) {
        if (item->widget() && item->widget()->isHidden())
            continue;
        const QSize s = item->sizeHint();
        // The first item of a line never wraps, however wide, so no empty line appears.
        // QRect::right() is one less than the true edge, hence the + 1. In an area 100 wide with a
        // spacing of 8, items 40 wide start at 0 and 48; a third would end at 136 and goes to the
        // next line.
        if (x > area.x() && x + s.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + spacing();
            lineHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), s));
        x += s.width() + spacing();
        lineHeight = std::max(lineHeight, s.height());
    }
    // Counted from the top of rect, so the top margin is already in y and only the bottom one is
    // added.
    return y + lineHeight - rect.y() + contentsMargins().bottom();
}

} // namespace korvella
