#include "features/task_detail/task_detail_side_section.h"

#include "core/state/watch.h"
#include "features/goals/goal_providers.h"
#include "features/projects/project_providers.h"
#include "features/tags/tag_providers.h"
#include "features/task_detail/task_detail_rows.h"
#include "features/tasks/priority_views.h"
#include "features/tasks/recurrence_text.h"
#include "features/tasks/task_days.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"

#include <QBoxLayout>
#include <QPainter>

#include <algorithm>

namespace korvella {

namespace {

constexpr char32_t kTaskDetailSideSectionCalendarGlyph = 0xE122;
constexpr char32_t kTaskDetailSideSectionDeadlineGlyph = 0xF07B;
constexpr char32_t kTaskDetailSideSectionFlagGlyph = 0xE28E;
constexpr char32_t kTaskDetailSideSectionLocationGlyph = 0xE2C7;
constexpr char32_t kInboxGlyph = 0xF126;
constexpr char32_t kArchiveGlyph = 0xEE82;
constexpr char32_t kUnknownPlaceGlyph = 0xE238;
constexpr char32_t kTaskDetailSideSectionTagGlyph = 0xE54E;
constexpr char32_t kTaskDetailSideSectionGoalGlyph = 0xE673;
constexpr char32_t kTaskDetailSideSectionRepeatGlyph = 0xE3BB;

constexpr int kIconSize = 18;
constexpr int kIconGap = 12;
constexpr int kPadX = 10;
constexpr int kPadY = 6;

ChipColor taskDetailSideSectionPrimaryText() {
    return ChipColor::palette(&AppColors::textPrimary);
}

ChipColor taskDetailSideSectionMutedText() {
    return ChipColor::palette(&AppColors::textSecondary);
}

ChipColor faded(ChipColor color, double opacity) {
    color.opacity *= opacity;
    return color;
}

TaskDetailValueText* line(const TextStyle& style, const ChipColor& color, int maxLines, QWidget* parent) {
    auto* text = new TaskDetailValueText(parent);
    text->setTextStyle(style);
    text->setColor(color);
    text->setMaxLines(maxLines);
    return text;
}

// A line of the recurrence summary or the dates, 20 px in from the icon's edge.
QHBoxLayout* indented(QWidget* child, int indent) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(indent, 0, 0, 0);
    row->addWidget(child, 1);
    return row;
}

} // namespace

// ---- TaskDetailTile --------------------------------------------------------------------------------------

TaskDetailTile::TaskDetailTile(char32_t icon, QString label, QString placeholder, QWidget* parent)
    : TaskDetailTappable(parent)
    , m_icon(icon)
    , m_label(std::move(label))
    , m_placeholder(std::move(placeholder))
    , m_valueColor(taskDetailSideSectionPrimaryText())
    , m_baseColor(taskDetailSideSectionMutedText())
    , m_labelText(line(TextStyle::make(11, 500), taskDetailSideSectionMutedText(), 1, this))
    , m_valueText(line(TextStyle::make(14, 400), taskDetailSideSectionPrimaryText(), 2, this)) {
    setObjectName(QStringLiteral("taskDetailTile"));
    setAccessibleName(m_label);
    m_labelText->setText(m_label);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kPadX + kIconSize + kIconGap, kPadY, kPadX, kPadY);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(m_labelText);
    column->addWidget(m_valueText);
    row->addLayout(column, 1);
    refreshText();
}

void TaskDetailTile::setValue(std::optional<QString> value, const ChipColor& valueColor,
                              std::optional<ChipColor> iconColor) {
    m_value = std::move(value);
    m_valueColor = valueColor;
    m_iconColor = std::move(iconColor);
    refreshText();
}

void TaskDetailTile::setIcon(char32_t icon) {
    if (icon == m_icon)
        return;
    m_icon = icon;
    update();
}

void TaskDetailTile::setBaseColor(const ChipColor& color) {
    m_baseColor = color;
    m_labelText->setColor(color);
    refreshText();
}

void TaskDetailTile::setValueMaxLines(int lines) {
    m_valueText->setMaxLines(lines);
}

void TaskDetailTile::refreshText() {
    m_valueText->setText(m_value.value_or(m_placeholder));
    m_valueText->setColor(m_value ? m_valueColor : faded(m_baseColor, 0.6));
    setAccessibleDescription(m_valueText->text());
    update();
}

QString TaskDetailTile::shownText() const {
    return m_valueText->text();
}

QColor TaskDetailTile::textColor() const {
    return m_valueText->resolvedColor();
}

QColor TaskDetailTile::iconColor() const {
    if (!m_value)
        return m_baseColor.resolve(this);
    return m_iconColor.value_or(m_valueColor).resolve(this);
}

QSize TaskDetailTile::sizeHint() const {
    return {TaskDetailSideSection::preferredWidth, QWidget::sizeHint().height()};
}

void TaskDetailTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = highlight();
    if (t > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(AppColors::of(this).textPrimary, 0.04 * t));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    // The icon sits level with the label and the first line of the value.
    const double top = kPadY + 3;
    IconPainter::paint(p, QRectF(kPadX, top, kIconSize, kIconSize), m_icon, kIconSize, iconColor());
}

// ---- TaskDetailLocationTile ------------------------------------------------------------------------------

TaskDetailLocationTile::TaskDetailLocationTile(ProviderContainer& container, QWidget* parent)
    : TaskDetailTile(kInboxGlyph, QStringLiteral("Location"), QStringLiteral("Inbox"), parent)
    , m_container(container) {
    setObjectName(QStringLiteral("taskDetailLocationTile"));
    setValueMaxLines(2);
    m_projectsWatch = watch(container, projectsProvider, this, [this](const auto&) { refresh(); });
    m_areasWatch = watch(container, areasWithProjectsProvider, this, [this](const auto&) { refresh(); });
}

void TaskDetailLocationTile::setTask(const Task& task) {
    m_task = task;
    refresh();
}

void TaskDetailLocationTile::refresh() {
    using Kind = TaskLocationLookup::Kind;
    if (!m_task)
        return;
    const TaskLocationLookup found = lookUpTaskLocation(*m_task, m_container.read(projectsProvider).valueOr({}),
                                                        m_container.read(areasWithProjectsProvider).valueOr({}));
    const ChipColor own = found.color ? ChipColor(*found.color) : taskDetailSideSectionPrimaryText();
    switch (found.kind) {
    case Kind::inbox:
        setIcon(kInboxGlyph);
        setValue(std::nullopt, taskDetailSideSectionMutedText());
        break;
    case Kind::missingArea:
        setIcon(kInboxGlyph);
        setValue(QStringLiteral("Inbox"), taskDetailSideSectionMutedText());
        break;
    case Kind::missingProject:
        setIcon(kUnknownPlaceGlyph);
        setValue(QStringLiteral("Unknown project"), taskDetailSideSectionMutedText());
        break;
    case Kind::area:
        setIcon(kTaskDetailSideSectionLocationGlyph);
        setValue(found.name, own);
        break;
    case Kind::project:
        setIcon(found.archived ? kArchiveGlyph : kTaskDetailSideSectionLocationGlyph);
        setValue(found.archived ? found.name + QStringLiteral(" (Archived)") : found.name, own);
        break;
    }
}

// ---- TagsEditor ------------------------------------------------------------------------------------------

TagsEditor::TagsEditor(ProviderContainer& container, QWidget* parent)
    : TaskDetailTile(kTaskDetailSideSectionTagGlyph, QStringLiteral("Tags"), QStringLiteral("Add tags"), parent)
    , m_container(container) {
    setObjectName(QStringLiteral("tagsEditor"));
    setValueMaxLines(2);
}

void TagsEditor::setTask(const Task& task) {
    if (task.id() == m_taskId)
        return;
    m_taskId = task.id();
    m_tagsWatch = watch(m_container, entityTagsFromCacheProvider(m_taskId), this,
                        [this](const QList<Tag>& tags) { showTags(tags); });
    if (isVisible())
        requestTagIds();
}

void TagsEditor::showTags(const QList<Tag>& tags) {
    // Ids of tags not loaded (yet) give no name: the tile keeps offering to add tags until one is known.
    QStringList names;
    for (const Tag& tag : tags)
        names << tag.name();
    if (names.isEmpty())
        setValue(std::nullopt, taskDetailSideSectionPrimaryText());
    else
        setValue(names.join(QStringLiteral(", ")), taskDetailSideSectionPrimaryText());
}

void TagsEditor::showEvent(QShowEvent* event) {
    TaskDetailTile::showEvent(event);
    requestTagIds();
}

void TagsEditor::requestTagIds() {
    if (m_taskId.isEmpty() || m_taskId == m_requested)
        return;
    m_requested = m_taskId;
    requestTaskTagIds(m_container, m_taskId);
}

// ---- GoalLinkPicker --------------------------------------------------------------------------------------

GoalLinkPicker::GoalLinkPicker(ProviderContainer& container, QWidget* parent)
    : TaskDetailTile(kTaskDetailSideSectionGoalGlyph, QStringLiteral("Goal"), QStringLiteral("Link a goal"), parent)
    , m_container(container) {
    setObjectName(QStringLiteral("goalLinkPicker"));
    setValueMaxLines(2);
    m_goalsWatch = watch(container, activeGoalsProvider, this, [this](const QList<Goal>&) { refresh(); });
}

void GoalLinkPicker::setTask(const Task& task) {
    m_task = task;
    refresh();
}

void GoalLinkPicker::refresh() {
    if (!m_task || !m_task->goalId()) {
        setValue(std::nullopt, taskDetailSideSectionPrimaryText());
        return;
    }
    setValue(activeGoalTitle(m_container.read(activeGoalsProvider), *m_task->goalId()),
             taskDetailSideSectionPrimaryText(), ChipColor(accentColor));
}

// ---- RecurrenceInfo --------------------------------------------------------------------------------------

RecurrenceInfo::RecurrenceInfo(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_rule(line(TextStyle::make(12, 500), ChipColor(kDetailCoral), 2, this))
    , m_next(line(TextStyle::make(12, 400), taskDetailSideSectionMutedText(), 2, this))
    , m_end(line(TextStyle::make(12, 400), taskDetailSideSectionMutedText(), 2, this))
    , m_counts(line(TextStyle::make(12, 400), taskDetailSideSectionMutedText(), 2, this)) {
    setObjectName(QStringLiteral("recurrenceInfo"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadX, 0, kPadX, 0);
    column->setSpacing(4);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(6);
    auto* icon = new IconView(kTaskDetailSideSectionRepeatGlyph, 14, this);
    icon->setColor(kDetailCoral);
    head->addWidget(icon, 0, Qt::AlignTop);
    head->addWidget(m_rule, 1);
    column->addLayout(head);
    for (TaskDetailValueText* text : {m_next, m_end, m_counts})
        column->addLayout(indented(text, 20));
    m_todayWatch = watch(container, todayAnchorProvider, this, [this](const Date&) { refresh(); });
}

void RecurrenceInfo::setTask(const Task& task) {
    m_task = task;
    refresh();
}

void RecurrenceInfo::refresh() {
    if (!m_task)
        return;
    const TaskDetailDays days = taskDetailDaysOf(m_container);
    m_lines = recurrenceInfoLines(*m_task, DayLabelContext{days.clock, days.zone});
    const std::pair<TaskDetailValueText*, const QString*> parts[] = {
        {m_rule, &m_lines.rule}, {m_next, &m_lines.next}, {m_end, &m_lines.end}, {m_counts, &m_lines.counts}};
    for (const auto& [text, value] : parts) {
        text->setText(*value);
        text->setVisible(!value->isEmpty());
    }
}

// ---- TaskDetailTimestamps --------------------------------------------------------------------------------

TaskDetailTimestamps::TaskDetailTimestamps(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_created(line(TextStyle::make(12, 400), faded(taskDetailSideSectionPrimaryText(), 0.6), 1, this))
    , m_completed(line(TextStyle::make(12, 400), faded(taskDetailSideSectionPrimaryText(), 0.6), 1, this)) {
    setObjectName(QStringLiteral("taskDetailTimestamps"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadX, 1 + 16, kPadX, 0);
    column->setSpacing(4);
    column->addWidget(m_created);
    column->addWidget(m_completed);
    m_completed->hide();
    m_todayWatch = watch(container, todayAnchorProvider, this, [this](const Date&) { refresh(); });
}

void TaskDetailTimestamps::setTask(const Task& task) {
    m_task = task;
    refresh();
}

void TaskDetailTimestamps::refresh() {
    if (!m_task)
        return;
    const TaskDetailDays days = taskDetailDaysOf(m_container);
    const DayLabelContext context{days.clock, days.zone};
    m_created->setText(createdLine(*m_task, context));
    m_completed->setText(completedLine(*m_task, context));
    m_completed->setVisible(m_task->completedAt().has_value());
}

QString TaskDetailTimestamps::createdText() const {
    return m_created->text();
}

QString TaskDetailTimestamps::completedText() const {
    return m_completed->isHidden() ? QString() : m_completed->text();
}

void TaskDetailTimestamps::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), 1), AppColors::of(this).border);
}

// ---- TaskDetailSideSection -------------------------------------------------------------------------------

TaskDetailSideSection::TaskDetailSideSection(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_schedule(new TaskDetailTile(kTaskDetailSideSectionCalendarGlyph, QStringLiteral("Schedule"),
                                    QStringLiteral("Set a date"), this))
    , m_deadline(new TaskDetailTile(kTaskDetailSideSectionDeadlineGlyph, QStringLiteral("Deadline"),
                                    QStringLiteral("Set deadline"), this))
    , m_warning(line(TextStyle::make(10, 400), ChipColor(kDetailDeadlineAmber), 2, this))
    , m_priority(new TaskDetailTile(kTaskDetailSideSectionFlagGlyph, QStringLiteral("Priority"),
                                    QStringLiteral("Set priority"), this))
    , m_location(new TaskDetailLocationTile(container, this))
    , m_tags(new TagsEditor(container, this))
    , m_goal(new GoalLinkPicker(container, this))
    , m_recurrenceGap(new QWidget(this))
    , m_recurrence(new RecurrenceInfo(container, this))
    , m_timestamps(new TaskDetailTimestamps(container, this)) {
    setObjectName(QStringLiteral("taskDetailSideSection"));
    m_warning->setText(QStringLiteral("Due date is after deadline"));
    m_recurrenceGap->setFixedHeight(16);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(m_schedule);
    column->addWidget(m_deadline);
    column->addLayout(indented(m_warning, 40));
    column->addWidget(m_priority);
    column->addWidget(m_location);
    column->addWidget(m_tags);
    column->addWidget(m_goal);
    column->addWidget(m_recurrenceGap);
    column->addWidget(m_recurrence);
    column->addSpacing(24);
    column->addWidget(m_timestamps);
    column->addStretch(1);
    m_warning->hide();
    m_recurrenceGap->hide();
    m_recurrence->hide();
    m_todayWatch = watch(container, todayAnchorProvider, this, [this](const Date&) { refresh(); });
}

void TaskDetailSideSection::setTask(const Task& task) {
    m_task = task;
    m_location->setTask(task);
    m_tags->setTask(task);
    m_goal->setTask(task);
    m_timestamps->setTask(task);
    const bool recurring = task.isRecurring();
    m_recurrenceGap->setVisible(recurring);
    m_recurrence->setVisible(recurring);
    if (recurring)
        m_recurrence->setTask(task);
    refresh();
    wireHandlers();
}

void TaskDetailSideSection::setHandlers(Handlers handlers) {
    m_handlers = std::move(handlers);
    wireHandlers();
}

void TaskDetailSideSection::wireHandlers() {
    // A completed task's tiles show their values and take no taps.
    const bool open = m_task && !m_task->completedAt();
    const auto at = [open](const std::function<void(std::optional<QPoint>)>& handler) {
        std::function<void(QPoint)> out;
        if (open && handler)
            out = [handler](QPoint pos) { handler(pos); };
        return out;
    };
    m_schedule->onTap = open ? m_handlers.openSchedule : std::function<void()>();
    m_deadline->onTapAt = at(m_handlers.openDeadline);
    m_priority->onTapAt = at(m_handlers.openPriority);
    m_location->onTapAt = at(m_handlers.openLocation);
    m_tags->onTapAt = at(m_handlers.openTags);
    m_goal->onTapAt = at(m_handlers.openGoal);
    for (TaskDetailTile* tile : {m_schedule, m_deadline, m_priority, static_cast<TaskDetailTile*>(m_location),
                                 static_cast<TaskDetailTile*>(m_tags), static_cast<TaskDetailTile*>(m_goal)}) {
        tile->setFocusPolicy(tile->isTappable() ? Qt::TabFocus : Qt::NoFocus);
        tile->update();
    }
}

void TaskDetailSideSection::refresh() {
    if (!m_task)
        return;
    const Task& task = *m_task;
    const TaskDetailDays days = taskDetailDaysOf(m_container);
    const DayLabelContext context{days.clock, days.zone};

    if (task.dueDate() || task.isRecurring() || taskHasReminders(task)) {
        const std::optional<Date> due = taskDueDay(task, *days.zone);
        m_schedule->setValue(formatScheduleSummary(task, context), due && *due < days.today
                                                                       ? ChipColor(kDetailOverdueRed)
                                                                       : taskDetailSideSectionPrimaryText());
    } else {
        m_schedule->setValue(std::nullopt, taskDetailSideSectionPrimaryText());
    }

    if (task.deadline()) {
        const QString label = formatRelativeDate(task.deadline(), context);
        switch (deadlineUrgency(task, days.today)) {
        case DeadlineUrgency::past:
            m_deadline->setValue(label, ChipColor(kDetailOverdueRed));
            break;
        case DeadlineUrgency::approaching:
            m_deadline->setValue(label, ChipColor(kDetailDeadlineAmber));
            break;
        case DeadlineUrgency::none:
        case DeadlineUrgency::normal:
            m_deadline->setValue(label, taskDetailSideSectionPrimaryText());
            break;
        }
    } else {
        m_deadline->setValue(std::nullopt, taskDetailSideSectionPrimaryText());
    }
    m_warning->setVisible(dueAfterDeadline(task, *days.zone));

    if (const auto color = priorityColor(task.priority()))
        m_priority->setValue(priorityName(task.priority()), ChipColor(*color));
    else
        m_priority->setValue(std::nullopt, taskDetailSideSectionPrimaryText());
}

QWidget* TaskDetailSideSection::scheduleTile() const {
    return m_schedule;
}

bool TaskDetailSideSection::showsDeadlineWarning() const {
    return !m_warning->isHidden();
}

QSize TaskDetailSideSection::sizeHint() const {
    return {preferredWidth, QWidget::sizeHint().height()};
}

} // namespace korvella
