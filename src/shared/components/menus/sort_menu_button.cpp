#include "shared/components/menus/sort_menu_button.h"

#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/painters/rounded_box_cache.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace korvella {

namespace {

constexpr char32_t kSortMenuGlyph = 0xE5D2;
constexpr char32_t kSortMenuCheckGlyph = 0xE156;
constexpr int kSortMenuLineHeight = 44;

// One option of the popup: its icon, its label and, for the current one, the check mark.
class SortMenuLine : public PressableControl {
public:
    SortMenuLine(SortMenuOption option, int index, bool current, std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_option(std::move(option))
        , m_index(index)
        , m_current(current) {
        setObjectName(QStringLiteral("sortMenuLine"));
        setFixedHeight(kSortMenuLineHeight);
        setAccessibleName(m_current ? m_option.label + QStringLiteral(", selected") : m_option.label);
        setCursor(Qt::PointingHandCursor);
    }
    int index() const { return m_index; }
    void press() { activate(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        const QRectF box = QRectF(rect()).adjusted(4, 1, -4, -1);
        if (hovered() || keyboardFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(colors.textPrimary, 0.05));
            p.drawRoundedRect(box, 8, 8);
        }
        const bool rtl = isRightToLeft();
        const double w = width();
        const QRectF icon(rtl ? w - 16 - 20 : 16, 0, 20, height());
        IconPainter::paint(p, icon, m_option.icon, 18, m_current ? accentColor : colors.textSecondary);
        const double checkRoom = m_current ? 40 : 16;
        const QRectF label(rtl ? checkRoom : 48, 0, w - 48 - checkRoom, height());
        paintOneLine(p, label, TextStyle::make(14, m_current ? 600 : 400), m_option.label,
                     m_current ? accentColor : colors.textPrimary);
        if (m_current)
            IconPainter::paint(p, QRectF(rtl ? 16 : w - 16 - 18, 0, 18, height()), kSortMenuCheckGlyph, 18,
                               accentColor);
        if (keyboardFocus())
            paintFocusRing(p, box, 8);
    }

private:
    SortMenuOption m_option;
    int m_index;
    bool m_current;
};

} // namespace

// ---- SortMenuList ------------------------------------------------------------------------------------------

SortMenuList::SortMenuList(QList<SortMenuOption> options, int current, std::function<void(int)> onChosen,
                           QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_current(current) {
    setObjectName(QStringLiteral("sortMenuList"));
    setFixedWidth(232);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);
    auto chosen = std::make_shared<std::function<void(int)>>(std::move(onChosen));
    for (int i = 0; i < m_options.size(); ++i)
        column->addWidget(new SortMenuLine(
            m_options[i], i, i == m_current,
            [chosen, i] {
                selectionFeedback();
                if (*chosen)
                    (*chosen)(i);
            },
            this));
}

bool SortMenuList::choose(int index) {
    for (auto* line : findChildren<SortMenuLine*>())
        if (line->index() == index) {
            line->press();
            return true;
        }
    return false;
}

// ---- SortMenuButton ----------------------------------------------------------------------------------------

SortMenuButton::SortMenuButton(QList<SortMenuOption> options, int current, QString tooltip, bool highlighted,
                               std::function<void(int)> onChosen, QWidget* parent)
    : PressableControl({}, parent)
    , m_options(std::move(options))
    , m_current(current)
    , m_highlighted(highlighted)
    , m_onChosen(std::move(onChosen)) {
    setObjectName(QStringLiteral("sortMenuButton"));
    setAccessibleName(tooltip);
    setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    setOnPressed([this] { open(); });
}

void SortMenuButton::setCurrent(int index) {
    if (index == m_current)
        return;
    m_current = index;
    update();
}

void SortMenuButton::setHighlighted(bool highlighted) {
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

Overlay* SortMenuButton::open() {
    OverlayHost* host = OverlayHost::of(this);
    if (!host)
        return nullptr;
    auto overlay = std::make_shared<QPointer<Overlay>>();
    // The popup lives in the window and can outlive this button: a choice reaches only a button still there.
    QPointer<SortMenuButton> self = this;
    auto* list = new SortMenuList(m_options, m_current, [overlay, self](int index) {
        // The menu goes first; the choice may rebuild the view behind it.
        if (*overlay)
            (*overlay)->close(index);
        if (self && self->m_onChosen)
            self->m_onChosen(index);
    });
    *overlay = host->showPopup(list, this);
    return *overlay;
}

void SortMenuButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_highlighted) {
        // Blitted: a list header is painted again with every keystroke of its search.
        RoundedBoxCache::paint(p, QRectF(rect()),
                               RoundedBoxLook{.radius = 8,
                                              .fill = withOpacity(accentColor, 0.1),
                                              .outline = withOpacity(accentColor, 0.3),
                                              .outlineWidth = 1,
                                              .outlineInset = 0.5});
    } else if (hovered() || pressed()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.textSecondary, pressed() ? 0.16 : 0.08));
        p.drawRoundedRect(box, 8, 8);
    }
    const QRectF icon(box.center().x() - 10, box.center().y() - 10, 20, 20);
    IconPainter::paint(p, icon, kSortMenuGlyph, 20, m_highlighted ? accentColor : colors.textSecondary,
                       isRightToLeft());
    if (keyboardFocus())
        paintFocusRing(p, box, 8);
}

} // namespace korvella
