#include "features/tags/tag_picker_sheet.h"

#include "features/tags/tag_view_parts.h"
#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace korvella {

namespace {

// The 40 × 4 grip, in the muted text colour at 40 %; a larger area around it takes the drag.
class TagSheetHandle : public QWidget {
public:
    explicit TagSheetHandle(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(20);
        setCursor(Qt::SizeVerCursor);
        setAccessibleName(QStringLiteral("Drag handle"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(AppColors::of(this).textSecondary, 0.4));
        p.drawRoundedRect(QRectF(width() / 2.0 - 20, 8, 40, 4), 2, 2);
    }
};

} // namespace

TagPickerSheet::TagPickerSheet(ProviderContainer& container, TagPickerVariant variant, const QStringList& selected,
                               QWidget* parent)
    : QWidget(parent)
    , m_body(new TagPickerBody(container, variant, selected, this))
    , m_handle(new TagSheetHandle(this)) {
    setObjectName(QStringLiteral("tagPickerSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 16);
    column->setSpacing(8);
    column->addWidget(m_handle);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(new TagText(QStringLiteral("Tags"), TextStyle::make(18, 700), &AppColors::textPrimary, this), 1);
    header->addWidget(new DialogTextButton(
        QStringLiteral("Done"), accentColor, [this] { pressDone(); }, this));
    column->addLayout(header);
    column->addWidget(m_body, 1);
    m_handle->installEventFilter(this);
}

void TagPickerSheet::pressDone() {
    emit doneWith(m_body->selectedIds());
}

int TagPickerSheet::availableHeight() const {
    const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    return window && window != this ? window->height() : 700;
}

void TagPickerSheet::dragTo(double fraction) {
    if (fraction < minFraction) {
        emit dragClosed();
        return;
    }
    m_fraction = std::min(fraction, maxFraction);
    updateGeometry();
}

QSize TagPickerSheet::sizeHint() const {
    return {480, int(availableHeight() * m_fraction)};
}

bool TagPickerSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_handle)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(event);
        m_dragStartY = press->globalPosition().y();
        m_dragStartFraction = m_fraction;
        return true;
    }
    case QEvent::MouseMove: {
        auto* move = static_cast<QMouseEvent*>(event);
        if (!(move->buttons() & Qt::LeftButton))
            return false;
        const double moved = move->globalPosition().y() - m_dragStartY;
        // Reaching the least height closes the sheet, as dragging it further down would.
        const double wanted = m_dragStartFraction - moved / std::max(1, availableHeight());
        dragTo(wanted <= minFraction ? minFraction - 0.01 : wanted);
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

Overlay* showTagPickerSheet(QWidget* context, ProviderContainer& container, TagPickerVariant variant,
                            const QStringList& selected, std::function<void(std::optional<QStringList>)> done) {
    if (!context)
        return nullptr;
    auto* sheet = new TagPickerSheet(container, variant, selected);
    OverlayOptions options;
    options.maxWidth = 560;
    Overlay* overlay = OverlayHost::of(context)->showBottomSheet(sheet, options);
    QPointer<Overlay> guard = overlay;
    QObject::connect(sheet, &TagPickerSheet::doneWith, overlay, [guard](const QStringList& ids) {
        if (guard)
            guard->close(QVariant::fromValue(ids));
    });
    QObject::connect(sheet, &TagPickerSheet::dragClosed, overlay, [guard] {
        if (guard)
            guard->dismiss();
    });
    QObject::connect(overlay, &Overlay::finished, context,
                     [done = std::move(done)](const QVariant& result, bool dismissed) {
                         if (!done)
                             return;
                         if (dismissed || !result.isValid())
                             done(std::nullopt);
                         else
                             done(result.toStringList());
                     });
    return overlay;
}

} // namespace korvella
