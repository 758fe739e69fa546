#include "shared/components/sidebar/sidebar_area_row.h"

#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/icon/material_icon_resolver.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/sidebar/sidebar_add_button.h"
#include "shared/components/sidebar/sidebar_count_text.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace korvella {

using namespace std::chrono_literals;

namespace {

constexpr char32_t kAreaRowDragGlyph = 0xE207;      // drag_indicator
constexpr char32_t kAreaRowExpandedGlyph = 0xE353;  // keyboard_arrow_down
constexpr char32_t kAreaRowCollapsedGlyph = 0xE355; // keyboard_arrow_right
constexpr double kAreaRowRadius = 8;
constexpr int kAreaRowChevronWidth = 22;
constexpr int kAreaRowPadding = 8;

// The strip over the row's left edge that lifts the area; the drag begins on the first move of a press.
class SidebarAreaDragHandle : public QWidget {
public:
    SidebarAreaDragHandle(SidebarAreaRow* row, std::function<double()> opacity)
        : QWidget(row)
        , m_row(row)
        , m_opacity(std::move(opacity)) {
        setCursor(Qt::OpenHandCursor);
        setToolTip(QStringLiteral("Drag to reorder"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const double opacity = m_opacity();
        if (opacity <= 0)
            return;
        QPainter p(this);
        p.setOpacity(opacity);
        IconPainter::paint(p, QRectF(rect()), kAreaRowDragGlyph, 16, withOpacity(AppColors::of(this).textPrimary, 0.6));
    }
    void mousePressEvent(QMouseEvent* event) override {
        m_armed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        event->accept();
        if (!m_armed || !(event->buttons() & Qt::LeftButton))
            return;
        m_armed = false;
        m_row->startDrag(event->globalPosition().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        m_armed = false;
        event->accept();
    }

private:
    SidebarAreaRow* m_row;
    std::function<double()> m_opacity;
    bool m_armed = false;
};

// The chevron that shows or hides the area's projects; a 22 by 32 target that takes every click on it.
class SidebarAreaChevron : public PressableControl {
public:
    SidebarAreaChevron(std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent) {
        setFixedSize(kAreaRowChevronWidth, SidebarAreaRow::kHeight);
    }
    void setExpanded(bool expanded, const QString& areaName) {
        m_expanded = expanded;
        setAccessibleName((expanded ? QStringLiteral("Collapse ") : QStringLiteral("Expand ")) + areaName);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        IconPainter::paint(p, QRectF(rect()), m_expanded ? kAreaRowExpandedGlyph : kAreaRowCollapsedGlyph, 14,
                           AppColors::of(this).textTertiary);
        if (keyboardFocus())
            paintFocusRing(p, QRectF(rect()).adjusted(2, 5, -2, -5), 6);
    }

private:
    bool m_expanded = true;
};

} // namespace

SidebarAreaRow::SidebarAreaRow(State state, Actions actions, RouteNavigator* navigator, QWidget* parent)
    : PressableControl({}, parent)
    , m_state(std::move(state))
    , m_actions(std::move(actions))
    , m_navigator(navigator)
    , m_addFade(new AnimationController(this, 150ms))
    , m_handleFade(new AnimationController(this, 120ms))
    , m_dragFade(new AnimationController(this, 150ms))
    , m_opacity(new QGraphicsOpacityEffect(this)) {
    setObjectName(QStringLiteral("sidebarAreaRow"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    setOnPressed([this] {
        if (m_navigator)
            m_navigator->go(QStringLiteral("/areas/") + m_state.area.id());
    });
    m_handle = new SidebarAreaDragHandle(this, [this] { return handleOpacity(); });
    m_add = new SidebarAddButton(
        QStringLiteral("Add project"),
        [this] {
            if (m_actions.onAddProject)
                m_actions.onAddProject();
        },
        this);
    m_chevron = new SidebarAreaChevron(
        [this] {
            if (m_actions.onToggleExpanded)
                m_actions.onToggleExpanded();
        },
        this);
    m_opacity->setEnabled(false);
    setGraphicsEffect(m_opacity);
    connect(m_addFade, &AnimationController::valueChanged, this, [this](double v) { m_add->setOpacity(v); });
    connect(m_handleFade, &AnimationController::valueChanged, m_handle, qOverload<>(&QWidget::update));
    connect(m_dragFade, &AnimationController::valueChanged, this, [this] {
        m_opacity->setOpacity(rowOpacity());
        m_opacity->setEnabled(rowOpacity() < 1);
    });
    applyState(false);
}

void SidebarAreaRow::setState(State state) {
    m_state = std::move(state);
    applyState(!reduceMotionOf(this));
}

void SidebarAreaRow::applyState(bool animate) {
    const auto to = [animate](AnimationController* fade, bool on) {
        if (animate)
            fade->animateTo(on ? 1 : 0);
        else
            fade->setValue(on ? 1 : 0);
    };
    to(m_addFade, m_state.hovered);
    to(m_handleFade, handleTakesPointer());
    to(m_dragFade, m_state.dragging);
    m_add->setOpacity(m_addFade->value());
    m_add->setAttribute(Qt::WA_TransparentForMouseEvents, !m_state.hovered);
    m_add->setFocusPolicy(m_state.hovered ? Qt::StrongFocus : Qt::NoFocus);
    m_handle->setAttribute(Qt::WA_TransparentForMouseEvents, !handleTakesPointer());
    // While dragged the handle's own place stays empty.
    m_handle->setVisible(!m_state.dragging);
    m_chevron->setVisible(showsChevron());
    static_cast<SidebarAreaChevron*>(m_chevron)->setExpanded(m_state.expanded, m_state.area.name());
    m_opacity->setOpacity(rowOpacity());
    m_opacity->setEnabled(rowOpacity() < 1);
    setAccessibleName(accessibleLabel(m_state));
    placeChildren();
    update();
}

QString SidebarAreaRow::accessibleLabel(const State& state) {
    QStringList parts{state.area.name(), QStringLiteral("Area")};
    if (state.selected)
        parts << QStringLiteral("Selected");
    if (const qsizetype n = state.area.projects().size(); n >= 1)
        parts << QStringLiteral("%1 projects").arg(n);
    return parts.join(QStringLiteral(", "));
}

SidebarAreaRow::Look SidebarAreaRow::lookFor(const State& state, const AppColors& colors) {
    Look look;
    if (state.selected)
        look.fill = withOpacity(accentColor, 0.10);
    else if (state.hovered)
        look.fill = withOpacity(colors.textPrimary, 0.03);
    look.icon = state.selected ? accentColor : parseRgbHexColor(state.area.color()).value_or(colors.textSecondary);
    look.nameWeight = state.selected ? 700 : 600;
    return look;
}

QRectF SidebarAreaRow::boxRect() const {
    return QRectF(kHandleOutset, 0, std::max(0, width() - kHandleOutset), height());
}

double SidebarAreaRow::handleOpacity() const {
    return m_handleFade->value();
}

double SidebarAreaRow::rowOpacity() const {
    return 1.0 - 0.5 * m_dragFade->value();
}

QRectF SidebarAreaRow::trailingRect() const {
    const QRectF box = boxRect();
    double right = box.right() - 2;
    if (showsChevron())
        right -= kAreaRowChevronWidth;
    return QRectF(right - m_add->width(), box.top(), m_add->width(), box.height());
}

void SidebarAreaRow::placeChildren() {
    m_handle->setGeometry(0, 0, kHandleWidth, height());
    const QRectF add = trailingRect();
    m_add->move(int(add.left()), int(add.center().y() - m_add->height() / 2.0));
    m_chevron->move(int(boxRect().right() - 2 - kAreaRowChevronWidth), 0);
    m_handle->raise();
}

void SidebarAreaRow::resizeEvent(QResizeEvent* event) {
    PressableControl::resizeEvent(event);
    placeChildren();
}

void SidebarAreaRow::startDrag(QPoint globalPos) {
    if (m_state.dragging)
        return;
    lightImpactFeedback();
    const QPixmap image = m_actions.dragFeedback ? m_actions.dragFeedback() : grab(boxRect().toRect());
    const QPoint hotSpot(kSidebarDragChipHandleX, qRound(image.height() / image.devicePixelRatioF() / 2));
    DragSession* drag = DragController::of(this)->start(
        this, DragPayload::of(AreaDragData{m_state.area.id(), m_state.area.name()}), image, globalPos, hotSpot);
    connect(drag, &DragSession::ended, this, [this](bool dropped) {
        const auto& done = dropped ? m_actions.onDragCompleted : m_actions.onDragCancelled;
        if (done)
            done();
    });
    if (m_actions.onDragStarted)
        m_actions.onDragStarted();
}

void SidebarAreaRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        if (m_actions.onContextMenu)
            m_actions.onContextMenu(event->globalPosition().toPoint());
        return;
    }
    PressableControl::mousePressEvent(event);
}

void SidebarAreaRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() & Qt::ShiftModifier)) {
        event->accept();
        if (m_actions.onContextMenu)
            m_actions.onContextMenu(mapToGlobal(boxRect().center().toPoint()));
        return;
    }
    PressableControl::keyPressEvent(event);
}

void SidebarAreaRow::enterEvent(QEnterEvent* event) {
    PressableControl::enterEvent(event);
    if (m_actions.onHoverChanged)
        m_actions.onHoverChanged(true);
}

void SidebarAreaRow::leaveEvent(QEvent* event) {
    PressableControl::leaveEvent(event);
    if (m_actions.onHoverChanged)
        m_actions.onHoverChanged(false);
}

void SidebarAreaRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const Look look = lookFor(m_state, colors);
    const QRectF box = boxRect();
    if (look.fill.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(look.fill);
        p.drawRoundedRect(box, kAreaRowRadius, kAreaRowRadius);
    }
    const QRectF icon(box.left() + kAreaRowPadding, box.center().y() - 8, 16, 16);
    IconPainter::paint(p, icon, resolveMaterialIcon(m_state.area.icon()), 16, look.icon);

    double right = trailingRect().left() - 4;
    if (showsCount()) {
        const QSizeF count = SidebarCountText::measure(m_state.openCount);
        SidebarCountText::paint(p, QRectF(right - count.width(), box.top(), count.width(), box.height()),
                                m_state.openCount, colors.textSecondary);
        right -= count.width() + 6;
    }
    const double nameLeft = icon.right() + 10;
    paintOneLine(p, QRectF(nameLeft, box.top(), std::max(0.0, right - nameLeft), box.height()),
                 TextStyle::make(13.5, look.nameWeight, -0.005, 1.3), m_state.area.name(), colors.textPrimary);
    if (keyboardFocus())
        paintFocusRing(p, box, kAreaRowRadius);
}

} // namespace korvella
