/*
 * Builds three blocks of a goal's page (linked tasks, sub-goals and the progress log) along with
 * the plain functions that turn goal data into fractions, texts and colours for them. The task
 * list and the log each watch a provider and read its current value again on a change, while the
 * sub-goal list shows whatever was last passed to setSubgoals. A refresh discards the old rows and
 * makes new ones, so the pointers and ids kept beside a layout have to be cleared and refilled in
 * the same pass. Rows paint from values captured when they were made, and taps go to the docked
 * panel or the navigator.
 */
#include "features/goals/goal_detail_sections.h"

#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "core/time/device_timezone.h"
#include "features/goals/goal_detail_parts.h"
#include "features/goals/goal_progress.h"
#include "features/goals/goal_providers.h"
#include "shared/components/detail_panel/detail_panel_state.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/painters/goal_progress_chart_painter.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/date_labels.h"
#include "shared/utils/text_painting.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

// These code points lie in Unicode's private use area, so what they look like depends entirely on
// the font they are drawn with.
constexpr char32_t kGoalDoneGlyph = 0xE159;
constexpr char32_t kGoalOpenGlyph = 0xE504;
constexpr char32_t kGoalRowChevron = 0xE15F;
constexpr char32_t kGoalAddGlyph = 0xE047;

// Whole number, halves away from zero, with a comma between groups of three digits (negatives keep their sign).
QString groupedWholeAmount(double value) {
    // Rounding comes before grouping, so 999.6 becomes 1000 and then "1,000". The sign is also
    // taken from the rounded number, so -0.4 gives "0" without a minus.
    const std::int64_t whole = roundHalfAway(value);
    QString digits = QString::number(whole < 0 ? -whole : whole);
    // Works from the right, so an inserted comma does not shift the places still to come:
    // "1234567" becomes "1234,567" at 4, then "1,234,567" at 1. Stopping at 0 keeps "123" from
    // getting a leading comma.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return whole < 0 ? QStringLiteral("-") + digits : digits;
}

// takeAt hands over the layout item but not its widget, which still belongs to its parent, so both
// have to be disposed of. Spacer items have no widget and are simply deleted.
void clearLayout(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater waits for the event loop, so without hide the old row could stay on
            // screen beside the new ones. Deferring also keeps a row alive when the refresh is
            // started from its own tap handler.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace

double goalTaskProgressValue(const GoalTaskProgress& progress) {
    // Guards the division below; with 3 of 4 tasks done the result is 0.75.
    if (progress.total() < 1)
        return 0;
    return double(progress.completed()) / double(progress.total());
}

QString goalTaskProgressText(const GoalTaskProgress& progress) {
    return QString::number(progress.completed()) + QStringLiteral(" of ") + QString::number(progress.total());
}

// The match is exact and case-sensitive, so "High" or an empty priority falls through to no
// colour.
std::optional<QColor> goalTaskPriorityColor(const QString& priority) {
    if (priority == QLatin1String("high"))
        return kGoalDetailDanger;
    if (priority == QLatin1String("medium"))
        return kGoalDetailAmber;
    if (priority == QLatin1String("low"))
        return kGoalDetailSlate;
    return std::nullopt;
}

double subgoalProgressValue(const QList<Goal>& subgoals) {
    if (subgoals.isEmpty())
        return 0;
    // A sub-goal counts as done once completedAt holds a value, whatever its own progress says;
    // one done out of four gives 0.25.
    const auto done = std::count_if(subgoals.begin(), subgoals.end(), [](const Goal& g) { return g.completedAt(); });
    return double(done) / double(subgoals.size());
}

QString subgoalProgressText(const QList<Goal>& subgoals) {
    // Uses the same test as subgoalProgressValue so that the bar and the text agree. An empty list
    // would read "0 of 0 completed", which setSubgoals avoids by returning earlier.
    const auto done = std::count_if(subgoals.begin(), subgoals.end(), [](const Goal& g) { return g.completedAt(); });
    return QString::number(done) + QStringLiteral(" of ") + QString::number(subgoals.size()) +
           QStringLiteral(" completed");
}

QList<GoalProgressEntry> progressEntriesOldestFirst(QList<GoalProgressEntry> entries) {
    // Sorts the by-value parameter, so the caller's list keeps its order. The sort must stay
    // stable for entries with equal times to hold their places.
    std::stable_sort(entries.begin(), entries.end(), [](const GoalProgressEntry& a, const GoalProgressEntry& b) {
        return a.recordedAt().isBefore(b.recordedAt());
    });
    return entries;
}

double goalProgressChartMaximum(const Goal& goal, const QList<GoalProgressEntry>& entries) {
    // A missing target counts as 0 and leaves the scale to the entries. With a target of 100 and
    // values 40 and 120 the result is 120; with a target of 200 it is 200.
    double maximum = std::max(0.0, goal.targetValue().value_or(0));
    for (const GoalProgressEntry& entry : entries)
        maximum = std::max(maximum, entry.value());
    // The fallback of 1 keeps the result usable as a divisor when the entries are all zero or
    // negative and there is no target.
    return maximum > 0 ? maximum : 1;
}

QString goalProgressLogValueText(const Goal& goal, double value) {
    const QString unit = goal.unit().value_or(QString());
    // Only "USD", "$" and a missing unit put a sign in front; other currencies follow the number
    // as plain text.
    if (goal.goalType() == QLatin1String("currency")) {
        const QString currency = unit.isEmpty() ? QStringLiteral("USD") : unit;
        if (currency == QLatin1String("USD") || currency == QLatin1String("$"))
            return QStringLiteral("$") + groupedWholeAmount(value);
        return groupedWholeAmount(value) + QLatin1Char(' ') + currency;
    }
    // Percentages skip the digit grouping and ignore the unit, so 1234 reads "1234%" where a plain
    // amount would read "1,234".
    if (goal.goalType() == QLatin1String("percentage"))
        return QString::number(roundHalfAway(value)) + QLatin1Char('%');
    return unit.isEmpty() ? groupedWholeAmount(value) : groupedWholeAmount(value) + QLatin1Char(' ') + unit;
}

GoalTextLine* goalSectionHeader(const QString& text, QWidget* parent) {
    auto* header = new GoalTextLine(
        text, TextStyle::make(11, 700, 0.8), [](const AppColors& c) { return c.textTertiary; }, parent);
    header->setObjectName(QStringLiteral("goalSectionHeader"));
    return header;
}

// ---- linked tasks --------------------------------------------------------------------------------

GoalTasksSection::GoalTasksSection(ProviderContainer& container, RouteNavigator* navigator, QString goalId, int topGap,
                                   QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_goalId(std::move(goalId))
    , m_rows(new QVBoxLayout)
    , m_bar(new GoalSectionBar(0.15, this))
    , m_count(new GoalTextLine(
          QString(), TextStyle::make(11, 600), [](const AppColors& c) { return c.textSecondary; }, this)) {
    setObjectName(QStringLiteral("goalTasksSection"));
    auto* column = new QVBoxLayout(this);
    // The gap is a margin of the section's own layout, so it disappears when the section hides;
    // spacing added by the page would stay behind.
    column->setContentsMargins(0, topGap, 0, 0);
    column->setSpacing(0);
    column->addWidget(goalSectionHeader(QStringLiteral("TASKS"), this));
    column->addSpacing(8);
    auto* barRow = new QHBoxLayout;
    barRow->setSpacing(12);
    // The bar has the only stretch in the row, so it takes the width the count leaves over.
    barRow->addWidget(m_bar, 1, Qt::AlignVCenter);
    barRow->addWidget(m_count, 0, Qt::AlignVCenter);
    column->addLayout(barRow);
    column->addSpacing(8);
    m_rows->setSpacing(0);
    // m_rows was created without a parent; adding it here gives it an owner and places the rows
    // below the bar.
    column->addLayout(m_rows);
    // Comes last because rebuild needs the layouts above whenever the callback first runs. It uses
    // m_goalId since the goalId parameter has already been moved from.
    m_watch = watch(m_container, goalTasksProvider(m_goalId), this, [this](const auto&) { rebuild(); });
}

void GoalTasksSection::rebuild() {
    // Kept in a local because response is a pointer obtained from it and is used to the end of the
    // method.
    const AsyncValue<GoalTasksResponse> value = m_container.read(goalTasksProvider(m_goalId));
    const GoalTasksResponse* response = value.valuePtr();
    // Clears before looking at the response, so the early return leaves no old rows. The lists
    // must be emptied along with the layout, or m_taskRows would keep pointers to widgets about to
    // be deleted.
    clearLayout(m_rows);
    m_taskRows.clear();
    m_titles.clear();
    m_ids.clear();
    // The server's total decides, not the length of the task list, so the header and count can
    // show even if no tasks came with the response.
    if (!response || response->progress().total() == 0) {
        hide();
        m_count->setText(QString());
        return;
    }
    m_bar->setValue(goalTaskProgressValue(response->progress()));
    m_count->setText(goalTaskProgressText(response->progress()));
    // Has to follow setText, because the width is measured from the new text; going from "9 of 9"
    // to "10 of 12" needs a wider label.
    m_count->setFixedWidth(m_count->sizeHint().width());
    for (const GoalTaskSummary& task : response->tasks()) {
        const QString id = task.id();
        const QString title = task.title();
        const bool done = task.completedAt().has_value();
        const std::optional<QColor> priority = goalTaskPriorityColor(task.priority());
        auto* row = new GoalPaintedButton(
            title, 40,
            [this, title, done, priority](QPainter& p, const QRectF& box, bool hovered, bool) {
                // Looked up at each paint rather than captured, so a repaint uses the colours in
                // force at that moment. The captured section is the row's parent and outlives it.
                const AppColors& colors = AppColors::of(this);
                if (hovered) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(withOpacity(colors.textSecondary, 0.06));
                    p.drawRoundedRect(box, 6, 6);
                }
                // Done wins over priority: a finished high-priority task is green, and an open one
                // without a known priority takes the secondary text colour.
                const QColor icon = done ? kGoalDetailGreen : priority.value_or(colors.textSecondary);
                IconPainter::paint(p, QRectF(0, (box.height() - 20) / 2, 20, 20),
                                   done ? kGoalDoneGlyph : kGoalOpenGlyph, 20, icon);
                // The title starts at 32, which is the 20 px icon plus a 12 px gap.
                paintOneLine(p, QRectF(32, 0, box.width() - 32, box.height()), TextStyle::make(14, 400), title,
                             done ? colors.textTertiary : colors.textPrimary, done);
            },
            [this, id] { openTask(id); }, this);
        row->setObjectName(QStringLiteral("goalTaskRow"));
        m_rows->addWidget(row);
        // The three lists grow together, so one index means the same task in each; tapTask relies
        // on that.
        m_taskRows << row;
        m_titles << title;
        m_ids << id;
    }
    show();
}

QString GoalTasksSection::countText() const {
    // isHidden reports the section's own flag, not whether it is on screen, so the text can be
    // read before the window is shown.
    return isHidden() ? QString() : m_count->text();
}

QStringList GoalTasksSection::taskTitles() const {
    return m_titles;
}

bool GoalTasksSection::tapTask(const QString& taskId) {
    // With duplicate ids the first row wins. The tap goes through the row's button, so it takes
    // the path the row was given and not a shortcut to openTask.
    const qsizetype index = m_ids.indexOf(taskId);
    if (index < 0)
        return false;
    m_taskRows.at(index)->press();
    return true;
}

// The docked panel takes precedence and leaves the navigator alone. Without a panel and with a
// null navigator the tap does nothing.
void GoalTasksSection::openTask(const QString& taskId) {
    if (isDetailPanelDocked(m_container))
        DetailPanel::openTask(m_container, taskId);
    else if (m_navigator)
        m_navigator->push(QStringLiteral("/tasks/") + taskId);
}

// ---- sub-goals -----------------------------------------------------------------------------------

SubgoalsSection::SubgoalsSection(ProviderContainer& container, RouteNavigator* navigator, std::function<void()> onAdd,
                                 QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_body(new QWidget(this))
    , m_bar(new GoalSectionBar(0.12, m_body))
    , m_summary(new GoalTextLine(
          QString(), TextStyle::make(11, 500), [](const AppColors& c) { return c.textTertiary; }, m_body))
    , m_rows(nullptr) {
    setObjectName(QStringLiteral("subgoalsSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(goalSectionHeader(QStringLiteral("SUB-GOALS"), this), 0, Qt::AlignVCenter);
    header->addStretch(1);
    const TextStyle addStyle = TextStyle::make(11, 600);
    m_add = new GoalPaintedButton(
        QStringLiteral("Add subgoal"), 26,
        [addStyle](QPainter& p, const QRectF& box, bool hovered, bool) {
            if (hovered) {
                p.setPen(Qt::NoPen);
                p.setBrush(withOpacity(kGoalDetailAccent, 0.1));
                p.drawRoundedRect(box, 6, 6);
            }
            IconPainter::paint(p, QRectF(8, (box.height() - 14) / 2, 14, 14), kGoalAddGlyph, 14, kGoalDetailAccent);
            paintOneLine(p, QRectF(8 + 14 + 2, 0, box.width() - 24, box.height()), addStyle, QStringLiteral("Add"),
                         kGoalDetailAccent);
        },
        std::move(onAdd), this);
    m_add->setObjectName(QStringLiteral("addSubgoalButton"));
    // Mirrors the painter above: 8 padding, 14 icon, 2 gap, the text and 8 padding. A text 20.3 px
    // wide rounds up to 21 and makes the button 53; change both places together.
    m_add->setFixedWidth(8 + 14 + 2 + int(std::ceil(QFontMetricsF(addStyle.font()).horizontalAdvance("Add"))) + 8);
    header->addWidget(m_add, 0, Qt::AlignVCenter);
    column->addLayout(header);

    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 8, 0, 0);
    body->setSpacing(0);
    body->addWidget(m_bar);
    body->addSpacing(4);
    body->addWidget(m_summary);
    body->addSpacing(8);
    auto* box = new GoalSectionBox(m_body);
    box->setObjectName(QStringLiteral("subgoalsBox"));
    // m_rows stays null until this point; afterwards it is the box's own column, which setSubgoals
    // uses to find the box again.
    m_rows = box->column();
    body->addWidget(box);
    column->addWidget(m_body);
    // Only the body hides while there are no sub-goals; the header with its button stays, so a
    // first one can be added.
    m_body->hide();
}

void SubgoalsSection::setSubgoals(const QList<Goal>& subgoals) {
    // The copy serves subgoalTitles and tapSubgoal later, and must match the rows built below in
    // order.
    m_subgoals = subgoals;
    // The cast holds only because the constructor took m_rows from a GoalSectionBox. Pointing
    // m_rows at a layout on another kind of widget would make it undefined behaviour.
    auto* box = static_cast<GoalSectionBox*>(m_rows->parentWidget());
    clearLayout(m_rows);
    m_rowButtons.clear();
    m_body->setVisible(!subgoals.isEmpty());
    if (subgoals.isEmpty())
        return;
    m_bar->setValue(subgoalProgressValue(subgoals));
    m_summary->setText(subgoalProgressText(subgoals));
    const Clock& clock = *m_container.read(goalClockProvider);
    const TimezoneService& zone = *m_container.read(timezoneServiceProvider);
    bool first = true;
    for (const Goal& goal : subgoals) {
        // Dividers go between rows, so three sub-goals get two and none sits above the first.
        if (!first)
            box->addDivider();
        first = false;
        const QString id = goal.id();
        const QString title = goal.title();
        // The label is worked out once here and captured as text, so it does not move with the
        // clock until setSubgoals runs again.
        const QString progress = progressLabel(goal, clock, zone);
        const bool done = goal.completedAt().has_value();
        // The height allows 12 px above and below, 20 and 16 for the two lines and 2 between them,
        // 62 in all.
        auto* row = new GoalPaintedButton(
            title, 12 + 20 + 2 + 16 + 12,
            [this, title, progress, done](QPainter& p, const QRectF& box, bool hovered, bool) {
                const AppColors& colors = AppColors::of(this);
                if (hovered) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(withOpacity(colors.textSecondary, 0.05));
                    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 12, 12);
                }
                const double mid = box.height() / 2;
                IconPainter::paint(p, QRectF(16, mid - 10, 20, 20), done ? kGoalDoneGlyph : kGoalOpenGlyph, 20,
                                   done ? kGoalDetailGreen : colors.textSecondary);
                const double textLeft = 16 + 20 + 12;
                // Takes off the left offset of 48, then a 16 px margin, the 18 px chevron and an 8
                // px gap. In a box 300 wide the text gets 210 and ends at 258, and the chevron
                // starts at 266.
                const double textWidth = box.width() - textLeft - 16 - 18 - 8;
                const TextStyle titleStyle = TextStyle::make(14, 500);
                const TextStyle progressStyle = TextStyle::make(11, 500);
                const double titleHeight = titleStyle.lineHeight();
                const double progressHeight = progressStyle.lineHeight();
                // Centres the two lines as one block using the font's real heights: with lines of
                // 20 and 16 in a 62 px row, the block is 38 high and starts at 12.
                const double top = mid - (titleHeight + 2 + progressHeight) / 2;
                paintOneLine(p, QRectF(textLeft, top, textWidth, titleHeight), titleStyle, title,
                             done ? goalMutedColor(colors) : colors.textPrimary, done);
                paintOneLine(p, QRectF(textLeft, top + titleHeight + 2, textWidth, progressHeight), progressStyle,
                             progress, colors.textTertiary);
                IconPainter::paint(p, QRectF(box.width() - 16 - 18, mid - 9, 18, 18), kGoalRowChevron, 18,
                                   goalMutedColor(colors), layoutDirection() == Qt::RightToLeft);
            },
            [this, id] {
                if (m_navigator)
                    m_navigator->push(QStringLiteral("/goals/") + id);
            },
            box);
        row->setObjectName(QStringLiteral("subgoalRow"));
        m_rows->addWidget(row);
        m_rowButtons << row;
    }
}

QString SubgoalsSection::summaryText() const {
    // The check is needed because setSubgoals leaves the old summary text in place when the list
    // becomes empty. It asks m_body, as the section itself stays shown.
    return m_body->isHidden() ? QString() : m_summary->text();
}

QStringList SubgoalsSection::subgoalTitles() const {
    QStringList titles;
    for (const Goal& goal : m_subgoals)
        titles << goal.title();
    return titles;
}

bool SubgoalsSection::tapSubgoal(const QString& goalId) {
    // Rows and sub-goals pair up by index, and both sizes bound the loop. It returns right after
    // the press, so the lists are not read again if the handler has replaced them.
    for (qsizetype i = 0; i < m_subgoals.size() && i < m_rowButtons.size(); ++i)
        if (m_subgoals.at(i).id() == goalId) {
            m_rowButtons.at(i)->press();
            return true;
        }
    return false;
}

// ---- the progress log ----------------------------------------------------------------------------

namespace {

// One entry: the value (and its note) on the left, the day on the right.
class GoalProgressLogRow : public QWidget {
public:
    GoalProgressLogRow(QString value, QString note, QString day, QWidget* parent)
        : QWidget(parent)
        , m_value(std::move(value))
        , m_note(std::move(note))
        , m_day(std::move(day)) {
        setObjectName(QStringLiteral("goalProgressLogRow"));
        setAccessibleName(m_value);
        // Must add up to the offsets used in paintEvent. With line heights of 20 and 16 a row is
        // 44 px high, or 62 with a note.
        const double height = 12 + TextStyle::make(14, 600).lineHeight() +
                              (m_note.isEmpty() ? 0 : 2 + TextStyle::make(12, 400).lineHeight()) + 12;
        setFixedHeight(int(std::ceil(height)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        const TextStyle dayStyle = TextStyle::make(11, 500);
        // The day is measured first and gets its full width, rounded up with a pixel to spare; the
        // value and note share what is left.
        const double dayWidth = std::ceil(QFontMetricsF(dayStyle.font()).horizontalAdvance(m_day)) + 1;
        const double left = 16;
        // In a row 300 wide with a day of 60, the text gets 300 - 16 - 16 - 12 - 60 = 196, which
        // leaves a 12 px gap before the day.
        const double textWidth = width() - left - 16 - 12 - dayWidth;
        const TextStyle valueStyle = TextStyle::make(14, 600);
        const double valueHeight = valueStyle.lineHeight();
        paintOneLine(p, QRectF(left, 12, textWidth, valueHeight), valueStyle, m_value, colors.textPrimary);
        if (!m_note.isEmpty()) {
            const TextStyle noteStyle = TextStyle::make(12, 400);
            paintOneLine(p, QRectF(left, 12 + valueHeight + 2, textWidth, noteStyle.lineHeight()), noteStyle, m_note,
                         colors.textTertiary);
        }
        paintOneLine(p, QRectF(width() - 16 - dayWidth, 0, dayWidth, height()), dayStyle, m_day, colors.textTertiary);
    }

private:
    QString m_value;
    QString m_note;
    QString m_day;
};

} // namespace

GoalProgressLog::GoalProgressLog(ProviderContainer& container, Goal goal, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_goal(std::move(goal))
    , m_column(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("goalProgressLog"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // Reads the id from m_goal, since the goal parameter was moved into it.
    m_watch = watch(m_container, goalProgressHistoryProvider(m_goal.id()), this, [this](const auto&) { rebuild(); });
}

void GoalProgressLog::setGoal(const Goal& goal) {
    // The type, unit and target of the goal shape the row texts and the chart scale, so a changed
    // goal needs a rebuild even with the same entries. The watch stays on the id given at
    // construction, so the new goal must have that id to keep receiving updates.
    m_goal = goal;
    rebuild();
}

void GoalProgressLog::rebuild() {
    const AsyncValue<QList<GoalProgressEntry>> value = m_container.read(goalProgressHistoryProvider(m_goal.id()));
    // Deletes at once, taking the header, chart and rows along, and Qt drops the widget from
    // m_column by itself. The pointers are reset because they would dangle, and deleting null on
    // the first run is harmless.
    delete m_content;
    m_content = nullptr;
    m_chart = nullptr;
    m_rowValues.clear();
    // A reload keeps the last entries on screen; a failure with none loaded leaves the log out.
    const QList<GoalProgressEntry>* entries = value.valuePtr();
    // Null and empty differ: null hides the whole log, while an empty list shows the box with a
    // note.
    if (!entries) {
        hide();
        return;
    }
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(goalSectionHeader(QStringLiteral("PROGRESS LOG"), m_content));
    column->addSpacing(8);
    auto* box = new GoalSectionBox(m_content);
    box->setObjectName(QStringLiteral("goalProgressLogBox"));
    column->addWidget(box);
    if (entries->isEmpty()) {
        auto* note = new GoalTextLine(
            QStringLiteral("No progress logged yet \u2014 tap Update above to record your first."),
            TextStyle::make(12, 400), [](const AppColors& c) { return c.textTertiary; }, box, true);
        note->setObjectName(QStringLiteral("goalProgressLogEmpty"));
        // The note has no padding of its own, unlike the log rows and the chart strip, so the
        // box's column supplies it.
        box->column()->setContentsMargins(17, 17, 17, 17);
        box->column()->addWidget(note);
    } else {
        // One sorted list serves both directions: the chart reads it forwards in time, the rows
        // backwards.
        const QList<GoalProgressEntry> ordered = progressEntriesOldestFirst(*entries);
        if (ordered.size() > 3) {
            auto* strip = new QWidget(box);
            auto* stripLayout = new QVBoxLayout(strip);
            stripLayout->setContentsMargins(16, 16, 16, 16);
            m_chart = new GoalProgressSparkline(strip);
            m_chart->setObjectName(QStringLiteral("goalProgressChart"));
            m_chart->setFixedHeight(90);
            QList<double> values;
            for (const GoalProgressEntry& entry : ordered)
                values << entry.value();
            // The scale includes the goal's target, so values below the target do not fill the
            // chart's full height.
            m_chart->setChart(values, goalProgressChartMaximum(m_goal, ordered), kGoalDetailAccent);
            stripLayout->addWidget(m_chart);
            box->column()->addWidget(strip);
        }
        // Shared by the rows below, so their day labels are worked out from the same clock and
        // time zone.
        const DayLabelContext days{m_container.read(goalClockProvider), m_container.read(timezoneServiceProvider)};
        for (qsizetype i = ordered.size() - 1; i >= 0; --i) {
            const GoalProgressEntry& entry = ordered.at(i);
            // The top row gets a divider only when the chart sits above it: two entries make one
            // divider, four entries make a chart and four dividers.
            if (m_chart || i != ordered.size() - 1)
                box->addDivider();
            const QString text = goalProgressLogValueText(m_goal, entry.value());
            m_rowValues << text;
            // Trimming turns a note made only of spaces into an empty one, so the row stays at its
            // one-line height.
            box->column()->addWidget(new GoalProgressLogRow(text, entry.note().value_or(QString()).trimmed(),
                                                            formatRelativeDay(entry.recordedAt(), false, false, days),
                                                            box));
        }
    }
    m_column->addWidget(m_content);
    show();
}

bool GoalProgressLog::showsChart() const {
    return m_chart != nullptr;
}

bool GoalProgressLog::showsEmptyNote() const {
    // Finds the note by the object name set in rebuild, so the two strings must stay the same. The
    // search is recursive, which it needs to be as the note sits inside the box.
    return m_content && m_content->findChild<QWidget*>(QStringLiteral("goalProgressLogEmpty"));
}

int GoalProgressLog::dividerCount() const {
    return m_content ? int(m_content->findChildren<QWidget*>(QStringLiteral("goalBoxDivider")).size()) : 0;
}

} // namespace korvella
