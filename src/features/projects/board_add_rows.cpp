/*
 * Draws and drives two add controls of a board: a "+" that opens quick add on a tap or is dragged
 * after a long press, and an "Add section" row that turns into a name field. Both paint the same
 * circle, and both run a hover animation whose value sets tint and scale. In the first, the press
 * timer separates tap from drag, and a running drag session dims the circle. In the second,
 * m_editing decides who paints, how high the row is and whether a submit counts.
 */
#include "features/projects/board_add_rows.h"

#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "features/projects/section_mutations.h"
#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/animation/deferred_actions.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/hooks/quick_add_hook.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

using namespace std::chrono_literals;

namespace korvella {

namespace {
constexpr char32_t kBoardAddGlyph = 0xE047; // add
const QString kBoardAddRowsSource = QStringLiteral("[BoardAddRows]");

TextStyle boardAddLabelStyle() {
    return TextStyle::make(14, 500);
}
} // namespace

void paintBoardAddCircle(QPainter& p, QPointF center, double hover, const QWidget* context, double opacity) {
    const AppColors& colors = AppColors::of(context);
    // setOpacity replaces the painter's opacity instead of multiplying it, so save and restore
    // keep it, the pen and the brush from leaking to the caller.
    p.save();
    p.setOpacity(opacity);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(center.x() - 11, center.y() - 11, 22, 22);
    const QColor idle = withOpacity(colors.textSecondary, 0.6);
    // Each channel moves in a straight line from the idle ink to the accent. With an idle alpha of
    // 0.6, a hover of 0.5 gives 0.6 + 0.4 × 0.5 = 0.8. At 0 the idle colour is used as it is.
    const QColor ink = hover > 0
                           ? QColor::fromRgbF(float(idle.redF() + (accentColor.redF() - idle.redF()) * hover),
                                              float(idle.greenF() + (accentColor.greenF() - idle.greenF()) * hover),
                                              float(idle.blueF() + (accentColor.blueF() - idle.blueF()) * hover),
                                              float(idle.alphaF() + (1 - idle.alphaF()) * hover))
                           : idle;
    p.setBrush(withOpacity(accentColor, 0.10 * hover));
    p.setPen(QPen(withOpacity(ink, 0.5), 1));
    p.drawEllipse(circle);
    IconPainter::paint(p, circle, kBoardAddGlyph, 16, ink);
    p.restore();
}

// ---- the "+" of a column ------------------------------------------------------------------------------------

BoardAddTaskRow::BoardAddTaskRow(ProviderContainer& container, QString projectId, std::optional<QString> sectionId,
                                 QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_projectId(std::move(projectId))
    , m_sectionId(std::move(sectionId))
    , m_hover(new AnimationController(this, 100ms))
    , m_longPress(new QTimer(this)) {
    setObjectName(QStringLiteral("boardAddTaskRow"));
    setAccessibleName(QStringLiteral("Add task"));
    setAccessibleRole(this, QAccessible::Button);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Fires once per press. A release before that is a tap; once it has fired, the press has
    // become a drag.
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(kLongPress);
    connect(m_longPress, &QTimer::timeout, this, [this] {
        // Cleared first, so the release that ends the drag is not taken for a tap. The drag starts
        // from where the pointer is now, not from where it was pressed.
        m_pressed = false;
        startDrag(QCursor::pos());
    });
    connect(m_hover, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

void BoardAddTaskRow::setHovered(bool hovered) {
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    // With reduced motion the value jumps to its end instead of running there.
    if (reduceMotionOf(this))
        m_hover->setValue(hovered ? 1 : 0);
    else if (hovered)
        m_hover->forward();
    else
        m_hover->reverse();
}

QPixmap BoardAddTaskRow::dragImage(const QWidget* context) {
    const qreal dpr = context ? context->devicePixelRatioF() : 1.0;
    // The pixmap is sized in device pixels but drawn in logical ones: at a ratio of 2 it is 56 ×
    // 56 and the drawing still spans 28. Without a context the ratio is 1.
    QPixmap image(QSize(28, 28) * dpr);
    image.setDevicePixelRatio(dpr);
    // A new pixmap has undefined contents, so it is cleared before the translucent circle goes on.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(0.8);
    p.setBrush(withOpacity(accentColor, 0.15));
    p.setPen(QPen(withOpacity(accentColor, 0.4), 1));
    // The half-unit inset keeps the 1-unit outline inside the image: its outer edge runs from 0 to
    // 28.
    p.drawEllipse(QRectF(0.5, 0.5, 27, 27));
    IconPainter::paint(p, QRectF(0, 0, 28, 28), kBoardAddGlyph, 18, accentColor);
    return image;
}

void BoardAddTaskRow::startDrag(QPoint globalPos) {
    if (m_session)
        return;
    DragSession* session = DragController::of(this)->start(this, DragPayload::of(AddTaskDragPayload{m_projectId}),
                                                           dragImage(this), globalPos);
    // A session may already be over when start returns. Its `ended` signal would then have passed
    // before the connect below, m_session would stay set, and the check above would refuse each
    // later drag.
    if (session->hasEnded())
        return;
    lightImpactFeedback();
    m_session = session;
    // Clearing the session allows the next drag, and the repaint brings the circle back from 0.3
    // to full opacity.
    connect(session, &DragSession::ended, this, [this] {
        m_session = nullptr;
        update();
    });
    update();
}

void BoardAddTaskRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double hover = m_hover->value();
    const double scale = 1.0 + 0.02 * hover;
    // A left margin of 16 plus the radius of 11. Moving there, scaling and moving back grows the
    // circle about its own centre, up to 1.02, instead of away from the corner.
    const QPointF center(16 + 11, height() / 2.0);
    p.translate(center);
    p.scale(scale, scale);
    p.translate(-center);
    paintBoardAddCircle(p, center, hover, this, m_session ? 0.3 : 1.0);
}

void BoardAddTaskRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void BoardAddTaskRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void BoardAddTaskRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_pressGlobal = event->globalPosition().toPoint();
    m_longPress->start();
}

void BoardAddTaskRow::mouseReleaseEvent(QMouseEvent* event) {
    // Has to be read before the timer is stopped, because a timer still running is what proves the
    // press was short. A release outside the row is no tap either.
    const bool tap = m_pressed && m_longPress->isActive() && rect().contains(event->position().toPoint());
    m_longPress->stop();
    m_pressed = false;
    if (!tap)
        return;
    selectionFeedback();
    QuickAddPresets presets;
    presets.projectId = m_projectId;
    presets.sectionId = m_sectionId;
    openQuickAdd(m_container, this, presets);
}

// ---- the add-section row ------------------------------------------------------------------------------------

BoardAddSectionRow::BoardAddSectionRow(ProviderContainer& container, QString projectId, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_projectId(std::move(projectId))
    , m_hover(new AnimationController(this, 100ms))
    , m_field(new QLineEdit(this)) {
    setObjectName(QStringLiteral("boardAddSectionRow"));
    setAccessibleName(QStringLiteral("Add section"));
    setAccessibleRole(this, QAccessible::Button);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_field->setObjectName(QStringLiteral("boardAddSectionField"));
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("Section name"));
    m_field->setFont(boardAddLabelStyle().font());
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    m_field->installEventFilter(this);
    m_field->hide();
    connect(m_field, &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(m_hover, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize BoardAddSectionRow::sizeHint() const {
    // At rest the 22-unit circle with 10 above and below makes 42; while editing, the field's own
    // height with 8 on each side. startEditing and submit call updateGeometry so that the layout
    // asks again.
    return {200, m_editing ? 8 + m_field->sizeHint().height() + 8 : 10 + 22 + 10};
}

void BoardAddSectionRow::setHovered(bool hovered) {
    // Hover is frozen while editing, so entering or leaving the row then changes nothing.
    if (m_editing || m_hovered == hovered)
        return;
    m_hovered = hovered;
    if (reduceMotionOf(this))
        m_hover->setValue(hovered ? 1 : 0);
    else if (hovered)
        m_hover->forward();
    else
        m_hover->reverse();
}

void BoardAddSectionRow::startEditing() {
    if (m_editing)
        return;
    m_editing = true;
    // Reset by hand, since setHovered ignores the pointer from here on and a leave during editing
    // would not take the highlight away.
    m_hovered = false;
    m_hover->setValue(0);
    // The colours are read each time editing starts, so the field fits the theme of that moment.
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Text, AppColors::of(this).textPrimary);
    palette.setColor(QPalette::PlaceholderText, AppColors::of(this).textTertiary);
    m_field->setPalette(palette);
    m_field->clear();
    m_field->show();
    setCursor(Qt::IBeamCursor);
    updateGeometry();
    update();
    // The focus is left until after the frame, when the field that was just shown is in place. The
    // field is also passed as the first argument, beside the action that uses it.
    afterFrame(m_field, [field = m_field] { field->setFocus(Qt::OtherFocusReason); });
}

void BoardAddSectionRow::submit() {
    if (!m_editing)
        return;
    // The text is taken before the field is cleared. m_editing goes false before the field is
    // hidden, because hiding a focused field makes it lose focus, and the event filter would
    // otherwise submit a second time.
    const QString name = m_field->text().trimmed();
    m_editing = false;
    m_field->clear();
    m_field->hide();
    setCursor(Qt::PointingHandCursor);
    updateGeometry();
    update();
    if (name.isEmpty())
        return;
    // The coroutine works on a shared pointer and copies of both strings, so the creation doesn't
    // need this row's members once it is under way.
    auto mutations = std::static_pointer_cast<SectionMutations>(
        m_container.read(sectionMutationsProvider.notifier()).shared_from_this());
    const QString projectId = m_projectId;
    detach(runWithErrorToast(this,
                             [mutations, name, projectId]() -> QCoro::Task<> {
                                 auto creating = mutations->createSection(name, projectId);
                                 co_await creating;
                             }),
           kBoardAddRowsSource);
}

void BoardAddSectionRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int h = m_field->sizeHint().height();
    // The same 8 above the field as in sizeHint, and 16 on each side. A row narrower than 32 gives
    // a width of 0 rather than a negative one.
    m_field->setGeometry(16, 8, std::max(0, width() - 32), h);
}

bool BoardAddSectionRow::eventFilter(QObject* watched, QEvent* event) {
    // Focus leaves the field when the pointer goes down elsewhere: that submits, as Enter does.
    if (watched == m_field && event->type() == QEvent::FocusOut && m_editing) {
        auto* focus = static_cast<QFocusEvent*>(event);
        // Switching to another window or opening a popup, such as the field's context menu, also
        // takes the focus but leaves the typed name in place for later.
        if (focus->reason() != Qt::ActiveWindowFocusReason && focus->reason() != Qt::PopupFocusReason)
            submit();
    }
    // The event is passed on in either case, so the field still handles its own loss of focus.
    return QWidget::eventFilter(watched, event);
}

void BoardAddSectionRow::paintEvent(QPaintEvent*) {
    // The field covers the row now and draws its own text.
    if (m_editing)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double hover = m_hover->value();
    const QString label = QStringLiteral("Add section");
    const TextStyle style = boardAddLabelStyle();
    const double textWidth = QFontMetricsF(style.font()).horizontalAdvance(label);
    const double contentWidth = 22 + 12 + textWidth;
    // Centred in the column, scaled from its middle while hovered.
    const QPointF middle(width() / 2.0, height() / 2.0);
    const double scale = 1.0 + 0.02 * hover;
    p.translate(middle);
    p.scale(scale, scale);
    p.translate(-middle);
    // Circle, gap and text are centred together: a width of 200 and a text of 80 make 114 of
    // content, so it starts at 43. If there is too little room, it starts at 16 and the label gets
    // what is left before a right margin of 16, never less than 0.
    const double left = std::max(16.0, (width() - contentWidth) / 2.0);
    paintBoardAddCircle(p, QPointF(left + 11, middle.y()), hover, this);
    const AppColors& colors = AppColors::of(this);
    const QColor idle = withOpacity(colors.textSecondary, 0.6);
    // The label switches colour halfway through the hover, while the circle beside it blends
    // gradually.
    const QColor ink = hover >= 0.5 ? accentColor : idle;
    paintOneLine(p, QRectF(left + 34, 0, std::max(0.0, width() - left - 34 - 16), height()), style, label, ink);
}

void BoardAddSectionRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void BoardAddSectionRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void BoardAddSectionRow::mouseReleaseEvent(QMouseEvent* event) {
    // While editing, a click on the margin around the field does nothing here, so the typed name
    // is not cleared by a restart.
    if (event->button() == Qt::LeftButton && !m_editing && rect().contains(event->position().toPoint())) {
        selectionFeedback();
        startEditing();
    }
}

} // namespace korvella
