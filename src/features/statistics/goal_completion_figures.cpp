/*
 * Paints two kinds of goal figures: a card with three fixed cells for completed goals, and a
 * single number that counts up. The summary derives its height, accessible name and painting from
 * one stored optional, so replacing that value through setValues updates all three. The count-up
 * figure stores no current number; it computes one from the target, the two flags and the
 * controller's position whenever it is painted or asked. Its static painting functions share one
 * set of measures, so they also work without a widget.
 */
#include "features/statistics/goal_completion_figures.h"

#include "features/statistics/stats_number_forms.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/animation/curves.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/text_painting.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

namespace korvella {
namespace {

constexpr std::chrono::milliseconds kCountUpDuration{900};

TextStyle summaryValueStyle() {
    return TextStyle::make(22, 700);
}
TextStyle summaryLabelStyle() {
    return TextStyle::make(11, 500);
}
// The line height of this style places the number and the label and enters heightFor, so a change
// here moves all of them together.
TextStyle countUpValueStyle() {
    return TextStyle::make(28, 700, 0, 1.29);
}
TextStyle countUpLabelStyle() {
    return TextStyle::make(11, 500);
}

} // namespace

// ---- GoalCompletionSummary --------------------------------------------------------------------------------

GoalCompletionSummary::GoalCompletionSummary(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("goalCompletionSummary"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(0);
}

GoalCompletionSummary::GoalCompletionSummary(const QList<Goal>& completed, const Clock& clock,
                                             const TimezoneService& zone, QWidget* parent)
    : GoalCompletionSummary(parent) {
    setValues(valuesFor(completed, clock, zone));
}

std::optional<CompletedGoalsStatsValues>
GoalCompletionSummary::valuesFor(const QList<Goal>& completed, const Clock& clock, const TimezoneService& zone) {
    return completedGoalsStats(completed, clock, zone);
}

void GoalCompletionSummary::setValues(std::optional<CompletedGoalsStatsValues> values) {
    m_values = std::move(values);
    // Must follow the assignment, since sizeHint and cells read the stored values: 16 + 30 + 2 +
    // 15 + 16 + 8 = 87 px with figures, 0 without.
    setFixedHeight(sizeHint().height());
    QStringList parts;
    for (const auto& [value, label] : cells())
        parts << value + QLatin1Char(' ') + label;
    setAccessibleName(parts.join(QStringLiteral(", ")));
    update();
}

// Both the accessible name and the painting take their texts from here, so what is read aloud
// matches what is drawn.
QList<std::pair<QString, QString>> GoalCompletionSummary::cells() const {
    if (!m_values)
        return {};
    return {
        {statsNumberText(double(m_values->thisMonth), StatsNumberForm::whole), QStringLiteral("this month")},
        {statsNumberText(double(m_values->averageDays), StatsNumberForm::whole), m_values->averageLabel},
        {statsNumberText(double(m_values->fastestDays), StatsNumberForm::whole), m_values->fastestLabel},
    };
}

QSize GoalCompletionSummary::sizeHint() const {
    // 16 padding, a 22 px figure (30 high), 2, an 11 px label (15 high), 16 padding; 8 below.
    return {300, m_values ? 16 + 30 + 2 + 15 + 16 + 8 : 0};
}

void GoalCompletionSummary::paintEvent(QPaintEvent*) {
    if (!m_values)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // Leaves 20 px free at each side and 8 below. At a height of 87 the box is 79 high and its
    // padded inside 47, just the 30 + 2 + 15 of a cell.
    const QRectF box(20, 0, std::max(0, width() - 40), height() - 8);
    p.setPen(QPen(colors.border, 1));
    p.setBrush(colors.surfaceSunken);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const QRectF inner = box.adjusted(16, 16, -16, -16);
    const auto shown = cells();
    // The divisor is not zero, because cells gives three entries whenever values are present. At a
    // width of 300 the inside is 300 - 40 - 32 = 228 and a column 76.
    const double column = inner.width() / double(shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QRectF cell(inner.left() + double(i) * column, inner.top(), column, inner.height());
        p.setFont(summaryValueStyle().font());
        p.setPen(colors.textPrimary);
        p.drawText(QRectF(cell.left(), cell.top(), cell.width(), 30), Qt::AlignCenter, shown[i].first);
        TextBlock text{
            .style = summaryLabelStyle(), .text = shown[i].second, .alignment = Qt::AlignHCenter, .maxLines = 1};
        text.paint(p, QRectF(cell.left() + 2, cell.top() + 32, cell.width() - 4, 15), colors.textTertiary);
        // The first cell has no left neighbour and gets no divider; the others have theirs centred
        // on their left edge.
        if (i > 0)
            p.fillRect(QRectF(cell.left() - 0.5, inner.center().y() - 16, 1, 32), colors.border);
    }
}

// ---- CountUpFigure ----------------------------------------------------------------------------------------

CountUpFigure::CountUpFigure(double target, Formatter formatter, QString label, bool revealed, bool reducedMotion,
                             QWidget* parent)
    : QWidget(parent)
    , m_target(target)
    , m_formatter(std::move(formatter))
    , m_label(std::move(label))
    , m_revealed(revealed)
    , m_reducedMotion(reducedMotion)
    , m_count(new AnimationController(this, kCountUpDuration)) {
    setObjectName(QStringLiteral("countUpFigure"));
    setAccessibleName(m_formatter(revealed ? target : 0) + QLatin1Char(' ') + m_label);
    // A tick only asks for a repaint; the number itself is worked out from the controller's value
    // while painting.
    connect(m_count, &AnimationController::valueChanged, this, [this] { update(); });
    restart();
}

// Unrevealed, the goal is 0 and so is the result for every t. Reduced motion ignores t and gives
// the goal at once. Otherwise t is clamped first, so 1.2 counts as 1 and gives the full target.
double CountUpFigure::countUpValue(double target, bool revealed, bool reducedMotion, double t) {
    const double goal = revealed ? target : 0;
    if (reducedMotion)
        return goal;
    return goal * Curves::easeOutCubic()(std::clamp(t, 0.0, 1.0));
}

void CountUpFigure::setRevealed(bool revealed) {
    // Setting the same state again must not start a running or finished count over.
    if (revealed == m_revealed)
        return;
    m_revealed = revealed;
    restart();
}

void CountUpFigure::setReducedMotion(bool reducedMotion) {
    if (reducedMotion == m_reducedMotion)
        return;
    m_reducedMotion = reducedMotion;
    // Switching reduced motion on during a count jumps to the target; switching it off on a
    // revealed figure counts from 0 again.
    restart();
}

void CountUpFigure::restart() {
    // Not revealed, the figure rests at 0 (a run of 0 ms); revealed, it counts from 0.
    if (m_revealed && !m_reducedMotion)
        m_count->forward(0.0);
    else
        m_count->setValue(m_revealed ? 1.0 : 0.0);
    // Names the final number, not the running one, so the name stays the same during the count.
    setAccessibleName(m_formatter(m_revealed ? m_target : 0) + QLatin1Char(' ') + m_label);
    update();
}

double CountUpFigure::shownValue() const {
    return countUpValue(m_target, m_revealed, m_reducedMotion, m_count->value());
}

QString CountUpFigure::text() const {
    return m_formatter(shownValue());
}

void CountUpFigure::paint(QPainter& p, const QRectF& cell, const QString& value, const QString& label,
                          const QColor& valueColor, const QColor& labelColor) {
    paintValue(p, cell, value, valueColor);
    paintLabel(p, cell, label, labelColor);
}

void CountUpFigure::paintValue(QPainter& p, const QRectF& cell, const QString& value, const QColor& color) {
    TextStyle style = countUpValueStyle();
    const double advance = QFontMetricsF(style.font()).horizontalAdvance(value);
    // Taken before any shrinking, so a scaled number stays centred in the full line and the label
    // below keeps its place.
    const double lineHeight = style.lineHeight();
    // Example: a text 120 px wide in a cell of 96 goes from size 28 to 28 * 96 / 120 = 22.4. The
    // second test prevents a division by zero for text without width.
    if (advance > cell.width() && advance > 0)
        style = style.withSize(style.size * cell.width() / advance); // scaled down to fit, on the same line
    p.setFont(style.font());
    p.setPen(color);
    p.drawText(QRectF(cell.left(), cell.top(), cell.width(), lineHeight), Qt::AlignCenter, value);
}

void CountUpFigure::paintLabel(QPainter& p, const QRectF& cell, const QString& label, const QColor& color) {
    const double lineHeight = countUpValueStyle().lineHeight();
    TextBlock text{.style = countUpLabelStyle(), .text = label, .alignment = Qt::AlignHCenter};
    // Starts below the full line of the number plus a 2 px gap, whether or not the number was
    // scaled, so the label can be painted on its own.
    text.paint(p, QRectF(cell.left(), cell.top() + lineHeight + 2, cell.width(), cell.height() - lineHeight - 2),
               color);
}

// Uses the same style and gap as paintLabel and sets no line limit, so a narrow width that wraps
// the label gives a larger height.
double CountUpFigure::heightFor(const QString& label, double width) {
    TextBlock text{.style = countUpLabelStyle(), .text = label, .alignment = Qt::AlignHCenter};
    return countUpValueStyle().lineHeight() + 2 + text.measure(width).height();
}

QSize CountUpFigure::sizeHint() const {
    // Rounded up, so that a fractional text height does not cut off the label's last line.
    return {96, int(std::ceil(heightFor(m_label, 96)))};
}

void CountUpFigure::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    paint(p, QRectF(rect()), text(), m_label, colors.textPrimary, colors.textTertiary);
}

} // namespace korvella
