/*
 * Builds a dialog that lists the navigation destinations and opens the chosen one. The entries are
 * collected once, and one row is made for each in the same order, so an index means the same in
 * m_entries and m_rows. The picker itself holds the keyboard focus and moves the highlight, while
 * the rows answer the pointer; a click and Enter both end in openEntry, which closes the dialog
 * and then passes on the route. openNavigateToPicker connects these callbacks to an overlay and a
 * navigator.
 */
#include "app/shell/navigate_to_picker.h"

#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvella {

namespace {

constexpr char32_t headerGlyph = 0xE8F4; // explore
constexpr char32_t navigateToPickerCloseGlyph = 0xE16A;
constexpr char32_t checkGlyph = 0xE156;
constexpr int maxWidth = 400;
constexpr int maxHeight = 500;

constexpr char32_t favoritesGlyph = 0xE5FD;       // star outline
constexpr char32_t favoritesActiveGlyph = 0xE5F9; // star

// One destination of the picker: icon, label over description, and a check while current.
class PickerRow : public PressableControl {
public:
    PickerRow(NavigateToEntry entry, bool current, std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_entry(std::move(entry))
        , m_current(current) {
        // Read from the member, because the parameter has been moved from by now.
        setAccessibleName(m_entry.label);
        setObjectName(QStringLiteral("pick_") + m_entry.name);
        setFocusPolicy(Qt::NoFocus); // the picker keeps the keyboard
        setFixedHeight(48);
        setCursor(Qt::PointingHandCursor);
    }
    void setHighlighted(bool on) {
        // The picker calls this on every row at each step, and the test limits the repaint to the
        // rows that change.
        if (on == m_highlighted)
            return;
        m_highlighted = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        const NavigateToEntry& d = m_entry;
        const QRectF box = QRectF(rect()).adjusted(8, 2, -8, -2);
        // Stays invalid, and so undrawn, for a plain row. The current row keeps its tint even when
        // it is hovered or highlighted.
        QColor fill;
        if (m_current)
            fill = withOpacity(accentColor, 0.10);
        // The dialog itself is drawn on the surface colour, so the sunken surface is what shows.
        else if (hovered() || m_highlighted)
            fill = colors.surfaceSunken;
        if (fill.isValid()) {
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(box, 8, 8);
        }
        IconPainter::paint(p, QRectF(box.left() + 8, box.top(), 24, box.height()), m_current ? d.activeIcon : d.icon,
                           20, m_current ? accentColor : colors.textSecondary);
        // In a row 400 wide the box runs from 8 to 392, the icon from 16 to 40 and the text from
        // 50 to 360. The 32 taken off on the right leave room for the check at 362, and they are
        // taken off every row so that the labels line up in width.
        const int textLeft = int(box.left()) + 42;
        const int textWidth = int(box.right()) - textLeft - 32;
        p.setFont(TextStyle::make(13.5, m_current ? 600 : 500).font());
        p.setPen(m_current ? accentColor : colors.textPrimary);
        p.drawText(QRect(textLeft, int(box.top()) + 4, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter, d.label);
        p.setFont(TextStyle::make(11.5, 400).font());
        p.setPen(colors.textTertiary);
        // In the fixed 48 pixel row the label takes y 6 to 26 and the description 25 to 43, so a
        // change to the row's height means changing these offsets as well.
        p.drawText(QRect(textLeft, int(box.top()) + 23, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   d.description);
        if (m_current)
            IconPainter::paint(p, QRectF(box.right() - 30, box.top(), 24, box.height()), checkGlyph, 18, accentColor);
    }

private:
    NavigateToEntry m_entry;
    bool m_current;
    bool m_highlighted = false;
};

// A key cap followed by its muted label.
QWidget* keyHint(const QString& key, const QString& label, QWidget* parent) {
    auto* hint = new QWidget(parent);
    auto* row = new QHBoxLayout(hint);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* cap = new QLabel(key, hint);
    cap->setObjectName(QStringLiteral("keyCap"));
    cap->setFont(TextStyle::make(11, 600).font());
    cap->setContentsMargins(6, 1, 6, 1);
    // The rule applies by object name, so the border depends on the name set above. The palette
    // colour lets it follow the theme.
    cap->setStyleSheet(QStringLiteral("QLabel#keyCap { border: 1px solid palette(mid); border-radius: 4px; }"));
    auto* text = new QLabel(label, hint);
    text->setFont(TextStyle::make(11.5, 400).font());
    text->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(cap);
    row->addWidget(text);
    return hint;
}

// Only reserves a line one pixel high. The colour is painted by NavigateToPicker::paintEvent,
// which finds these widgets by their object name.
QWidget* divider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("pickerDivider"));
    line->setFixedHeight(1);
    return line;
}

} // namespace

NavigateToPicker::NavigateToPicker(QString location, std::function<void()> onClose,
                                   std::function<void(const QString&)> onOpen, QWidget* parent)
    : QWidget(parent)
    , m_location(std::move(location))
    , m_onClose(std::move(onClose))
    , m_onOpen(std::move(onOpen))
    , m_entries(entries()) {
    setObjectName(QStringLiteral("navigateToPicker"));
    setAccessibleName(QStringLiteral("Navigate to\u2026"));
    // The picker takes the keys itself, which is why the buttons, the rows and the scroll area
    // below are all set to refuse focus.
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(maxWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 12, 10, 12);
    // Serves as a plain picture: it has no label and an empty callback.
    auto* icon = new IconButton(headerGlyph, 20, QSize(24, 24), QString(), {}, header);
    icon->setFocusPolicy(Qt::NoFocus);
    icon->setColor(accentColor);
    headerRow->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Navigate to\u2026"), header);
    title->setFont(TextStyle::make(15, 700).font());
    headerRow->addWidget(title, 1);
    auto* close = new IconButton(
        navigateToPickerCloseGlyph, 18, QSize(30, 30), QStringLiteral("Close"),
        [this] {
            if (m_onClose)
                m_onClose();
        },
        header);
    close->setObjectName(QStringLiteral("pickerClose"));
    close->setFocusPolicy(Qt::NoFocus);
    headerRow->addWidget(close);
    column->addWidget(header);
    column->addWidget(divider(this));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // With the focus, the scroll area would use the arrow keys for scrolling instead of leaving
    // them to the highlight.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* list = new QWidget(scroll);
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 6, 0, 6);
    listColumn->setSpacing(0);
    for (int i = 0; i < m_entries.size(); ++i) {
        // The callback keeps the index rather than the entry, so m_entries must not be reordered
        // or shortened once the rows exist.
        auto* row = new PickerRow(
            m_entries[i], isCurrent(i), [this, i] { openEntry(i); }, list);
        listColumn->addWidget(row);
        m_rows << row;
    }
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    column->addWidget(divider(this));

    auto* footer = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(16, 10, 16, 10);
    footerRow->setSpacing(16);
    footerRow->addWidget(keyHint(QStringLiteral("\u2191\u2193"), QStringLiteral("navigate"), footer));
    footerRow->addWidget(keyHint(QStringLiteral("\u21B5"), QStringLiteral("select"), footer));
    footerRow->addWidget(keyHint(QStringLiteral("esc"), QStringLiteral("close"), footer));
    footerRow->addStretch(1);
    column->addWidget(footer);

    // As tall as the content needs, never taller than the dialog's limit.
    const int chrome = header->sizeHint().height() + footer->sizeHint().height() + 2;
    // The 2 added above stands for the two dividers. With 17 entries of 48 and the list's margins
    // of 12 the list wants 828, so the limit of 500 applies and the list scrolls.
    const int listHeight = list->sizeHint().height();
    setFixedHeight(std::min(maxHeight, chrome + listHeight));
    // Starts on the first entry, whichever one is current. The picker is not visible yet, so this
    // does not scroll.
    setHighlighted(0);
}

// A destination without a route gets an empty string, which matches and openEntry both take to
// mean that there is no page.
NavigateToEntry NavigateToEntry::of(NavDestinationId id) {
    const NavDestination& d = navDestinations::of(id);
    return {id,
            QString::fromLatin1(d.name),
            QString::fromUtf8(d.label),
            QString::fromUtf8(d.description),
            d.route ? QString::fromLatin1(d.route) : QString(),
            d.icon,
            d.activeIcon};
}

bool NavigateToEntry::matches(const QString& location) const {
    // A known destination uses the shared rule, so Today is also current at "/home". Other entries
    // compare their own route; without the empty test, an empty route followed by a slash would
    // match every location that begins with "/".
    if (destination)
        return navDestinations::matchesLocation(*destination, location);
    return !route.isEmpty() && (location == route || location.startsWith(route + QLatin1Char('/')));
}

QList<NavigateToEntry> NavigateToPicker::entries() {
    QList<NavigateToEntry> out;
    for (NavDestinationId id : navDestinations::visibleViewOrder())
        out.append(NavigateToEntry::of(id));
    // The Favorites page has no place of the sidebar's own (its section lists the favourites themselves), so the
    // picker is where it is reached by name.
    out.append({std::nullopt, QStringLiteral("favorites"), QStringLiteral("Favorites"),
                QStringLiteral("Starred items & saved filters"), QStringLiteral("/favorites"), favoritesGlyph,
                favoritesActiveGlyph});
    // visibleViewOrder leaves the settings out, so they are added here as the last entry.
    out.append(NavigateToEntry::of(NavDestinationId::settings));
    return out;
}

// An index outside the list is simply not current. The location is the one given at construction,
// so the check marks do not follow later navigation.
bool NavigateToPicker::isCurrent(int index) const {
    return index >= 0 && index < m_entries.size() && m_entries[index].matches(m_location);
}

void NavigateToPicker::setHighlighted(int index) {
    // Clamped to the list: past the end becomes the last entry (0 for an empty list).
    if (index >= m_entries.size())
        index = std::max<int>(0, int(m_entries.size()) - 1);
    // A negative index becomes 0.
    m_highlighted = std::max(0, index);
    // The cast holds only while PickerRow is the one type put into m_rows.
    for (int i = 0; i < m_rows.size(); ++i)
        static_cast<PickerRow*>(m_rows[i])->setHighlighted(i == m_highlighted);
    // Scrolling needs a list that has been laid out, so it waits until the picker is shown. The
    // margin of 6 equals the list's own padding, which lets the first and last rows show it.
    if (m_highlighted < m_rows.size() && isVisible()) {
        if (auto* scroll = findChild<QScrollArea*>())
            scroll->ensureWidgetVisible(m_rows[m_highlighted], 0, 6);
    }
}

void NavigateToPicker::openEntry(int index) {
    if (index < 0 || index >= m_entries.size())
        return;
    // A copy, for the same reason as the callbacks below: the entry may be gone once onClose has
    // run.
    const QString target = m_entries[index].route;
    if (target.isEmpty())
        return;
    // The callbacks may delete this picker; keep what they need on the stack.
    auto onClose = m_onClose;
    auto onOpen = m_onOpen;
    // Closing comes before opening, and from here on only the local copies may be used, not the
    // members.
    if (onClose)
        onClose();
    if (onOpen)
        onOpen(target);
}

void NavigateToPicker::keyPressEvent(QKeyEvent* event) {
    // Stands before the switch, so a held Enter or Escape is swallowed as well as the arrows.
    if (event->isAutoRepeat()) {
        event->accept(); // a held key moves one step only
        return;
    }
    const int count = int(m_entries.size());
    switch (event->key()) {
    case Qt::Key_Down:
        if (count > 0)
            setHighlighted((m_highlighted + 1) % count);
        break;
    case Qt::Key_Up:
        if (count > 0)
            setHighlighted((m_highlighted + count - 1) % count);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        openEntry(m_highlighted);
        break;
    case Qt::Key_Escape:
        if (m_onClose)
            m_onClose();
        break;
    default:
        // Returns without accepting, so that a key the picker does not use can go on to its
        // parent.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void NavigateToPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor border = AppColors::of(this).border;
    // The dividers are direct children, so their geometry is already in the picker's coordinates.
    // Reading the colour at each paint picks up a change of theme.
    for (auto* line : findChildren<QWidget*>(QStringLiteral("pickerDivider")))
        p.fillRect(line->geometry(), border);
}

void openNavigateToPicker(QWidget* context, RouteNavigator* navigator, const QString& location) {
    if (!context)
        return;
    // The close callback is needed before showDialog has returned the overlay, so both share this
    // holder, which is filled in last. The QPointer inside turns null if the overlay is destroyed,
    // and the isOpen test avoids closing it twice.
    auto overlay = std::make_shared<QPointer<Overlay>>();
    auto* picker = new NavigateToPicker(
        location,
        [overlay] {
            if (*overlay && (*overlay)->isOpen())
                (*overlay)->close();
        },
        [navigator](const QString& route) {
            // The navigator is captured as a bare pointer: the test covers a null argument only,
            // so the navigator has to outlive the picker.
            if (navigator)
                navigator->go(route);
        });
    *overlay = OverlayHost::of(context)->showDialog(picker);
}

} // namespace korvella
