/*
 * Lets the user choose and order the bottom bar's destinations. The provider's state is the single
 * source: each change the watch delivers runs rebuild(), which replaces the whole page body, and
 * the rows are never edited in place. Removing, adding, reordering and resetting only call the
 * config notifier, and the page changes when the new state comes back through the watch. A reorder
 * starts at a slot row's handle, travels as a BottomBarSlotDrag payload, and ends in
 * BottomBarSlotList, which turns the drop position into a gap index.
 */
#include "app/shell/customize_bottom_bar_screen.h"

#include "app/shell/bottom_bar_config.h"
#include "core/async/detached.h"
#include "core/state/watch.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/text/wrapped_label.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/motion_settings.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace korvella {

namespace {

constexpr char32_t kSlotHandleGlyph = 0xE207;
constexpr char32_t kSlotRemoveGlyph = 0xF696;
constexpr char32_t kSlotAddGlyph = 0xE047;
// Shared by both kinds of row. The text offsets in paintSlotTexts() are fixed and count on it: the
// label takes 10 to 30 and the description 30 to 48, so a smaller height needs new offsets.
constexpr int kSlotRowHeight = 60;

// Object name of a row in the bar; the same destination gets the prefix "available-" when it is
// listed below.
QString slotKeyOf(NavDestinationId destination) {
    return QStringLiteral("enabled-") + QString::fromLatin1(navDestinations::of(destination).name);
}

// Label above description, elided to the space between the icon and the trailing control.
void paintSlotTexts(QPainter& p, const QRectF& box, NavDestinationId destination, const QColor& labelColor,
                    const QColor& descriptionColor) {
    const NavDestination& info = navDestinations::of(destination);
    const QFont labelFont = TextStyle::make(14, 600).font();
    const QFont descriptionFont = TextStyle::make(12, 400).font();
    p.setFont(labelFont);
    p.setPen(labelColor);
    const QString label =
        QFontMetrics(labelFont).elidedText(QString::fromUtf8(info.label), Qt::ElideRight, int(box.width()));
    p.drawText(QRectF(box.left(), box.top() + 10, box.width(), 20), Qt::AlignLeft | Qt::AlignVCenter, label);
    p.setFont(descriptionFont);
    p.setPen(descriptionColor);
    const QString description =
        QFontMetrics(descriptionFont).elidedText(QString::fromUtf8(info.description), Qt::ElideRight, int(box.width()));
    p.drawText(QRectF(box.left(), box.top() + 30, box.width(), 18), Qt::AlignLeft | Qt::AlignVCenter, description);
}

// The remove button of a slot: accent while it may remove, muted and disabled at the minimum.
class SlotRemoveButton : public PressableControl {
public:
    // `removable` is settled at construction, since a changed slot count leads to new rows. The 2
    // in the tooltip is plain text, so a different BottomBarState::minItems needs it reworded.
    SlotRemoveButton(bool removable, std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent) {
        setObjectName(QStringLiteral("slotRemoveButton"));
        setFixedSize(36, 36);
        setEnabled(removable);
        setCursor(removable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        const QString tip = removable ? QStringLiteral("Remove from bar") : QStringLiteral("At least 2 slots required");
        setToolTip(tip);
        setAccessibleName(tip);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        // A disabled button gets no highlight, even with the pointer over it.
        if (isEnabled() && (hovered() || keyboardFocus())) {
            p.setPen(Qt::NoPen);
            p.setBrush(colors.accentSoft);
            p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        }
        IconPainter::paint(p, QRectF(rect()), kSlotRemoveGlyph, 20, isEnabled() ? accentColor : colors.textFaint);
    }
};

} // namespace

BottomBarSlotRow::BottomBarSlotRow(NavDestinationId destination, int index, bool removable,
                                   std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent)
    , m_destination(destination)
    , m_index(index)
    , m_removable(removable)
    , m_remove(new SlotRemoveButton(removable, std::move(onRemove), this)) {
    setObjectName(slotKeyOf(destination));
    setAccessibleName(QString::fromUtf8(navDestinations::of(destination).label));
    setFixedHeight(kSlotRowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 8, 0);
    // The stretch pushes the remove button to the right end; the space before it has no child
    // widgets, and paintEvent() draws the handle, tile and texts there.
    row->addStretch(1);
    row->addWidget(m_remove, 0, Qt::AlignVCenter);
}

// Serves both as the press area that starts a drag and as the box the handle icon is painted in,
// so the two stay aligned.
QRect BottomBarSlotRow::handleRect() const {
    return {0, 0, 36, height()};
}

// Starts the drag session with a picture of the row and its position in the bar. While one is
// running, a further call does nothing.
void BottomBarSlotRow::startDrag(QPoint globalPos) {
    if (m_dragged)
        return;
    // Grabbed before m_dragged is set; afterwards the picture would show the row at its faded 0.35
    // opacity.
    const QPixmap image = grab();
    m_dragged = true;
    update();
    selectionFeedback();
    const QPoint hotSpot = mapFromGlobal(globalPos);
    DragSession* drag = DragController::of(this)->start(
        this, DragPayload::of(BottomBarSlotDrag{m_index, m_destination}), image, globalPos, hotSpot);
    // With the row as context object, Qt drops this connection if a rebuild destroys the row
    // before the session ends.
    connect(drag, &DragSession::ended, this, [this] {
        m_dragged = false;
        update();
    });
}

void BottomBarSlotRow::mousePressEvent(QMouseEvent* event) {
    // The handle drags at once: no long press on this page.
    if (event->button() == Qt::LeftButton && handleRect().contains(event->position().toPoint())) {
        startDrag(event->globalPosition().toPoint());
        return;
    }
    QWidget::mousePressEvent(event);
}

void BottomBarSlotRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // The row keeps its place during the drag and only fades, so the list's geometry, and with it
    // the insertion index, stays stable.
    if (m_dragged)
        p.setOpacity(0.35);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.surface);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    IconPainter::paint(p, QRectF(handleRect()), kSlotHandleGlyph, 20, colors.textTertiary);
    // Centered vertically: in a row 60 high the tile's top is at 12. Its left edge at 40 leaves 4
    // pixels after the handle.
    const QRectF tile(40, (height() - 36) / 2.0, 36, 36);
    paintCustomizeIconTile(p, tile, navDestinations::of(m_destination).icon, true, this);
    const double textLeft = tile.right() + 12;
    // The texts run from 88 to 8 pixels before the remove button. In a 360-wide row the button is
    // at x 316, which leaves them 220.
    paintSlotTexts(p, QRectF(textLeft, 0, m_remove->x() - 8 - textLeft, height()), m_destination, colors.textPrimary,
                   colors.textTertiary);
}

// `enabled` is false while the bar is full; the row then leaves the Tab order, shows the arrow
// cursor and is painted in faint colors.
BottomBarItemRow::BottomBarItemRow(NavDestinationId destination, bool enabled, std::function<void()> onAdd,
                                   QWidget* parent)
    : PressableControl(std::move(onAdd), parent)
    , m_destination(destination)
    , m_enabled(enabled) {
    setObjectName(QStringLiteral("available-") + QString::fromLatin1(navDestinations::of(destination).name));
    setAccessibleName(QString::fromUtf8(navDestinations::of(destination).label));
    setFixedHeight(kSlotRowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
}

void BottomBarItemRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    if (m_enabled && (hovered() || keyboardFocus())) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors.surface);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
    const QRectF tile(12, (height() - 36) / 2.0, 36, 36);
    paintCustomizeIconTile(p, tile, navDestinations::of(m_destination).icon, false, this);
    const double textLeft = tile.right() + 12;
    // The plus icon is painted, not a child widget: the whole row is the pressable control. In a
    // 360-wide row it begins at 316 and the texts get 316 - 8 - 60 = 248.
    const QRectF add(width() - 44, 0, 36, height());
    paintSlotTexts(p, QRectF(textLeft, 0, add.left() - 8 - textLeft, height()), m_destination,
                   m_enabled ? colors.textPrimary : colors.textFaint, colors.textTertiary);
    IconPainter::paint(p, add, kSlotAddGlyph, 20, m_enabled ? accentColor : colors.textFaint);
}

BottomBarSlotList::BottomBarSlotList(std::function<void(int, int)> onReorder, QWidget* parent)
    : QWidget(parent)
    , m_onReorder(std::move(onReorder)) {
    setObjectName(QStringLiteral("bottomBarSlotList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // paintEvent() offsets its insertion line by 3, half of this spacing; change the two together.
    column->setSpacing(6);
}

// Rows must be added in bar order, because positions in m_rows are used as bar positions.
void BottomBarSlotList::addSlot(BottomBarSlotRow* row) {
    row->setParent(this);
    layout()->addWidget(row);
    m_rows.push_back(row);
}

// Counts the rows whose center is at or above the point, giving a gap from 0 (before the first) to
// m_rows.size() (after the last). Three rows of 60 with 6 between them have centers at 29, 95 and
// 161, so y = 100 gives 2.
int BottomBarSlotList::insertionIndexAt(QPoint localPos) const {
    int index = 0;
    for (const BottomBarSlotRow* row : m_rows) {
        if (localPos.y() >= row->geometry().center().y())
            ++index;
    }
    return index;
}

// The payload's type alone decides, so a drag carrying anything but a bar slot is refused.
bool BottomBarSlotList::acceptsDrag(const DragPayload& payload) const {
    return payload.as<BottomBarSlotDrag>() != nullptr;
}

void BottomBarSlotList::dragMoved(const DragPayload&, QPoint localPos) {
    const int index = insertionIndexAt(localPos);
    // Moves within the same gap need no repaint.
    if (m_insertion == index)
        return;
    m_insertion = index;
    update();
}

void BottomBarSlotList::dragLeft() {
    m_insertion.reset();
    update();
}

void BottomBarSlotList::dropped(const DragPayload& payload, QPoint localPos) {
    m_insertion.reset();
    update();
    const auto* slot = payload.as<BottomBarSlotDrag>();
    if (!slot)
        return;
    // The target is a gap counted with the dragged row still in the list: slot 0 dropped at y =
    // 100 reports (0, 2), not (0, 1). The call comes last, as a changed order leads to a rebuild
    // that clears the body holding this list.
    m_onReorder(slot->index, insertionIndexAt(localPos));
}

void BottomBarSlotList::paintEvent(QPaintEvent*) {
    if (!m_insertion || m_rows.isEmpty())
        return;
    // A line in the gap where the slot would land.
    const int at = *m_insertion;
    // Between two rows the line runs through the middle of the gap: for index 1 the second row
    // starts at 66, so y is 63. An index equal to m_rows.size() has no row of its own, so the last
    // row's bottom is used.
    const int y = at < m_rows.size() ? m_rows[at]->geometry().top() - 3 : m_rows.back()->geometry().bottom() + 3;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(accentColor, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, y), QPointF(width() - 8, y));
}

CustomizeBottomBarScreen::CustomizeBottomBarScreen(ProviderContainer& container, RouteNavigator* navigator,
                                                   QWidget* parent)
    : CustomizePageFrame(QStringLiteral("Customize Bottom Bar"), navigator, parent)
    , m_container(container) {
    setObjectName(QStringLiteral("customizeBottomBarScreen"));
    // The constructor builds no content itself; rebuild() is reached through this watch only.
    m_watch =
        watch(container, bottomBarConfigProvider, this, [this](const BottomBarState& state) { rebuild(state.items); });
}

// Builds the whole body again from `bar`, whose order is the order of the slots. It runs for each
// state delivered, so nothing kept only in the old rows carries over.
void CustomizeBottomBarScreen::rebuild(const QList<NavDestinationId>& bar) {
    clearBody();
    // These pointers refer to rows of the body just cleared, so they must go with it.
    m_available.clear();
    const int count = int(bar.size());
    // The two limits work on opposite sides: with 2 and 5, a bar of 2 locks its remove buttons but
    // can still grow, while a bar of 5 can shrink but grays out the available rows.
    const bool atMinimum = count <= BottomBarState::minItems;
    const bool full = count >= BottomBarState::maxItems;

    auto* intro = new WrappedLabel(QStringLiteral("Pick 2–5 shortcuts for the bottom bar. Drag to reorder. Everything "
                                                  "else stays reachable from the drawer."));
    intro->setObjectName(QStringLiteral("customizeIntro"));
    body()->addWidget(intro);

    m_counter = QString::number(count) + QStringLiteral(" / ") + QString::number(BottomBarState::maxItems);
    body()->addWidget(makeCustomizeSectionLabel(QStringLiteral("IN THE BAR"), m_counter));

    // The callbacks capture this pointer by value and run long after rebuild() returns, so the
    // notifier has to live as long as the rows do.
    BottomBarConfig* config = &m_container.read(bottomBarConfigProvider.notifier());
    m_slots = new BottomBarSlotList([config](int from, int to) {
        selectionFeedback();
        // The change runs detached and nothing here waits for it; the new order shows up when the
        // watch fires.
        detach(config->moveItem(from, to), QStringLiteral("BottomBarConfig:"));
    });
    for (int i = 0; i < count; ++i) {
        const NavDestinationId destination = bar[i];
        // The index is the slot's position at this build and becomes the drag's source position;
        // it stays right because any change of the bar creates new rows.
        m_slots->addSlot(new BottomBarSlotRow(destination, i, !atMinimum, [config, destination] {
            selectionFeedback();
            detach(config->toggleItem(destination), QStringLiteral("BottomBarConfig:"));
        }));
    }
    body()->addWidget(m_slots);

    // Keeps the order of navDestinations::all(), so a destination taken out of the bar returns to
    // its usual place in the list, not to the end.
    QList<NavDestinationId> available;
    for (NavDestinationId destination : navDestinations::all()) {
        if (!bar.contains(destination))
            available.push_back(destination);
    }
    // With all destinations in the bar, the heading is left out along with the rows.
    if (!available.isEmpty()) {
        body()->addWidget(makeCustomizeSectionLabel(QStringLiteral("AVAILABLE")));
        for (NavDestinationId destination : available) {
            auto* row = new BottomBarItemRow(destination, !full, [config, destination] {
                selectionFeedback();
                // The same toggle serves both lists: it adds here, because these destinations are
                // not in the bar, and removes in the slot rows above.
                detach(config->toggleItem(destination), QStringLiteral("BottomBarConfig:"));
            });
            m_available.push_back(row);
            body()->addWidget(row);
        }
    }
    body()->addSpacing(12);
    m_reset = new ResetToDefaultsButton([config] {
        lightImpactFeedback();
        // Resets by writing the initial state's items as an ordinary new order, so the page
        // refreshes by the same path as after a drag.
        detach(config->setOrder(BottomBarState::first().items), QStringLiteral("BottomBarConfig:"));
    });
    body()->addWidget(m_reset);
    // Takes up the spare height, so the rows stay together at the top of a tall window.
    body()->addStretch(1);
}

} // namespace korvella
