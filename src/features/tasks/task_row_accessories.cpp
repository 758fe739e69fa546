#include "features/tasks/task_row_accessories.h"

#include "features/tasks/due_labels.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QBoxLayout>
#include <QCursor>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kTaskRowAccessoriesCalendarGlyph = 0xE122;
constexpr char32_t kTaskRowAccessoriesFlagGlyph = 0xE28E;
constexpr char32_t kTaskRowAccessoriesMoveGlyph = 0xE2C7;
constexpr char32_t kTaskRowAccessoriesMoreGlyph = 0xE402;
constexpr char32_t kTaskRowAccessoriesRepeatGlyph = 0xE3BB;
constexpr char32_t kTaskRowAccessoriesAddGlyph = 0xE047;
constexpr char32_t kTaskRowAccessoriesInboxGlyph = 0xF126;
constexpr char32_t kTaskRowAccessoriesDoneGlyph = 0xE159;
constexpr char32_t kFilterOffGlyph = 0xF0500;
constexpr char32_t kSunGlyph = 0xF4BC;

const QColor kTaskRowAccessoriesDoneGreen{0x7A, 0x85, 0x60};
const CubicBezierCurve kHoverCurve(0, 0, 0.58, 1);

// Shows `text` beside the pointer over `view` (the views time the delay themselves).
void showToolTipNow(QWidget* view, const QString& text) {
    if (!text.isEmpty() && view->underMouse())
        QToolTip::showText(QCursor::pos(), text, view);
}

} // namespace

// ---- HoverActionButton -----------------------------------------------------------------------------------

HoverActionButton::HoverActionButton(char32_t glyph, QString label, ChipColor color,
                                     std::function<void(QWidget* anchor)> onTap, QWidget* parent)
    : PressableControl({}, parent)
    , m_glyph(glyph)
    , m_label(std::move(label))
    , m_color(color)
    , m_hover(new AnimationController(this, std::chrono::milliseconds(150))) {
    setAccessibleName(m_label);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus); // the row's keys reach these actions
    setOnPressed([this, onTap = std::move(onTap)] {
        selectionFeedback();
        if (onTap)
            onTap(this);
    });
    m_tooltip.setSingleShot(true);
    m_tooltip.setInterval(tooltipDelayMs);
    connect(&m_tooltip, &QTimer::timeout, this, [this] { showToolTipNow(this, m_label); });
    connect(m_hover, &AnimationController::valueChanged, this, [this] { update(); });
}

double HoverActionButton::hoverProgress() const {
    return kHoverCurve(m_hover->value());
}

QColor HoverActionButton::currentIconColor() const {
    return blendColors(m_color.resolve(this), accentColor, hoverProgress());
}

bool HoverActionButton::event(QEvent* event) {
    // The label's tooltip keeps its own delay.
    if (event->type() == QEvent::ToolTip)
        return true;
    return PressableControl::event(event);
}

void HoverActionButton::enterEvent(QEnterEvent* event) {
    PressableControl::enterEvent(event);
    if (reduceMotionOf(this))
        m_hover->setValue(1);
    else
        m_hover->animateTo(1);
    m_tooltip.start();
}

void HoverActionButton::leaveEvent(QEvent* event) {
    PressableControl::leaveEvent(event);
    if (reduceMotionOf(this))
        m_hover->setValue(0);
    else
        m_hover->animateTo(0);
    m_tooltip.stop();
    QToolTip::hideText();
}

void HoverActionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = hoverProgress();
    const QRectF box(rect());
    if (t > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(AppColors::of(this).textPrimary, 0.06 * t));
        p.drawRoundedRect(box, 4, 4);
    }
    IconPainter::paint(p, box.adjusted(4, 4, -4, -4), m_glyph, 14, currentIconColor());
    if (keyboardFocus())
        paintFocusRing(p, box, 4);
}

// ---- TaskRowHoverActions ---------------------------------------------------------------------------------

TaskRowHoverActions::TaskRowHoverActions(Handlers handlers, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("taskRowHoverActions"));
    const ChipColor color = ChipColor::palette(&AppColors::textSecondary, 0.6);
    m_due = new HoverActionButton(kTaskRowAccessoriesCalendarGlyph, QStringLiteral("Set due date"), color,
                                  std::move(handlers.setDueDate), this);
    m_priority = new HoverActionButton(kTaskRowAccessoriesFlagGlyph, QStringLiteral("Set priority"), color,
                                       std::move(handlers.setPriority), this);
    m_move = new HoverActionButton(kTaskRowAccessoriesMoveGlyph, QStringLiteral("Move to location"), color,
                                   std::move(handlers.moveToLocation), this);
    m_more = new HoverActionButton(kTaskRowAccessoriesMoreGlyph, QStringLiteral("More actions"), color,
                                   std::move(handlers.moreActions), this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 4, 0);
    row->setSpacing(0);
    for (auto* button : {m_due, m_priority, m_move, m_more})
        row->addWidget(button);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// ---- PriorityRing ----------------------------------------------------------------------------------------

PriorityRing::PriorityRing(TaskPriority priority, QWidget* parent)
    : QWidget(parent)
    , m_priority(priority) {
    setFixedSize(16, 16);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PriorityRing::setPriority(TaskPriority priority) {
    m_priority = priority;
    update();
}

std::pair<std::optional<QColor>, double> PriorityRing::ringOf(TaskPriority priority) {
    switch (priority) {
    case TaskPriority::high:
        return {warningRed, 2};
    case TaskPriority::medium:
        return {QColor(0xD9, 0x9C, 0x3B), 2};
    case TaskPriority::low:
        return {QColor(0x3E, 0x57, 0x66), 2};
    case TaskPriority::none:
        break;
    }
    return {std::nullopt, 1.5};
}

void PriorityRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto [color, width] = ringOf(m_priority);
    p.setPen(QPen(color ? *color : AppColors::of(this).borderStrong, width));
    p.setBrush(Qt::NoBrush);
    const double inset = width / 2;
    p.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
}

// ---- PreviewDueLabel -------------------------------------------------------------------------------------

PreviewDueLabel::PreviewDueLabel(QWidget* parent)
    : InlineChip(parent) {
    m_tooltip.setSingleShot(true);
    m_tooltip.setInterval(tooltipDelayMs);
    connect(&m_tooltip, &QTimer::timeout, this, [this] { showToolTipNow(this, m_tooltipText); });
}

void PreviewDueLabel::setInput(const Input& input, const DayLabelContext& context) {
    Look look;
    m_overdue = false;
    m_tooltipText.clear();
    if (input.dueDate) {
        m_overdue = dueDayOf(*input.dueDate, !input.hasTime, *context.zone) < context.clock->today();
        if (input.recurring) {
            look.glyph = kTaskRowAccessoriesRepeatGlyph;
            look.iconSize = 10;
            look.iconGap = 2;
            look.iconColor = ChipColor(accentColor);
            m_tooltipText = input.recurrenceText.value_or(QString());
        }
        look.text = formatRelativeDay(input.dueDate, !input.hasTime, input.hasTime, context);
        look.style = TextStyle::make(11, 500);
        look.textColor = m_overdue ? ChipColor(kOverdueRed) : ChipColor::palette(&AppColors::textSecondary);
    }
    setLook(std::move(look));
    setVisible(input.dueDate.has_value());
}

bool PreviewDueLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip)
        return true;
    return InlineChip::event(event);
}

void PreviewDueLabel::enterEvent(QEnterEvent* event) {
    InlineChip::enterEvent(event);
    if (!m_tooltipText.isEmpty())
        m_tooltip.start();
}

void PreviewDueLabel::leaveEvent(QEvent* event) {
    InlineChip::leaveEvent(event);
    m_tooltip.stop();
}

// ---- empty states ----------------------------------------------------------------------------------------

EmptyStateActionButton::EmptyStateActionButton(char32_t glyph, QString label, bool filled,
                                               std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_glyph(glyph)
    , m_label(std::move(label))
    , m_filled(filled) {
    setAccessibleName(m_label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize EmptyStateActionButton::sizeHint() const {
    const QFontMetricsF fm(TextStyle::make(14, 600).font());
    return {int(std::ceil(18 + 18 + 8 + fm.horizontalAdvance(m_label) + 20)), 38};
}

void EmptyStateActionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const double radius = box.height() / 2;
    const AppColors& colors = AppColors::of(this);
    QColor ink = m_filled ? QColor(Qt::white) : accentColor;
    p.setPen(Qt::NoPen);
    if (m_filled) {
        QColor fill = accentColor;
        if (pressed())
            fill = fill.darker(112);
        else if (hovered())
            fill = fill.lighter(106);
        p.setBrush(fill);
        p.drawRoundedRect(box, radius, radius);
    } else if (hovered() || pressed()) {
        p.setBrush(withOpacity(colors.textPrimary, pressed() ? 0.08 : 0.05));
        p.drawRoundedRect(box, radius, radius);
    }
    IconPainter::paint(p, QRectF(18, (box.height() - 18) / 2, 18, 18), m_glyph, 18, ink);
    p.setFont(TextStyle::make(14, 600).font());
    p.setPen(ink);
    p.drawText(QRectF(18 + 18 + 8, 0, box.width() - 44 - 16, box.height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
    if (keyboardFocus())
        paintFocusRing(p, box, radius);
}

InboxEmptyState::InboxEmptyState(std::function<void()> onAdd, QWidget* parent)
    : EmptyState(
          {.icon = kTaskRowAccessoriesInboxGlyph,
           .title = QStringLiteral("Inbox Zero"),
           .subtitle = QStringLiteral("New tasks land here until you file them.")},
          new EmptyStateActionButton(kTaskRowAccessoriesAddGlyph, QStringLiteral("Add task"), true, std::move(onAdd)),
          parent) {
    setObjectName(QStringLiteral("inboxEmptyState"));
}

CompletedEmptyState::CompletedEmptyState(QWidget* parent)
    : EmptyState({.icon = kTaskRowAccessoriesDoneGlyph,
                  .title = QStringLiteral("No completed tasks"),
                  .subtitle = QStringLiteral("Tasks you complete will appear here."),
                  .iconColor = withOpacity(kTaskRowAccessoriesDoneGreen, 0.7)},
                 nullptr, parent) {
    setObjectName(QStringLiteral("completedEmptyState"));
}

PriorityFilterEmptyState::PriorityFilterEmptyState(const QString& message, std::function<void()> onClear,
                                                   QWidget* parent)
    : EmptyState(
          {.icon = kFilterOffGlyph, .title = QStringLiteral("No matching tasks"), .subtitle = message},
          new EmptyStateActionButton(kFilterOffGlyph, QStringLiteral("Clear filters"), false, std::move(onClear)),
          parent) {
    // The default icon colour is the secondary text at 50 %, as this state wants.
    setObjectName(QStringLiteral("priorityFilterEmptyState"));
}

TodayEmptyState::TodayEmptyState(const QString& title, const QString& message, std::function<void()> onAdd,
                                 QWidget* parent)
    : EmptyState(
          {.icon = kSunGlyph, .title = title, .subtitle = message},
          new EmptyStateActionButton(kTaskRowAccessoriesAddGlyph, QStringLiteral("Add task"), true, std::move(onAdd)),
          parent) {
    setObjectName(QStringLiteral("todayEmptyState"));
}

} // namespace korvella
