/*
 * Groups a task history into buckets and draws each as a pair of bars, created and completed, with
 * a legend, labels and tooltips. Data enters through setHistory, which rebuilds the buckets, the
 * scale and the target heights, then either starts the growth animation or jumps to the end state.
 * Bar heights, rectangles and colours are parallel lists with two entries per bucket, created at
 * 2i and completed at 2i + 1, and painting and hit testing depend on that order. m_from and
 * m_shown hold the heights an animation starts from and those currently drawn.
 */
#include "features/statistics/task_activity_chart.h"

#include "features/statistics/stats_number_forms.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_painting.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <map>

namespace korvella {

namespace {

using namespace std::chrono_literals;

constexpr char32_t kActivityEmptyGlyph = 0xF0314; // insights

const char* const kActivityMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Starts at Monday, unlike the Sunday-based day names of the insight texts, so the two tables are
// not interchangeable.
const char* const kActivityWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

QString activityMonthName(int month) {
    return QString::fromLatin1(kActivityMonths[std::clamp(month, 1, 12) - 1]);
}

// A function and not a constant because the tint follows the theme's text colour; bars and legend
// both call it and so always match.
QColor activityCreatedColor(const AppColors& colors) {
    return withOpacity(colors.textPrimary, 0.15);
}

// Heights used by both heightFor and geometry; changing one here keeps the two in step.
constexpr double kActivityLegendHeight = 20;
constexpr double kActivityLabelsHeight = 18;
constexpr double kActivityEmptyHeight = 168;

} // namespace

// Chooses the grouping by the number of points, not by the dates they span. Points are taken in
// the given order and never sorted, so the runs of 7 are weeks only when the input holds
// consecutive days in order.
QList<ActivityBucket> bucketTaskHistory(const QList<TaskHistoryPoint>& points) {
    QList<ActivityBucket> out;
    const qsizetype n = points.size();
    if (n <= 10) {
        for (const TaskHistoryPoint& point : points)
            out.append({QString::fromLatin1(kActivityWeekdays[point.date().date().weekday()]), point.created(),
                        point.completed()});
        return out;
    }
    if (n <= 60) {
        // The last run may be short: 30 points start runs at 0, 7, 14, 21 and 28, and the fifth
        // sums only points 28 and 29. The inner bound by n keeps that run inside the list.
        for (qsizetype start = 0; start < n; start += 7) {
            const Date first = points[start].date().date();
            ActivityBucket bucket{activityMonthName(first.month()) + QLatin1Char(' ') + QString::number(first.day())};
            for (qsizetype i = start; i < std::min(n, start + 7); ++i) {
                bucket.created += points[i].created();
                bucket.completed += points[i].completed();
            }
            out.append(bucket);
        }
        return out;
    }
    // Maps year and month to a position in the output. The year is part of the key so that the
    // same month of two years stays two buckets, although both labels show only the month. A
    // position stays valid when appending reallocates the list, which a reference would not.
    std::map<std::pair<std::int64_t, int>, qsizetype> monthSlots;
    for (const TaskHistoryPoint& point : points) {
        const Date day = point.date().date();
        const auto key = std::make_pair(day.year(), day.month());
        auto it = monthSlots.find(key);
        if (it == monthSlots.end()) {
            it = monthSlots.emplace(key, out.size()).first;
            out.append({activityMonthName(day.month())});
        }
        out[it->second].created += point.created();
        out[it->second].completed += point.completed();
    }
    return out;
}

// An empty history gives false, so it leads to the empty state just like one with only zero
// counts.
bool taskHistoryHasActivity(const QList<TaskHistoryPoint>& points) {
    return std::any_of(points.begin(), points.end(),
                       [](const TaskHistoryPoint& p) { return p.created() >= 1 || p.completed() >= 1; });
}

// Keeps a small count visible: 1 of 100 in a row of 140 would be 1.4 high and is raised to 4. A
// fraction that is not finite counts as 0.
double activityBarHeight(double fraction, qint64 count, double available) {
    const double h = (std::isfinite(fraction) ? fraction : 0.0) * available;
    // Written as a negation so that NaN also ends here instead of reaching the clamp.
    if (!(h > 0))
        return 0;
    const double minimum = count >= 1 ? 4.0 : 0.0;
    // The lower bound is capped by the available height because std::clamp requires it not to
    // exceed the upper one, which a row lower than 4 would otherwise break.
    return std::clamp(h, std::min(minimum, available), available);
}

// Each point lands in exactly one bucket, so these sums are the totals of the whole history
// whatever the grouping.
QString taskActivityChartLabel(const QList<ActivityBucket>& buckets) {
    qint64 completed = 0;
    qint64 created = 0;
    for (const ActivityBucket& b : buckets) {
        completed += b.completed;
        created += b.created;
    }
    return QStringLiteral("Task activity chart. ") + statsWhole(completed) + QStringLiteral(" completed, ") +
           statsWhole(created) + QStringLiteral(" created across ") + statsWhole(buckets.size()) +
           QStringLiteral(" periods");
}

TaskActivityChart::TaskActivityChart(const TaskHistoryData& history, QWidget* parent)
    : StatsBlock(parent)
    , m_grow(new AnimationController(this, 300ms, std::nullopt, 1.0)) {
    setObjectName(QStringLiteral("taskActivityChart"));
    setMouseTracking(true);
    // Connected before the setHistory call below, so value changes made there already reach the
    // handler. Each tick blends from the starting height to the target: from 40 to 100 with an
    // eased value of 0.5 shows 70, and with 1 exactly the target.
    connect(m_grow, &AnimationController::valueChanged, this, [this](double t) {
        const double e = Curves::easeOutCubic()(t);
        const std::vector<double> target = targetHeights();
        m_shown.resize(target.size(), 0);
        for (std::size_t i = 0; i < target.size(); ++i) {
            const double from = i < m_from.size() ? m_from[i] : 0;
            m_shown[i] = from + (target[i] - from) * e;
        }
        update();
    });
    setHistory(history);
}

// Replaces the shown data. The previous empty state is read first, since it decides whether there
// are old bars to animate from.
void TaskActivityChart::setHistory(const TaskHistoryData& history) {
    const bool hadBars = !m_empty;
    m_empty = !taskHistoryHasActivity(history.data());
    m_buckets = m_empty ? QList<ActivityBucket>() : bucketTaskHistory(history.data());
    // Both series share one scale, so created and completed bars can be compared directly. The
    // value never stays at 0, because targetHeights divides by it.
    m_max = 0;
    for (const ActivityBucket& b : m_buckets)
        m_max = std::max<double>(m_max, double(std::max(b.created, b.completed)));
    if (!(m_max > 0))
        m_max = 1;
    if (m_empty) {
        setAccessibleName(QStringLiteral("Not enough activity yet. Complete a few tasks to see your trends"));
    } else {
        setAccessibleName(taskActivityChartLabel(m_buckets));
    }
    const std::vector<double> target = targetHeights();
    // Animates only between charts with the same number of bars, since heights are matched by
    // position. Starting from m_shown, not from the old targets, lets a change in the middle of an
    // animation continue from what is on screen.
    if (hadBars && !m_empty && m_shown.size() == target.size()) {
        m_from = m_shown;
        m_grow->forward(0.0);
    } else {
        // Both lists are filled before the controller is set, so a handler run caused by it blends
        // target with target and nothing moves.
        m_from = target;
        m_shown = target;
        m_grow->setValue(1.0);
    }
    // Needed because the empty state and the chart have different heights.
    updateGeometry();
    update();
}

// The heights the bars have at rest, in the order created, completed for each bucket; the
// animation handler and barRects index by it.
std::vector<double> TaskActivityChart::targetHeights() const {
    std::vector<double> out;
    out.reserve(std::size_t(m_buckets.size()) * 2);
    for (const ActivityBucket& b : m_buckets) {
        out.push_back(activityBarHeight(std::clamp(double(b.created) / m_max, 0.0, 1.0), b.created, barsHeight));
        out.push_back(activityBarHeight(std::clamp(double(b.completed) / m_max, 0.0, 1.0), b.completed, barsHeight));
    }
    return out;
}

// The chart's sum follows geometry: legend 20, gap 12, bars 140, gap 8 and labels 18, inside the
// card padding.
int TaskActivityChart::heightFor(int) const {
    if (m_empty)
        return int(kActivityEmptyHeight);
    return int(statsMetrics::cardPadding * 2 + kActivityLegendHeight + 12 + barsHeight + 8 + kActivityLabelsHeight);
}

TaskActivityChart::Geometry TaskActivityChart::geometry() const {
    Geometry g;
    g.card = QRectF(rect());
    const QRectF inner = g.card.adjusted(statsMetrics::cardPadding, statsMetrics::cardPadding,
                                         -statsMetrics::cardPadding, -statsMetrics::cardPadding);
    g.legend = QRectF(inner.left(), inner.top(), inner.width(), kActivityLegendHeight);
    g.bars = QRectF(inner.left(), g.legend.bottom() + 12, inner.width(), barsHeight);
    g.labels = QRectF(inner.left(), g.bars.bottom() + 8, inner.width(), kActivityLabelsHeight);
    return g;
}

// Splits the row into equal columns and centres a pair in each. With 7 buckets on a width of 350 a
// column is 50, the pair 35, the gap 2 and each bar 16.5 wide. The pair stops growing at 36, and a
// bar never gets thinner than 1.
QList<QRectF> TaskActivityChart::barRects() const {
    QList<QRectF> out;
    if (m_empty || m_buckets.isEmpty())
        return out;
    const Geometry g = geometry();
    const int n = int(m_buckets.size());
    const double column = g.bars.width() / n;
    const double pairWidth = std::min(column * 0.7, 36.0);
    const double gap = std::min(2.0, pairWidth * 0.1);
    const double barWidth = std::max(1.0, (pairWidth - gap) / 2);
    for (int i = 0; i < n; ++i) {
        // Right-to-left mirrors the position only. The returned list keeps the bucket order, so
        // colours and tooltips still find their bar by index.
        const int visual = isRightToLeft() ? n - 1 - i : i;
        const double left = g.bars.left() + visual * column + (column - pairWidth) / 2;
        for (int k = 0; k < 2; ++k) {
            const std::size_t slot = std::size_t(i) * 2 + std::size_t(k);
            const double h = slot < m_shown.size() ? m_shown[slot] : 0;
            const int side = isRightToLeft() ? 1 - k : k;
            out.append(QRectF(left + side * (barWidth + gap), g.bars.bottom() - h, barWidth, h));
        }
    }
    return out;
}

QList<QColor> TaskActivityChart::barColors() const {
    QList<QColor> out;
    const AppColors& colors = AppColors::of(this);
    for (int i = 0; i < m_buckets.size(); ++i) {
        out.append(activityCreatedColor(colors));
        // The last bucket gets the full accent colour and the earlier ones a paler one, which
        // makes the end of the history stand out.
        out.append(i == m_buckets.size() - 1 ? accentColor : withOpacity(accentColor, 0.6));
    }
    return out;
}

QString TaskActivityChart::tooltipAt(QPointF pos) const {
    const QList<QRectF> bars = barRects();
    for (int i = 0; i < bars.size(); ++i) {
        QRectF hit = bars[i];
        // Extends the hit area upwards to at least 8 pixels, so low bars can be reached and a bar
        // of height 0 still answers "0".
        hit.setTop(std::min(hit.top(), hit.bottom() - 8));
        if (hit.contains(pos)) {
            // Two bars belong to each bucket: bar 5 is in bucket 2, and being odd it shows the
            // completed count.
            const ActivityBucket& b = m_buckets[i / 2];
            return statsWhole(i % 2 == 0 ? b.created : b.completed);
        }
    }
    return {};
}

// Answers tooltip requests itself, because the text depends on the bar under the pointer.
// Everything else must go on to the base class, or painting and other handling would stop.
bool TaskActivityChart::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = tooltipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return StatsBlock::event(event);
}

void TaskActivityChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    if (m_empty) {
        // The empty state fills its fixed height of 168: icon from 24 to 64, title from 76 to 100,
        // and the hint from 104 to 144, leaving 24 below.
        const QRectF r(rect());
        IconPainter::paint(p, QRectF(r.center().x() - 20, r.top() + 24, 40, 40), kActivityEmptyGlyph, 40,
                           withOpacity(colors.textSecondary, 0.5));
        const TextBlock title{.style = TextStyle::make(16, 700),
                              .text = QStringLiteral("Not enough activity yet"),
                              .alignment = Qt::AlignHCenter,
                              .maxLines = 1};
        title.paint(p, QRectF(r.left() + 16, r.top() + 76, r.width() - 32, 24), colors.textPrimary);
        const TextBlock sub{.style = TextStyle::make(13, 500),
                            .text = QStringLiteral("Complete a few tasks to see your trends"),
                            .alignment = Qt::AlignHCenter,
                            .maxLines = 2};
        sub.paint(p, QRectF(r.left() + 16, r.top() + 104, r.width() - 32, 40), colors.textSecondary);
        return;
    }
    const Geometry g = geometry();
    paintStatsCard(p, g.card, colors);

    // The legend.
    double x = g.legend.left();
    const TextStyle legendStyle = statsCaptionStyle();
    const QFontMetricsF legendMetrics(legendStyle.font());
    // Draws one swatch with its label and moves x past both, so the order of the calls is the
    // order on screen.
    const auto legendItem = [&](const QColor& swatch, const QString& label) {
        p.setPen(Qt::NoPen);
        p.setBrush(swatch);
        p.drawRoundedRect(QRectF(x, g.legend.center().y() - 5, 10, 10), 3, 3);
        x += 10 + 6;
        const double w = legendMetrics.horizontalAdvance(label) + 1;
        paintOneLine(p, QRectF(x, g.legend.top(), w, g.legend.height()), legendStyle, label, colors.textSecondary);
        x += w + 16;
    };
    legendItem(accentColor, QStringLiteral("Completed"));
    legendItem(activityCreatedColor(colors), QStringLiteral("Created"));

    // The bars.
    const QList<QRectF> bars = barRects();
    const QList<QColor> inks = barColors();
    p.setPen(Qt::NoPen);
    for (int i = 0; i < bars.size(); ++i) {
        if (bars[i].height() <= 0)
            continue;
        p.setBrush(inks[i]);
        // Half the shorter side limits the rounding: a bar 4 high gets a radius of 2, not 3.
        const double radius = std::min(3.0, std::min(bars[i].width(), bars[i].height()) / 2);
        p.drawRoundedRect(bars[i], radius, radius);
    }

    // The labels.
    const int n = int(m_buckets.size());
    // Divides the width just as barRects does, which keeps each label centred under its pair.
    const double column = g.labels.width() / std::max(1, n);
    const TextStyle labelStyle = TextStyle::make(11, 500);
    const QFontMetricsF labelMetrics(labelStyle.font());
    for (int i = 0; i < n; ++i) {
        const int visual = isRightToLeft() ? n - 1 - i : i;
        const QRectF cell(g.labels.left() + visual * column, g.labels.top(), column, g.labels.height());
        const QString text = labelMetrics.elidedText(m_buckets[i].label, Qt::ElideRight, cell.width());
        p.setPen(colors.textSecondary);
        p.setFont(labelStyle.font());
        p.drawText(cell, Qt::AlignCenter, text);
    }
}

} // namespace korvella
