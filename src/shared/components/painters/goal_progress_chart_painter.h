#pragma once

#include "shared/components/theme/app_colors.h"

#include <QColor>
#include <QList>
#include <QPainter>
#include <QRectF>
#include <QWidget>

namespace korvella {

// Where value i of a sparkline lies in a box of the given size: spread evenly across the width, the maximum at
// the top; values above it on the top line, at or below 0 (or any value when the maximum is not positive) on the
// bottom one.
QPointF sparklinePoint(qsizetype i, const QList<double>& values, double maximum, const QSizeF& size);

// A filled line chart of progress values, oldest first, scaled to maxValue: the area under the line at 10 % of
// the colour, the line 2.5 wide and a dot at the last value.
struct GoalProgressChartPainter {
    QList<double> values;
    double maxValue = 1;
    QColor color = accentColor;

    void paint(QPainter& painter, const QRectF& box) const;
    bool shouldRepaint(const GoalProgressChartPainter& old) const;
    // The chart's points in box coordinates; a non-positive maxValue puts every point on the bottom edge.
    QList<QPointF> points(const QSizeF& size) const;
};

// The chart as a view: it paints into its whole box and repaints only when the values are another list, the
// maximum or the colour changed.
class GoalProgressSparkline : public QWidget {
    Q_OBJECT
public:
    explicit GoalProgressSparkline(QWidget* parent = nullptr);
    void setChart(QList<double> points, double maximum, QColor color);
    const GoalProgressChartPainter& chart() const { return m_chart; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GoalProgressChartPainter m_chart;
};

} // namespace korvella
