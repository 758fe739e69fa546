#include "features/tasks/task_property_chips.h"

#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kTaskPropertyChipsCalendarGlyph = 0xE122;
constexpr char32_t kTaskPropertyChipsRepeatGlyph = 0xE3BB;
constexpr char32_t kPlaceGlyph = 0xF2AC;
constexpr char32_t kTaskPropertyChipsInboxGlyph = 0xF126;
const QColor kTodayGreen{0x7A, 0x85, 0x60};

const char* const kTaskPropertyChipsWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kTaskPropertyChipsMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

TextStyle labelStyle() {
    return TextStyle::make(12, 500);
}

} // namespace

// ---- TaskPropertyChip ------------------------------------------------------------------------------------

TaskPropertyChip::TaskPropertyChip(std::function<void()> onTap, QWidget* parent)
    : PressableControl(std::move(onTap), parent)
    , m_hover(new AnimationController(this, std::chrono::milliseconds(100))) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_hover, &AnimationController::valueChanged, this, [this] { update(); });
}

double TaskPropertyChip::hoverProgress() const {
    return m_hover->value();
}

void TaskPropertyChip::setContent(char32_t glyph, double iconSize, QString label, QColor color, double maxLabelWidth) {
    m_glyph = glyph;
    m_iconSize = iconSize;
    m_label = std::move(label);
    m_color = color;
    m_maxLabelWidth = maxLabelWidth;
    updateGeometry();
    update();
}

QSize TaskPropertyChip::sizeHint() const {
    double w = 6 + m_iconSize + 6;
    if (!m_label.isEmpty()) {
        const double text = std::ceil(QFontMetricsF(labelStyle().font()).horizontalAdvance(m_label));
        w += 4 + (m_maxLabelWidth > 0 ? std::min(text, m_maxLabelWidth) : text);
    }
    return {int(std::ceil(w)), 28};
}

QSize TaskPropertyChip::minimumSizeHint() const {
    return sizeHint();
}

void TaskPropertyChip::enterEvent(QEnterEvent* event) {
    PressableControl::enterEvent(event);
    if (reduceMotionOf(this))
        m_hover->setValue(1);
    else
        m_hover->animateTo(1);
}

void TaskPropertyChip::leaveEvent(QEvent* event) {
    PressableControl::leaveEvent(event);
    if (reduceMotionOf(this))
        m_hover->setValue(0);
    else
        m_hover->animateTo(0);
}

void TaskPropertyChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF box(rect());
    if (const double t = m_hover->value(); t > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.textPrimary, 0.05 * t));
        p.drawRoundedRect(box, 4, 4);
    }
    const QColor color = m_color.isValid() ? m_color : colors.textSecondary;
    IconPainter::paint(p, QRectF(6, (box.height() - m_iconSize) / 2, m_iconSize, m_iconSize), m_glyph, m_iconSize,
                       color);
    if (!m_label.isEmpty()) {
        const QFont font = labelStyle().font();
        p.setFont(font);
        p.setPen(color);
        const QRectF text(6 + m_iconSize + 4, 0, box.width() - (6 + m_iconSize + 4) - 6, box.height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(font).elidedText(m_label, Qt::ElideRight, text.width() + 0.5));
    }
    if (keyboardFocus())
        paintFocusRing(p, box, 4);
}

// ---- SchedulePropertyChip --------------------------------------------------------------------------------

SchedulePropertyChip::SchedulePropertyChip(std::function<void()> onTap, const Clock& clock, QWidget* parent)
    : TaskPropertyChip(std::move(onTap), parent)
    , m_clock(clock) {
    setValue(std::nullopt, false);
}

QString SchedulePropertyChip::labelFor(Date today, Date day) {
    const std::int64_t d = today.daysTo(day);
    if (d == 0)
        return QStringLiteral("Today");
    if (d == 1)
        return QStringLiteral("Tomorrow");
    if (d == -1)
        return QStringLiteral("Yesterday");
    if (d >= 2 && d <= 6)
        return QLatin1String(kTaskPropertyChipsWeekdays[day.weekday()]);
    return QLatin1String(kTaskPropertyChipsMonths[day.month() - 1]) + QLatin1Char(' ') + QString::number(day.day());
}

QColor SchedulePropertyChip::colorFor(Date today, Date day) {
    if (day < today)
        return warningRed;
    if (day == today)
        return kTodayGreen;
    return accentColor;
}

void SchedulePropertyChip::setValue(const std::optional<DateTime>& date, bool isRecurring) {
    const char32_t glyph = isRecurring ? kTaskPropertyChipsRepeatGlyph : kTaskPropertyChipsCalendarGlyph;
    if (!date)
        return setContent(glyph, 16, QString(), QColor(), 80);
    const Date today = m_clock.today();
    const Date day = date->toLocal().date();
    setContent(glyph, 16, labelFor(today, day), colorFor(today, day), 80);
}

// ---- PriorityPropertyChip --------------------------------------------------------------------------------

PriorityPropertyChip::PriorityPropertyChip(char32_t icon, QColor color, std::function<void()> onTap, QWidget* parent)
    : TaskPropertyChip(std::move(onTap), parent) {
    setValue(icon, color);
}

void PriorityPropertyChip::setValue(char32_t icon, QColor color) {
    setContent(icon, 18, QString(), color, 0);
}

// ---- LocationPropertyChip --------------------------------------------------------------------------------

LocationPropertyChip::LocationPropertyChip(std::function<void()> onTap, QWidget* parent)
    : TaskPropertyChip(std::move(onTap), parent) {
    setValue(std::nullopt, std::nullopt, {});
}

LocationPropertyChip::Resolved LocationPropertyChip::resolve(const std::optional<QString>& areaId,
                                                             const std::optional<QString>& projectId,
                                                             const QList<AreaWithProjects>& areas) {
    Resolved out;
    if (projectId) {
        // Only the projects listed directly under the areas; sub-projects are not searched.
        for (const AreaWithProjects& area : areas) {
            for (const ProjectWithSubprojects& project : area.projects()) {
                if (project.id() != *projectId)
                    continue;
                if (!out.label)
                    out.label = project.name();
                if (!out.color)
                    out.color = parseRgbHexColor(project.color());
            }
        }
    }
    if (areaId) {
        for (const AreaWithProjects& area : areas) {
            if (area.id() != *areaId)
                continue;
            if (!out.label)
                out.label = area.name();
            if (!out.color)
                out.color = parseRgbHexColor(area.color());
            break;
        }
    }
    return out;
}

void LocationPropertyChip::setValue(const std::optional<QString>& areaId, const std::optional<QString>& projectId,
                                    const QList<AreaWithProjects>& areas) {
    const Resolved r = resolve(areaId, projectId, areas);
    setContent(r.label ? kPlaceGlyph : kTaskPropertyChipsInboxGlyph, 16, r.label.value_or(QString()),
               r.color.value_or(QColor()), 100);
}

} // namespace korvella
