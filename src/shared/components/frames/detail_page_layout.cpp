/*
 * Builds a scrolling page around one column and lets place() decide, from the viewport's width,
 * whether the side section stands beside the content or under it. place() runs once at the end of
 * construction and again on each resize, changing the direction of the same box layout, so no
 * widget is moved to another parent.
 */
#include "shared/components/frames/detail_page_layout.h"

#include "shared/components/list/thin_scroll_bar.h"

#include <QBoxLayout>
#include <QResizeEvent>

#include <algorithm>

namespace korvella {

DetailPageLayout::DetailPageLayout(QWidget* content, QWidget* sideSection, int maxWidth, int sideMargins,
                                   QWidget* parent)
    : QScrollArea(parent)
    , m_content(content)
    , m_side(sideSection)
    , m_maxWidth(maxWidth)
    , m_sideMargins(sideMargins) {
    setObjectName(QStringLiteral("detailPageLayout"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBar(new ThinScrollBar(Qt::Vertical, this));
    viewport()->setAutoFillBackground(false);

    // Made without a parent; setWidget() below hands it to the scroll area.
    auto* page = new QWidget;
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->setSpacing(0);
    m_column = new QWidget(page);
    m_column->setObjectName(QStringLiteral("detailPageColumn"));
    m_columnLayout = new QBoxLayout(QBoxLayout::TopToBottom, m_column);
    m_columnLayout->setContentsMargins(m_sideMargins, 0, m_sideMargins, 0);
    m_columnLayout->setSpacing(0);
    m_columnLayout->addWidget(m_content);
    if (m_side)
        m_columnLayout->addWidget(m_side);
    m_columnLayout->addStretch(1);
    // Only the column has a stretch factor, so it grows first, up to the maximum set in place(),
    // and the spacers share the rest.
    centring->addStretch(0);
    centring->addWidget(m_column, 1);
    centring->addStretch(0);
    setWidget(page);
    // After setWidget, which turns it on: the page behind paints the theme's background.
    page->setAutoFillBackground(false);
    place();
}

void DetailPageLayout::place() {
    const int available = viewport()->width();
    // With the defaults this needs 720 + 320 + 3 × 24 = 1112 pixels; at 1111 the section goes
    // under.
    const bool beside = m_side && available >= m_maxWidth + kSideSectionWidth + 3 * m_sideMargins;
    if (m_side) {
        // setFixedWidth() sets the minimum as well as the maximum, so under the column the minimum
        // must go back to 0 for the section to shrink.
        m_side->setFixedWidth(beside ? kSideSectionWidth : QWIDGETSIZE_MAX);
        if (!beside)
            m_side->setMinimumWidth(0);
    }
    if (beside != m_beside) {
        m_beside = beside;
        m_columnLayout->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        m_columnLayout->setSpacing(beside ? m_sideMargins : 0);
    }
    m_content->setMaximumWidth(std::max(0, m_maxWidth - 2 * m_sideMargins));
    // With the defaults the column is at most 720 wide alone, or 720 + 320 + 24 = 1064 with the
    // section beside it.
    m_column->setMaximumWidth(m_maxWidth + (beside ? kSideSectionWidth + m_sideMargins : 0));
}

void DetailPageLayout::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    place();
}

} // namespace korvella
