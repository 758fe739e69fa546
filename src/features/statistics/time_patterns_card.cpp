/*
 * Draws when work gets done: the best hour and day, an optional peak chip, a heatmap of 24 hours
 * and a chart of seven weekdays. StatsChartCard builds these blocks and owns the single animation
 * controller that fades in all hour cells; each cell derives its own opacity from the shared value
 * and its delay. The free functions hold the rules for colours, delays and scaling, and the
 * widgets apply them. The controller must exist before the cells are built and start after they
 * have connected to it.
 */
#include "features/statistics/time_patterns_card.h"

#include "features/statistics/stats_insight.h"
#include "features/statistics/stats_number_forms.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

using namespace std::chrono_literals;

constexpr char32_t kBestHourGlyph = 0xE556; // schedule
constexpr char32_t kBestDayGlyph = 0xE122;  // calendar_today
constexpr char32_t kPeakGlyph = 0xE3E6;     // bolt
// The grid height enters heightFor, gridRect and the cell layout, so the card grows with it and
// the cells follow.
constexpr double kHeatGridHeight = 120;
constexpr double kHeatGap = 4;
constexpr double kWeeklyRowHeight = 100;
constexpr double kPatternTitleHeight = 20;

} // namespace

// No activity shows the plain base colour, while even the smallest positive intensity starts from
// the accent colour at 0.2 opacity, so one task is already distinguishable from none.
QColor heatColor(const QColor& base, double intensity) {
    // The negated test sends NaN to the base colour too.
    if (!(intensity > 0))
        return base;
    return blendColors(withOpacity(accentColor, 0.2), accentColor, std::min(1.0, intensity));
}

// The compact form of formatHourLabel for the narrow cells: 0 is "12a", 9 is "9a", 12 is "12p" and
// 23 is "11p". It expects an hour from 0 to 23.
QString shortHourLabel(int hour) {
    if (hour == 0)
        return QStringLiteral("12a");
    if (hour >= 1 && hour <= 11)
        return QString::number(hour) + QLatin1Char('a');
    if (hour == 12)
        return QStringLiteral("12p");
    return QString::number(hour - 12) + QLatin1Char('p');
}

// Row plus column, so cells on one diagonal share a delay and the fade runs from corner to corner.
// Hour 0 starts at once; hour 23 sits in row 2, column 7 and waits (2 + 7) * 12 = 108 ms.
int hourCellDelayMs(int hour) {
    return (hour / 8 + hour % 8) * 12;
}

// Maps the shared progress t, from 0 to 1, to the opacity of one cell. A delay of 108 ms starts at
// 108 / 700, about 0.154, and is complete 0.15 later, at about 0.304.
double hourCellOpacity(double t, int delayMs) {
    // The 700 has to equal the controller's duration in StatsChartCard, or the delays are no
    // longer milliseconds. Capping the start at 0.85 leaves every cell its full 0.15 for the fade,
    // so the division below never meets zero.
    const double s = std::clamp(delayMs / 700.0, 0.0, 0.85);
    const double e = std::clamp(s + 0.15, 0.0, 1.0);
    if (t <= s)
        return 0;
    if (t >= e)
        return 1;
    return std::clamp(Curves::easeOutCubic()((t - s) / (e - s)), 0.0, 1.0);
}

// Hours without a data point count as 0, so the source may leave out idle hours. If an hour occurs
// twice, the first entry wins.
qint64 hourlyCount(const QList<HourlyDataPoint>& hourly, int hour) {
    for (const HourlyDataPoint& p : hourly)
        if (p.hour() == hour)
            return p.tasksCompleted();
    return 0;
}

// Returns 1 for an empty list but 0 for a list of zeros, so a caller still has to check before
// dividing.
qint64 hourlyMaximum(const QList<HourlyDataPoint>& hourly) {
    if (hourly.isEmpty())
        return 1;
    qint64 m = hourly.first().tasksCompleted();
    for (const HourlyDataPoint& p : hourly)
        m = std::max(m, p.tasksCompleted());
    return m;
}

// Guarantees a point for every weekday: a day that is absent from the data gets one built from its
// index and name, so its column keeps a label.
DayOfWeekDataPoint weeklyColumnPoint(const QList<DayOfWeekDataPoint>& daily, int day) {
    for (const DayOfWeekDataPoint& p : daily)
        if (p.dayOfWeek() == day)
            return p;
    return DayOfWeekDataPoint(DayOfWeekDataPoint::Fields{.dayOfWeek = day, .dayName = statsDayLabel(day)});
}

// Scales against the busiest day with a floor for small counts: 1 of 50 would be 0.02 and becomes
// 0.08, while 25 of 50 stays 0.5. Zero gets no bar at all, which keeps it distinct from the floor.
double weeklyBarFraction(qint64 count, qint64 maximum) {
    if (maximum < 1 || count < 1)
        return 0;
    return std::clamp(double(count) / double(maximum), 0.08, 1.0);
}

// ---- HourCell ----------------------------------------------------------------------------------------------

HourCell::HourCell(int hour, double intensity, qint64 count, const AnimationController* animation, int delayMs,
                   bool animationsDisabled, QWidget* parent)
    : QWidget(parent)
    , m_hour(hour)
    , m_intensity(intensity)
    , m_animation(animation)
    , m_delayMs(delayMs)
    , m_animationsDisabled(animationsDisabled) {
    setObjectName(QStringLiteral("hourCell"));
    // The tooltip carries the exact count, which the cell itself shows only as a colour.
    setToolTip(formatHourLabel(hour) + QStringLiteral(": ") + statsWhole(count) + QStringLiteral(" completed"));
    // The cell holds the controller without owning it, so the controller has to stay alive as long
    // as the cell paints. Without animation there is nothing to repaint for, and no connection is
    // made.
    if (animation && !animationsDisabled)
        connect(animation, &AnimationController::valueChanged, this, [this] { update(); });
}

QColor HourCell::fillColor() const {
    return heatColor(AppColors::of(this).background, m_intensity);
}

QColor HourCell::labelColor() const {
    // Above half intensity the fill is close to the accent colour and the label turns white; at
    // exactly 0.5 it still uses the text colour.
    return m_intensity > 0.5 ? QColor(Qt::white) : withOpacity(AppColors::of(this).textPrimary, 0.7);
}

double HourCell::opacity() const {
    // Without a controller or with animations disabled the cell is simply opaque, whatever
    // progress the controller reports.
    if (m_animationsDisabled || !m_animation)
        return 1;
    return hourCellOpacity(m_animation->value(), m_delayMs);
}

void HourCell::paintEvent(QPaintEvent*) {
    const double o = opacity();
    // Before its delay has passed the cell paints nothing, and the card drawn by the parent shows
    // through.
    if (o <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(o);
    p.setPen(Qt::NoPen);
    p.setBrush(fillColor());
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    const TextStyle style = TextStyle::make(11, 600);
    p.setFont(style.font());
    p.setPen(labelColor());
    p.drawText(rect(), Qt::AlignCenter, shortHourLabel(m_hour));
}

// ---- HourlyHeatmap -----------------------------------------------------------------------------------------

HourlyHeatmap::HourlyHeatmap(const QList<HourlyDataPoint>& hourly, const AnimationController* animation,
                             bool animationsDisabled, QWidget* parent)
    : StatsBlock(parent) {
    setObjectName(QStringLiteral("hourlyHeatmap"));
    setAccessibleName(QStringLiteral("Hourly activity heatmap showing task completions by hour of day"));
    const qint64 maximum = hourlyMaximum(hourly);
    for (int h = 0; h < 24; ++h) {
        const qint64 count = hourlyCount(hourly, h);
        // Relative to the busiest hour: 3 tasks against a maximum of 12 give 0.25. The check
        // covers a history of zeros, whose maximum is 0.
        const double intensity = maximum < 1 ? 0.0 : double(count) / double(maximum);
        m_cells.append(new HourCell(h, intensity, count, animation, hourCellDelayMs(h), animationsDisabled, this));
    }
}

// Title 20, gap 12, grid 120, gap 12 and legend 14. gridRect and the legend position in paintEvent
// use the same steps.
int HourlyHeatmap::heightFor(int) const {
    return int(statsMetrics::cardPadding * 2 + kPatternTitleHeight + 12 + kHeatGridHeight + 12 + 14);
}

QRectF HourlyHeatmap::gridRect() const {
    const double pad = statsMetrics::cardPadding;
    return QRectF(pad, pad + kPatternTitleHeight + 12, width() - 2 * pad, kHeatGridHeight);
}

// Lays out three rows of eight hours. A cell is half as high as wide unless the grid height limits
// it, and is at least 8 high. On a grid 348 wide a cell is 40 by 20, so the rows take 68 of the
// 120 and begin 26 below the grid's top.
void HourlyHeatmap::resizeEvent(QResizeEvent*) {
    const QRectF grid = gridRect();
    const double cellW = (grid.width() - 7 * kHeatGap) / 8;
    const double cellH = std::max(8.0, std::min(cellW / 2, (grid.height() - 2 * kHeatGap) / 3));
    const double top = grid.top() + (grid.height() - (3 * cellH + 2 * kHeatGap)) / 2;
    for (int h = 0; h < 24; ++h) {
        const int row = h / 8;
        // Only the columns are mirrored for right-to-left; the rows still run from early to late.
        const int col = isRightToLeft() ? 7 - h % 8 : h % 8;
        // Rounds outwards to whole pixels, because widget geometry is integral; the visible gap
        // can therefore be slightly less than 4.
        m_cells[h]->setGeometry(
            QRectF(grid.left() + col * (cellW + kHeatGap), top + row * (cellH + kHeatGap), cellW, cellH)
                .toAlignedRect());
    }
}

// Paints the card, title and legend only. The cells are child widgets and draw themselves on top.
void HourlyHeatmap::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    paintStatsCard(p, rect(), colors);
    const double pad = statsMetrics::cardPadding;
    paintOneLine(p, QRectF(pad, pad, width() - 2 * pad, kPatternTitleHeight), statsTitleStyle(),
                 QStringLiteral("Hourly Activity"), colors.textPrimary);
    // The legend: "Less", five swatches, "More", centred.
    const TextStyle style = TextStyle::make(11, 500);
    const QFontMetricsF metrics(style.font());
    const QString less = QStringLiteral("Less");
    const QString more = QStringLiteral("More");
    const double swatch = 12;
    // Must equal the distance x travels below, or the legend is no longer centred: both words, 6
    // on either side of the swatches, five swatches of 12 and four gaps of 3.
    const double total = metrics.horizontalAdvance(less) + 6 + 5 * swatch + 4 * 3 + 6 + metrics.horizontalAdvance(more);
    const double y = gridRect().bottom() + 12;
    double x = width() / 2.0 - total / 2;
    p.setFont(style.font());
    p.setPen(colors.textSecondary);
    p.drawText(QRectF(x, y, metrics.horizontalAdvance(less) + 1, 14), Qt::AlignLeft | Qt::AlignVCenter, less);
    x += metrics.horizontalAdvance(less) + 6;
    const double steps[] = {0, 0.25, 0.5, 0.75, 1};
    for (double step : steps) {
        // The swatch for 0 is filled with the background colour, so only an outline makes it
        // visible.
        p.setPen(step > 0 ? QPen(Qt::NoPen) : QPen(colors.border, 1));
        p.setBrush(heatColor(colors.background, step));
        p.drawRoundedRect(QRectF(x + 0.5, y + 1.5, swatch - 1, swatch - 1), 3, 3);
        x += swatch + 3;
    }
    // The loop has already added 3 after the last swatch; this brings the space before "More" to
    // 6, the same as after "Less".
    x += 3;
    p.setPen(colors.textSecondary);
    p.drawText(QRectF(x, y, metrics.horizontalAdvance(more) + 1, 14), Qt::AlignLeft | Qt::AlignVCenter, more);
}

// ---- WeeklyPatternChart ------------------------------------------------------------------------------------

WeeklyPatternChart::WeeklyPatternChart(const QList<DayOfWeekDataPoint>& daily, QWidget* parent)
    : StatsBlock(parent) {
    setObjectName(QStringLiteral("weeklyPatternChart"));
    setAccessibleName(QStringLiteral("Weekly pattern chart showing task completions by day of week"));
    if (!daily.isEmpty()) {
        // Starts from the first entry and not from 0; a maximum below 1 is left to
        // weeklyBarFraction, which then draws no bar.
        m_max = daily.first().tasksCompleted();
        for (const DayOfWeekDataPoint& p : daily)
            m_max = std::max(m_max, p.tasksCompleted());
    }
    // Stores exactly seven points, Sunday first, whatever the order or gaps of the input, so the
    // rest of the class can index by day.
    for (int j = 0; j < 7; ++j)
        m_columns.append(weeklyColumnPoint(daily, j));
}

int WeeklyPatternChart::heightFor(int) const {
    return int(statsMetrics::cardPadding * 2 + kPatternTitleHeight + 12 + kWeeklyRowHeight);
}

QRectF WeeklyPatternChart::rowRect() const {
    const double pad = statsMetrics::cardPadding;
    return QRectF(pad, pad + kPatternTitleHeight + 12, width() - 2 * pad, kWeeklyRowHeight);
}

// The bar of a day in widget coordinates, or a null rectangle when there is nothing to draw. The
// row of 100 keeps 16 above for the count and 18 below for the day name, leaving 66: half the
// maximum is 33 high, and the 0.08 floor about 5.
QRectF WeeklyPatternChart::barRect(int day) const {
    const DayOfWeekDataPoint& point = m_columns[std::clamp(day, 0, 6)];
    const double fraction = weeklyBarFraction(point.tasksCompleted(), m_max);
    if (fraction <= 0)
        return {};
    const QRectF row = rowRect();
    const double column = row.width() / 7;
    const int visual = isRightToLeft() ? 6 - day : day;
    const double areaTop = row.top() + 16;
    const double areaBottom = row.bottom() - 18;
    const double h = (areaBottom - areaTop) * fraction;
    // Leaves 4 on each side of the bar within its column, but never lets it become thinner than 4.
    const double barW = std::max(4.0, column - 8);
    return QRectF(row.left() + visual * column + (column - barW) / 2, areaBottom - h, barW, h);
}

void WeeklyPatternChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    paintStatsCard(p, rect(), colors);
    const double pad = statsMetrics::cardPadding;
    paintOneLine(p, QRectF(pad, pad, width() - 2 * pad, kPatternTitleHeight), statsTitleStyle(),
                 QStringLiteral("Weekly Pattern"), colors.textPrimary);
    const QRectF row = rowRect();
    const double column = row.width() / 7;
    const TextStyle small = TextStyle::make(11, 600);
    p.setFont(small.font());
    for (int j = 0; j < 7; ++j) {
        // The same mirroring as in barRect, so the count and name stay in the column of their bar.
        const int visual = isRightToLeft() ? 6 - j : j;
        const QRectF cell(row.left() + visual * column, row.top(), column, row.height());
        const DayOfWeekDataPoint& point = m_columns[j];
        const QRectF bar = barRect(j);
        if (point.tasksCompleted() > 0) {
            p.setPen(colors.textSecondary);
            // Places the 14 high count 2 above the bar. For the tallest bar this is exactly the
            // top of the row, thanks to the 16 reserved there.
            const double top = bar.isNull() ? row.top() : bar.top() - 16;
            p.drawText(QRectF(cell.left(), top, cell.width(), 14), Qt::AlignCenter, statsWhole(point.tasksCompleted()));
        }
        if (!bar.isNull()) {
            p.setPen(Qt::NoPen);
            p.setBrush(accentColor);
            const double r = std::min(4.0, bar.height() / 2);
            p.drawRoundedRect(bar, r, r);
        }
        p.setPen(colors.textSecondary);
        // Shortens the name to three characters, "Sunday" to "Sun", to fit the column.
        p.drawText(QRectF(cell.left(), row.bottom() - 14, cell.width(), 14), Qt::AlignCenter, point.dayName().left(3));
    }
}

// ---- BestTimesCard -----------------------------------------------------------------------------------------

BestTimesCard::BestTimesCard(const TimePatternsData& patterns, QWidget* parent)
    : StatsBlock(parent)
    , m_hour(formatHourLabel(patterns.mostProductiveHour()))
    , m_day(statsDayLabel(patterns.mostProductiveDay())) {
    setObjectName(QStringLiteral("bestTimesCard"));
    setAccessibleName(QStringLiteral("Best Hour: ") + m_hour + QStringLiteral(". Best Day: ") + m_day);
}

// Icon 24, gap 6, label 16, gap 2 and value 22. The painted offsets follow from it: the label at
// 30 and the value at 48.
int BestTimesCard::heightFor(int) const {
    return statsMetrics::cardPadding * 2 + 24 + 6 + 16 + 2 + 22;
}

void BestTimesCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    paintStatsCard(p, rect(), colors);
    const double pad = statsMetrics::cardPadding;
    const double half = width() / 2.0;
    p.setPen(QPen(colors.border, 1));
    p.drawLine(QPointF(half, pad), QPointF(half, height() - pad));
    // Draws one half of the card. The index is the logical position, mirrored for right-to-left,
    // so the callers below need not care about direction.
    const auto column = [&](int index, char32_t glyph, const QString& label, const QString& value) {
        const int visual = isRightToLeft() ? 1 - index : index;
        const QRectF col(visual * half, pad, half, height() - 2 * pad);
        IconPainter::paint(p, QRectF(col.center().x() - 12, col.top(), 24, 24), glyph, 22, accentColor);
        const TextBlock l{.style = statsLabelStyle(), .text = label, .alignment = Qt::AlignHCenter, .maxLines = 1};
        l.paint(p, QRectF(col.left() + 8, col.top() + 30, col.width() - 16, 16), colors.textSecondary);
        const TextBlock v{
            .style = TextStyle::make(17, 800), .text = value, .alignment = Qt::AlignHCenter, .maxLines = 1};
        v.paint(p, QRectF(col.left() + 8, col.top() + 48, col.width() - 16, 22), colors.textPrimary);
    };
    column(0, kBestHourGlyph, QStringLiteral("Best Hour"), m_hour);
    column(1, kBestDayGlyph, QStringLiteral("Best Day"), m_day);
}

// ---- PeakWindowChip ----------------------------------------------------------------------------------------

PeakWindowChip::PeakWindowChip(QString window, QWidget* parent)
    : StatsBlock(parent)
    , m_window(std::move(window)) {
    setObjectName(QStringLiteral("peakWindowChip"));
    setAccessibleName(text());
}

QString PeakWindowChip::text() const {
    return QStringLiteral("Peak: ") + m_window;
}

int PeakWindowChip::heightFor(int) const {
    return 34;
}

void PeakWindowChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const TextStyle style = TextStyle::make(13, 600);
    const double textW = QFontMetricsF(style.font()).horizontalAdvance(text()) + 2;
    // Padding 12, icon 16, gap 6, the text and padding 12. The chip is only as wide as its text
    // needs and stops at the widget's width; the label then gets whatever remains beside the icon.
    const double w = std::min<double>(width(), 12 + 16 + 6 + textW + 12);
    const QRectF box(isRightToLeft() ? width() - w : 0, 0, w, height());
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(accentColor, 0.12));
    p.drawRoundedRect(box, 10, 10);
    const bool rtl = isRightToLeft();
    // The icon takes the leading side and the label rectangle is measured from its inner edge, so
    // both mirror together.
    const QRectF icon(rtl ? box.right() - 12 - 16 : box.left() + 12, box.center().y() - 8, 16, 16);
    IconPainter::paint(p, icon, kPeakGlyph, 16, accentColor);
    const QRectF label = rtl ? QRectF(box.left() + 12, box.top(), icon.left() - 6 - box.left() - 12, box.height())
                             : QRectF(icon.right() + 6, box.top(), box.right() - 12 - icon.right() - 6, box.height());
    paintOneLine(p, label, style, text(), colors.textPrimary);
}

// ---- StatsChartCard ----------------------------------------------------------------------------------------

StatsChartCard::StatsChartCard(const TimePatternsData& patterns, QWidget* parent)
    : StatsColumn(statsMetrics::gap, false, parent)
    , m_cells(new AnimationController(this, 700ms)) {
    setObjectName(QStringLiteral("statsChartCard"));
    const bool disabled = animationsDisabledOf(this);
    // Blocks are added in reading order from top to bottom, so moving an add call moves the block.
    m_best = new BestTimesCard(patterns);
    add(m_best);
    // The window is optional and the chip has no empty form, so without one no chip is added.
    if (patterns.peakProductivityWindow()) {
        m_peak = new PeakWindowChip(*patterns.peakProductivityWindow());
        add(m_peak);
    }
    m_heatmap = new HourlyHeatmap(patterns.hourly(), m_cells, disabled);
    add(m_heatmap);
    m_weekly = new WeeklyPatternChart(patterns.daily());
    add(m_weekly);
    // Comes last so that every cell is connected before the value begins to move. With animations
    // disabled the controller goes straight to its end value, which agrees with the cells being
    // opaque from the start.
    if (disabled)
        m_cells->setValue(1.0);
    else
        m_cells->forward(0.0);
}

} // namespace korvella
