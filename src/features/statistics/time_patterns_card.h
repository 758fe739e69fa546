#pragma once

#include "data/models/analytics.h"
#include "features/statistics/statistics_parts.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

namespace korvella {

class AnimationController;

// The colour of an intensity: `base` at 0 and below, else the accent from 20 % opacity (0) to full (1), every
// channel blended.
QColor heatColor(const QColor& base, double intensity);

// "12a", "9a", "12p", "3p".
QString shortHourLabel(int hour);
// The wave's delay of an hour's cell: (row + column) × 12 ms on the 8-column grid.
int hourCellDelayMs(int hour);
// A cell's opacity at the cell animation's value `t` (700 ms long): eased over [s, s + 0.15], s = delay / 700
// held to 0..0.85.
double hourCellOpacity(double t, int delayMs);

// The count of an hour: the first point of that hour, else 0.
qint64 hourlyCount(const QList<HourlyDataPoint>& hourly, int hour);
// The largest count of the list, 1 when it is empty.
qint64 hourlyMaximum(const QList<HourlyDataPoint>& hourly);

// The weekly chart's column of weekday j (0 Sunday .. 6 Saturday): the first point of that day, else one with the
// day-name table's name and no completions.
DayOfWeekDataPoint weeklyColumnPoint(const QList<DayOfWeekDataPoint>& daily, int day);
// A bar's height fraction: 0 without a completion or without a maximum of 1, else count / maximum held to 0.08..1.
double weeklyBarFraction(qint64 count, qint64 maximum);

// One hour of the heatmap: the short label on the heat colour, its tooltip "9 AM: 4 completed", fading in over its
// slice of the cell animation unless animations are off.
class HourCell : public QWidget {
    Q_OBJECT
public:
    HourCell(int hour, double intensity, qint64 count, const AnimationController* animation, int delayMs,
             bool animationsDisabled, QWidget* parent = nullptr);
    int hour() const { return m_hour; }
    double intensity() const { return m_intensity; }
    QColor fillColor() const;
    QColor labelColor() const;
    double opacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_hour;
    double m_intensity;
    const AnimationController* m_animation;
    int m_delayMs;
    bool m_animationsDisabled;
};

// "Hourly Activity": 24 cells in 8 columns, the legend from "Less" to "More".
class HourlyHeatmap : public StatsBlock {
    Q_OBJECT
public:
    HourlyHeatmap(const QList<HourlyDataPoint>& hourly, const AnimationController* animation, bool animationsDisabled,
                  QWidget* parent = nullptr);
    const QList<HourCell*>& cells() const { return m_cells; }
    int heightFor(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF gridRect() const;
    QList<HourCell*> m_cells;
};

// "Weekly Pattern": a bar a weekday, Sunday first, the count above a bar that has one.
class WeeklyPatternChart : public StatsBlock {
    Q_OBJECT
public:
    explicit WeeklyPatternChart(const QList<DayOfWeekDataPoint>& daily, QWidget* parent = nullptr);
    const QList<DayOfWeekDataPoint>& columns() const { return m_columns; }
    // The bar of column j as drawn, in widget coordinates; empty without one.
    QRectF barRect(int day) const;
    int heightFor(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF rowRect() const;
    QList<DayOfWeekDataPoint> m_columns;
    qint64 m_max = 1;
};

// The best hour and the best day side by side on a card.
class BestTimesCard : public StatsBlock {
    Q_OBJECT
public:
    explicit BestTimesCard(const TimePatternsData& patterns, QWidget* parent = nullptr);
    const QString& hourText() const { return m_hour; }
    const QString& dayText() const { return m_day; }
    int heightFor(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_hour;
    QString m_day;
};

// "Peak: " and the server's window on an accent-tinted chip.
class PeakWindowChip : public StatsBlock {
    Q_OBJECT
public:
    explicit PeakWindowChip(QString window, QWidget* parent = nullptr);
    QString text() const;
    int heightFor(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_window;
};

// When the user gets things done: the best times, the peak window, the hourly heatmap and the weekly chart. Its
// cell animation (700 ms) starts when it is made.
class StatsChartCard : public StatsColumn {
    Q_OBJECT
public:
    explicit StatsChartCard(const TimePatternsData& patterns, QWidget* parent = nullptr);
    const AnimationController* cellAnimation() const { return m_cells; }
    HourlyHeatmap* heatmap() const { return m_heatmap; }
    WeeklyPatternChart* weekly() const { return m_weekly; }
    PeakWindowChip* peakChip() const { return m_peak; }
    BestTimesCard* bestTimes() const { return m_best; }

private:
    AnimationController* m_cells;
    BestTimesCard* m_best = nullptr;
    PeakWindowChip* m_peak = nullptr;
    HourlyHeatmap* m_heatmap = nullptr;
    WeeklyPatternChart* m_weekly = nullptr;
};

} // namespace korvella
