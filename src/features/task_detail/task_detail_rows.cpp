#include "features/task_detail/task_detail_rows.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/state/watch.h"
#include "core/time/device_timezone.h"
#include "features/goals/goal_providers.h"
#include "features/projects/project_providers.h"
#include "features/tags/tag_chip_list.h"
#include "features/tags/tag_mutations.h"
#include "features/tags/tag_providers.h"
#include "features/task_detail/task_detail_format.h"
#include "features/tasks/priority_views.h"
#include "features/tasks/recurrence_text.h"
#include "features/tasks/task_days.h"
#include "features/tasks/task_providers.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kTaskDetailRowsCalendarGlyph = 0xE122;
constexpr char32_t kTaskDetailRowsDeadlineGlyph = 0xF07B;
constexpr char32_t kTaskDetailRowsFlagGlyph = 0xE28E;
constexpr char32_t kLocationGlyph = 0xE2C7;
constexpr char32_t kTaskDetailRowsTagGlyph = 0xE54E;
constexpr char32_t kTaskDetailRowsGoalGlyph = 0xE673;

constexpr double kDotSize = 6;
constexpr double kDotGap = 6;

ChipColor primaryText() {
    return ChipColor::palette(&AppColors::textPrimary);
}

ChipColor mutedText() {
    return ChipColor::palette(&AppColors::textSecondary);
}

TaskDetailValueText* rightValueText(int maxLines, QWidget* parent = nullptr) {
    auto* text = new TaskDetailValueText(parent);
    text->setAlignment(Qt::AlignRight);
    text->setMaxLines(maxLines);
    return text;
}

// A value that is more than a text: its parts side by side at the right of the row.
QWidget* rightAligned(std::initializer_list<QWidget*> parts) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addStretch(1);
    for (QWidget* part : parts)
        row->addWidget(part, 0, Qt::AlignVCenter);
    return box;
}

} // namespace

// ---- TaskDetailValueText ---------------------------------------------------------------------------------

TaskDetailValueText::TaskDetailValueText(QWidget* parent)
    : QWidget(parent)
    , m_color(primaryText()) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TaskDetailValueText::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void TaskDetailValueText::setColor(const ChipColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void TaskDetailValueText::setTextStyle(const TextStyle& style) {
    m_style = style;
    updateGeometry();
    update();
}

void TaskDetailValueText::setMaxLines(int lines) {
    m_maxLines = lines;
    updateGeometry();
    update();
}

void TaskDetailValueText::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

void TaskDetailValueText::setDot(std::optional<QColor> color) {
    if (color == m_dot)
        return;
    m_dot = color;
    updateGeometry();
    update();
}

double TaskDetailValueText::lead() const {
    return m_dot ? kDotSize + kDotGap : 0;
}

double TaskDetailValueText::lineHeight() const {
    return std::ceil(m_style.lineHeight());
}

QStringList TaskDetailValueText::linesFor(double width) const {
    QStringList lines;
    if (m_text.isEmpty())
        return lines;
    const QFont font = m_style.font();
    const QFontMetricsF metrics(font);
    const double available = std::max(1.0, width - lead());
    QTextLayout layout(m_text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(available);
        if (m_maxLines > 0 && lines.size() == m_maxLines - 1) {
            // The last allowed line takes the rest of the text, cut with an ellipsis where it does not fit.
            const QString rest = m_text.mid(line.textStart()).simplified();
            lines << metrics.elidedText(rest, Qt::ElideRight, available + 0.5);
            break;
        }
        lines << m_text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QString TaskDetailValueText::shownText() const {
    return linesFor(width()).join(QLatin1Char('\n'));
}

int TaskDetailValueText::heightForWidth(int width) const {
    return int(std::max<qsizetype>(1, linesFor(width).size()) * lineHeight());
}

QSize TaskDetailValueText::sizeHint() const {
    const double natural = std::ceil(QFontMetricsF(m_style.font()).horizontalAdvance(m_text));
    return {int(lead() + natural) + 1, int(lineHeight())};
}

QSize TaskDetailValueText::minimumSizeHint() const {
    return {int(lead()) + 24, int(lineHeight())};
}

void TaskDetailValueText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = m_style.font();
    const QFontMetricsF metrics(font);
    const QStringList lines = linesFor(width());
    const double lh = lineHeight();
    const QColor color = m_color.resolve(this);
    p.setFont(font);
    double y = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const double textWidth = std::min(double(width()) - lead(), metrics.horizontalAdvance(lines[i]));
        double x = m_alignment.testFlag(Qt::AlignRight) ? width() - textWidth - lead() : 0;
        if (i == 0 && m_dot) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(*m_dot, 0.8));
            p.drawEllipse(QRectF(x, y + (lh - kDotSize) / 2, kDotSize, kDotSize));
        }
        x += lead();
        p.setPen(color);
        p.drawText(QRectF(x, y, width() - x, lh), Qt::AlignVCenter | Qt::AlignLeft, lines[i]);
        y += lh;
    }
}

// ---- TaskDetailPropertyRow -------------------------------------------------------------------------------

// The icon and the label, painted so their colours follow the theme.
class TaskDetailPropertyRow::Lead : public QWidget {
public:
    explicit Lead(TaskDetailPropertyRow* row)
        : QWidget(row)
        , m_row(row) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const double label = std::ceil(QFontMetricsF(labelStyle().font()).horizontalAdvance(m_row->label()));
        return {int(16 + 8 + label) + 1, 20};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        IconPainter::paint(p, QRectF(0, (height() - 16) / 2.0, 16, 16), m_row->icon(), 16, m_row->iconColor());
        p.setFont(labelStyle().font());
        p.setPen(AppColors::of(this).textTertiary);
        p.drawText(QRectF(24, 0, width() - 24, height()), Qt::AlignVCenter | Qt::AlignLeft, m_row->label());
    }

private:
    static TextStyle labelStyle() { return TextStyle::make(12, 500); }
    TaskDetailPropertyRow* m_row;
};

namespace {

constexpr int kPropertyRowMargin = 8;
constexpr int kPropertyRowLeadGap = 12;
constexpr int kPropertyRowFooterGap = 2;
// A value stacked under its label starts past the icon, under the label's text.
constexpr int kPropertyRowStackIndent = 24;

int propertyPartHeight(const QWidget* value, int width) {
    if (!value || value->isHidden())
        return 0;
    return value->hasHeightForWidth() ? value->heightForWidth(width) : value->sizeHint().height();
}

// A value box of rightAligned(): its leading stretch pushes the parts right beside the label; stacked under it,
// the parts start at the left.
void alignPropertyValueBox(QWidget* value, bool right) {
    auto* row = value ? qobject_cast<QHBoxLayout*>(value->layout()) : nullptr;
    if (!row || row->count() == 0)
        return;
    if (QSpacerItem* stretch = row->itemAt(0)->spacerItem()) {
        stretch->changeSize(0, 0, right ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Minimum);
        row->invalidate();
    }
}

} // namespace

TaskDetailPropertyRow::TaskDetailPropertyRow(char32_t icon, QString label, QWidget* value, QWidget* parent)
    : TaskDetailTappable(parent)
    , m_icon(icon)
    , m_label(std::move(label))
    , m_lead(new Lead(this))
    , m_value(value) {
    setObjectName(QStringLiteral("taskDetailPropertyRow"));
    setAccessibleName(m_label);
    // The row places its parts itself: the value beside the label while it fits there whole, else under it at
    // the full width, so no value is ever cut, whatever the panel's width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (m_value) {
        m_value->setParent(this);
        m_value->installEventFilter(this);
    }
}

void TaskDetailPropertyRow::setIcon(char32_t icon) {
    if (icon == m_icon)
        return;
    m_icon = icon;
    m_lead->update();
}

void TaskDetailPropertyRow::setIconColor(std::optional<ChipColor> color) {
    if (color == m_iconColor)
        return;
    m_iconColor = std::move(color);
    m_lead->update();
}

QColor TaskDetailPropertyRow::iconColor() const {
    return m_iconColor ? m_iconColor->resolve(this) : AppColors::of(this).textTertiary;
}

void TaskDetailPropertyRow::setFooter(QWidget* footer, int indent) {
    m_footer = footer;
    m_footerIndent = indent;
    if (m_footer) {
        m_footer->setParent(this);
        m_footer->installEventFilter(this);
    }
    placeParts();
}

int TaskDetailPropertyRow::besideWidth(int width) const {
    return width - 2 * kPropertyRowMargin - m_lead->sizeHint().width() - kPropertyRowLeadGap;
}

bool TaskDetailPropertyRow::stacksAt(int width) const {
    if (!m_value || m_value->isHidden())
        return false;
    // The value's whole width on one line (the wrapping texts' too): beside the label only when that fits.
    return m_value->sizeHint().width() > besideWidth(width);
}

TaskDetailPropertyRow::Parts TaskDetailPropertyRow::partsFor(int width) const {
    Parts parts;
    const QSize lead = m_lead->sizeHint();
    parts.lead = QRect(kPropertyRowMargin, kPropertyRowMargin, lead.width(), lead.height());
    int bottom = parts.lead.bottom() + 1;
    if (m_value && !m_value->isHidden()) {
        parts.stacked = stacksAt(width);
        if (parts.stacked) {
            const int w = std::max(1, width - 2 * kPropertyRowMargin - kPropertyRowStackIndent);
            const int h = propertyPartHeight(m_value, w);
            parts.value = QRect(kPropertyRowMargin + kPropertyRowStackIndent, bottom + kPropertyRowFooterGap, w, h);
            bottom = parts.value.bottom() + 1;
        } else {
            const int w = std::max(1, besideWidth(width));
            const int h = propertyPartHeight(m_value, w);
            const int line = std::max(lead.height(), h);
            parts.value =
                QRect(parts.lead.right() + 1 + kPropertyRowLeadGap, kPropertyRowMargin + (line - h) / 2, w, h);
            bottom = kPropertyRowMargin + line;
        }
    }
    if (m_footer && !m_footer->isHidden()) {
        const int w = std::max(1, width - m_footerIndent - kPropertyRowMargin);
        parts.footer = QRect(m_footerIndent, bottom + kPropertyRowFooterGap, w, propertyPartHeight(m_footer, w));
        bottom = parts.footer.bottom() + 1;
    }
    parts.height = bottom + kPropertyRowMargin;
    return parts;
}

void TaskDetailPropertyRow::placeParts() {
    const Parts parts = partsFor(width());
    m_lead->setGeometry(parts.lead);
    if (m_value && !m_value->isHidden()) {
        if (auto* text = qobject_cast<TaskDetailValueText*>(m_value))
            text->setAlignment(parts.stacked ? Qt::AlignLeft : Qt::AlignRight);
        else
            alignPropertyValueBox(m_value, !parts.stacked);
        m_value->setGeometry(parts.value);
    }
    if (m_footer && !m_footer->isHidden())
        m_footer->setGeometry(parts.footer);
}

bool TaskDetailPropertyRow::isStacked() const {
    return partsFor(width()).stacked;
}

int TaskDetailPropertyRow::heightForWidth(int width) const {
    return partsFor(width).height;
}

QSize TaskDetailPropertyRow::sizeHint() const {
    const int value = m_value && !m_value->isHidden() ? kPropertyRowLeadGap + m_value->sizeHint().width() : 0;
    const int w = 2 * kPropertyRowMargin + m_lead->sizeHint().width() + value;
    return {w, heightForWidth(w)};
}

QSize TaskDetailPropertyRow::minimumSizeHint() const {
    // As narrow as the label: a value that does not fit beside it goes under it.
    const int w = 2 * kPropertyRowMargin + m_lead->sizeHint().width();
    return {w, heightForWidth(w)};
}

void TaskDetailPropertyRow::resizeEvent(QResizeEvent* event) {
    TaskDetailTappable::resizeEvent(event);
    placeParts();
}

bool TaskDetailPropertyRow::eventFilter(QObject* watched, QEvent* event) {
    // A part's hint changed or it was shown or hidden: place the parts again and tell the list the row's height.
    if ((watched == m_value || watched == m_footer) &&
        (event->type() == QEvent::LayoutRequest || event->type() == QEvent::ShowToParent ||
         event->type() == QEvent::HideToParent)) {
        placeParts();
        updateGeometry();
    }
    return TaskDetailTappable::eventFilter(watched, event);
}

bool TaskDetailPropertyRow::event(QEvent* event) {
    // A child without a layout around it asks its parent to lay out again.
    if (event->type() == QEvent::LayoutRequest) {
        placeParts();
        updateGeometry();
    }
    return TaskDetailTappable::event(event);
}

void TaskDetailPropertyRow::paintEvent(QPaintEvent*) {
    const double t = highlight();
    if (t <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(AppColors::of(this).textPrimary, 0.03 * t));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
}

// ---- shared reads ----------------------------------------------------------------------------------------

TaskDetailDays taskDetailDaysOf(ProviderContainer& container) {
    return {container.read(taskClockProvider), container.read(timezoneServiceProvider),
            container.read(todayAnchorProvider)};
}

// A failed load leaves the row as the cache has it; the next showing asks again.
QCoro::Task<> loadTaskTagIdsQuietly(QCoro::Task<QStringList> load) {
    try {
        co_await std::move(load);
    } catch (const CancelledError&) {
    } catch (const std::exception& error) {
        logError(QStringLiteral("TaskDetailTags"), QStringLiteral("tag ids load failed"), error);
    }
}

void requestTaskTagIds(ProviderContainer& container, const QString& taskId) {
    detach(loadTaskTagIdsQuietly(ensureTaskTagIdsLoaded(container, taskId)), QStringLiteral("[TaskDetail]"));
}

// ---- TaskDetailScheduleRow -------------------------------------------------------------------------------

TaskDetailScheduleRow::TaskDetailScheduleRow(ProviderContainer& container, QWidget* parent)
    : TaskDetailPropertyRow(kTaskDetailRowsCalendarGlyph, QStringLiteral("Schedule"), rightValueText(0), parent)
    , m_container(container)
    , m_text(static_cast<TaskDetailValueText*>(valueWidget())) {
    setObjectName(QStringLiteral("taskDetailScheduleRow"));
    m_todayWatch = watch(container, todayAnchorProvider, this, [this](const Date&) { refresh(); });
}

void TaskDetailScheduleRow::setTask(const Task& task) {
    m_task = task;
    refresh();
}

void TaskDetailScheduleRow::refresh() {
    if (!m_task || !m_task->dueDate()) {
        m_text->setText(QStringLiteral("None"));
        m_text->setColor(mutedText());
        return;
    }
    const TaskDetailDays days = taskDetailDaysOf(m_container);
    const DayLabelContext context{days.clock, days.zone};
    const QString label = formatRelativeDay(m_task->dueDate(), !m_task->hasDueTime(), m_task->hasDueTime(), context);
    if (isOverdue(*m_task, days.today, *days.zone)) {
        m_text->setText(QStringLiteral("Overdue \u2014 ") + label);
        m_text->setColor(kDetailOverdueRed);
    } else if (isDueToday(*m_task, days.today, *days.zone)) {
        m_text->setText(label);
        m_text->setColor(kDetailTodayGreen);
    } else {
        m_text->setText(label);
        m_text->setColor(primaryText());
    }
}

QString TaskDetailScheduleRow::valueText() const {
    return m_text->text();
}

QColor TaskDetailScheduleRow::valueColor() const {
    return m_text->resolvedColor();
}

// ---- TaskDetailDeadlineRow -------------------------------------------------------------------------------

TaskDetailDeadlineRow::TaskDetailDeadlineRow(ProviderContainer& container, QWidget* parent)
    : TaskDetailPropertyRow(kTaskDetailRowsDeadlineGlyph, QStringLiteral("Deadline"), rightValueText(0), parent)
    , m_container(container)
    , m_text(static_cast<TaskDetailValueText*>(valueWidget()))
    , m_warning(new TaskDetailValueText) {
    setObjectName(QStringLiteral("taskDetailDeadlineRow"));
    m_warning->setText(QStringLiteral("Due date is after deadline"));
    m_warning->setTextStyle(TextStyle::make(11, 400));
    m_warning->setColor(kDetailDeadlineAmber);
    m_warning->setMaxLines(2);
    m_warning->hide();
    setFooter(m_warning, 36);
    m_todayWatch = watch(container, todayAnchorProvider, this, [this](const Date&) { refresh(); });
}

void TaskDetailDeadlineRow::setTask(const Task& task) {
    m_task = task;
    refresh();
}

void TaskDetailDeadlineRow::refresh() {
    const TaskDetailDays days = taskDetailDaysOf(m_container);
    m_warning->setVisible(m_task && dueAfterDeadline(*m_task, *days.zone));
    if (!m_task || !m_task->deadline()) {
        m_text->setText(QStringLiteral("None"));
        m_text->setColor(mutedText());
        setIconColor(std::nullopt);
        return;
    }
    const QString label = formatRelativeDate(m_task->deadline(), DayLabelContext{days.clock, days.zone});
    switch (deadlineUrgency(*m_task, days.today)) {
    case DeadlineUrgency::past:
        m_text->setText(QStringLiteral("Overdue \u2014 ") + label);
        m_text->setColor(kDetailOverdueRed);
        setIconColor(ChipColor(kDetailOverdueRed));
        break;
    case DeadlineUrgency::approaching:
        m_text->setText(label);
        m_text->setColor(kDetailDeadlineAmber);
        setIconColor(ChipColor(kDetailDeadlineAmber));
        break;
    case DeadlineUrgency::none:
    case DeadlineUrgency::normal:
        m_text->setText(label);
        m_text->setColor(primaryText());
        setIconColor(std::nullopt);
        break;
    }
}

QString TaskDetailDeadlineRow::valueText() const {
    return m_text->text();
}

QColor TaskDetailDeadlineRow::valueColor() const {
    return m_text->resolvedColor();
}

bool TaskDetailDeadlineRow::showsWarning() const {
    return !m_warning->isHidden();
}

// ---- TaskDetailPriorityRow -------------------------------------------------------------------------------

TaskDetailPriorityRow::TaskDetailPriorityRow(ProviderContainer&, QWidget* parent)
    : TaskDetailPropertyRow(kTaskDetailRowsFlagGlyph, QStringLiteral("Priority"),
                            rightAligned({new PriorityChipCompact(TaskPriority::none), rightValueText(0)}), parent)
    , m_flag(valueWidget()->findChild<PriorityChipCompact*>())
    , m_text(valueWidget()->findChild<TaskDetailValueText*>()) {
    setObjectName(QStringLiteral("taskDetailPriorityRow"));
    m_text->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    showPriority(TaskPriority::none);
}

void TaskDetailPriorityRow::setTask(const Task& task) {
    showPriority(task.priority());
}

void TaskDetailPriorityRow::showPriority(TaskPriority priority) {
    m_flag->setPriority(priority);
    m_flag->setVisible(priority != TaskPriority::none);
    m_text->setText(priorityName(priority));
    if (const auto color = priorityColor(priority)) {
        m_text->setColor(*color);
        setIconColor(ChipColor(*color));
    } else {
        m_text->setColor(mutedText());
        setIconColor(std::nullopt);
    }
}

QString TaskDetailPriorityRow::valueText() const {
    return m_text->text();
}

QColor TaskDetailPriorityRow::valueColor() const {
    return m_text->resolvedColor();
}

bool TaskDetailPriorityRow::showsFlag() const {
    return !m_flag->isHidden();
}

// ---- TaskDetailLocationRow -------------------------------------------------------------------------------

TaskDetailLocationRow::TaskDetailLocationRow(ProviderContainer& container, QWidget* parent)
    : TaskDetailPropertyRow(kLocationGlyph, QStringLiteral("Location"), rightValueText(0), parent)
    , m_container(container)
    , m_text(static_cast<TaskDetailValueText*>(valueWidget())) {
    setObjectName(QStringLiteral("taskDetailLocationRow"));
    m_projectsWatch = watch(container, projectsProvider, this, [this](const auto&) { refresh(); });
    m_areasWatch = watch(container, areasWithProjectsProvider, this, [this](const auto&) { refresh(); });
}

void TaskDetailLocationRow::setTask(const Task& task) {
    m_task = task;
    refresh();
}

void TaskDetailLocationRow::refresh() {
    using Kind = TaskLocationLookup::Kind;
    TaskLocationLookup found;
    if (m_task)
        found = lookUpTaskLocation(*m_task, m_container.read(projectsProvider).valueOr({}),
                                   m_container.read(areasWithProjectsProvider).valueOr({}));
    if (found.kind == Kind::project || found.kind == Kind::area) {
        m_text->setText(found.name);
        m_text->setColor(primaryText());
        m_text->setDot(found.color);
    } else {
        m_text->setText(QStringLiteral("None"));
        m_text->setColor(mutedText());
        m_text->setDot(std::nullopt);
    }
}

QString TaskDetailLocationRow::valueText() const {
    return m_text->text();
}

QColor TaskDetailLocationRow::valueColor() const {
    return m_text->resolvedColor();
}

std::optional<QColor> TaskDetailLocationRow::dotColor() const {
    return m_text->dot();
}

// ---- TaskDetailTagsRow -----------------------------------------------------------------------------------

TaskDetailTagsRow::TaskDetailTagsRow(ProviderContainer& container, QWidget* parent)
    : TaskDetailPropertyRow(kTaskDetailRowsTagGlyph, QStringLiteral("Tags"),
                            rightAligned({rightValueText(0), new TagChipList}), parent)
    , m_container(container)
    , m_box(valueWidget())
    , m_none(m_box->findChild<TaskDetailValueText*>())
    , m_chips(m_box->findChild<TagChipList*>()) {
    setObjectName(QStringLiteral("taskDetailTagsRow"));
    m_none->setText(QStringLiteral("None"));
    m_none->setColor(mutedText());
    m_none->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    // The panel shows each name whole; the row puts the chips under its label when they do not fit beside it.
    m_chips->setMaxTextWidth(0);
    showTags(QList<Tag>{});
}

void TaskDetailTagsRow::setTask(const Task& task) {
    if (task.id() == m_taskId)
        return;
    m_taskId = task.id();
    m_tagsWatch = watch(m_container, entityTagsFromCacheProvider(m_taskId), this,
                        [this](const QList<Tag>& tags) { showTags(tags); });
    if (isVisible())
        requestTagIds();
}

void TaskDetailTagsRow::showTags(const QList<Tag>& tags) {
    m_chips->setTags(tags);
    m_chips->setVisible(!tags.isEmpty());
    m_none->setVisible(tags.isEmpty());
    m_box->updateGeometry();
}

void TaskDetailTagsRow::showEvent(QShowEvent* event) {
    TaskDetailPropertyRow::showEvent(event);
    requestTagIds();
}

void TaskDetailTagsRow::requestTagIds() {
    if (m_taskId.isEmpty() || m_taskId == m_requested)
        return;
    m_requested = m_taskId;
    requestTaskTagIds(m_container, m_taskId);
}

bool TaskDetailTagsRow::showsNone() const {
    return !m_none->isHidden();
}

QStringList TaskDetailTagsRow::chipTexts() const {
    return m_chips->isHidden() ? QStringList{} : m_chips->chipTexts();
}

// ---- TaskDetailGoalRow -----------------------------------------------------------------------------------

TaskDetailGoalRow::TaskDetailGoalRow(ProviderContainer& container, QWidget* parent)
    : TaskDetailPropertyRow(kTaskDetailRowsGoalGlyph, QStringLiteral("Goal"), rightValueText(0), parent)
    , m_container(container)
    , m_text(static_cast<TaskDetailValueText*>(valueWidget())) {
    setObjectName(QStringLiteral("taskDetailGoalRow"));
    m_goalsWatch = watch(container, activeGoalsProvider, this, [this](const QList<Goal>&) { refresh(); });
}

void TaskDetailGoalRow::setTask(const Task& task) {
    m_task = task;
    refresh();
}

void TaskDetailGoalRow::refresh() {
    if (!m_task || !m_task->goalId()) {
        m_text->setText(QStringLiteral("None"));
        m_text->setColor(mutedText());
        setIconColor(std::nullopt);
        return;
    }
    m_text->setText(activeGoalTitle(m_container.read(activeGoalsProvider), *m_task->goalId()));
    m_text->setColor(primaryText());
    setIconColor(ChipColor(accentColor));
}

QString TaskDetailGoalRow::valueText() const {
    return m_text->text();
}

QColor TaskDetailGoalRow::valueColor() const {
    return m_text->resolvedColor();
}

// ---- TaskDetailDetailsBlock ------------------------------------------------------------------------------

TaskDetailDetailsBlock::TaskDetailDetailsBlock(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_created(new TaskDetailValueText(this))
    , m_completed(new TaskDetailValueText(this)) {
    setObjectName(QStringLiteral("taskDetailDetailsBlock"));
    auto* heading = new TaskDetailValueText(this);
    heading->setText(QStringLiteral("DETAILS"));
    heading->setTextStyle(TextStyle::make(11, 700, 1.2));
    heading->setColor(ChipColor::palette(&AppColors::textTertiary));
    for (TaskDetailValueText* line : {m_created, m_completed}) {
        line->setTextStyle(TextStyle::make(12, 400));
        line->setColor(mutedText());
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    column->addWidget(heading);
    column->addSpacing(2);
    column->addWidget(m_created);
    column->addWidget(m_completed);
    m_completed->hide();
    m_todayWatch = watch(container, todayAnchorProvider, this, [this](const Date&) { refresh(); });
}

void TaskDetailDetailsBlock::setTask(const Task& task) {
    m_task = task;
    refresh();
}

void TaskDetailDetailsBlock::refresh() {
    if (!m_task)
        return;
    const TaskDetailDays days = taskDetailDaysOf(m_container);
    const DayLabelContext context{days.clock, days.zone};
    m_created->setText(createdLine(*m_task, context));
    m_completed->setText(completedLine(*m_task, context));
    m_completed->setVisible(m_task->completedAt().has_value());
}

QString TaskDetailDetailsBlock::createdText() const {
    return m_created->text();
}

QString TaskDetailDetailsBlock::completedText() const {
    return m_completed->isHidden() ? QString() : m_completed->text();
}

} // namespace korvella
