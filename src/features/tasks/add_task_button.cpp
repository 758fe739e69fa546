/*
 * Draws and drives a round floating button that opens quick add. Two things decide whether and
 * where it shows, the host's width and whether a list selection is active, and a change in either
 * goes through place(). Mouse handlers run beside the base class's own: the base gets each event
 * and calls open() through the pressed callback, while m_tracking follows only the shrink
 * animation. That animation's value feeds scale(), which paintEvent applies to the circle, its
 * shadows and the glyph alike.
 */
#include "features/tasks/add_task_button.h"

#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/tasks/task_days.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/hooks/quick_add_hook.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/shadow/shadow_painter.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/sidebar/sidebar_selection.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/list_selection.h"
#include "shared/utils/motion_settings.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace korvella {

namespace {

constexpr char32_t addGlyph = 0xE047;
// Room for the wider shadow (16 blur, 6 down) on every side.
constexpr int shadowRoom = 24;

} // namespace

AddTaskButton::AddTaskButton(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : PressableControl({}, parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_press(new AnimationController(this, std::chrono::milliseconds(100))) {
    setObjectName(QStringLiteral("addTaskButton"));
    setAccessibleName(QStringLiteral("Add task"));
    setToolTip(QStringLiteral("Add task"));
    // The widget is 56 + 2 * 24 = 104 px square, so hit tests go through circle() rather than the
    // widget's rectangle.
    setFixedSize(diameter + 2 * shadowRoom, diameter + 2 * shadowRoom);
    setOnPressed([this] { open(); });
    connect(m_press, &AnimationController::valueChanged, this, [this] { update(); });
    // Read before place() runs at the end, so the first placement already respects an active
    // selection.
    m_selecting = container.read(anySelectionActiveProvider);
    m_selection = watch(container, anySelectionActiveProvider, this, [this](bool selecting) {
        m_selecting = selecting;
        place();
    });
    // No layout positions the button, so the parent's resize events are what keep it in its
    // corner.
    if (parent)
        parent->installEventFilter(this);
    place();
}

AddTaskButton::~AddTaskButton() = default;

QRectF AddTaskButton::circle() const {
    return QRectF(shadowRoom, shadowRoom, diameter, diameter);
}

double AddTaskButton::scale() const {
    // Runs from 1.0 at rest (value 0) to 0.92 fully pressed (value 1).
    return 1.0 - (1.0 - pressedScale) * Curves::easeOut()(m_press->value());
}

// In a 400 x 800 host the widget moves to x = 400 - 20 - 56 - 24 = 300 and y = 800 - 72 - 56 - 24
// = 648, which puts the circle at 324 to 380 across and 672 to 728 down.
void AddTaskButton::place() {
    QWidget* host = parentWidget();
    if (!host)
        return;
    const bool shown = isCompactWidth(this) && !m_selecting;
    if (!shown) {
        hide();
        return;
    }
    // The circle's right edge 20 from the host's, its bottom 56 + 16 above the host's bottom.
    move(host->width() - rightGap - diameter - shadowRoom, host->height() - bottomGap - diameter - shadowRoom);
    show();
}

bool AddTaskButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return PressableControl::eventFilter(watched, event);
}

void AddTaskButton::mousePressEvent(QMouseEvent* event) {
    PressableControl::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !circle().contains(event->position()))
        return;
    m_tracking = true;
    if (reduceMotionOf(this))
        m_press->setValue(1);
    else
        m_press->forward();
}

void AddTaskButton::mouseMoveEvent(QMouseEvent* event) {
    PressableControl::mouseMoveEvent(event);
    // Leaving the circle while pressed cancels the press: the release opens nothing.
    if (m_tracking && !circle().contains(event->position())) {
        // Cleared first, so further moves and the real release do not start the reverse animation
        // again.
        m_tracking = false;
        release();
        // The base class is handed a release at (-1, -1), outside the circle that starts at 24, to
        // end its press off the press area.
        QMouseEvent cancel(QEvent::MouseButtonRelease, QPointF(-1, -1), event->globalPosition(), Qt::LeftButton,
                           Qt::NoButton, event->modifiers());
        PressableControl::mouseReleaseEvent(&cancel);
    }
}

void AddTaskButton::mouseReleaseEvent(QMouseEvent* event) {
    if (m_tracking && event->button() == Qt::LeftButton) {
        m_tracking = false;
        release();
    }
    // Forwarded even when tracking has already ended, so the base class sees every release.
    PressableControl::mouseReleaseEvent(event);
}

void AddTaskButton::release() {
    if (reduceMotionOf(this))
        m_press->setValue(0);
    else
        m_press->reverse();
}

void AddTaskButton::open() {
    // The haptic tick is the platform's selection feedback; the desktop has none.
    selectionFeedback();
    // The navigator may be null; the location is then empty.
    const QString location = m_navigator ? m_navigator->location() : QString();
    try {
        const SidebarSelection selection = parseSidebarSelection(location, m_container.read(todayAnchorProvider));
        openQuickAdd(m_container, this, QuickAddPresets{selection.areaId, selection.dueDate, selection.projectId});
    } catch (const std::exception& error) {
        logError(QStringLiteral("openQuickAdd:"), QStringLiteral("could not open quick add"), error);
    }
}

void AddTaskButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF base = circle();
    const double s = scale();
    const QPointF centre = base.center();
    // Scaled about the centre, so a full press draws a 51.52 px circle that stays in place.
    const QRectF box(centre.x() - base.width() * s / 2, centre.y() - base.height() * s / 2, base.width() * s,
                     base.height() * s);
    QColor glow = accentColor;
    glow.setAlphaF(0.35);
    QColor lift = AppColors::of(this).textPrimary;
    lift.setAlphaF(0.08);
    ShadowPainter::paint(p, box, box.width() / 2,
                         {BoxShadow{glow, QPointF(0, 6), 16, 0}, BoxShadow{lift, QPointF(0, 2), 4, 0}});
    p.setPen(Qt::NoPen);
    p.setBrush(accentColor);
    p.drawEllipse(box);
    IconPainter::paint(p, box, addGlyph, 28 * s, Qt::white);
    if (keyboardFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(accentColor, 2));
        // The ring's outer edge lies 4 px beyond the circle (3 px offset plus half the 2 px pen),
        // well within the shadow room.
        p.drawEllipse(box.adjusted(-3, -3, 3, 3));
    }
}

} // namespace korvella
