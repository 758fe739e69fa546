#include "features/task_detail/task_detail_view.h"

#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/editor/autosave_indicator.h"
#include "features/task_detail/task_description_field.h"
#include "features/task_detail/task_detail_header.h"
#include "features/task_detail/task_detail_panel_actions.h"
#include "features/task_detail/task_detail_panel_session.h"
#include "features/task_detail/task_detail_rows.h"
#include "features/task_detail/task_subtasks.h"
#include "features/tasks/recurrence_text.h"
#include "features/tasks/task_lookups.h"
#include "features/tasks/task_providers.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/detail_panel/detail_panel_state.h"
#include "shared/components/list/thin_scroll_bar.h"
#include "shared/components/page_states/hairline_divider.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/focus_node.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvella {

namespace rows {
using korvella::AddSubtaskField;
using korvella::SubtasksSection;
using korvella::TaskDescriptionField;
using korvella::TaskDetailDeadlineRow;
using korvella::TaskDetailDetailsBlock;
using korvella::TaskDetailGoalRow;
using korvella::TaskDetailLocationRow;
using korvella::TaskDetailPriorityRow;
using korvella::TaskDetailPropertyRow;
using korvella::TaskDetailScheduleRow;
using korvella::TaskDetailTagsRow;
} // namespace rows

namespace {

constexpr char32_t kTaskDetailViewRepeatGlyph = 0xE3BB;
constexpr char32_t kTaskDetailViewMoreGlyph = 0xE402;
constexpr double kCompletedOpacity = 0.6;

QGraphicsOpacityEffect* opacityOf(QWidget* widget) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        effect->setOpacity(1.0);
        widget->setGraphicsEffect(effect);
    }
    return effect;
}

// The window's close and the app's quit wait for what this task still has to save.
QCoro::Task<> taskDetailQuitFlush(std::weak_ptr<TaskDetailPanelSession> weak) {
    if (auto session = weak.lock())
        co_await session->flush();
}

} // namespace

TaskDetailView::TaskDetailView(ProviderContainer& container, QString taskId, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_taskId(std::move(taskId))
    , m_session(TaskDetailPanelSession::create(container, m_taskId))
    , m_actions(std::make_unique<TaskDetailPanelActions>(container, this))
    , m_titleFocus(new FocusNode(this))
    , m_descriptionFocus(new FocusNode(this))
    , m_dim(new AnimationController(this, std::chrono::milliseconds(200), std::nullopt, 1.0)) {
    setObjectName(QStringLiteral("taskDetailView"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_session->onChanged = [this] { applySessionState(); };
    m_quitSave = container.read(quitSavesProvider)->add([weak = std::weak_ptr<TaskDetailPanelSession>(m_session)] {
        return taskDetailQuitFlush(weak);
    });
    connect(m_dim, &AnimationController::valueChanged, this, [this] { applyDim(); });

    // A change of the panel's item away from this task saves and releases the editor; the panel's own rebuild
    // drops the view right after.
    m_contentWatch = container.listen(detailPanelContentProvider, [this](const DetailPanelContent& content) {
        if (content.kind == DetailPanelContent::Kind::task && content.id == m_taskId)
            return;
        m_session->leave();
    });
    m_taskWatch = watch(container, taskDetailByIdProvider(m_taskId), this,
                        [this](const AsyncValue<std::optional<Task>>& value) { showValue(value); });
}

TaskDetailView::~TaskDetailView() {
    if (auto* field = dynamic_cast<rows::TaskDescriptionField*>(m_description))
        field->setEditor(nullptr);
    // The pending save is flushed first; the session outlives the view until it has finished.
    m_session->close();
}

QCoro::Task<bool> TaskDetailView::flush() {
    return m_session->flush();
}

QString TaskDetailView::stateText() const {
    if (auto* label = qobject_cast<QLabel*>(m_state))
        return label->text();
    return {};
}

void TaskDetailView::showState(const QString& text, bool spinner) {
    delete m_state;
    m_state = nullptr;
    if (m_scroll)
        m_scroll->hide();
    if (spinner) {
        auto* holder = new QWidget(this);
        auto* centre = new QVBoxLayout(holder);
        centre->addWidget(new LoadingSpinner(20, 2, std::nullopt, holder), 0, Qt::AlignCenter);
        m_state = holder;
    } else {
        auto* label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("taskDetailState"));
        label->setContentsMargins(16, 16, 16, 16);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        m_state = label;
    }
    m_layout->addWidget(m_state, 1);
}

void TaskDetailView::showValue(const AsyncValue<std::optional<Task>>& value) {
    if (const std::optional<Task>* task = value.valuePtr()) {
        if (*task) {
            showTask(**task);
            return;
        }
        if (!value.isLoading()) {
            showState(QStringLiteral("Task not found."), false);
            return;
        }
    }
    if (value.hasError() && !value.isLoading()) {
        showState(QStringLiteral("Could not load task."), false);
        return;
    }
    if (!m_content)
        showState({}, true);
}

void TaskDetailView::showTask(const Task& task) {
    delete m_state;
    m_state = nullptr;
    if (!m_content)
        buildContent(task);
    m_scroll->show();
    // Reading the task in rebuilds what the session holds; its change callback lays it out.
    m_session->readTask(task);
}

void TaskDetailView::buildContent(const Task& task) {
    const AppColors& colors = AppColors::of(this);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBar(new ThinScrollBar(Qt::Vertical, m_scroll));
    m_content = new QWidget(m_scroll);
    m_content->setObjectName(QStringLiteral("taskDetailContent"));
    m_content->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);

    m_header = new TaskDetailHeader(m_container, &m_session->titleController(), m_titleFocus, m_session->titleLinks(),
                                    m_content);
    m_header->onToggleCompletion = [this] {
        if (const auto& t = m_session->currentTask())
            m_actions->toggleCompletion(*t);
    };
    m_header->onTitleSubmitted = [this] {
        if (auto* field = dynamic_cast<rows::TaskDescriptionField*>(m_description))
            field->focusEditor();
    };
    m_header->onLinksChanged = [this](const QList<MentionToken>& links) { m_session->setTitleLinks(links); };
    m_header->onTagChosen = [this](const Tag& tag) {
        if (const auto& t = m_session->currentTask())
            m_actions->inlineTag(*t, tag);
    };
    m_header->onPriorityChosen = [this](TaskPriority priority) {
        if (const auto& t = m_session->currentTask())
            m_actions->inlinePriority(*t, priority);
    };
    m_header->onLocationChosen = [this](const LocationChoice& place) {
        if (const auto& t = m_session->currentTask())
            m_actions->moveWrite(*t, place);
    };
    column->addWidget(m_header);

    auto* description = new rows::TaskDescriptionField(m_container, m_content);
    description->onChanged = [this] { m_session->descriptionEdited(); };
    description->onLinksChanged = [this](QList<MentionToken> links) { m_session->setDescriptionLinks(links); };
    // No handler for a tapped link: a tap does nothing in the panel.
    m_description = description;
    column->addWidget(description);

    m_indicator =
        new AutosaveIndicator(*m_container.read(taskTimersProvider), *m_container.read(taskClockProvider), m_content);
    column->addWidget(m_indicator, 0, Qt::AlignRight);
    column->addWidget(new HairlineDivider(0, 0, m_content));

    m_properties = new QWidget(m_content);
    auto* props = new QVBoxLayout(m_properties);
    props->setContentsMargins(0, 0, 0, 0);
    props->setSpacing(0);
    auto* schedule = new rows::TaskDetailScheduleRow(m_container, m_properties);
    schedule->onTap = [this] {
        if (const auto& t = m_session->currentTask())
            m_actions->openSchedule(*t, m_scheduleRow);
    };
    m_scheduleRow = schedule;
    auto* deadline = new rows::TaskDetailDeadlineRow(m_container, m_properties);
    deadline->onTapAt = [this](QPoint at) {
        if (const auto& t = m_session->currentTask())
            m_actions->openDeadline(*t, at);
    };
    m_deadlineRow = deadline;
    auto* priority = new rows::TaskDetailPriorityRow(m_container, m_properties);
    priority->onTapAt = [this](QPoint at) {
        if (const auto& t = m_session->currentTask())
            m_actions->openPriority(*t, at);
    };
    m_priorityRow = priority;
    auto* location = new rows::TaskDetailLocationRow(m_container, m_properties);
    location->onTapAt = [this](QPoint at) {
        if (const auto& t = m_session->currentTask())
            m_actions->openLocation(*t, at);
    };
    m_locationRow = location;
    auto* tags = new rows::TaskDetailTagsRow(m_container, m_properties);
    tags->onTapAt = [this](QPoint at) {
        if (const auto& t = m_session->currentTask())
            m_actions->openTags(*t, at);
    };
    m_tagsRow = tags;
    auto* goal = new rows::TaskDetailGoalRow(m_container, m_properties);
    goal->onTapAt = [this](QPoint at) {
        if (const auto& t = m_session->currentTask())
            m_actions->openGoal(*t, at);
    };
    m_goalRow = goal;
    m_repeatsValue = new TaskDetailValueText(m_properties);
    // Wrapped without a limit: a rule on several days is never cut, at any width the panel allows.
    m_repeatsValue->setMaxLines(0);
    m_repeatsValue->setAlignment(Qt::AlignRight);
    // Read-only: it has no tap handler.
    m_repeatsRow = new rows::TaskDetailPropertyRow(kTaskDetailViewRepeatGlyph, QStringLiteral("Repeats"),
                                                   m_repeatsValue, m_properties);
    auto* more = new rows::TaskDetailPropertyRow(kTaskDetailViewMoreGlyph, QStringLiteral("More actions"), nullptr,
                                                 m_properties);
    more->onTap = [this] {
        if (const auto& t = m_session->currentTask())
            m_actions->openMoreActions(*t, m_moreRow);
    };
    m_moreRow = more;
    for (QWidget* row :
         {m_scheduleRow, m_deadlineRow, m_priorityRow, m_locationRow, m_tagsRow, m_goalRow, m_repeatsRow, m_moreRow})
        props->addWidget(row);
    column->addWidget(m_properties);

    m_subtasks = new rows::SubtasksSection(m_container, m_taskId, m_content);
    column->addWidget(m_subtasks);
    m_addSubtask = new rows::AddSubtaskField(m_container, m_taskId, m_content);
    column->addWidget(m_addSubtask);
    m_details = new rows::TaskDetailDetailsBlock(m_container, m_content);
    column->addWidget(m_details);
    column->addStretch(1);

    m_scroll->setWidget(m_content);
    // setWidget turns the palette fill on; the view paints its own theme background beneath.
    m_content->setAutoFillBackground(false);
    m_layout->addWidget(m_scroll, 1);
    Q_UNUSED(colors);
    m_dimTarget = task.completedAt() ? kCompletedOpacity : 1.0;
    m_dimFrom = m_dimTarget;
    m_dim->setValue(1.0);
    applyDim();
}

void TaskDetailView::attachEditor() {
    auto* field = dynamic_cast<rows::TaskDescriptionField*>(m_description);
    UnifiedEditorController* editor = m_session->descriptionEditor();
    if (!field || editor == m_attachedEditor)
        return;
    m_attachedEditor = editor;
    field->setEditor(editor);
}

void TaskDetailView::applySessionState() {
    if (!m_content)
        return;
    const std::optional<Task>& current = m_session->currentTask();
    if (!current)
        return;
    const Task& task = *current;
    const bool completed = task.completedAt().has_value();
    m_header->setCompleted(completed);
    attachEditor();
    if (auto* field = dynamic_cast<rows::TaskDescriptionField*>(m_description))
        field->setTask(task);
    m_indicator->setSaving(m_session->saving());
    m_indicator->setLastSavedAt(m_session->lastSavedAt());
    static_cast<rows::TaskDetailScheduleRow*>(m_scheduleRow)->setTask(task);
    static_cast<rows::TaskDetailDeadlineRow*>(m_deadlineRow)->setTask(task);
    static_cast<rows::TaskDetailPriorityRow*>(m_priorityRow)->setTask(task);
    static_cast<rows::TaskDetailLocationRow*>(m_locationRow)->setTask(task);
    static_cast<rows::TaskDetailTagsRow*>(m_tagsRow)->setTask(task);
    static_cast<rows::TaskDetailGoalRow*>(m_goalRow)->setTask(task);
    static_cast<rows::TaskDetailDetailsBlock*>(m_details)->setTask(task);
    m_repeatsRow->setVisible(task.isRecurring());
    if (task.isRecurring())
        m_repeatsValue->setText(formatRecurrence(task));
    m_addSubtask->setVisible(!completed);

    const double target = completed ? kCompletedOpacity : 1.0;
    if (target != m_dimTarget) {
        m_dimFrom = m_dimFrom + (m_dimTarget - m_dimFrom) * m_dim->value();
        m_dimTarget = target;
        m_dim->forward(0.0);
    }
}

void TaskDetailView::applyDim() {
    if (!m_properties)
        return;
    const double opacity = m_dimFrom + (m_dimTarget - m_dimFrom) * m_dim->value();
    for (QWidget* part : {m_properties, m_subtasks}) {
        if (opacity >= 1.0) {
            part->setGraphicsEffect(nullptr);
        } else {
            opacityOf(part)->setOpacity(opacity);
        }
    }
}

void TaskDetailView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).background);
}

} // namespace korvella
