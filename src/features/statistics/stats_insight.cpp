/*
 * Turns statistics data into words and small cards: the headline sentence, a row of totals and a
 * row of streak tiles. The label functions come first because the sentence is assembled from them,
 * and they answer a missing value with "No data", which the sentence rules test for. The widgets
 * receive their figures in the constructor and paint from the strings kept then, so new data needs
 * new widgets. Each heightFor here adds up the same offsets that the matching paintEvent uses, so
 * the two have to change together.
 */
#include "features/statistics/stats_insight.h"

#include "features/statistics/stats_number_forms.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/text_painting.h"

#include <QPainter>

#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kStreakCurrentGlyph = 0xE392; // local_fire_department
constexpr char32_t kStreakLongestGlyph = 0xE22C; // emoji_events
constexpr char32_t kStreakBestDayGlyph = 0xE67F; // trending_up

// Starts at Sunday because day 0 means Sunday here; the 0 to 6 check in statsDayLabel depends on
// the seven entries.
const char* const kInsightDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kInsightMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Shared by measuring and painting in StatsInsight: with two different styles the text could wrap
// onto more lines than the height allows.
TextStyle insightStyle() {
    return TextStyle::make(20, 700, 0, 1.3);
}

} // namespace

QString statsRangeLabel(StatsRange range) {
    switch (range) {
    case StatsRange::week:
        return QStringLiteral("This Week");
    case StatsRange::month:
        return QStringLiteral("This Month");
    case StatsRange::year:
        return QStringLiteral("This Year");
    // Leaves the switch for the final return, so every path yields a label. Without a default case
    // a compiler can still warn about an enumerator that is not handled.
    case StatsRange::all:
        break;
    }
    return QStringLiteral("All Time");
}

QString statsDayLabel(std::optional<qint64> day) {
    // The empty check has to stand first, since the range checks dereference the optional. The
    // range check also guards the table lookup below.
    if (!day || *day < 0 || *day > 6)
        return QStringLiteral("No data");
    return QString::fromLatin1(kInsightDayNames[*day]);
}

// Converts a 24-hour value to the 12-hour clock, where hours 0 and 12 both read 12: 0 gives "12
// AM", 9 gives "9 AM", 12 gives "12 PM" and 23 gives 23 - 12, "11 PM".
QString formatHourLabel(std::optional<qint64> hour) {
    if (!hour)
        return QStringLiteral("No data");
    const qint64 h = *hour;
    if (h == 0)
        return QStringLiteral("12 AM");
    if (h >= 1 && h <= 11)
        return statsWhole(h) + QStringLiteral(" AM");
    if (h == 12)
        return QStringLiteral("12 PM");
    return statsWhole(h - 12) + QStringLiteral(" PM");
}

// The rules are tried from top to bottom and the first match returns, so their order is their
// priority. A streak of 7 days wins over 50 completed tasks, and a later rule may rely on the
// earlier ones having failed.
QString statsInsightText(const AnalyticsStats& stats, const StreaksData& streaks, StatsRange range,
                         const TimePatternsData& patterns, const ProjectsAnalyticsData& projects) {
    const qint64 n = stats.tasks().completed();
    const qint64 c = streaks.dailyCompletion().current();
    // Lowercased for use inside a sentence, as in "12 tasks this week".
    const QString rangeWord = statsRangeLabel(range).toLower();
    if (c >= 7)
        return QStringLiteral("You're on a ") + statsWhole(c) +
               QStringLiteral("-day completion streak — your longest is ") +
               statsWhole(streaks.dailyCompletion().longest()) + QStringLiteral(".");
    if (n >= 10)
        return QStringLiteral("You knocked out ") + statsWhole(n) + QStringLiteral(" tasks ") + rangeWord +
               QStringLiteral(" — that's ") + statsOneDecimal(stats.tasks().avgPerDay()) + QStringLiteral(" per day.");
    // Counts of 5 to 9 pass by this rule on purpose of its upper bound: they reach the pattern and
    // project rules below and fall to the last sentence when neither applies.
    if (n >= 1 && n <= 4)
        return QStringLiteral("You completed ") + statsWhole(n) + QStringLiteral(" tasks ") + rangeWord +
               QStringLiteral(". Keep the momentum going.");
    const QString day = statsDayLabel(patterns.mostProductiveDay());
    // Comparing with the "No data" text rejects a day outside 0 to 6 as well as a missing one,
    // which a plain check of the optional would let through.
    if (patterns.mostProductiveHour() && day != QStringLiteral("No data"))
        return QStringLiteral("You're most productive around ") + formatHourLabel(patterns.mostProductiveHour()) +
               QStringLiteral(" on ") + day + QStringLiteral("s.");
    if (projects.neglectedProjects().size() >= 2)
        return statsWhole(projects.neglectedProjects().size()) +
               QStringLiteral(" projects haven't seen activity in over 2 weeks.");
    // Tested this late so that a range without completions can still show a pattern or the
    // neglected projects.
    if (n <= 0)
        return QStringLiteral("Start completing tasks to see your insights here.");
    // Only counts from 5 to 9 get this far, because the rules above return for all others.
    return QStringLiteral("You completed ") + statsWhole(n) + QStringLiteral(" tasks ") + rangeWord +
           QStringLiteral(".");
}

// ---- StatsInsight ------------------------------------------------------------------------------------------

StatsInsight::StatsInsight(const AnalyticsStats& stats, const StreaksData& streaks, StatsRange range,
                           const TimePatternsData& patterns, const ProjectsAnalyticsData& projects, QWidget* parent)
    : StatsBlock(parent)
    , m_text(statsInsightText(stats, streaks, range, patterns, projects)) {
    setObjectName(QStringLiteral("statsInsight"));
    setAccessibleName(m_text);
}

// Wraps the text at the given width, but at no less than 40, so a tiny or zero width before layout
// does not ask for one endless column. The result is rounded up so the last line is not cut, and
// the 4 extra pixels hold the 2 pixel top offset of paintEvent plus 2 below.
int StatsInsight::heightFor(int width) const {
    const TextBlock block{.style = insightStyle(), .text = m_text};
    return int(std::ceil(block.measure(std::max(40, width)).height())) + 4;
}

void StatsInsight::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const TextBlock block{
        .style = insightStyle(), .text = m_text, .alignment = isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft};
    block.paint(p, QRectF(rect()).adjusted(0, 2, 0, 0), AppColors::of(this).textPrimary);
}

// ---- StatsSummaryRow ---------------------------------------------------------------------------------------

StatsSummaryRow::StatsSummaryRow(const AnalyticsStats& stats, QWidget* parent)
    : StatsEqualRow(
          {new StatsMetricTile(statsWhole(stats.tasks().completed()), QStringLiteral("completed"), true),
           new StatsMetricTile(statsWhole(stats.tasks().created()), QStringLiteral("created"), false),
           new StatsMetricTile(statsWhole(stats.engagement().activeDays()), QStringLiteral("active days"), false),
           new StatsMetricTile(statsOneDecimal(stats.tasks().avgPerDay()), QStringLiteral("avg/day"), false)},
          8, parent) {
    setObjectName(QStringLiteral("statsSummaryRow"));
    // Uses the same formatters as the tiles, so a screen reader announces exactly the figures that
    // are drawn.
    setAccessibleName(QStringLiteral("Statistics: ") + statsWhole(stats.tasks().completed()) +
                      QStringLiteral(" completed, ") + statsWhole(stats.tasks().created()) +
                      QStringLiteral(" created, ") + statsWhole(stats.engagement().activeDays()) +
                      QStringLiteral(" active days, ") + statsOneDecimal(stats.tasks().avgPerDay()) +
                      QStringLiteral(" avg per day"));
}

// ---- StreakTile --------------------------------------------------------------------------------------------

StreakTile::StreakTile(QString value, QString label, QString tooltip, char32_t glyph, std::optional<QColor> color,
                       QWidget* parent)
    : StatsBlock(parent)
    , m_value(std::move(value))
    , m_label(std::move(label))
    , m_glyph(glyph)
    , m_color(std::move(color)) {
    setObjectName(QStringLiteral("streakTile"));
    setToolTip(tooltip);
    // Built from the members because the value and label parameters have already been moved from.
    setAccessibleName(m_value + QLatin1Char(' ') + m_label);
}

// From the top: icon 20, gap 6, figure 30, gap 2, label 18. paintEvent starts the figure at 26 (20
// + 6) and the label at 58 (26 + 30 + 2).
int StreakTile::heightFor(int) const {
    return statsMetrics::cardPadding * 2 + 20 + 6 + 30 + 2 + 18;
}

void StreakTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    paintStatsCard(p, rect(), colors);
    const double pad = 14;
    const QRectF inner = QRectF(rect()).adjusted(pad, statsMetrics::cardPadding, -pad, -statsMetrics::cardPadding);
    // In a right-to-left layout the icon moves to the right edge and both texts align right, so
    // the three stay on one side.
    const bool rtl = isRightToLeft();
    const Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft;
    const QRectF icon(rtl ? inner.right() - 20 : inner.left(), inner.top(), 20, 20);
    IconPainter::paint(p, icon, m_glyph, 20, m_color.value_or(colors.textTertiary));
    paintStatsFigures(p, QRectF(inner.left(), inner.top() + 26, inner.width(), 30), statsValueStyle(), m_value,
                      m_color.value_or(colors.textPrimary), start);
    const TextBlock label{.style = statsLabelStyle(), .text = m_label, .alignment = start, .maxLines = 1};
    label.paint(p, QRectF(inner.left(), inner.top() + 58, inner.width(), 18), colors.textSecondary);
}

// ---- StreaksRow --------------------------------------------------------------------------------------------

namespace {

// Builds the tiles in display order. The colour carries meaning: an empty optional makes
// StreakTile fall back to its plain text colours.
QList<QWidget*> streakTilesOf(const StreaksData& streaks) {
    const qint64 current = streaks.dailyCompletion().current();
    const qint64 longest = streaks.dailyCompletion().longest();
    QString bestLabel = QStringLiteral("best day");
    if (streaks.bestDayDate()) {
        const Date d = streaks.bestDayDate()->date();
        // The clamp keeps the lookup inside the twelve entries; month 3 reads entry 2, so March 7
        // becomes "Mar 7".
        bestLabel = QString::fromLatin1(kInsightMonths[std::clamp(d.month(), 1, 12) - 1]) + QLatin1Char(' ') +
                    QString::number(d.day());
    }
    // The current streak is accented from 1 day on. The longest is slate only while it is ahead: 4
    // against 9 colours it, 9 against 9 leaves it plain.
    return {new StreakTile(statsWhole(current), QStringLiteral("day streak"),
                           QStringLiteral("Consecutive days completing at least one task"), kStreakCurrentGlyph,
                           current >= 1 ? std::optional<QColor>(accentColor) : std::nullopt),
            new StreakTile(statsWhole(longest), QStringLiteral("longest"),
                           QStringLiteral("Your all-time longest completion streak"), kStreakLongestGlyph,
                           current < longest ? std::optional<QColor>(statsSlate) : std::nullopt),
            new StreakTile(statsWhole(streaks.bestDayCount()), bestLabel,
                           QStringLiteral("Most tasks completed in a single day"), kStreakBestDayGlyph,
                           streaks.bestDayCount() >= 1 ? std::optional<QColor>(statsSlate) : std::nullopt)};
}

} // namespace

StreaksRow::StreaksRow(const StreaksData& streaks, QWidget* parent)
    : StatsEqualRow(streakTilesOf(streaks), 8, parent) {
    setObjectName(QStringLiteral("streaksRow"));
    setAccessibleName(QStringLiteral("Streaks. Current: ") + statsWhole(streaks.dailyCompletion().current()) +
                      QStringLiteral(" days. Longest: ") + statsWhole(streaks.dailyCompletion().longest()) +
                      QStringLiteral(" days. Best day: ") + statsWhole(streaks.bestDayCount()) +
                      QStringLiteral(" tasks."));
}

QList<StreakTile*> StreaksRow::tiles() const {
    QList<StreakTile*> out;
    // qobject_cast gives null for a null cell or another widget type, so the list holds only live
    // streak tiles, in cell order.
    for (const auto& cell : cells())
        if (auto* tile = qobject_cast<StreakTile*>(cell.data()))
            out.append(tile);
    return out;
}

} // namespace korvella
