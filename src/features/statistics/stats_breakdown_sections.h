#pragma once

#include "data/models/analytics.h"
#include "data/models/goal.h"
#include "features/statistics/statistics_parts.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace korvella {

class Clock;
class TimezoneService;

// An area's stored colour as the statistics show it: the first "#" dropped, then exactly six hexadecimal digits as
// an opaque colour; anything else (eight digits with alpha, a sign, a name) gives none.
std::optional<QColor> parseAreaColor(const std::optional<QString>& text);

// The projects shown: those with a created or completed task in the range, or neglected, in the server's order.
QList<ProjectAnalyticsSummary> shownProjects(const ProjectsAnalyticsData& data);
// The areas shown: those with a created or completed task in the range, in the server's order.
QList<AreaAnalyticsSummary> shownAreas(const AreasAnalyticsData& data);
// A project's completed-to-created ratio, 0 without a created task, held to 0..1.
double projectCompletionFraction(qint64 completed, qint64 created);
// An area's share of the shown areas' completions, 0 when they have none, held to 0..1.
double areaCompletionShare(qint64 completed, qint64 total);
// "58%": 100 × the mean progress of the active goals, halves away from zero; "—" without an active goal.
QString averageGoalProgressText(const QList<double>& fractions);
// "In progress" for an active binary goal, "Not started" for any other status.
QString binaryGoalStatusText(const QString& status);
// "1 project", "2 projects".
QString areaProjectsText(qint64 count);

// At most this many rows on the projects and goals cards.
inline constexpr int statsSectionRowLimit = 6;

// Total, active and neglected project counts, as the server gives them.
class ProjectCountsRow : public StatsEqualRow {
    Q_OBJECT
public:
    explicit ProjectCountsRow(const ProjectsAnalyticsData& data, QWidget* parent = nullptr);
};

// One project: its name (tertiary when neglected), "<c> done / <k> created", the idle chip, and the ratio bar.
class ProjectRow : public StatsBlock {
    Q_OBJECT
public:
    ProjectRow(ProjectAnalyticsSummary project, bool top, QWidget* parent = nullptr);
    const ProjectAnalyticsSummary& project() const { return m_project; }
    bool active() const;
    double fraction() const;
    QColor nameColor() const;
    // The bar's fill; none for a row without a bar.
    std::optional<QColor> barColor() const;
    QString tasksText() const;
    QString idleText() const;
    int heightFor(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProjectAnalyticsSummary m_project;
    bool m_top;
};

// The "Projects" section's content: the counts and up to six project rows on a card, or its empty card.
class ProjectsSection : public StatsColumn {
    Q_OBJECT
public:
    explicit ProjectsSection(const ProjectsAnalyticsData& data, QWidget* parent = nullptr);
    QList<ProjectRow*> rows() const { return m_rows; }
    bool showsEmptyState() const { return m_empty; }

private:
    QList<ProjectRow*> m_rows;
    bool m_empty = false;
};

// One area: its colour square, name, "<c> done / <k> created", its share (when there are completions), the share bar
// and its project count.
class AreaRow : public StatsBlock {
    Q_OBJECT
public:
    AreaRow(AreaAnalyticsSummary area, bool top, qint64 total, QWidget* parent = nullptr);
    const AreaAnalyticsSummary& area() const { return m_area; }
    QString tasksText() const;
    double share() const;
    std::optional<QString> shareText() const;
    std::optional<QColor> swatch() const { return m_swatch; }
    QColor accentOrBody() const;
    int heightFor(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AreaAnalyticsSummary m_area;
    bool m_top;
    qint64 m_total;
    std::optional<QColor> m_swatch;
};

// The "Areas" section's content: a card of every shown area, or its empty card.
class AreasSection : public StatsColumn {
    Q_OBJECT
public:
    explicit AreasSection(const AreasAnalyticsData& data, QWidget* parent = nullptr);
    QList<AreaRow*> rows() const { return m_rows; }
    bool showsEmptyState() const { return m_empty; }

private:
    QList<AreaRow*> m_rows;
    bool m_empty = false;
};

// One active goal: the dot, the title and either the binary status or the progress label and a short bar.
class GoalSummaryRow : public StatsBlock {
    Q_OBJECT
public:
    GoalSummaryRow(Goal goal, double fraction, QString progressLabel, QWidget* parent = nullptr);
    const Goal& goal() const { return m_goal; }
    bool ahead() const { return m_fraction > 0.5; }
    QColor dotColor() const;
    QString trailingText() const;
    bool showsBar() const;
    int heightFor(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Goal m_goal;
    double m_fraction;
    QString m_progressLabel;
};

// The "Goals" section's content: the active, completed and average tiles and up to six active goals, or "No goals
// yet". Progress is read with the goals' own clock and the user's zone.
class GoalsSummarySection : public StatsColumn {
    Q_OBJECT
public:
    GoalsSummarySection(const QList<Goal>& active, const QList<Goal>& completed, const Clock& clock,
                        const TimezoneService& zone, QWidget* parent = nullptr);
    QList<GoalSummaryRow*> rows() const { return m_rows; }
    QList<StatsMetricTile*> tiles() const { return m_tiles; }
    bool showsEmptyState() const { return m_empty; }

private:
    QList<GoalSummaryRow*> m_rows;
    QList<StatsMetricTile*> m_tiles;
    bool m_empty = false;
};

} // namespace korvella
