/*
 * Runs a two-tab switch that is tapped, dragged or driven by the arrow keys. A tab's position is
 * its place in m_order, which follows the default tab, while contentTabSlotOf gives a fixed array
 * index that does not. A tap sends the controller to a position; its listener then moves the
 * indicator and reports the tab through onSelect. A drag past the threshold reports a new default
 * tab instead, and the order changes only once setConfig brings that default back. Separate
 * animations drive the indicator, the places and the lift, and paintEvent combines their current
 * values.
 */
#include "shared/components/tabs/content_tab_switch.h"

#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/animation/curves.h"
#include "shared/components/tabs/tab_controller.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace korvella {

namespace {

constexpr double kSwitchHeight = 46;
constexpr double kSwitchTabPadding = 16;
constexpr double kUnderlinePerChar = 7;
constexpr double kSwapThreshold = 0.4;
constexpr double kDragStartDistance = 4;

TextStyle contentTabLabelStyle(bool current) {
    return TextStyle::make(14, current ? 600 : 500, 0.1);
}

// The index belongs to the tab and not to its position, so m_placeFrom and m_placeTo stay valid
// when the order changes. Arrays of drawn places use the same layout, tasks first.
std::size_t contentTabSlotOf(ContentTab tab) {
    return tab == ContentTab::tasks ? 0 : 1;
}

} // namespace

// Any value other than "notes", an empty one included, puts tasks first.
std::array<ContentTab, 2> contentTabOrder(const QString& defaultTab) {
    if (defaultTab == QLatin1String("notes"))
        return {ContentTab::notes, ContentTab::tasks};
    return {ContentTab::tasks, ContentTab::notes};
}

int contentTabPosition(const std::array<ContentTab, 2>& order, ContentTab tab) {
    // Relies on the order holding both tabs: whatever is not first is taken to be second.
    return order[0] == tab ? 0 : 1;
}

ContentTabSwitch::ContentTabSwitch(Config config, QWidget* parent)
    : QWidget(parent)
    , m_config(std::move(config))
    , m_order(contentTabOrder(m_config.defaultTab)) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Tasks and notes"));
    setAccessibleRole(this, QAccessible::PageTabList);
    m_indicator = new AnimationController(this, std::chrono::milliseconds(kIndicatorMs));
    m_places = new AnimationController(this, std::chrono::milliseconds(kPlaceMs), std::nullopt, 1.0);
    m_lift = new AnimationController(this, std::chrono::milliseconds(kLiftMs));
    for (AnimationController* animation : {m_indicator, m_places, m_lift})
        connect(animation, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    createController(contentTabPosition(m_order, m_config.selectedTab));
    // Jumps, so the underline starts at the selected tab instead of travelling there from the
    // first one.
    moveIndicator(true);
    // Start and target are made equal, so easedLeft gives the tab's own place whatever m_places
    // holds.
    for (ContentTab tab : m_order)
        m_placeFrom[contentTabSlotOf(tab)] = m_placeTo[contentTabSlotOf(tab)] = contentTabPosition(m_order, tab);
}

ContentTabSwitch::~ContentTabSwitch() {
    releaseController();
}

void ContentTabSwitch::createController(int initialIndex) {
    m_controller = std::make_unique<TabController>(this, 2, initialIndex);
    connect(m_controller.get(), &TabController::animationTick, this, [this] { update(); });
    m_listener = m_controller->addListener([this] { onControllerChanged(); });
}

void ContentTabSwitch::releaseController() {
    if (!m_controller)
        return;
    // The listener and the connections go before dispose, so the outgoing controller can no longer
    // call into this switch.
    m_controller->removeListener(m_listener);
    m_listener = 0;
    m_controller->disconnect(this);
    m_controller->dispose();
    // Deleted later: the controller may be the one notifying right now.
    m_controller.release()->deleteLater();
}

void ContentTabSwitch::onControllerChanged() {
    // The indicator sets off when the change starts and has its own, shorter run.
    moveIndicator(false);
    // While the index is still changing only the indicator reacts; onSelect waits for a
    // notification with the index settled.
    if (m_controller->indexIsChanging())
        return;
    const ContentTab tab = m_order[std::size_t(m_controller->index())];
    if (m_config.onSelect)
        m_config.onSelect(tab);
}

void ContentTabSwitch::setConfig(Config config) {
    // Has to be compared before the move below overwrites the old default.
    const bool sameDefault = config.defaultTab == m_config.defaultTab;
    m_config = std::move(config);
    if (sameDefault) {
        // When the owner answers onSelect by passing the same tab back, the position already
        // equals the index and no second animation starts.
        const int position = contentTabPosition(m_order, m_config.selectedTab);
        if (position != m_controller->index())
            m_controller->animateTo(position);
        update();
        return;
    }
    // The order changed: a new controller in the new order, which reports nothing. The indicator stays with its
    // tab, and the tabs move to their new places from where they are drawn.
    const std::array<double, 2> drawn{tabLeft(ContentTab::tasks), tabLeft(ContentTab::notes)};
    // The drawn places are read before this point because tabLeft looks up a dragged tab through
    // m_order, which is about to change.
    releaseController();
    m_order = contentTabOrder(m_config.defaultTab);
    createController(contentTabPosition(m_order, m_config.selectedTab));
    moveIndicator(true);
    // With tasks first and at rest, drawn is {0, 1}; once notes is the default the targets are {1,
    // 0}, so the tabs trade places.
    placeTabs(drawn, false);
    update();
}

void ContentTabSwitch::moveIndicator(bool jump) {
    if (!m_controller || !m_indicator)
        return;
    const double target = m_controller->index();
    // Comparing the value alone would miss a reversal: a run from 0 to 1 that has just begun still
    // reads 0, and if the target returns to 0 it would carry on to 1. A run under way is therefore
    // always given the new target.
    if (jump || reduceMotionOf(this))
        m_indicator->setValue(target);
    else if (m_indicator->value() != target || m_indicator->isAnimating())
        m_indicator->animateTo(target);
}

double ContentTabSwitch::indicatorPosition() const {
    return m_indicator->value();
}

// Places are counted in tab widths, 0 for the left half and 1 for the right. If the tab at 0 is
// dragged past the threshold, the other one gets target 0 and moves over before the drop.
double ContentTabSwitch::targetLeft(ContentTab tab) const {
    const int position = contentTabPosition(m_order, tab);
    // Past the threshold the other tab takes the dragged one's slot.
    if (m_drag.draggedTab && m_drag.pastThreshold && position != *m_drag.draggedTab)
        return *m_drag.draggedTab;
    return position;
}

double ContentTabSwitch::easedLeft(ContentTab tab) const {
    const std::size_t i = contentTabSlotOf(tab);
    return m_placeFrom[i] + (m_placeTo[i] - m_placeFrom[i]) * Curves::easeOutCubic()(m_places->value());
}

double ContentTabSwitch::tabLeft(ContentTab tab) const {
    // The dragged tab follows the pointer without easing, kept between the two slots.
    if (m_drag.draggedTab && m_order[std::size_t(*m_drag.draggedTab)] == tab) {
        // Turns pixels into tab widths: in a switch 400 wide, dragging the first tab 50 to the
        // right gives 50 / 200 = 0.25. A width of zero counts as no offset, which avoids the
        // division.
        const double slot = tabRect(0).width();
        const double offset = slot > 0 ? m_drag.offset / slot : 0.0;
        return std::clamp(*m_drag.draggedTab + offset, 0.0, 1.0);
    }
    return easedLeft(tab);
}

double ContentTabSwitch::tabScale(ContentTab tab) const {
    // m_lifted outlives the drag, so the tab can shrink back from 1.05 while m_lift runs down
    // after the drop.
    return m_lifted == tab ? 1.0 + 0.05 * m_lift->value() : 1.0;
}

void ContentTabSwitch::placeTabs(const std::array<double, 2>& drawn, bool jump) {
    const std::array<double, 2> target{targetLeft(ContentTab::tasks), targetLeft(ContentTab::notes)};
    // Unchanged targets are not enough to skip the run. The first tab dropped at 0.25 has the same
    // targets {0, 1} as before, but it is drawn off its place and must still glide back.
    if (target == m_placeTo && drawn == target)
        return;
    m_placeFrom = drawn;
    m_placeTo = target;
    // Restarting at 0 makes easedLeft begin exactly at the drawn places, so a run interrupted
    // halfway continues without a visible jump.
    if (jump || reduceMotionOf(this))
        m_places->setValue(1.0);
    else
        m_places->forward(0.0);
    update();
}

QRectF ContentTabSwitch::tabRect(int position) const {
    const double half = width() / 2.0;
    // These are the resting halves, which ignore drags and animations; hit tests and the width of
    // a slot are based on them.
    return {position * half, 0, half, double(height())};
}

QString ContentTabSwitch::labelOf(ContentTab tab) const {
    return tab == ContentTab::tasks ? QStringLiteral("Tasks (%1)").arg(m_config.taskCount)
                                    : QStringLiteral("Notes (%1)").arg(m_config.noteCount);
}

void ContentTabSwitch::beginTabDrag(int position) {
    if (position < 0 || position > 1)
        return;
    m_drag = DragState{.draggedTab = position, .offset = 0, .pastThreshold = false};
    m_lifted = m_order[std::size_t(position)];
    if (reduceMotionOf(this))
        m_lift->setValue(1.0);
    else
        m_lift->forward();
    update();
}

void ContentTabSwitch::moveTabDrag(double dx) {
    if (!m_drag.draggedTab)
        return;
    const std::array<double, 2> drawn{tabLeft(ContentTab::tasks), tabLeft(ContentTab::notes)};
    const bool wasPast = m_drag.pastThreshold;
    // The sum is not clamped here, only in tabLeft, so a pointer that overshoots the edge and
    // returns meets the tab where it left it.
    m_drag.offset += dx;
    // In a switch 400 wide a slot is 200 and the threshold 80; at exactly 80 it is not yet passed.
    m_drag.pastThreshold = std::abs(m_drag.offset) > kSwapThreshold * tabRect(0).width();
    // The other tab's target changes only on a crossing; starting a run at every move would keep
    // setting its easing back to the beginning.
    if (m_drag.pastThreshold != wasPast)
        placeTabs(drawn, false);
    update();
}

void ContentTabSwitch::endTabDrag() {
    if (!m_drag.draggedTab)
        return;
    // The swap flag and the drawn places both depend on m_drag, so they are taken before it is
    // cleared. placeTabs, in turn, needs it cleared to aim at the slots of the order.
    const bool swap = m_drag.pastThreshold;
    const std::array<double, 2> drawn{tabLeft(ContentTab::tasks), tabLeft(ContentTab::notes)};
    m_drag = DragState{};
    // Both tabs go back to the slots of the order; a new default tab moves them on from there.
    placeTabs(drawn, false);
    if (reduceMotionOf(this))
        m_lift->setValue(0.0);
    else
        m_lift->reverse();
    // The drag is fully wound up before the callback below, which may lead straight back into
    // setConfig.
    update();
    // Whichever tab was dragged, the one that was second becomes the default.
    if (swap && m_config.onDefaultTabChange)
        m_config.onDefaultTabChange(m_order[1] == ContentTab::notes ? QStringLiteral("notes")
                                                                    : QStringLiteral("tasks"));
}

void ContentTabSwitch::tapTab(int position) {
    if (position < 0 || position > 1)
        return;
    // Nothing is reported here; onSelect follows from the controller's listener.
    m_controller->animateTo(position);
}

QSize ContentTabSwitch::sizeHint() const {
    // Both halves are equally wide, so the wider label counts twice, measured in the heavier
    // current style so that selecting a tab cannot outgrow the hint. A widest label of 70 gives 2
    // * (70 + 32) = 204.
    const QFontMetricsF metrics(contentTabLabelStyle(true).font());
    const double widest = std::max(metrics.horizontalAdvance(labelOf(ContentTab::tasks)),
                                   metrics.horizontalAdvance(labelOf(ContentTab::notes)));
    return {int(std::ceil(2 * (widest + 2 * kSwitchTabPadding))), int(kSwitchHeight)};
}

QSize ContentTabSwitch::minimumSizeHint() const {
    return sizeHint();
}

void ContentTabSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppColors& colors = AppColors::of(this);
    const double at = m_indicator->value();
    const double slot = tabRect(0).width();

    const auto paintTab = [&](int position) {
        const ContentTab tab = m_order[std::size_t(position)];
        // Nearness blends the two tabs: with the indicator at 0.25 the first tab has 0.75 and the
        // second 0.25. It sets the label's colour and the underline's opacity, so the line fades
        // from one tab to the other, while the weight switches at 0.5.
        const double nearness = std::clamp(1.0 - std::abs(at - position), 0.0, 1.0);
        const bool current = nearness >= 0.5;
        const QRectF box(tabLeft(tab) * slot, 0, slot, height());
        const double scale = tabScale(tab);
        p.save();
        if (scale != 1.0) {
            // Lifted a little while it follows the pointer.
            p.translate(box.center());
            p.scale(scale, scale);
            p.translate(-box.center());
        }
        const QString label = labelOf(tab);
        p.setFont(contentTabLabelStyle(current).font());
        p.setPen(blendColors(colors.textSecondary, accentColor, nearness));
        const QRectF textBox = box.adjusted(0, 0, 0, -6);
        p.drawText(textBox, Qt::AlignCenter, label);
        // The length is estimated from the characters, not measured: "Notes (12)" has 10 and gets
        // 70, unless the slot less 8 is narrower.
        const double lineWidth = std::min(kUnderlinePerChar * double(label.size()), slot - 8);
        const QRectF line(box.center().x() - lineWidth / 2, box.bottom() - 8, lineWidth, 2);
        QColor lineColor = accentColor;
        lineColor.setAlphaF(float(nearness));
        p.setPen(Qt::NoPen);
        p.setBrush(lineColor);
        p.drawRoundedRect(line, 1, 1);
        p.restore();
    };
    // The dragged tab, or the one still shrinking back after its drop, is drawn above the other.
    const int top = m_drag.draggedTab                 ? *m_drag.draggedTab
                    : m_lifted && m_lift->value() > 0 ? contentTabPosition(m_order, *m_lifted)
                                                      : 1;
    // The lower tab is painted first, so the top one covers it where they overlap during a swap.
    paintTab(1 - top);
    paintTab(top);
    if (m_keyboardFocus) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(accentColor, 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
}

void ContentTabSwitch::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The ring marks keyboard focus only.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
}

void ContentTabSwitch::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    m_keyboardFocus = false;
    update();
}

void ContentTabSwitch::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressAt = event->position();
    m_lastX = event->position().x();
}

void ContentTabSwitch::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressAt)
        return QWidget::mouseMoveEvent(event);
    const double x = event->position().x();
    if (!m_drag.draggedTab) {
        // Horizontal movement under 4 is still a tap, so a slightly unsteady click does not lift
        // the tab.
        if (std::abs(x - m_pressAt->x()) < kDragStartDistance)
            return;
        // The tab under the press is the one dragged, even if the pointer has crossed into the
        // other half by now.
        beginTabDrag(tabRect(0).contains(*m_pressAt) ? 0 : 1);
        // Measuring from the press includes the distance spent reaching the threshold: pressed at
        // 100 and now at 106, the first step is 6.
        m_lastX = m_pressAt->x();
    }
    moveTabDrag(x - m_lastX);
    m_lastX = x;
}

void ContentTabSwitch::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Cleared whether or not a drag took place, so later moves without a press go to the base
    // class.
    m_pressAt.reset();
    if (m_drag.draggedTab) {
        endTabDrag();
        return;
    }
    // The point of release decides, so letting go above or below the switch selects nothing.
    for (int position = 0; position < 2; ++position) {
        if (tabRect(position).contains(event->position())) {
            tapTab(position);
            return;
        }
    }
}

void ContentTabSwitch::keyPressEvent(QKeyEvent* event) {
    // The arrows choose by position and not by tab: with notes as the default, Left goes to notes.
    switch (event->key()) {
    case Qt::Key_Left:
        tapTab(0);
        break;
    case Qt::Key_Right:
        tapTab(1);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace korvella
