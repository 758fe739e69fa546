/*
 * Switches and places the widgets at the end of a project row. A change of hover or count goes
 * through refresh, which asks the three "shows" methods what is visible and then has place
 * position the widgets by hand, as there is no layout. Resizing runs place alone.
 */
#include "shared/components/sidebar/sidebar_project_trailing.h"

#include "shared/components/sidebar/sidebar_add_button.h"
#include "shared/components/sidebar/sidebar_count_text.h"

namespace korvella {

namespace {
constexpr int kTrailingIndicatorBox = 12;
constexpr int kTrailingGap = 4;
constexpr int kTrailingCountBox = 28;
} // namespace

SidebarProjectTrailing::SidebarProjectTrailing(QWidget* indicator, std::optional<int> openCount, QColor countColor,
                                               SidebarAddButton* addButton, QWidget* parent)
    : QWidget(parent)
    , m_indicator(indicator)
    , m_add(addButton)
    , m_count(new SidebarCountText(0, std::move(countColor), this))
    , m_openCount(openCount) {
    setFixedWidth(kWidth);
    setMinimumHeight(24);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // setParent hides a widget, so refresh has to run after both calls to show what belongs on
    // screen.
    if (m_indicator)
        m_indicator->setParent(this);
    if (m_add)
        m_add->setParent(this);
    refresh();
}

void SidebarProjectTrailing::setHovered(bool hovered) {
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    refresh();
}

void SidebarProjectTrailing::setOpenCount(std::optional<int> openCount) {
    m_openCount = openCount;
    refresh();
}

void SidebarProjectTrailing::setCountColor(const QColor& color) {
    m_count->setColor(color);
}

bool SidebarProjectTrailing::showsAddButton() const {
    return m_add && m_hovered;
}

bool SidebarProjectTrailing::showsIndicator() const {
    return m_indicator && !showsAddButton();
}

bool SidebarProjectTrailing::showsCount() const {
    // A missing count and a count of 0 both leave the box empty.
    return !showsAddButton() && m_openCount && *m_openCount >= 1;
}

void SidebarProjectTrailing::refresh() {
    if (m_indicator)
        m_indicator->setVisible(showsIndicator());
    if (m_add)
        m_add->setVisible(showsAddButton());
    // Without a count the text keeps its old number, which showsCount keeps hidden.
    if (m_openCount)
        m_count->setCount(*m_openCount);
    m_count->setVisible(showsCount());
    // A new number can change the text's size hint, so the count is aligned again.
    place();
}

void SidebarProjectTrailing::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void SidebarProjectTrailing::place() {
    const int mid = height() / 2;
    if (m_indicator) {
        // A larger indicator is cut down to 12 by 12 and a smaller one is centred: at 8 wide it
        // starts at x = 2.
        const QSize s = m_indicator->sizeHint().boundedTo(QSize(kTrailingIndicatorBox, kTrailingIndicatorBox));
        m_indicator->setGeometry((kTrailingIndicatorBox - s.width()) / 2, mid - s.height() / 2, s.width(), s.height());
    }
    // The count's box spans 16 to 44. Count and add button are both right-aligned in it, so a
    // count 20 wide starts at 24.
    const int countLeft = kTrailingIndicatorBox + kTrailingGap;
    if (m_add)
        m_add->move(countLeft + kTrailingCountBox - m_add->width(), mid - m_add->height() / 2);
    const QSize c = m_count->sizeHint();
    m_count->setGeometry(countLeft + kTrailingCountBox - c.width(), mid - c.height() / 2, c.width(), c.height());
}

} // namespace korvella
