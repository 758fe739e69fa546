#pragma once

#include "data/models/analytics.h"
#include "features/statistics/statistics_parts.h"

#include <QColor>
#include <QList>
#include <QString>

#include <vector>

namespace korvella {

class AnimationController;

// One bar pair of the activity chart: its label and the sums of its days.
struct ActivityBucket {
    QString label;
    qint64 created = 0;
    qint64 completed = 0;
    friend bool operator==(const ActivityBucket&, const ActivityBucket&) = default;
};

// The days of the history grouped for display: up to 10 points one a day (by weekday), up to 60 in runs of 7 from
// the first (labelled "MMM d" of a run's first day), beyond that one a calendar month in the order first seen.
QList<ActivityBucket> bucketTaskHistory(const QList<TaskHistoryPoint>& points);

// Whether the history has anything to draw: some point created or completed a task.
bool taskHistoryHasActivity(const QList<TaskHistoryPoint>& points);

// The height of a bar of `fraction` in a row `available` high: none when nothing shows, at least 4 for a count of
// one or more, never above the row.
double activityBarHeight(double fraction, qint64 count, double available);

// The screen-reader label of the chart.
QString taskActivityChartLabel(const QList<ActivityBucket>& buckets);

// The "Activity" section's chart: created and completed bars per bucket on a card with its legend and labels,
// or the empty state when the history shows no activity. Bars ease to new heights over 300 ms.
class TaskActivityChart : public StatsBlock {
    Q_OBJECT
public:
    static constexpr int barsHeight = 140;

    explicit TaskActivityChart(const TaskHistoryData& history, QWidget* parent = nullptr);
    void setHistory(const TaskHistoryData& history);

    bool showsEmptyState() const { return m_empty; }
    const QList<ActivityBucket>& buckets() const { return m_buckets; }
    double scaleMaximum() const { return m_max; }
    // The bar rectangles as drawn now (created first, then completed, per bucket), in widget coordinates.
    QList<QRectF> barRects() const;
    // The colours of the bars in the same order.
    QList<QColor> barColors() const;
    // The tooltip over a point: the count of the bar under it, else empty.
    QString tooltipAt(QPointF pos) const;

    int heightFor(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Geometry {
        QRectF card, legend, bars, labels;
    };
    Geometry geometry() const;
    std::vector<double> targetHeights() const;

    QList<ActivityBucket> m_buckets;
    bool m_empty = true;
    double m_max = 1;
    std::vector<double> m_from;
    std::vector<double> m_shown;
    AnimationController* m_grow;
};

} // namespace korvella
