#include "app/shell/title_bar.h"

#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/theme.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <utility>

namespace korvella {

namespace {
constexpr int sidebarWidth = 260;
constexpr int buttonWidth = 46;
} // namespace

TitleBarDragArea::TitleBarDragArea(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    new WindowDragHandle(this);
}

CaptionButtons::CaptionButtons(QWidget* parent)
    : QWidget(parent) {
    setMouseTracking(true);
    setFixedSize(sizeHint());
    setAccessibleName(QStringLiteral("Window controls"));
}

void CaptionButtons::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_watched != window()) {
        if (m_watched)
            m_watched->removeEventFilter(this);
        m_watched = window();
        m_watched->installEventFilter(this);
    }
    syncMaximised();
}

bool CaptionButtons::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watched && event->type() == QEvent::WindowStateChange)
        syncMaximised();
    return QWidget::eventFilter(watched, event);
}

void CaptionButtons::syncMaximised() {
    const bool maximised = window()->isMaximized();
    if (maximised != m_maximised) {
        m_maximised = maximised;
        update();
    }
}

int CaptionButtons::buttonAt(QPoint point) const {
    if (!rect().contains(point))
        return -1;
    return point.x() / buttonWidth;
}

void CaptionButtons::mouseMoveEvent(QMouseEvent* event) {
    const int hover = buttonAt(event->position().toPoint());
    if (hover != m_hover) {
        m_hover = hover;
        update();
    }
}

void CaptionButtons::leaveEvent(QEvent*) {
    m_hover = -1;
    update();
}

void CaptionButtons::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_pressed = buttonAt(event->position().toPoint());
}

void CaptionButtons::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const int pressed = std::exchange(m_pressed, -1);
    const int button = buttonAt(event->position().toPoint());
    if (button != pressed)
        return;
    QWidget* top = window();
    switch (button) {
    case 0:
        top->showMinimized();
        break;
    case 1:
        toggleMaximize(top);
        break;
    case 2:
        top->close();
        break;
    default:
        break;
    }
}

void CaptionButtons::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    for (int i = 0; i < 3; ++i) {
        const QRectF box(i * buttonWidth, 0, buttonWidth, height());
        if (i == m_hover)
            p.fillRect(box, i == 2 ? QColor(0xC4, 0x2B, 0x1C) : colors.border);
        p.setPen(QPen(i == 2 && i == m_hover ? QColor(Qt::white) : colors.textSecondary, 1));
        p.setBrush(Qt::NoBrush);
        const QPointF c = box.center();
        if (i == 0) {
            p.drawLine(QPointF(c.x() - 5, c.y()), QPointF(c.x() + 5, c.y()));
        } else if (i == 1) {
            if (m_maximised) {
                p.drawRect(QRectF(c.x() - 5, c.y() - 3, 8, 8));
                p.drawLine(QPointF(c.x() - 3, c.y() - 5), QPointF(c.x() + 5, c.y() - 5));
                p.drawLine(QPointF(c.x() + 5, c.y() - 5), QPointF(c.x() + 5, c.y() + 3));
            } else {
                p.drawRect(QRectF(c.x() - 5, c.y() - 5, 10, 10));
            }
        } else {
            p.drawLine(QPointF(c.x() - 5, c.y() - 5), QPointF(c.x() + 5, c.y() + 5));
            p.drawLine(QPointF(c.x() + 5, c.y() - 5), QPointF(c.x() - 5, c.y() + 5));
        }
    }
}

WindowTitleBar::WindowTitleBar(bool withSidebarBlock, QWidget* parent)
    : QWidget(parent)
    , m_withBlock(withSidebarBlock)
    , m_blockDrag(new TitleBarDragArea(this))
    , m_drag(new TitleBarDragArea(this))
    , m_buttons(new CaptionButtons(this)) {
    setFixedHeight(height);
    m_blockDrag->setVisible(withSidebarBlock);
}

void WindowTitleBar::setSidebarExtent(double extent) {
    if (extent == m_extent)
        return;
    m_extent = extent;
    relayout();
    update();
}

int WindowTitleBar::sidebarBlockWidth() const {
    return m_withBlock ? qRound(sidebarWidth * m_extent) : 0;
}

void WindowTitleBar::resizeEvent(QResizeEvent*) {
    relayout();
}

void WindowTitleBar::relayout() {
    const int block = sidebarBlockWidth();
    m_blockDrag->setGeometry(0, 0, block, height);
    const int divider = block > 0 ? 1 : 0;
    m_buttons->move(width() - m_buttons->width(), 0);
    m_drag->setGeometry(block + divider, 0, std::max(0, width() - block - divider - m_buttons->width()), height);
}

void WindowTitleBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const AppColors& colors = AppColors::of(this);
    p.fillRect(rect(), colors.background);
    const int block = sidebarBlockWidth();
    if (block > 0) {
        p.fillRect(QRect(0, 0, block, height), colors.surfaceSunken);
        p.fillRect(QRect(block, 0, 1, height), colors.border);
    }
}

} // namespace korvella
