#pragma once

#include "features/goals/goal_progress.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class AnimationController;

// The figures above the completed goals: this month's count, the average and the fastest days from start to
// achievement, on the muted surface, three equal cells with a divider between neighbours. Takes no space without
// a completed goal.
class GoalCompletionSummary : public QWidget {
    Q_OBJECT
public:
    explicit GoalCompletionSummary(QWidget* parent = nullptr);
    GoalCompletionSummary(const QList<Goal>& completed, const Clock& clock, const TimezoneService& zone,
                          QWidget* parent = nullptr);

    // The figures of a list of completed goals; none for an empty list.
    static std::optional<CompletedGoalsStatsValues> valuesFor(const QList<Goal>& completed, const Clock& clock,
                                                              const TimezoneService& zone);
    void setValues(std::optional<CompletedGoalsStatsValues> values);
    const std::optional<CompletedGoalsStatsValues>& values() const { return m_values; }
    // The three value texts and labels in order, as painted.
    QList<std::pair<QString, QString>> cells() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<CompletedGoalsStatsValues> m_values;
};

// A figure of the goal celebration that counts up from 0 to its value once revealed: 900 ms on the ease-out cubic
// curve, the formatter applied each frame; at once under reduced motion; 0 while not revealed. The number is bold
// and scaled down to fit its width; the label stands centred below it.
class CountUpFigure : public QWidget {
    Q_OBJECT
public:
    using Formatter = std::function<QString(double)>;

    CountUpFigure(double target, Formatter formatter, QString label, bool revealed, bool reducedMotion,
                  QWidget* parent = nullptr);

    void setRevealed(bool revealed);
    void setReducedMotion(bool reducedMotion);
    // The number shown now, and its text.
    double shownValue() const;
    QString text() const;
    const QString& label() const { return m_label; }

    // The number a figure shows at a point of its count-up (t from 0 to 1 along the 900 ms).
    static double countUpValue(double target, bool revealed, bool reducedMotion, double t);
    // The number scaled to fit `cell`'s width on one line and the label below it, centred.
    static void paint(QPainter& p, const QRectF& cell, const QString& value, const QString& label,
                      const QColor& valueColor, const QColor& labelColor);
    // The two halves of paint, for a painter that keeps the label, which stays while the value counts.
    static void paintValue(QPainter& p, const QRectF& cell, const QString& value, const QColor& color);
    static void paintLabel(QPainter& p, const QRectF& cell, const QString& label, const QColor& color);
    static double heightFor(const QString& label, double width);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restart();

    double m_target;
    Formatter m_formatter;
    QString m_label;
    bool m_revealed;
    bool m_reducedMotion;
    AnimationController* m_count;
};

} // namespace korvella
