#include "shared/components/menus/context_menu.h"

#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/search/pressable_control.h"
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

constexpr int kContextMenuEntryHeight = 48;
constexpr int kContextMenuMinWidth = 200;

class ContextMenuEntryButton : public PressableControl {
public:
    ContextMenuEntryButton(ContextMenuEntry entry, std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_entry(std::move(entry)) {
        setAccessibleName(m_entry.label);
        setObjectName(m_entry.value);
        setFixedHeight(kContextMenuEntryHeight);
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(labelStyle().font());
        return {std::max(kContextMenuMinWidth, int(16 + 20 + 12 + metrics.horizontalAdvance(m_entry.label) + 24)),
                kContextMenuEntryHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        const QRectF box = QRectF(rect()).adjusted(4, 2, -4, -2);
        if (hovered() || keyboardFocus() || pressed()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(colors.textPrimary, pressed() ? 0.08 : 0.05));
            p.drawRoundedRect(box, 8, 8);
        }
        const QRectF icon(16, (height() - 20) / 2.0, 20, 20);
        IconPainter::paint(p, icon, m_entry.glyph, 20, m_entry.iconColor.value_or(colors.textSecondary));
        paintOneLine(p, QRectF(icon.right() + 12, 0, width() - icon.right() - 12 - 16, height()), labelStyle(),
                     m_entry.label, m_entry.textColor.value_or(colors.textPrimary));
    }

private:
    static TextStyle labelStyle() { return TextStyle::make(14, 400, 0.25, 1.43); }
    ContextMenuEntry m_entry;
};

// The line of a divider entry, inset like the entries' boxes.
class ContextMenuDividerLine : public QWidget {
public:
    explicit ContextMenuDividerLine(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(9);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRectF(12, 4, width() - 24, 1), AppColors::of(this).border);
    }
};

bool isContextMenuDivider(const ContextMenuEntry& entry) {
    return entry.label.isEmpty() && entry.value.isEmpty();
}

} // namespace

ContextMenuEntry contextMenuDivider() {
    return ContextMenuEntry{};
}

ContextMenuEntry contextMenuItem(char32_t glyph, QString label, QString value, std::optional<QColor> textColor,
                                 std::optional<QColor> iconColor) {
    return ContextMenuEntry{glyph, std::move(label), std::move(value), std::move(textColor), std::move(iconColor)};
}

ContextMenu::ContextMenu(QList<ContextMenuEntry> entries, std::function<void(QString)> onChosen, QWidget* parent)
    : PopoverFrame(parent)
    , m_entries(std::move(entries))
    , m_onChosen(std::move(onChosen)) {
    setObjectName(QStringLiteral("contextMenu"));
    setAccessibleName(QStringLiteral("Menu"));
    // The entries scroll once the window is too low for all of them.
    auto* list = new QWidget(this);
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(0);
    for (const ContextMenuEntry& entry : m_entries) {
        if (isContextMenuDivider(entry))
            layout->addWidget(new ContextMenuDividerLine(list));
        else
            layout->addWidget(new ContextMenuEntryButton(
                entry, [this, value = entry.value] { choose(value); }, list));
    }
    setBody(list);
}

QStringList ContextMenu::labels() const {
    QStringList out;
    for (const ContextMenuEntry& entry : m_entries)
        if (!isContextMenuDivider(entry))
            out << entry.label;
    return out;
}

void ContextMenu::choose(const QString& value) {
    if (m_onChosen)
        m_onChosen(value);
}

Overlay* showContextMenuAt(QWidget* context, QPoint globalPos, QList<ContextMenuEntry> entries,
                           std::function<void(std::optional<QString>)> onResult) {
    if (!context)
        return nullptr;
    lightImpactFeedback();
    auto overlay = std::make_shared<QPointer<Overlay>>();
    auto* menu = new ContextMenu(std::move(entries), [overlay](const QString& value) {
        if (*overlay && (*overlay)->isOpen())
            (*overlay)->close(value);
    });
    menu->adjustSize();
    OverlayHost* host = OverlayHost::of(context);
    *overlay = host->showPopup(menu, host->window()->mapFromGlobal(globalPos));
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
