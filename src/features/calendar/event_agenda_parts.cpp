/*
 * Provides the small widgets a day's list is built from, plus the press handling that event rows
 * inherit. EventPressRow turns raw mouse events into two callbacks: the press records a position
 * and starts a timer, a move may stop that timer, and the release decides between a tap and
 * nothing. The other widgets paint themselves from the theme, fading colours through one helper,
 * and pass clicks on to a callback or the quick-add modal. The text helpers are free functions, so
 * a row can measure its text with the same code that it paints with.
 */
#include "features/calendar/event_agenda_parts.h"

#include "data/models/task.h"
#include "features/quick_add/quick_add_modal.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/motion_settings.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTimer>

namespace korvella {
namespace {

constexpr char32_t kAgendaAddGlyph = 0xE047;
constexpr int kAgendaLongPressMs = 500;

QColor agendaWithAlpha(QColor color, double alpha) {
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

} // namespace

// Empty text, or a width or line limit of zero or less, gives an empty list, so a caller that
// multiplies the line count by a line height adds no height.
QStringList agendaElidedLines(const QString& text, const QFont& font, int width, int maxLines) {
    QStringList lines;
    if (text.isEmpty() || width <= 0 || maxLines <= 0)
        return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    // A single word wider than the line is broken inside the word instead of running past the
    // edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    const QFontMetrics metrics(font);
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before the line's length is read: it decides how much text the
        // line takes and so where the next one starts.
        line.setLineWidth(width);
        // The last allowed line takes all the remaining text, not just what fits, so that
        // elidedText sees the overflow and adds the ellipsis. With maxLines 2 this happens once
        // one line is stored. simplified() turns line breaks in the rest into spaces, keeping it
        // on one line.
        if (lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart()).simplified();
            lines << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QString dayListHeadingText(Date day) {
    const QLocale english(QLocale::English);
    // QDate counts weekdays from 1 for Monday to 7 for Sunday, the same numbering QLocale::dayName
    // takes, so no shift is needed.
    const QDate date(int(day.year()), day.month(), day.day());
    return english.dayName(date.dayOfWeek(), QLocale::LongFormat) + QStringLiteral(", ") +
           english.monthName(day.month(), QLocale::LongFormat) + QLatin1Char(' ') + QString::number(day.day());
}

QString dayListCountText(int count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
}

EventPressRow::EventPressRow(QWidget* parent)
    : QWidget(parent)
    , m_longPress(new QTimer(this)) {
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(kAgendaLongPressMs);
    connect(m_longPress, &QTimer::timeout, this, [this] {
        // Set before the menu callback and even without one, so the release that ends a hold is
        // never also a tap.
        m_longPressed = true;
        if (onMenu)
            onMenu(m_pressGlobal);
    });
    setCursor(Qt::PointingHandCursor);
}

void EventPressRow::mousePressEvent(QMouseEvent* event) {
    // Kept in global coordinates because it serves twice: as the origin for measuring movement and
    // as the place where a long press opens the menu.
    m_pressGlobal = event->globalPosition().toPoint();
    m_longPressed = false;
    m_pressed = event->button() == Qt::LeftButton;
    if (m_pressed)
        m_longPress->start();
    event->accept();
}

void EventPressRow::mouseMoveEvent(QMouseEvent* event) {
    // Moving more than 8 px, counted as horizontal plus vertical distance, cancels the hold: 5
    // across and 4 down is 9 and stops it, 4 and 4 does not. Only the timer ends; a release still
    // inside the row counts as a tap.
    if (m_longPress->isActive() && (event->globalPosition().toPoint() - m_pressGlobal).manhattanLength() > 8)
        m_longPress->stop();
    QWidget::mouseMoveEvent(event);
}

void EventPressRow::mouseReleaseEvent(QMouseEvent* event) {
    m_longPress->stop();
    // A right release asks for the menu at the pointer. A left release is a tap only if the left
    // button went down here, the hold has not fired and the pointer is still inside, so dragging
    // off the row cancels it.
    if (event->button() == Qt::RightButton) {
        if (onMenu)
            onMenu(event->globalPosition().toPoint());
    } else if (event->button() == Qt::LeftButton && m_pressed && !m_longPressed && rect().contains(event->pos())) {
        if (onTap)
            onTap(event->pos());
    }
    m_pressed = false;
    event->accept();
}

DayListHeading::DayListHeading(ProviderContainer& container, Date day, int count, QColor textColor, QWidget* parent)
    : QWidget(parent)
    , m_dateText(dayListHeadingText(day))
    , m_countText(dayListCountText(count))
    , m_color(textColor)
    , m_add(new AddToDayButton(container, day, this)) {
    setObjectName(QStringLiteral("dayListHeading"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize DayListHeading::sizeHint() const {
    return {320, 40};
}

// No layout manages the button, so it is placed here, at the right edge and vertically centred: in
// 320 by 40 a 28 px button lands at x 292, y 6.
void DayListHeading::resizeEvent(QResizeEvent*) {
    const QSize button = m_add->sizeHint();
    m_add->setGeometry(width() - button.width(), (height() - button.height()) / 2, button.width(), button.height());
}

void DayListHeading::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Theme& theme = Theme::of(this);
    QFont bold = theme.text.titleSmall.font();
    bold.setBold(true);
    const QFont small = theme.text.bodySmall.font();
    // Text stops 8 px short of the button: 320 - 28 - 8 leaves 284.
    const int room = width() - m_add->width() - 8;
    const QFontMetrics boldMetrics(bold);
    const QString date = boldMetrics.elidedText(m_dateText, Qt::ElideRight, room);
    p.setFont(bold);
    p.setPen(m_color);
    p.drawText(QRect(0, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter, date);
    // Measured from the elided date, so the count follows what is really drawn. A date that fills
    // the room leaves the count out altogether.
    const int countLeft = boldMetrics.horizontalAdvance(date) + 8;
    if (countLeft < room) {
        p.setFont(small);
        p.setPen(agendaWithAlpha(m_color, 0.6));
        p.drawText(QRect(countLeft, 0, room - countLeft, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(small).elidedText(m_countText, Qt::ElideRight, room - countLeft));
    }
}

AddToDayButton::AddToDayButton(ProviderContainer& container, Date day, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_day(day) {
    setObjectName(QStringLiteral("addToDayButton"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Add to this day"));
}

void AddToDayButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(agendaWithAlpha(accentColor, 0.1));
    // Inset by a pixel so the smoothed edge is not clipped by the widget's bounds.
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    IconPainter::paint(p, QRectF(rect()), kAgendaAddGlyph, 18, accentColor);
}

void AddToDayButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->pos()))
        return;
    selectionFeedback();
    if (onAdd) {
        onAdd(m_day);
        return;
    }
    QuickAddModalInputs inputs;
    inputs.dueDate = DateTime::localMidnight(m_day);
    showQuickAddModal(m_container, this, inputs, defaultQuickAddOptions(m_container, nullptr));
}

AgendaDivider::AgendaDivider(QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AgendaDivider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // At the hinted height of 9 the top is 4.5 - 0.5 = 4, a whole pixel, so the line fills exactly
    // one row and stays sharp.
    p.fillRect(QRectF(0, height() / 2.0 - 0.5, width(), 1), agendaWithAlpha(AppColors::of(this).border, 0.3));
}

NothingScheduled::NothingScheduled(QColor textColor, QWidget* parent)
    : QWidget(parent)
    , m_color(textColor) {
    setObjectName(QStringLiteral("nothingScheduled"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void NothingScheduled::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(Theme::of(this).text.bodyMedium.font());
    p.setPen(agendaWithAlpha(m_color, 0.6));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Nothing scheduled"));
}

// Only the completed state is taken from the task, once; a later change to the task needs a new
// circle.
TaskCheckCircle::TaskCheckCircle(const Task& task, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_completed(task.completedAt().has_value())
    , m_onTap(std::move(onTap)) {
    setFixedSize(18, 18);
    setCursor(Qt::PointingHandCursor);
}

void TaskCheckCircle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 1.5 px pen is centred on the path, so half of it, 0.75, is kept free on each side.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    if (!m_completed) {
        p.setPen(QPen(AppColors::of(this).border, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(box);
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x7A, 0x85, 0x60));
    p.drawEllipse(box);
    // The points are in pixels of the fixed 18 by 18 size and do not scale with the widget.
    QPainterPath check;
    check.moveTo(4.5, 9.2);
    check.lineTo(7.6, 12.2);
    check.lineTo(13.5, 6.0);
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(check);
}

// Only reports the click; the circle does not switch its own state.
void TaskCheckCircle::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && m_onTap)
        m_onTap();
}

} // namespace korvella
