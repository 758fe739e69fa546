#include "shared/components/frames/sheet_frame.h"

#include "shared/components/overlay/overlay_host.h"
#include "shared/components/theme/app_colors.h"

#include <QPainter>
#include <QVBoxLayout>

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
