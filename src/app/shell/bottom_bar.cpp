/*
 * Lays out and paints the compact bottom bar and turns presses into taps, edit mode, drags and
 * removals. The row replaces its items whenever the list, the selection or the mode changes, so an
 * item keeps one destination, index and mode for life. Items never reorder the bar themselves:
 * drops and removals go to the bar's config provider, edit mode has its own provider, and the
 * result shows once setItems() is called with the new values. Two timers tell a tap from a long
 * press and delay a drag.
 */
#include "app/shell/bottom_bar.h"

#include "app/shell/bottom_bar_config.h"
#include "app/shell/panel_flags.h"
#include "core/async/detached.h"
#include "core/state/watch.h"
#include "features/assistant/assistant_providers.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace korvella {

namespace {

constexpr char32_t closeGlyph = 0xE16A;

// The accent "Done" text that ends edit mode.
class DoneButton : public PressableControl {
public:
    DoneButton(std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent) {
        setObjectName(QStringLiteral("bottomBarDone"));
        setAccessibleName(QStringLiteral("Done"));
        setCursor(Qt::PointingHandCursor);
    }
    // BottomBarRow::relayout() sets this width aside at the end of the bar before it shares out
    // the rest.
    QSize sizeHint() const override {
        return {QFontMetrics(font()).horizontalAdvance(QStringLiteral("Done")) + 24, BottomBarRow::barHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(TextStyle::make(14, 600).font());
        p.setPen(accentColor);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Done"));
    }
};

} // namespace

QString bottomBarLabel(NavDestinationId destination) {
    switch (destination) {
    case NavDestinationId::next7Days:
        return QStringLiteral("Next 7");
    case NavDestinationId::organizations:
        return QStringLiteral("Orgs");
    case NavDestinationId::scratchPad:
        return QStringLiteral("Scratch");
    case NavDestinationId::statistics:
        return QStringLiteral("Stats");
    case NavDestinationId::memories:
        return QStringLiteral("Memories");
    // Destinations without a short form here use their general navigation label.
    default:
        return QString::fromUtf8(navDestinations::of(destination).label);
    }
}

QString bottomBarBadgeText(int count) {
    // The empty text is what paintEvent() checks to leave the badge out.
    if (count < 1)
        return {};
    return count >= 10 ? QStringLiteral("9+") : QString::number(count);
}

BottomBarItem::BottomBarItem(ProviderContainer& container, NavDestinationId destination, int index, bool selected,
                             bool editMode, std::function<void(NavDestinationId)> onTap, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_destination(destination)
    , m_index(index)
    , m_selected(selected)
    , m_editMode(editMode)
    , m_onTap(std::move(onTap))
    , m_longPress(new QTimer(this))
    , m_dragPress(new QTimer(this)) {
    setObjectName(QStringLiteral("bottomBarItem_") + QString::fromLatin1(navDestinations::of(destination).name));
    setAccessibleName(bottomBarLabel(destination));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(longPressMs);
    connect(m_longPress, &QTimer::timeout, this, [this] { longPress(); });
    m_dragPress->setSingleShot(true);
    m_dragPress->setInterval(dragPressMs);
    // The drag starts from the point of the press, not from where the pointer has moved during the
    // delay.
    connect(m_dragPress, &QTimer::timeout, this, [this] { startDrag(m_pressGlobal); });
    // Outside edit mode m_wobble stays null; rotationTurns(), isWobbling() and paintEvent() rely
    // on that to keep the item still.
    if (m_editMode) {
        m_wobble = new AnimationController(this, std::chrono::milliseconds(wobbleMs));
        connect(m_wobble, &AnimationController::valueChanged, this, [this] { update(); });
        // Alternate items run out of step.
        m_wobble->repeatReverse(index % 2 == 1 ? 0.5 : 0.0);
    }
    // Only this destination watches the panel and the patch count, so the count of the others
    // stays 0 and they show no badge.
    if (destination == NavDestinationId::aiChat) {
        m_aiPanel = watch(container, aiPanelProvider, this, [this](bool open) {
            m_aiPanelOpen = open;
            update();
        });
        m_patches = watch(container, patchStatsProvider, this, [this](const AsyncValue<PatchStatsResponse>& stats) {
            m_count = static_cast<int>(pendingPatchCount(stats));
            update();
        });
    }
}

bool BottomBarItem::isHighlighted() const {
    // This destination opens a panel rather than being the selected page, so its highlight follows
    // the panel and ignores m_selected.
    if (m_destination == NavDestinationId::aiChat)
        return m_aiPanelOpen && !m_editMode;
    return m_selected;
}

bool BottomBarItem::isWobbling() const {
    return m_wobble && m_wobble->isAnimating();
}

double BottomBarItem::rotationTurns() const {
    // A value of 0 gives -0.025 turns, or -9 degrees, 0.5 stands upright and 1 gives 9 degrees.
    return m_wobble ? (2 * m_wobble->value() - 1) * 0.025 : 0;
}

QRect BottomBarItem::removeBadgeRect() const {
    // Shared by painting and by the press test, so the two can't drift apart. In an item 64 wide
    // the badge covers x from 40 to 58.
    return {width() - 6 - 18, 2, 18, 18};
}

void BottomBarItem::longPress() {
    if (!m_editMode)
        m_container.read(bottomBarEditModeProvider.notifier()).setTrue();
}

void BottomBarItem::acceptDrop(NavDestinationId dragged) {
    if (dragged == m_destination)
        return;
    BottomBarConfig& config = m_container.read(bottomBarConfigProvider.notifier());
    const QList<NavDestinationId> items = config.state().items;
    // The position is looked up in the config's current list, while the target is this item's own
    // index. In a bar of A, B, C, dropping A on C calls moveItem(0, 2); dropping an absent D on B
    // calls insertAt(D, 1).
    const int from = int(items.indexOf(dragged));
    if (from < 0)
        detach(config.insertAt(dragged, m_index), QStringLiteral("BottomBarConfig:"));
    else
        detach(config.moveItem(from, m_index), QStringLiteral("BottomBarConfig:"));
}

bool BottomBarItem::acceptsDrag(const DragPayload& payload) const {
    // A payload of another type yields null and is refused.
    const auto* dragged = payload.as<NavDestinationId>();
    return dragged && accepts(*dragged);
}

void BottomBarItem::dropped(const DragPayload& payload, QPoint) {
    // Cleared here too, so the highlight doesn't depend on a dragLeft() after the drop.
    setDropHover(false);
    if (const auto* dragged = payload.as<NavDestinationId>())
        acceptDrop(*dragged);
}

void BottomBarItem::setDropHover(bool hover) {
    if (m_dropHover == hover)
        return;
    m_dropHover = hover;
    update();
}

void BottomBarItem::startDrag(QPoint globalPos) {
    // A second drag can't start while one is running.
    if (!m_editMode || m_dragged)
        return;
    // The content at 90 % in an 80 × 56 box; the item itself dims while it travels.
    QPixmap image(QSize(80, 56) * devicePixelRatioF());
    // The pixmap has more pixels on dense screens, but is painted in the same units: at ratio 2 it
    // is 160 × 112 pixels and still measures 80 × 56.
    image.setDevicePixelRatio(devicePixelRatioF());
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        // Grabbed before m_dragged is set, as paintEvent() would otherwise dim the travelling
        // image as well.
        const QPixmap content = grab();
        // Centres the item in the box: a width of 64 gives an offset of 8, and a width of 100
        // gives -10, which cuts 10 off each side.
        p.drawPixmap(QPointF((80 - width()) / 2.0, (56 - height()) / 2.0), content);
    }
    m_dragged = true;
    update();
    DragSession* drag = DragController::of(this)->start(this, DragPayload::of(m_destination), image, globalPos);
    // With `this` as the receiver, the connection goes away if the row replaces the item during
    // the drag.
    connect(drag, &DragSession::ended, this, [this] {
        m_dragged = false;
        update();
    });
}

void BottomBarItem::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Handled on the press and before a timer starts, so a press on the badge can't turn into a
    // drag.
    if (m_editMode && removeBadgeRect().contains(event->position().toPoint())) {
        detach(m_container.read(bottomBarConfigProvider.notifier()).removeItem(m_destination),
               QStringLiteral("BottomBarConfig:"));
        return;
    }
    m_pressGlobal = event->globalPosition().toPoint();
    if (m_editMode)
        m_dragPress->start();
    else
        m_longPress->start();
}

void BottomBarItem::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Must be read before stop(), which makes the timer inactive. With the 500 ms delay, a release
    // after 300 ms still finds it running and is a tap; after 600 ms it has fired and is not.
    const bool wasPending = m_longPress->isActive();
    m_longPress->stop();
    m_dragPress->stop();
    // In edit mode only the remove badge reacts; a press that became a long press is not a tap.
    if (m_editMode || !wasPending || !rect().contains(event->position().toPoint()))
        return;
    if (m_onTap)
        m_onTap(m_destination);
}

void BottomBarItem::keyPressEvent(QKeyEvent* event) {
    // In edit mode these keys go to the base class, so the keyboard can't open a page while the
    // bar is rearranged.
    if (!m_editMode &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        if (m_onTap)
            m_onTap(m_destination);
        return;
    }
    QWidget::keyPressEvent(event);
}

void BottomBarItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const bool highlighted = isHighlighted();
    // Filled before the opacity and rotation are set, so the drop highlight stays upright and at
    // full strength.
    if (m_dropHover)
        p.fillRect(rect(), withOpacity(accentColor, 0.08));
    if (m_dragged)
        p.setOpacity(0.3);
    if (m_wobble) {
        // Moves the origin to the centre and back, so the item turns about its middle and not its
        // top left corner.
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(rotationTurns() * 360);
        p.translate(-width() / 2.0, -height() / 2.0);
    }
    const NavDestination& d = navDestinations::of(m_destination);
    const QColor muted = colors.textTertiary;
    const QRectF icon((width() - 22) / 2.0, 6, 22, 22);
    IconPainter::paint(p, icon, highlighted ? d.activeIcon : d.icon, 22, highlighted ? accentColor : muted,
                       m_destination == NavDestinationId::tomorrow && layoutDirection() == Qt::RightToLeft);

    const QString badge = bottomBarBadgeText(m_count);
    if (!badge.isEmpty()) {
        QFont font = TextStyle::make(8.5, 700, 0, 1).font();
        const double w = std::max(14.0, QFontMetricsF(font).horizontalAdvance(badge) + 8);
        // The pill's right end is fixed 8 past the icon, so wider text grows to the left. Text 5
        // wide gets the minimum of 14, text 10 wide gets 18.
        const QRectF pill(icon.right() + 8 - w, icon.top() - 4, w, 14);
        p.setPen(QPen(colors.surfaceRaised, 1.5));
        p.setBrush(accentColor);
        p.drawRoundedRect(pill, 7, 7);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, badge);
    }

    QFont label = TextStyle::make(11, highlighted ? 600 : 500, -0.055, 1.2).font();
    p.setFont(label);
    p.setPen(highlighted ? colors.textPrimary : muted);
    const QRectF labelBox(2, icon.bottom() + 2, width() - 4, QFontMetricsF(label).height());
    p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop,
               QFontMetrics(label).elidedText(bottomBarLabel(m_destination), Qt::ElideRight, int(labelBox.width())));
    if (highlighted) {
        p.setPen(Qt::NoPen);
        p.setBrush(accentColor);
        // The centre lies 3 below the label, so a dot of radius 2 leaves a gap of 1.
        p.drawEllipse(QPointF(width() / 2.0, labelBox.bottom() + 1 + 2), 2, 2);
    }

    if (m_editMode) {
        // Drops the wobble, so the remove badge stands still exactly where mousePressEvent() tests
        // for it.
        p.resetTransform();
        const QRectF badgeBox(removeBadgeRect());
        p.setPen(QPen(colors.surfaceRaised, 1.5));
        p.setBrush(colors.textPrimary);
        p.drawEllipse(badgeBox);
        IconPainter::paint(p, badgeBox, closeGlyph, 11, colors.background, false);
    }
}

BottomBarRow::BottomBarRow(ProviderContainer& container, std::function<void(NavDestinationId)> onTap, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("compactBottomBar"));
    setFixedHeight(barHeight);
}

void BottomBarRow::setItems(const QList<NavDestinationId>& destinations, std::optional<int> selectedIndex,
                            bool editMode) {
    // No item is selected while the bar is being rearranged.
    const std::optional<int> selected = editMode ? std::nullopt : selectedIndex;
    // An unchanged call keeps the widgets, and with them a running press, drag or wobble. m_built
    // lets the first call through even when its values equal the defaults. In edit mode `selected`
    // is empty, so a page change alone rebuilds nothing.
    if (m_built && destinations == m_destinations && selected == m_selected && editMode == m_editMode)
        return;
    m_built = true;
    m_destinations = destinations;
    m_selected = selected;
    m_editMode = editMode;
    // The tap that led here may still be running inside one of them.
    for (BottomBarItem* item : m_items) {
        // deleteLater() waits for the event loop, so the old item is hidden now or it would show
        // among the new ones.
        item->hide();
        item->deleteLater();
    }
    m_items.clear();
    if (m_done) {
        m_done->hide();
        m_done->deleteLater();
    }
    m_done = nullptr;
    for (int i = 0; i < destinations.size(); ++i) {
        auto* item = new BottomBarItem(m_container, destinations[i], i, selected == i, editMode, m_onTap, this);
        // A child added to a parent that is already visible stays hidden until it is shown.
        item->show();
        m_items.append(item);
    }
    if (editMode) {
        m_done = new DoneButton([this] { m_container.read(bottomBarEditModeProvider.notifier()).setFalse(); }, this);
        m_done->show();
    }
    relayout();
}

void BottomBarRow::resizeEvent(QResizeEvent*) {
    relayout();
}

void BottomBarRow::relayout() {
    const int doneWidth = m_done ? m_done->sizeHint().width() : 0;
    const int available = width() - doneWidth;
    const int n = int(m_items.size());
    for (int i = 0; i < n; ++i) {
        // Computing both edges from the total spreads the rounding and leaves no gaps: 100 across
        // three items gives edges 0, 33, 66 and 100. An empty bar skips the loop, so n is never 0
        // here.
        const int left = available * i / n;
        const int right = available * (i + 1) / n;
        m_items[i]->setGeometry(left, 1, right - left, barHeight - 1);
    }
    if (m_done)
        m_done->setGeometry(available, 1, doneWidth, barHeight - 1);
}

void BottomBarRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const AppColors& colors = AppColors::of(this);
    p.fillRect(rect(), colors.surface);
    // The divider takes the top row of pixels, which relayout() keeps free by placing the items at
    // y = 1.
    p.fillRect(QRect(0, 0, width(), 1), colors.border);
}

} // namespace korvella
