/*
 * Shows a grid of callout icons in a dialog and reports the one picked. A tile's click becomes the
 * picker's signal, which closes the overlay with the icon as its result; the caller's callback
 * runs only from the overlay's finished signal, so picking and dismissing end in the same place.
 */
#include "features/editor/view/callout_icon_picker.h"

#include "features/editor/engine/editor_callout.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/theme/theme.h"

#include <QGridLayout>
#include <QPainter>
#include <QPointer>

namespace korvella {

namespace {
constexpr int calloutTileSize = 44;
constexpr int calloutTileGap = 6;
constexpr int calloutPickerInset = 16;
constexpr int calloutPickerColumns = 4;

QFont calloutPickerEmojiFont() {
    QFont font;
    // The emoji family comes first; the default family stays behind it as a fallback.
    font.setFamilies({QStringLiteral("Noto Color Emoji"), font.family()});
    font.setPixelSize(22);
    return font;
}
} // namespace

CalloutIconTile::CalloutIconTile(QString icon, bool chosen, QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(std::move(icon))
    , m_chosen(chosen) {
    setFixedSize(calloutTileSize, calloutTileSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(m_icon);
    setCheckable(false);
}

QSize CalloutIconTile::sizeHint() const {
    return {calloutTileSize, calloutTileSize};
}

void CalloutIconTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The chosen tint wins over hover and focus, so the current icon looks the same under the
    // pointer.
    if (m_chosen) {
        QColor tint = accentColor;
        tint.setAlphaF(0.15F);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(box, 8, 8);
    } else if (underMouse() || hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::of(this).colors.surfaceSunken);
        p.drawRoundedRect(box, 8, 8);
    }
    p.setFont(calloutPickerEmojiFont());
    p.setPen(Theme::of(this).colors.textPrimary);
    p.drawText(rect(), Qt::AlignCenter, m_icon);
}

CalloutIconPicker::CalloutIconPicker(const QString& current, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("CalloutIconPicker"));
    setAccessibleName(QStringLiteral("Callout icon"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(calloutPickerInset, calloutPickerInset, calloutPickerInset, calloutPickerInset);
    grid->setSpacing(calloutTileGap);
    const QStringList& icons = calloutPickerIcons();
    const int chosen = calloutPickerChosenIndex(current);
    for (int i = 0; i < icons.size(); ++i) {
        auto* tile = new CalloutIconTile(icons[i], i == chosen, this);
        // Fills row by row: with four columns, icon 5 lands in row 1, column 1.
        grid->addWidget(tile, i / calloutPickerColumns, i % calloutPickerColumns);
        connect(tile, &QAbstractButton::clicked, this, [this, icon = icons[i]] { emit picked(icon); });
    }
    // Must follow the loop, because the size hint comes from the filled grid.
    setFixedSize(sizeHint());
}

Overlay* showCalloutIconPicker(QWidget* context, const QString& current, QObject* receiver,
                               std::function<void(const QString&)> onPick) {
    auto* picker = new CalloutIconPicker(current);
    Overlay* overlay = OverlayHost::of(context)->showDialog(picker);
    QPointer<Overlay> guard = overlay;
    // A further click while the overlay is closed or gone is ignored, so the result is set once.
    QObject::connect(picker, &CalloutIconPicker::picked, overlay, [guard](const QString& icon) {
        if (guard && guard->isOpen())
            guard->close(icon);
    });
    // `receiver` is the connection's context: if it is destroyed first, the callback isn't called.
    QObject::connect(overlay, &Overlay::finished, receiver,
                     [onPick = std::move(onPick)](const QVariant& result, bool dismissed) {
                         // Dismissing the dialog, or a result that isn't text, leaves the
                         // callout's icon alone.
                         if (!dismissed && result.canConvert<QString>())
                             onPick(result.toString());
                     });
    return overlay;
}

} // namespace korvella
