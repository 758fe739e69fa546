#include "shared/components/frames/sheet_frame.h"

#include "shared/components/overlay/overlay_host.h"
#include "shared/components/theme/app_colors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace korvella {

namespace {

// The 36 × 4 grip at the top of a sheet.
class SheetDragHandle : public QWidget {
public:
    explicit SheetDragHandle(QWidget* parent = nullptr)
        : QWidget(parent) {
        setFixedSize(36, 4);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::of(this).border);
        p.drawRoundedRect(QRectF(rect()), 2, 2);
    }
};

} // namespace

SheetFrame::SheetFrame(QWidget* child, QMargins insets, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_handle(new SheetDragHandle) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(insets);
    column->setSpacing(0);
    column->addWidget(m_handle, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    if (child)
        column->addWidget(child); // the sheet's full width: an aligned child would get only its own width
}

bool SheetFrame::inGrip(QPoint pos) const {
    const int bottom = m_child ? m_child->geometry().top() : height();
    return pos.y() < bottom;
}

void SheetFrame::mousePressEvent(QMouseEvent* event) {
    Overlay* overlay = Overlay::containing(this);
    if (event->button() != Qt::LeftButton || !overlay || !overlay->sheetHeights() ||
        !inGrip(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    m_drag = Drag{event->globalPosition().y(), overlay->sheetFraction(), overlay->sheetFraction()};
    setCursor(Qt::SizeVerCursor);
}

void SheetFrame::mouseMoveEvent(QMouseEvent* event) {
    Overlay* overlay = m_drag ? Overlay::containing(this) : nullptr;
    if (!overlay || window()->height() <= 0) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    // Up makes the sheet taller; the overlay keeps it between its heights.
    m_drag->wanted = m_drag->startFraction - (event->globalPosition().y() - m_drag->startY) / window()->height();
    overlay->setSheetFraction(m_drag->wanted);
}

void SheetFrame::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_drag) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    const double wanted = m_drag->wanted;
    m_drag.reset();
    unsetCursor();
    Overlay* overlay = Overlay::containing(this);
    if (overlay && overlay->sheetHeights() && wanted < overlay->sheetHeights()->min - 0.1)
        overlay->dismiss();
}

Overlay* showAppBottomSheet(QWidget* context, QWidget* content, int maxWidth,
                            std::optional<OverlayOptions::SheetHeights> heights) {
    OverlayHost* host = OverlayHost::of(context);
    if (!host) {
        delete content;
        return nullptr;
    }
    OverlayOptions options;
    options.maxWidth = maxWidth;
    options.sheetHeights = heights;
    return host->showBottomSheet(content, options);
}

} // namespace korvella
