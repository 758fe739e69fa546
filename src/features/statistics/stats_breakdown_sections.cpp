/*
 * Builds the project, area and goal breakdowns of the statistics page as columns of hand-painted
 * rows. A section constructor filters its data, adds one empty card and stops when nothing
 * remains, or else creates the row widgets with their figures already worked out. Rows take their
 * text, fractions and colours from small helper methods, so the painted text and the accessible
 * name agree. Painting runs from the trailing edge inward: a moving edge marks the space still
 * free, and the name or title gets what is left. Row heights and paint positions rest on the same
 * constants and must change together.
 */
#include "features/statistics/stats_breakdown_sections.h"

#include "features/goals/goal_progress.h"
#include "features/statistics/stats_number_forms.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_painting.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

// Height of a row's text line and thickness of its bar, in pixels. Both the heightFor methods and
// the paint code use them, along with literal gaps of 8 and 4, so a change to a gap has to be made
// in both places.
constexpr double kBreakdownLine = 20;
constexpr double kBreakdownBar = 6;

// True for an empty string as well, since all_of holds on an empty range; the caller's length
// check covers that case.
bool isHexDigitText(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    });
}

QColor breakdownTrack(const AppColors& colors) {
    return withOpacity(colors.textFaint, 0.15);
}

// Draws `text` at the end of `line` and returns its left edge (its right edge in right-to-left).
double paintTrailingFigures(QPainter& p, const QRectF& line, double edge, bool rtl, const TextStyle& style,
                            const QString& text, const QColor& color) {
    // The box is one pixel wider than the measured figures, and that pixel counts towards the edge
    // handed back.
    const double w = statsFiguresWidth(style, text) + 1;
    const QRectF box =
        rtl ? QRectF(edge, line.top(), w, line.height()) : QRectF(edge - w, line.top(), w, line.height());
    paintStatsFigures(p, box, style, text, color);
    // The returned edge already includes an 8 px gap, so calls can be chained without adding
    // spacing. Left to right with edge 300 and w 41, the box spans 259 to 300 and the next item
    // must end at 251.
    return rtl ? box.right() + 8 : box.left() - 8;
}

} // namespace

std::optional<QColor> parseAreaColor(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    QString hex = *text;
    // The "#" is looked for anywhere in the text, not just at the front, and a single one is
    // removed. A second "#" stays and fails the digit check.
    const int hash = hex.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        hex.remove(hash, 1);
    // The digits are checked by hand because toUInt in base 16 also accepts a "0x" prefix, so a
    // six-character text such as "0x12ab" would otherwise pass as a colour.
    if (hex.size() != 6 || !isHexDigitText(hex))
        return std::nullopt;
    // The conversion needs no success flag: six hexadecimal digits have been confirmed and fit in
    // 24 bits. "#1E90FF" gives 0x1E90FF, and setting the top byte makes it 0xFF1E90FF, fully
    // opaque.
    const uint rgb = hex.toUInt(nullptr, 16);
    return QColor::fromRgb(QRgb(0xFF000000u | rgb));
}

// A neglected project stays in the list even with no tasks in the range; its row then has a name
// and an idle chip but no figures or bar.
QList<ProjectAnalyticsSummary> shownProjects(const ProjectsAnalyticsData& data) {
    QList<ProjectAnalyticsSummary> out;
    for (const ProjectAnalyticsSummary& p : data.projects())
        if (p.tasksCreated() > 0 || p.tasksCompleted() > 0 || p.isNeglected())
            out.append(p);
    return out;
}

QList<AreaAnalyticsSummary> shownAreas(const AreasAnalyticsData& data) {
    QList<AreaAnalyticsSummary> out;
    for (const AreaAnalyticsSummary& a : data.areas())
        if (a.tasksCompleted() >= 1 || a.tasksCreated() >= 1)
            out.append(a);
    return out;
}

// Completions can outnumber creations, so 5 completed of 4 created is held to 1.0. With 3
// completed and none created the result is 0, which also avoids dividing by zero, and the row
// shows an empty bar.
double projectCompletionFraction(qint64 completed, qint64 created) {
    if (created < 1)
        return 0;
    return std::clamp(double(completed) / double(created), 0.0, 1.0);
}

double areaCompletionShare(qint64 completed, qint64 total) {
    if (total < 1)
        return 0;
    return std::clamp(double(completed) / double(total), 0.0, 1.0);
}

QString averageGoalProgressText(const QList<double>& fractions) {
    // No goals means no mean to take; the dash sets that apart from goals that stand at 0%.
    if (fractions.isEmpty())
        return QStringLiteral("\u2014");
    double sum = 0;
    for (double f : fractions)
        sum += f;
    // Goals weigh equally, whatever their targets: fractions 0.5 and 0.66 have the mean 0.58 and
    // read "58%".
    return statsPercent(sum / double(fractions.size()));
}

QString binaryGoalStatusText(const QString& status) {
    return status == QLatin1String("active") ? QStringLiteral("In progress") : QStringLiteral("Not started");
}

QString areaProjectsText(qint64 count) {
    return statsWhole(count) + (count == 1 ? QStringLiteral(" project") : QStringLiteral(" projects"));
}

// ---- ProjectCountsRow --------------------------------------------------------------------------------------

ProjectCountsRow::ProjectCountsRow(const ProjectsAnalyticsData& data, QWidget* parent)
    : StatsEqualRow({new StatsMetricTile(statsWhole(data.totalProjects()), QStringLiteral("Total"), false),
                     new StatsMetricTile(statsWhole(data.activeProjects()), QStringLiteral("Active"), false),
                     new StatsMetricTile(statsWhole(data.neglectedProjects().size()), QStringLiteral("Need attention"),
                                         !data.neglectedProjects().isEmpty())},
                    8, parent) {
    setObjectName(QStringLiteral("projectCountsRow"));
}

// ---- ProjectRow --------------------------------------------------------------------------------------------

ProjectRow::ProjectRow(ProjectAnalyticsSummary project, bool top, QWidget* parent)
    : StatsBlock(parent)
    , m_project(std::move(project))
    , m_top(top) {
    setObjectName(QStringLiteral("projectRow"));
    // Reads m_project, not the parameter, which has been moved from by now. The name gains the
    // same parts the row paints, for example "Garden, 3 done / 5 created, 12d idle".
    QString name = m_project.projectName();
    if (active())
        name += QStringLiteral(", ") + tasksText();
    if (m_project.isNeglected())
        name += QStringLiteral(", ") + idleText();
    setAccessibleName(name);
}

// Decides whether the row has figures and a bar. The accessible name, height, bar colour and
// painting all ask this method, so they can't disagree about the layout.
bool ProjectRow::active() const {
    return m_project.tasksCompleted() > 0 || m_project.tasksCreated() >= 1;
}

double ProjectRow::fraction() const {
    return projectCompletionFraction(m_project.tasksCompleted(), m_project.tasksCreated());
}

QColor ProjectRow::nameColor() const {
    const AppColors& colors = AppColors::of(this);
    return m_project.isNeglected() ? colors.textTertiary : colors.textPrimary;
}

// The order of the tests matters: the first row keeps the accent even when its project is
// neglected, and a row without tasks has no bar whatever its other flags.
std::optional<QColor> ProjectRow::barColor() const {
    if (!active())
        return std::nullopt;
    const AppColors& colors = AppColors::of(this);
    if (m_top)
        return accentColor;
    if (m_project.isNeglected())
        return colors.textFaint;
    return withOpacity(colors.textPrimary, 0.4);
}

QString ProjectRow::tasksText() const {
    return statsDoneCreatedText(m_project.tasksCompleted(), m_project.tasksCreated());
}

QString ProjectRow::idleText() const {
    return statsWhole(m_project.daysSinceActivity()) + QStringLiteral("d idle");
}

int ProjectRow::heightFor(int) const {
    // 34 px with a bar (20 + 8 + 6) and 20 px without, matching the bar painted from y = 28 to 34.
    return int(kBreakdownLine + (active() ? 8 + kBreakdownBar : 0));
}

void ProjectRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const bool rtl = isRightToLeft();
    const QRectF line(0, 0, width(), kBreakdownLine);
    // The edge starts at the trailing side, right or left by layout direction, and moves inward
    // past each item painted. The chip must come first, then the figures, because the name's box
    // is built from the final edge.
    double edge = rtl ? line.left() : line.right();
    if (m_project.isNeglected()) {
        const TextStyle chipStyle = TextStyle::make(11, 600);
        const QString idle = idleText();
        // The 14 extra pixels leave 7 on either side of the centred text.
        const double w = QFontMetricsF(chipStyle.font()).horizontalAdvance(idle) + 14;
        const QRectF chip = rtl ? QRectF(edge, line.top() + 1, w, line.height() - 2)
                                : QRectF(edge - w, line.top() + 1, w, line.height() - 2);
        p.setPen(Qt::NoPen);
        p.setBrush(colors.surfaceSunken);
        p.drawRoundedRect(chip, 6, 6);
        p.setFont(chipStyle.font());
        p.setPen(colors.textSecondary);
        p.drawText(chip, Qt::AlignCenter, idle);
        edge = rtl ? chip.right() + 8 : chip.left() - 8;
    }
    if (active())
        edge = paintTrailingFigures(p, line, edge, rtl, statsCaptionStyle(), tasksText(), colors.textSecondary);
    const QRectF name = rtl ? QRectF(edge, line.top(), line.right() - edge, line.height())
                            : QRectF(line.left(), line.top(), edge - line.left(), line.height());
    paintOneLine(p, name, statsRowStyle(), m_project.projectName(), nameColor());
    // An empty optional means the row is 20 px high, with no room for a bar.
    if (const auto fill = barColor())
        paintStatsBar(p, QRectF(0, kBreakdownLine + 8, width(), kBreakdownBar), fraction(), breakdownTrack(colors),
                      *fill, rtl);
}

// ---- ProjectsSection ---------------------------------------------------------------------------------------

ProjectsSection::ProjectsSection(const ProjectsAnalyticsData& data, QWidget* parent)
    : StatsColumn(statsMetrics::gap, false, parent) {
    setObjectName(QStringLiteral("projectsSection"));
    const QList<ProjectAnalyticsSummary> shown = shownProjects(data);
    // Returning here leaves out the counts row too, so totals from the server don't appear beside
    // an empty card.
    if (shown.isEmpty()) {
        m_empty = true;
        add(new StatsEmptyCard(QStringLiteral("No project data for this period")));
        return;
    }
    add(new ProjectCountsRow(data));
    auto* card = new StatsColumn(14, true);
    card->setObjectName(QStringLiteral("projectRowsCard"));
    // The first row is the top one by its position alone; no values are compared, so the order of
    // the incoming list decides which project gets the accent.
    for (int i = 0; i < std::min<int>(statsSectionRowLimit, int(shown.size())); ++i) {
        auto* row = new ProjectRow(shown[i], i == 0);
        m_rows.append(row);
        card->add(row);
    }
    add(card);
}

// ---- AreaRow -----------------------------------------------------------------------------------------------

AreaRow::AreaRow(AreaAnalyticsSummary area, bool top, qint64 total, QWidget* parent)
    : StatsBlock(parent)
    , m_area(std::move(area))
    , m_top(top)
    , m_total(total)
    , m_swatch(parseAreaColor(m_area.areaColor())) {
    setObjectName(QStringLiteral("areaRow"));
    // The swatch, total and area are set before the body runs, which shareText and tasksText rely
    // on. The swatch is parsed from m_area, so m_area must stay declared ahead of m_swatch in the
    // class.
    QString name = m_area.areaName() + QStringLiteral(", ") + tasksText();
    if (const auto share = shareText())
        name += QStringLiteral(", ") + *share;
    setAccessibleName(name);
}

QString AreaRow::tasksText() const {
    return statsDoneCreatedText(m_area.tasksCompleted(), m_area.tasksCreated());
}

double AreaRow::share() const {
    return areaCompletionShare(m_area.tasksCompleted(), m_total);
}

std::optional<QString> AreaRow::shareText() const {
    // With no completions among the shown areas there is no share to state, so the text is left
    // out instead of reading 0%. The bar's track is still painted.
    if (m_total <= 0)
        return std::nullopt;
    return statsPercent(share());
}

QColor AreaRow::accentOrBody() const {
    return m_top ? accentColor : withOpacity(AppColors::of(this).textPrimary, 0.4);
}

int AreaRow::heightFor(int) const {
    // 34 px, or 54 px when a project count follows: 4 px of gap and a 16 px text line, the same
    // offsets the paint code uses.
    return int(kBreakdownLine + 8 + kBreakdownBar + (m_area.projectsCount() > 0 ? 4 + 16 : 0));
}

void AreaRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const bool rtl = isRightToLeft();
    const QRectF line(0, 0, width(), kBreakdownLine);
    double edge = rtl ? line.left() : line.right();
    // The share is painted first and so sits outermost, with the task figures inside it. Without a
    // share the figures move out to the edge themselves.
    if (const auto share = shareText())
        edge = paintTrailingFigures(p, line, edge, rtl, TextStyle::make(12, 700), *share,
                                    m_top ? accentColor : colors.textSecondary);
    edge = paintTrailingFigures(p, line, edge, rtl, statsCaptionStyle(), tasksText(), colors.textSecondary);
    double start = rtl ? line.right() : line.left();
    // An area without a valid colour gives up no space: the name starts at the leading edge.
    // Otherwise it starts 18 px in, after the 10 px square and an 8 px gap.
    if (m_swatch) {
        const QRectF square(rtl ? start - 10 : start, line.center().y() - 5, 10, 10);
        p.setPen(Qt::NoPen);
        p.setBrush(*m_swatch);
        p.drawRoundedRect(square, 2, 2);
        start = rtl ? square.left() - 8 : square.right() + 8;
    }
    const QRectF name = rtl ? QRectF(edge, line.top(), start - edge, line.height())
                            : QRectF(start, line.top(), edge - start, line.height());
    paintOneLine(p, name, statsRowStyle(), m_area.areaName(), colors.textPrimary);
    paintStatsBar(p, QRectF(0, kBreakdownLine + 8, width(), kBreakdownBar), share(), breakdownTrack(colors),
                  accentOrBody(), rtl);
    if (m_area.projectsCount() > 0) {
        const TextBlock projects{.style = statsCaptionStyle(),
                                 .text = areaProjectsText(m_area.projectsCount()),
                                 .alignment = rtl ? Qt::AlignRight : Qt::AlignLeft,
                                 .maxLines = 1};
        projects.paint(p, QRectF(0, kBreakdownLine + 8 + kBreakdownBar + 4, width(), 16), colors.textTertiary);
    }
}

// ---- AreasSection ------------------------------------------------------------------------------------------

AreasSection::AreasSection(const AreasAnalyticsData& data, QWidget* parent)
    : StatsColumn(0, false, parent) {
    setObjectName(QStringLiteral("areasSection"));
    const QList<AreaAnalyticsSummary> shown = shownAreas(data);
    if (shown.isEmpty()) {
        m_empty = true;
        add(new StatsEmptyCard(QStringLiteral("No area data for this period")));
        return;
    }
    // The total has to be known before any row is built, as shares are relative to it. Completions
    // of 6, 3 and 1 give 10, so the rows show 60%, 30% and 10%. Areas filtered out have no
    // completions to add.
    qint64 total = 0;
    for (const AreaAnalyticsSummary& a : shown)
        total += a.tasksCompleted();
    auto* card = new StatsColumn(14, true);
    card->setObjectName(QStringLiteral("areaRowsCard"));
    // Unlike the projects and goals cards, this one has no row limit, so the shares on view cover
    // the whole total.
    for (int i = 0; i < shown.size(); ++i) {
        auto* row = new AreaRow(shown[i], i == 0, total);
        m_rows.append(row);
        card->add(row);
    }
    add(card);
}

// ---- GoalSummaryRow ----------------------------------------------------------------------------------------

GoalSummaryRow::GoalSummaryRow(Goal goal, double fraction, QString progressLabel, QWidget* parent)
    : StatsBlock(parent)
    , m_goal(std::move(goal))
    , m_fraction(fraction)
    , m_progressLabel(std::move(progressLabel)) {
    setObjectName(QStringLiteral("goalSummaryRow"));
    // trailingText reads the stored goal and label, which are both in place by now; the parameters
    // have been moved from.
    setAccessibleName(m_goal.title() + QStringLiteral(", ") + trailingText());
}

QColor GoalSummaryRow::dotColor() const {
    // The accent needs more than half: a goal at exactly 0.5 keeps the muted colour. The dot and
    // the bar's fill share this choice.
    return ahead() ? accentColor : withOpacity(AppColors::of(this).textPrimary, 0.5);
}

bool GoalSummaryRow::showsBar() const {
    // A binary goal is either reached or not, so it shows a status text where other goals show
    // their label and bar.
    return m_goal.goalType() != QLatin1String("binary");
}

QString GoalSummaryRow::trailingText() const {
    return showsBar() ? m_progressLabel : binaryGoalStatusText(m_goal.status());
}

int GoalSummaryRow::heightFor(int) const {
    return int(kBreakdownLine + 2);
}

void GoalSummaryRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const bool rtl = isRightToLeft();
    const QRectF line(0, 1, width(), kBreakdownLine);
    double edge = rtl ? line.left() : line.right();
    if (showsBar()) {
        // The bar takes a fifth of the row up to 60 px, a limit met at a width of 300; a 200 px
        // row gets 40.
        const double barW = std::min(60.0, width() / 5.0);
        const QRectF bar(rtl ? edge : edge - barW, line.center().y() - 2.5, barW, 5);
        paintStatsBar(p, bar, m_fraction, breakdownTrack(colors), dotColor(), rtl);
        edge = rtl ? bar.right() + 10 : bar.left() - 10;
    }
    const TextStyle trailing = statsCaptionStyle();
    // Capping the text at 45% of the width keeps a long label from taking the title's room. In a
    // 200 px row with a bar, a capped label is 90 px wide and the title still has 32 px, from 18
    // to 50.
    const double tw =
        std::min<double>(QFontMetricsF(trailing.font()).horizontalAdvance(trailingText()) + 2, width() * 0.45);
    const QRectF trailingBox =
        rtl ? QRectF(edge, line.top(), tw, line.height()) : QRectF(edge - tw, line.top(), tw, line.height());
    paintOneLine(p, trailingBox, trailing, trailingText(), colors.textSecondary);
    edge = rtl ? trailingBox.right() + 10 : trailingBox.left() - 10;
    const double dotX = rtl ? line.right() - 8 : line.left();
    p.setPen(Qt::NoPen);
    p.setBrush(dotColor());
    p.drawEllipse(QRectF(dotX, line.center().y() - 4, 8, 8));
    // The title begins 10 px past the 8 px dot, measured from the leading side in either
    // direction.
    const double start = rtl ? dotX - 10 : dotX + 8 + 10;
    const QRectF title = rtl ? QRectF(edge, line.top(), start - edge, line.height())
                             : QRectF(start, line.top(), edge - start, line.height());
    paintOneLine(p, title, statsRowStyle(), m_goal.title(), colors.textPrimary);
}

// ---- GoalsSummarySection -----------------------------------------------------------------------------------

GoalsSummarySection::GoalsSummarySection(const QList<Goal>& active, const QList<Goal>& completed, const Clock& clock,
                                         const TimezoneService& zone, QWidget* parent)
    : StatsColumn(statsMetrics::gap, false, parent) {
    setObjectName(QStringLiteral("goalsSummarySection"));
    if (active.isEmpty() && completed.isEmpty()) {
        m_empty = true;
        add(new StatsEmptyCard(QStringLiteral("No goals yet")));
        return;
    }
    // One fraction per active goal, in the same order as the list, because the row loop below
    // pairs them by index. The average takes in goals beyond the row limit too.
    QList<double> fractions;
    for (const Goal& g : active)
        fractions.append(progressFraction(g, clock, zone));
    // The pointers are kept for tiles() and the same widgets go into the row beneath, so they must
    // not be created twice.
    m_tiles = {new StatsMetricTile(statsWhole(active.size()), QStringLiteral("Active"), false),
               new StatsMetricTile(statsWhole(completed.size()), QStringLiteral("Completed"), !completed.isEmpty()),
               new StatsMetricTile(averageGoalProgressText(fractions), QStringLiteral("Avg progress"), false)};
    add(new StatsEqualRow({m_tiles[0], m_tiles[1], m_tiles[2]}, 8));
    // With completed goals alone, the tiles stand without a row card and the average reads as a
    // dash.
    if (active.isEmpty())
        return;
    auto* card = new StatsColumn(14, true);
    card->setObjectName(QStringLiteral("goalRowsCard"));
    for (int i = 0; i < std::min<int>(statsSectionRowLimit, int(active.size())); ++i) {
        auto* row = new GoalSummaryRow(active[i], fractions[i], progressLabel(active[i], clock, zone));
        m_rows.append(row);
        card->add(row);
    }
    add(card);
}

} // namespace korvella
