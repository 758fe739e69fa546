/*
 * Opens a bottom sheet with an entity's attachments and lets a coroutine wait for it to close.
 * openAttachmentsSheet wraps the content in a frame and returns the overlay, which the caller can
 * hand to attachmentsSheetClosed. The content is a fixed title and divider above a scroll area
 * holding an editable AttachmentsSection, which does all loading and editing itself.
 */
#include "features/attachments/attachments_sheet.h"

#include "features/attachments/attachments_section.h"
#include "shared/components/frames/sheet_frame.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/page_states/hairline_divider.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/text_painting.h"

#include <QCoroSignal>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvella {

namespace {

constexpr char32_t kAttachmentsSheetGlyph = 0xE0B1; // attach_file

// The sheet's title line: the attachment icon, then "Attachments".
class AttachmentsSheetTitle : public QWidget {
public:
    explicit AttachmentsSheetTitle(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("attachmentsSheetTitle"));
        setAccessibleName(QStringLiteral("Attachments"));
        setFixedHeight(32);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        const QRectF icon(0, (height() - 20) / 2.0, 20, 20);
        IconPainter::paint(p, icon, kAttachmentsSheetGlyph, 20, colors.textSecondary);
        // The text starts 10 pixels after the icon, at 30, and takes the rest: 270 pixels in a
        // title 300 wide.
        paintOneLine(p, QRectF(icon.right() + 10, 0, width() - icon.right() - 10, height()),
                     Theme::of(this).text.titleMedium, QStringLiteral("Attachments"), colors.textPrimary);
    }
};

// Returns a widget without a parent; openAttachmentsSheet hands it straight to the SheetFrame.
QWidget* attachmentsSheetContent(ProviderContainer& container, const QString& entityType, const QString& entityId) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("attachmentsSheet"));
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new AttachmentsSheetTitle(content));
    column->addSpacing(12);
    column->addWidget(new HairlineDivider(0, 0, content));

    auto* scroll = new QScrollArea(content);
    scroll->setFrameShape(QFrame::NoFrame);
    // The inner widget follows the viewport's width, so names wrap instead of running out of
    // sight, as the horizontal scroll bar is off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    auto* innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(0, 12, 0, 12);
    innerColumn->setSpacing(0);
    innerColumn->addWidget(new AttachmentsSection(container, entityType, entityId, true, inner));
    // When the list is shorter than the viewport, the stretch takes the spare height and the
    // section stays at the top.
    innerColumn->addStretch(1);
    // The scroll area takes ownership of inner here, which was created without a parent.
    scroll->setWidget(inner);
    // The sheet's own surface shows through (setWidget turns the fill on).
    inner->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    // The stretch factor gives the scroll area all height left under the title and divider, so
    // those two stay put while the rows scroll.
    column->addWidget(scroll, 1);
    return content;
}

} // namespace

Overlay* openAttachmentsSheet(ProviderContainer& container, QWidget* context, const QString& entityType,
                              const QString& entityId) {
    // Callers have to allow for a null result; attachmentsSheetClosed accepts it and returns at
    // once.
    if (!context)
        return nullptr;
    return showAppBottomSheet(context, new SheetFrame(attachmentsSheetContent(container, entityType, entityId)), 0,
                              OverlayOptions::SheetHeights{0.3, 0.5, 0.9});
}

QCoro::Task<> attachmentsSheetClosed(Overlay* sheet) {
    QPointer<Overlay> open = sheet;
    // A sheet that has already closed is caught here, because waiting for a finished signal that
    // was emitted earlier would leave the coroutine suspended.
    if (!open || !open->isOpen())
        co_return;
    co_await qCoro(open.data(), &Overlay::finished);
}

} // namespace korvella
