/*
 * Shows an icon and a temperature in one small row and keeps it in step with the forecast and unit
 * providers. A change in either runs refresh(), which works out the content anew, and that content
 * then decides the accessible name, the size, the visibility and what is painted. Size and
 * painting draw on the same metrics, so a change to one must suit the other. The make functions at
 * the end differ in the date and size they pass on.
 */
#include "features/weather/weather_chip.h"

#include "core/state/provider_container.h"
#include "features/weather/weather_days.h"
#include "features/weather/weather_providers.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/text_painting.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMargins>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace korvella {
namespace {

struct WeatherBadgeMetrics {
    double iconSize;
    double gap;
    TextStyle style;
    int height;
    // Under a day heading the chip lines up with the heading's text.
    QMargins insets;
};

// The two looks of the badge. The day size has 20 px at either side and 6 px below its 18 px row,
// so its full height is 24.
WeatherBadgeMetrics weatherBadgeMetrics(WeatherBadge::Size size) {
    if (size == WeatherBadge::Size::header)
        return {18, 4, TextStyle::make(14, 500), 22, QMargins()};
    return {14, 3, TextStyle::make(12, 500), 18, QMargins(20, 0, 20, 6)};
}

} // namespace

WeatherBadge::WeatherBadge(ProviderContainer& container, std::optional<Date> day, Size size, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_day(day)
    , m_size(size) {
    setObjectName(size == Size::header ? QStringLiteral("weatherChip") : QStringLiteral("dayWeatherChip"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The new value is ignored because refresh() reads both providers itself, which lets one
    // callback serve both.
    const auto changed = [this](const auto&) { refresh(); };
    m_watches.push_back(container.listen(weatherForecastProvider, changed));
    m_watches.push_back(container.listen(weatherUnitProvider, changed));
    // Gives the badge its first content without waiting for a provider to change.
    refresh();
}

WeatherBadge::~WeatherBadge() {
    // The watches call into this object, so they go first, while its other members are still
    // alive.
    m_watches.clear();
}

void WeatherBadge::refresh() {
    std::optional<WeatherChipContent> next =
        weatherChipContent(m_container.read(weatherForecastProvider), m_container.read(weatherUnitProvider), m_day);
    // Compared before the move below overwrites the old content. A new layout is asked for only on
    // a real change, while the repaint costs little and is done regardless.
    const bool changed = next != m_content;
    m_content = std::move(next);
    setAccessibleName(m_content ? m_content->accessibleText : QString());
    if (changed)
        updateGeometry();
    applyVisibility();
    update();
}

void WeatherBadge::applyVisibility() {
    // Hidden takes no room in the header or the list. Shown only inside a parent: the hooks make the chip before
    // it has one, and a shown widget without a parent would be a window of its own.
    if (!m_content)
        hide();
    else if (parentWidget())
        show();
}

bool WeatherBadge::event(QEvent* event) {
    // Qt settles a new parent's visibility after this event, so the chip's own comes after the frame.
    if (event->type() == QEvent::ParentChange)
        QTimer::singleShot(0, this, [this] { applyVisibility(); });
    // The base class still gets the event. The timer above has this widget as its context, so it
    // does not fire once the badge is destroyed.
    return QWidget::event(event);
}

QSize WeatherBadge::sizeHint() const {
    if (!m_content)
        return {0, 0};
    const WeatherBadgeMetrics metrics = weatherBadgeMetrics(m_size);
    const double text = tabularFiguresWidth(metrics.style.font(), m_content->temperature);
    // Rounded up, with one spare pixel against clipping. In the header size a text 30.2 wide gives
    // 18 + 4 + 30.2 = 52.2, so 53 + 1 = 54.
    return {int(std::ceil(metrics.iconSize + metrics.gap + text)) + 1 + metrics.insets.left() + metrics.insets.right(),
            metrics.height + metrics.insets.top() + metrics.insets.bottom()};
}

void WeatherBadge::paintEvent(QPaintEvent*) {
    if (!m_content)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const WeatherBadgeMetrics metrics = weatherBadgeMetrics(m_size);
    const QColor muted = AppColors::of(this).textTertiary;
    const double top = metrics.insets.top();
    const double contentWidth = sizeHint().width() - metrics.insets.left() - metrics.insets.right();
    // In a right-to-left layout the row moves as a block to the right edge; the icon still stands
    // left of the temperature.
    const double left = isRightToLeft() ? width() - metrics.insets.right() - contentWidth : metrics.insets.left();
    const QRectF iconBox(left, top + (metrics.height - metrics.iconSize) / 2, metrics.iconSize, metrics.iconSize);
    IconPainter::paint(p, iconBox, m_content->glyph, metrics.iconSize, muted);
    const QFont font = metrics.style.font();
    const QFontMetricsF fm(font);
    // Centres the font's line box in the row, then goes down by the ascent, since text is drawn
    // from its baseline and not from its top.
    const double baseline = top + (metrics.height - fm.height()) / 2 + fm.ascent();
    p.setPen(muted);
    drawTabularFigures(p, QPointF(iconBox.right() + metrics.gap, baseline), font, m_content->temperature);
}

// The date is worked out once, here, and handed to the badge; without one the badge shows the
// current conditions.
WeatherBadge* makeWeatherHeaderBadge(ProviderContainer& container, WeatherViewMode mode, QWidget* parent) {
    std::optional<Date> day;
    if (mode == WeatherViewMode::tomorrow)
        day = weatherBadgeDate(container.read(weatherClockProvider)->nowUtc(), 1);
    return new WeatherBadge(container, day, WeatherBadge::Size::header, parent);
}

QWidget* makeWeatherChip(ProviderContainer& container, Date day, QWidget* parent) {
    const Date today = weatherBadgeDate(container.read(weatherClockProvider)->nowUtc(), 0);
    // Today is passed as no date, which switches the badge from the day's high to the current
    // conditions.
    return new WeatherBadge(container, day == today ? std::nullopt : std::optional<Date>(day),
                            WeatherBadge::Size::header, parent);
}

QWidget* makeDayWeatherChip(ProviderContainer& container, Date day, QWidget* parent) {
    return new WeatherBadge(container, day, WeatherBadge::Size::day, parent);
}

} // namespace korvella
