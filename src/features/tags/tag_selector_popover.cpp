#include "features/tags/tag_selector_popover.h"

#include "features/tags/tag_view_parts.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace korvella {

namespace {

constexpr char32_t kTagSelectorPopoverLabelGlyph = 0xE364;

// The label icon in the accent colour before the title.
class LabelIcon : public QWidget {
public:
    explicit LabelIcon(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(20, 20);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        IconPainter::paint(p, QRectF(rect()), kTagSelectorPopoverLabelGlyph, 18, accentColor);
    }
};

} // namespace

TagSelectorPopover::TagSelectorPopover(ProviderContainer& container, const QStringList& selected,
                                       std::function<void(const QStringList&)> onChanged, QWidget* parent)
    : QWidget(parent)
    , m_body(new TagPickerBody(container, TagPickerVariant::popover, selected, this))
    , m_onChanged(std::move(onChanged)) {
    setObjectName(QStringLiteral("tagSelectorPopover"));
    setFixedWidth(panelWidth);
    setMaximumHeight(maxHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(14, 8, 8, 8);
    header->setSpacing(8);
    header->addWidget(new LabelIcon(this));
    header->addWidget(new TagText(QStringLiteral("Tags"), TextStyle::make(14, 600), &AppColors::textPrimary, this), 1);
    header->addWidget(new DialogTextButton(
        QStringLiteral("Done"), accentColor, [this] { pressDone(); }, this));
    column->addLayout(header);
    column->addWidget(new TagDivider(this));
    // The body puts its own divider under the search field.
    column->addWidget(m_body, 1);
}

void TagSelectorPopover::pressDone() {
    if (m_onChanged)
        m_onChanged(m_body->selectedIds());
    emit closeRequested();
}

QSize TagSelectorPopover::sizeHint() const {
    return {panelWidth, maxHeight};
}

void TagSelectorPopover::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    p.setPen(QPen(colors.border, 0.5));
    p.setBrush(colors.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 12, 12);
}

Overlay* showTagSelectorPopover(QWidget* anchor, ProviderContainer& container, const QStringList& selected,
                                std::function<void(std::optional<QStringList>)> done,
                                std::optional<QPoint> windowPoint) {
    if (!anchor)
        return nullptr;
    // The last list "Done" passed on; the popover reports it as its result when it closes.
    auto reported = std::make_shared<std::optional<QStringList>>();
    auto* popover =
        new TagSelectorPopover(container, selected, [reported](const QStringList& ids) { *reported = ids; });
    OverlayHost* host = OverlayHost::of(anchor);
    // The host's popup card gives the panel its shadow; the panel paints its own surface and edge over it.
    Overlay* overlay = windowPoint ? host->showPopup(popover, *windowPoint) : host->showPopup(popover, anchor);
    QPointer<Overlay> guard = overlay;
    QObject::connect(popover, &TagSelectorPopover::closeRequested, overlay, [guard, reported] {
        if (guard)
            guard->close(reported->has_value() ? QVariant::fromValue(**reported) : QVariant());
    });
    QObject::connect(overlay, &Overlay::finished, anchor, [done = std::move(done), reported](const QVariant&, bool) {
        if (done)
            done(*reported);
    });
    return overlay;
}

} // namespace korvella
