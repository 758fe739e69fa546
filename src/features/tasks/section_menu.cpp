#include "features/tasks/section_menu.h"

#include "data/models/section.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/shadow/shadow_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace korvella {

namespace {

constexpr int kSectionMenuItemHeight = 36;
constexpr int kSectionMenuDividerHeight = 8;
constexpr int kSectionMenuMinWidth = 200;
// Room around the card for its shadow.
constexpr int kSectionMenuShadowMargin = 10;
constexpr char32_t kSectionMenuCompleteGlyph = 0xE159;
constexpr char32_t kSectionMenuOpenGlyph = 0xE206;
constexpr char32_t kSectionMenuNoSectionGlyph = 0xE0E1;
constexpr char32_t kSectionMenuSectionGlyph = 0xF028A;

TextStyle sectionMenuLabelStyle() {
    return TextStyle::make(14, 400);
}

class SectionMenuEntryButton : public PressableControl {
public:
    SectionMenuEntryButton(SectionMenuItem item, std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_item(std::move(item)) {
        setAccessibleName(m_item.label);
        setObjectName(m_item.value);
        setFixedHeight(kSectionMenuItemHeight);
        setEnabled(m_item.enabled);
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(sectionMenuLabelStyle().font());
        return {std::max(kSectionMenuMinWidth, int(12 + 18 + 10 + metrics.horizontalAdvance(m_item.label) + 20)),
                kSectionMenuItemHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        if (isEnabled() && (hovered() || keyboardFocus() || pressed())) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(colors.textPrimary, pressed() ? 0.08 : 0.05));
            p.drawRoundedRect(QRectF(rect()).adjusted(4, 1, -4, -1), 6, 6);
        }
        const double opacity = isEnabled() ? 1.0 : 0.4;
        const QColor text = m_item.secondaryText ? colors.textSecondary : colors.textPrimary;
        const QRectF icon(12, (height() - 18) / 2.0, 18, 18);
        IconPainter::paint(p, icon, m_item.glyph, 18, withOpacity(colors.textSecondary, opacity));
        paintOneLine(p, QRectF(icon.right() + 10, 0, width() - icon.right() - 10 - 12, height()),
                     sectionMenuLabelStyle(), m_item.label, withOpacity(text, opacity));
    }

private:
    SectionMenuItem m_item;
};

class SectionMenuDivider : public QWidget {
public:
    explicit SectionMenuDivider(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(kSectionMenuDividerHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QPen(AppColors::of(this).border, 1));
        const double y = height() / 2.0 + 0.5;
        p.drawLine(QPointF(12, y), QPointF(width() - 12, y));
    }
};

} // namespace

QList<SectionMenuItem> sectionMenuItems(const QList<Section>& sections, const std::optional<QString>& sectionId) {
    QList<SectionMenuItem> items{
        {kSectionMenuCompleteGlyph, QStringLiteral("Complete"), QStringLiteral("complete")},
        {kSectionMenuOpenGlyph, QStringLiteral("Open"), QStringLiteral("open")},
        {.divider = true},
        {.glyph = kSectionMenuNoSectionGlyph,
         .label = QStringLiteral("No Section"),
         .value = QStringLiteral("move_unsectioned"),
         .enabled = sectionId.has_value(),
         .secondaryText = true},
    };
    for (const Section& section : sections)
        items << SectionMenuItem{.glyph = kSectionMenuSectionGlyph,
                                 .label = section.name(),
                                 .value = QStringLiteral("move_") + section.id(),
                                 .enabled = section.id() != sectionId};
    return items;
}

SectionMenu::SectionMenu(QList<SectionMenuItem> items, std::function<void(QString)> onChosen, QWidget* parent)
    : QWidget(parent)
    , m_items(std::move(items))
    , m_onChosen(std::move(onChosen)) {
    setObjectName(QStringLiteral("sectionMenu"));
    setAccessibleName(QStringLiteral("Menu"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    const int m = kSectionMenuShadowMargin;
    layout->setContentsMargins(m, m + 4, m, m + 4);
    layout->setSpacing(0);
    for (const SectionMenuItem& item : m_items) {
        if (item.divider) {
            layout->addWidget(new SectionMenuDivider(this));
            continue;
        }
        layout->addWidget(new SectionMenuEntryButton(
            item,
            [this, value = item.value] {
                if (m_onChosen)
                    m_onChosen(value);
            },
            this));
    }
}

void SectionMenu::choose(const QString& value) {
    for (const SectionMenuItem& item : m_items)
        if (!item.divider && item.value == value && item.enabled && m_onChosen) {
            m_onChosen(value);
            return;
        }
}

QSize SectionMenu::sizeHint() const {
    return layout()->sizeHint();
}

void SectionMenu::paintEvent(QPaintEvent*) {
    const AppColors& colors = AppColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int m = kSectionMenuShadowMargin;
    const QRectF card = QRectF(rect()).adjusted(m, m, -m, -m);
    ShadowPainter::paint(p, card, 8, colors.cardShadow);
    p.setPen(QPen(colors.border, 1));
    p.setBrush(colors.surfaceRaised);
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

Overlay* showSectionMenuAt(QWidget* context, QPoint globalPos, QList<SectionMenuItem> items,
                           std::function<void(std::optional<QString>)> onResult) {
    if (!context)
        return nullptr;
    lightImpactFeedback();
    auto overlay = std::make_shared<QPointer<Overlay>>();
    auto* menu = new SectionMenu(std::move(items), [overlay](const QString& value) {
        if (*overlay && (*overlay)->isOpen())
            (*overlay)->close(value);
    });
    menu->adjustSize();
    OverlayHost* host = OverlayHost::of(context);
    OverlayOptions options = OverlayHost::popupDefaults();
    options.decorated = false; // the menu draws its own card, with corners rounded 8
    const QPoint shadow(kSectionMenuShadowMargin, kSectionMenuShadowMargin);
    *overlay = host->showPopup(menu, host->window()->mapFromGlobal(globalPos) - shadow, options);
    QObject::connect(*overlay, &Overlay::finished, context,
                     [onResult = std::move(onResult)](const QVariant& result, bool dismissed) {
                         if (!onResult)
                             return;
                         if (dismissed || !result.isValid())
                             onResult(std::nullopt);
                         else
                             onResult(result.toString());
                     });
    return *overlay;
}

} // namespace korvella
