/*
 * Builds the popup for choosing how notes are sorted and the button that opens it.
 * sortNotesMenuEntries turns the current option into a flat list of rows and SortNotesMenuList
 * makes one widget per row. A press travels from the row through a shared callback to the lambda
 * in SortNotesMenu::open, which closes the popup before telling the host. The button does not
 * change its own option on a choice: that happens through setCurrent, and an open popup keeps the
 * entries it was built with.
 */
#include "features/notes/sort_notes_menu.h"

#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/menus/menu_separator.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace korvella {

namespace {

constexpr char32_t kSortNotesGlyph = 0xE5D2;
constexpr char32_t kSortNotesCheckGlyph = 0xE156;

// One option of the popup.
class SortNotesMenuLine : public PressableControl {
public:
    SortNotesMenuLine(SortNotesMenuEntry entry, std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_entry(std::move(entry)) {
        // paintEvent places its text for this height: the label takes y 5 to 24 and the
        // description 23 to 39, so a new height means moving both.
        setFixedHeight(44);
        // The row paints its texts by hand and has no child labels, so a screen reader gets both
        // texts from this name.
        setAccessibleName(m_entry.label + QStringLiteral(", ") + m_entry.description);
        setCursor(Qt::PointingHandCursor);
    }
    const SortNotesMenuEntry& entry() const { return m_entry; }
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
        const QColor ink = m_entry.current ? accentColor : colors.textPrimary;
        IconPainter::paint(p, QRectF(16, 0, 18, height()), m_entry.glyph, 17,
                           m_entry.current ? accentColor : colors.textSecondary);
        const double textLeft = 44;
        // The current row keeps 40 pixels free for the check mark, which starts 34 from the right
        // edge and is 18 wide. In the 240 pixel menu its text runs from 44 to 200, in other rows
        // from 44 to 224.
        const double textRight = width() - (m_entry.current ? 40 : 16);
        p.setFont(TextStyle::make(13, m_entry.current ? 600 : 400).font());
        p.setPen(ink);
        p.drawText(QRectF(textLeft, 5, textRight - textLeft, 19), Qt::AlignVCenter | Qt::AlignLeft, m_entry.label);
        p.setFont(TextStyle::make(11.5, 400).font());
        p.setPen(colors.textTertiary);
        p.drawText(QRectF(textLeft, 23, textRight - textLeft, 16), Qt::AlignVCenter | Qt::AlignLeft,
                   m_entry.description);
        if (m_entry.current)
            IconPainter::paint(p, QRectF(width() - 34, 0, 18, height()), kSortNotesCheckGlyph, 16, ink);
        if (keyboardFocus())
            paintFocusRing(p, box, 8);
    }

private:
    SortNotesMenuEntry m_entry;
};

} // namespace

QList<SortNotesMenuEntry> sortNotesMenuEntries(NoteSortOption current) {
    QList<SortNotesMenuEntry> out;
    // Empty until the first option has been added, so the list cannot begin with a divider.
    std::optional<int> group;
    for (NoteSortOption option : noteSortMenuOrder()) {
        // Options with groups 0, 0, 1 give option, option, divider, option. Only neighbours are
        // compared, so noteSortMenuOrder has to keep the options of a group together.
        if (group && *group != noteSortGroup(option))
            out << SortNotesMenuEntry{};
        group = noteSortGroup(option);
        out << SortNotesMenuEntry{.option = option,
                                  .label = noteSortLabel(option),
                                  .description = noteSortDescription(option),
                                  .glyph = noteSortIcon(option),
                                  .current = option == current};
    }
    return out;
}

// ---- SortNotesMenuList -----------------------------------------------------------------------------------

SortNotesMenuList::SortNotesMenuList(NoteSortOption current, std::function<void(NoteSortOption)> onChosen,
                                     QWidget* parent)
    : QWidget(parent)
    , m_entries(sortNotesMenuEntries(current)) {
    setObjectName(QStringLiteral("sortNotesMenu"));
    setFixedWidth(240);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);
    // The rows share one function object through this pointer instead of each holding its own
    // copy.
    auto chosen = std::make_shared<std::function<void(NoteSortOption)>>(std::move(onChosen));
    for (const SortNotesMenuEntry& entry : m_entries) {
        if (!entry.option) {
            column->addWidget(new MenuSeparator(this));
            continue;
        }
        column->addWidget(new SortNotesMenuLine(
            entry,
            [chosen, option = *entry.option] {
                // The feedback comes before the callback because the callback may close the popup
                // this row sits in.
                selectionFeedback();
                if (*chosen)
                    (*chosen)(option);
            },
            this));
    }
}

bool SortNotesMenuList::choose(NoteSortOption option) {
    for (auto* line : findChildren<SortNotesMenuLine*>())
        if (line->entry().option == option) {
            // Goes through the row's own handler, so feedback and callback run as for a real
            // press. Returning at once means the loop touches no other row after the callback.
            line->press();
            return true;
        }
    return false;
}

// ---- SortNotesMenu ---------------------------------------------------------------------------------------

SortNotesMenu::SortNotesMenu(NoteSortOption current, std::function<void(NoteSortOption)> onChosen, QWidget* parent)
    : PressableControl({}, parent)
    , m_current(current)
    , m_onChosen(std::move(onChosen)) {
    setObjectName(QStringLiteral("sortNotesButton"));
    setAccessibleName(QStringLiteral("Sort notes"));
    setToolTip(QStringLiteral("Sort notes"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    setOnPressed([this] { open(); });
}

// Only stores and repaints. It does not call m_onChosen, so the host can call it from inside that
// callback without starting a loop.
void SortNotesMenu::setCurrent(NoteSortOption option) {
    if (option == m_current)
        return;
    m_current = option;
    update();
}

Overlay* SortNotesMenu::open() {
    // The callback needs the overlay, but the overlay exists only once showPopup has taken the
    // list. The shared holder is therefore captured empty and filled afterwards; its QPointer
    // turns null if the overlay is destroyed.
    auto overlay = std::make_shared<QPointer<Overlay>>();
    // The popup lives in the window and can outlive this button: a choice reaches only a button still there.
    QPointer<SortNotesMenu> self = this;
    auto* list = new SortNotesMenuList(m_current, [overlay, self](NoteSortOption option) {
        // The menu goes first; the choice may rebuild the list behind it.
        if (*overlay)
            (*overlay)->close(int(option));
        if (self && self->m_onChosen)
            self->m_onChosen(option);
    });
    *overlay = OverlayHost::of(this)->showPopup(list, this);
    return *overlay;
}

void SortNotesMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // The half-pixel inset centres the one pixel border on whole pixels, so it stays sharp and
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The tint wins over hover and press: a tinted button looks the same in all three states.
    if (tinted()) {
        p.setPen(QPen(withOpacity(accentColor, 0.3), 1));
        p.setBrush(withOpacity(accentColor, 0.1));
        p.drawRoundedRect(box, 8, 8);
    } else if (hovered() || pressed()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.textSecondary, pressed() ? 0.16 : 0.08));
        p.drawRoundedRect(box, 8, 8);
    }
    // In the 36 by 36 button the centre is at 18, so the icon covers 8 to 28 both ways.
    const QRectF icon(box.center().x() - 10, box.center().y() - 10, 20, 20);
    IconPainter::paint(p, icon, kSortNotesGlyph, 20, tinted() ? accentColor : colors.textSecondary, isRightToLeft());
    if (keyboardFocus())
        paintFocusRing(p, box, 8);
}

} // namespace korvella
