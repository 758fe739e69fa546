#pragma once

#include "data/models/analytics.h"
#include "features/statistics/statistics_parts.h"

#include <QColor>
#include <QString>

#include <optional>

namespace korvella {

// "This Week", "This Month", "This Year", "All Time".
QString statsRangeLabel(StatsRange range);
// "Sunday" .. "Saturday" for 0 .. 6; "No data" without a day. A day outside the table reads "No data" too.
QString statsDayLabel(std::optional<qint64> day);
// "12 AM", "9 AM", "12 PM", "1 PM"; "No data" without an hour.
QString formatHourLabel(std::optional<qint64> hour);

// The headline sentence of the statistics page: the first of seven rules that applies.
QString statsInsightText(const AnalyticsStats& stats, const StreaksData& streaks, StatsRange range,
                         const TimePatternsData& patterns, const ProjectsAnalyticsData& projects);

// The headline sentence in bold, wrapped over as many lines as it needs.
class StatsInsight : public StatsBlock {
    Q_OBJECT
public:
    StatsInsight(const AnalyticsStats& stats, const StreaksData& streaks, StatsRange range,
                 const TimePatternsData& patterns, const ProjectsAnalyticsData& projects, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    int heightFor(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

// The four totals of the range: completed (highlighted), created, active days and the average per day.
class StatsSummaryRow : public StatsEqualRow {
    Q_OBJECT
public:
    explicit StatsSummaryRow(const AnalyticsStats& stats, QWidget* parent = nullptr);
};

// One streak figure: its glyph and value in the tile's colour (none: the tertiary and primary text colours), the
// label under it, the tooltip over the whole tile.
class StreakTile : public StatsBlock {
    Q_OBJECT
public:
    StreakTile(QString value, QString label, QString tooltip, char32_t glyph, std::optional<QColor> color,
               QWidget* parent = nullptr);
    const QString& value() const { return m_value; }
    const QString& label() const { return m_label; }
    const std::optional<QColor>& color() const { return m_color; }
    int heightFor(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_value;
    QString m_label;
    char32_t m_glyph;
    std::optional<QColor> m_color;
};

// The slate of the streak tiles.
inline const QColor statsSlate{0x3E, 0x57, 0x66};

// The current streak, the longest and the best day.
class StreaksRow : public StatsEqualRow {
    Q_OBJECT
public:
    explicit StreaksRow(const StreaksData& streaks, QWidget* parent = nullptr);
    QList<StreakTile*> tiles() const;
};

} // namespace korvella
