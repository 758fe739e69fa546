/*
 * Builds the main column of a task's full-screen detail and brings it in line with each task
 * handed to setTask. The task goes first to the title row, then to the attachments, and after that
 * the description, the subtasks and the parent link are created, refreshed or deleted in place.
 * Edits travel the other way through the Handlers structs, which the callbacks read when they
 * fire, so handlers can be set before or after the widgets exist. The order of items in the column
 * layout is shared state: inserts count on the title and its gap coming first and on the
 * attachments slot being present.
 */
#include "features/task_detail/task_detail_main_section.h"

#include "features/attachments/attachments_section.h"
#include "features/mentions/mention_text_field.h"
#include "features/tasks/completion_checkbox.h"
#include "features/tasks/priority_views.h"
#include "features/tasks/task_metadata_view.h"
#include "shared/components/chips/inline_chip.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/entity_kinds.h"
#include "shared/utils/focus_node.h"
#include "shared/utils/text_controller.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace korvella {

// A subtask is ruled out before hasSubtasks is looked at. For the rest, a recurring task without
// subtasks gives !true || false, so no section, while the same task with one subtask gives !true
// || true and gets it.
bool showsSubtasksSection(const Task& task, bool hasSubtasks) {
    if (task.parentId())
        return false;
    return !task.isRecurring() || hasSubtasks;
}

// The text field is not made here: m_field stays null until the first setTask, because its
// suggestions and links depend on the task. The checkbox gets a placeholder state, unchecked and
// without a colour, until then.
TaskDetailTitleField::TaskDetailTitleField(ProviderContainer& container, TextController* title, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_title(title)
    , m_focus(new FocusNode(this))
    , m_checkbox(new TaskCompletionCheckbox(this)) {
    setObjectName(QStringLiteral("taskDetailTitleField"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16 - 10); // the checkbox's 44 px target already has 10 px around its 24 px circle
    row->addWidget(m_checkbox, 0, Qt::AlignTop);
    m_checkbox->bind(false, std::nullopt, [this] {
        // Looked up at the click, so handlers set after this binding still apply. The test is
        // needed because calling an empty std::function throws.
        if (m_handlers.toggleCompletion)
            m_handlers.toggleCompletion();
    });
}

void TaskDetailTitleField::setTask(const Task& task, const QList<MentionToken>& links) {
    const bool completed = task.completedAt().has_value();
    // m_built turns true at the end of buildField further down, so this branch runs for the first
    // task and replaces the constructor's placeholder binding.
    if (!m_built)
        m_checkbox->bind(completed, priorityColor(task.priority()), [this] {
            if (m_handlers.toggleCompletion)
                m_handlers.toggleCompletion();
        });
    else if (m_checkbox->value() != completed)
        m_checkbox->setValue(completed);
    m_checkbox->setColor(priorityColor(task.priority()));
    // The suggestions are set when the field is made, so a change of completion makes it again.
    if (!m_built || completed != m_completed) {
        // Has to be stored before buildField, which reads m_completed to choose the triggers, the
        // callbacks and the look.
        m_completed = completed;
        buildField(links);
    } else if (m_field->mentions() != links) {
        // Reached when the existing field was kept; a rebuilt one has already received the links
        // as its initialMentions.
        m_field->setMentions(links);
    }
    // The field puts its caret after a title it is given; while nobody edits it, a title wider than the field
    // shows its start.
    if (QLineEdit* line = m_field->lineEdit(); line && !line->hasFocus())
        line->setCursorPosition(0);
}

// Swaps the mention field for a new one set up for the current m_completed. The text controller
// and the focus node are handed on to each new field, so neither has to be made again with it.
void TaskDetailTitleField::buildField(const QList<MentionToken>& links) {
    // Must be read before the old field is deleted. On the first build there is no field, so the
    // title does not take the focus when the screen opens.
    const bool hadFocus = m_field && m_focus->hasFocus();
    delete m_field;
    MentionTextField::Options options;
    options.hintText = QStringLiteral("Task name");
    options.style = TextStyle::make(24, 500);
    options.triggers.enableHash = !m_completed;
    options.triggers.enablePriority = !m_completed;
    options.triggers.enableLocation = false;
    options.initialMentions = links;
    options.onChanged = [this](const QString& text) {
        if (m_handlers.titleChanged)
            m_handlers.titleChanged(text);
    };
    options.onMentionsChanged = [this](const QList<MentionToken>& tokens) {
        if (m_handlers.titleLinksChanged)
            m_handlers.titleLinksChanged(tokens);
    };
    options.onSubmitted = [this] {
        if (m_handlers.submitted)
            m_handlers.submitted();
    };
    if (!m_completed) {
        options.onTagSelected = [this](const Tag& tag) {
            // Tested again at the call, since the lambda reads m_completed as it is then and not
            // as it was when the field was built.
            if (!m_completed && m_handlers.tagSelected)
                m_handlers.tagSelected(tag);
        };
        options.onPrioritySelected = [this](TaskPriority priority) {
            if (!m_completed && m_handlers.prioritySelected)
                m_handlers.prioritySelected(priority);
        };
    }
    m_field = new MentionTextField(m_container, m_title, m_focus, std::move(options), this);
    m_field->setObjectName(QStringLiteral("taskDetailTitle"));
    // The cast relies on the constructor having installed a QHBoxLayout. Qt drops a deleted widget
    // from its layout, so after a rebuild the new field again lands directly after the checkbox,
    // and its stretch of 1 gives it the remaining width.
    static_cast<QHBoxLayout*>(layout())->addWidget(m_field, 1, Qt::AlignVCenter);
    m_built = true;
    applyCompletedLook();
    if (hadFocus)
        m_focus->requestFocus();
}

// Starts from the input's own font and palette and changes just the strike-out and two colours, so
// the rest of the field's styling is kept. Does nothing before the first task, when there is no
// field to style.
void TaskDetailTitleField::applyCompletedLook() {
    if (!m_field)
        return;
    const AppColors& colors = AppColors::of(this);
    QWidget* input = m_field->input();
    QFont font = input->font();
    font.setStrikeOut(m_completed);
    input->setFont(font);
    QPalette palette = input->palette();
    palette.setColor(QPalette::Text, m_completed ? colors.textSecondary : colors.textPrimary);
    palette.setColor(QPalette::PlaceholderText, withOpacity(colors.textSecondary, 0.4));
    input->setPalette(palette);
}

// The zero timer runs the lambda from the event loop, after the current event has been handled.
// Giving it this widget as context cancels the call if the widget is destroyed first.
bool TaskDetailTitleField::event(QEvent* event) {
    // The field sets its own look on a theme change; ours goes over it afterwards.
    if (event->type() == ThemeChangeEvent::type())
        QTimer::singleShot(0, this, [this] { applyCompletedLook(); });
    return QWidget::event(event);
}

// Lays down the fixed items: the title row at index 0, its 16 px gap at 1 and the attachments slot
// at 2. What setTask adds goes between the gap and the slot, pushing the slot down.
TaskDetailMainSection::TaskDetailMainSection(ProviderContainer& container, RouteNavigator* navigator,
                                             TextController* title, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_column(new QVBoxLayout(this))
    , m_titleField(new TaskDetailTitleField(container, title, this))
    , m_attachments(new QWidget(this)) {
    setObjectName(QStringLiteral("taskDetailMainSection"));
    m_column->setContentsMargins(0, 8, 0, 40);
    m_column->setSpacing(0);
    m_column->addWidget(m_titleField);
    m_column->addSpacing(16);
    // The task's attachments, 24 px below the rest and indented 60 px; made with the first task shown.
    m_attachments->setObjectName(QStringLiteral("attachmentsSectionSlot"));
    auto* attachmentsColumn = new QVBoxLayout(m_attachments);
    attachmentsColumn->setContentsMargins(60, 24, 0, 0);
    attachmentsColumn->setSpacing(0);
    m_column->addWidget(m_attachments);
}

// Wraps the title's submitted handler so that Enter moves to the description first and then runs
// the caller's own handler. That one is copied to `previous` beforehand, as the wrapper takes its
// place in the struct. m_description is tested at the key press, since it is null without an
// editor.
void TaskDetailMainSection::setHandlers(Handlers handlers) {
    m_handlers = std::move(handlers);
    TaskDetailTitleField::Handlers title = m_handlers.title;
    auto previous = title.submitted;
    title.submitted = [this, previous] {
        if (m_description)
            m_description->focusEditor();
        if (previous)
            previous();
    };
    m_titleField->setHandlers(std::move(title));
}

void TaskDetailMainSection::setTask(const Task& task, const QList<MentionToken>& titleLinks,
                                    UnifiedEditorController* editor, bool hasSubtasks) {
    m_titleField->setTask(task, titleLinks);
    // Adding and deleting only while the task is open; its files open either way.
    const bool attachmentsEditable = !task.completedAt().has_value();
    // The section receives its entity id in the constructor, so a different task gets a new
    // section, while further updates of the same task keep the one on screen.
    if (m_attachmentsSection && m_attachmentsSection->entityId() != task.id()) {
        delete m_attachmentsSection;
        m_attachmentsSection = nullptr;
    }
    if (!m_attachmentsSection) {
        m_attachmentsSection =
            new AttachmentsSection(m_container, QStringLiteral("task"), task.id(), attachmentsEditable, m_attachments);
        m_attachments->layout()->addWidget(m_attachmentsSection);
    }
    // Matters for a section that was kept: its task may have been completed or reopened since the
    // last call.
    m_attachmentsSection->setEditable(attachmentsEditable);
    // Everything between the title (and its gap) and the attachments is rebuilt in place as the task asks.
    int at = 2;
    // Indexes 0 and 1 hold the title and its gap, so 2 is where the description belongs, ahead of
    // any subtasks already there. With a null editor the old field is removed and none takes its
    // place.
    if (editor != m_editor || !m_description) {
        delete m_description;
        m_description = nullptr;
        m_editor = editor;
        if (editor) {
            m_description = new TaskDescriptionField(m_container, this);
            m_description->setObjectName(QStringLiteral("taskDetailDescription"));
            m_description->setLeftInset(48);
            m_description->setEditor(editor);
            m_description->onChanged = [this] {
                if (m_handlers.descriptionChanged)
                    m_handlers.descriptionChanged();
            };
            m_description->onLinksChanged = [this](QList<MentionToken> links) {
                if (m_handlers.descriptionLinksChanged)
                    m_handlers.descriptionLinksChanged(std::move(links));
            };
            m_description->setOnLinkTapped([this](const MentionToken& link) { openLink(link); });
            m_column->insertWidget(at, m_description);
        }
    }
    if (m_description) {
        m_description->setTask(task);
        // With a description at 2, new subtasks get their spacer at 3 and their widget at 4;
        // without one, 2 and 3.
        ++at;
    }
    const QColor secondary = AppColors::of(this).textSecondary;
    if (showsSubtasksSection(task, hasSubtasks)) {
        if (!m_subtasks) {
            m_subtasks = new DetailSubtasksSection(m_container, m_navigator, this);
            m_subtasks->setObjectName(QStringLiteral("taskDetailSubtasks"));
            // Spacer and widget go in as a neighbouring pair; the removal below counts on finding
            // the spacer just before the widget.
            m_column->insertSpacing(at, 16);
            m_column->insertWidget(at + 1, m_subtasks);
        }
        m_subtasks->setParentTask(task, secondary);
    } else if (m_subtasks) {
        // Taken before the delete, which also removes the widget's layout item and would leave
        // nothing to find. With the subtasks at 4, the spacer is still at 3 afterwards; takeAt
        // passes its ownership to the caller, hence the second delete. The QPointer becomes null
        // by itself.
        const int index = m_column->indexOf(m_subtasks);
        delete m_subtasks;
        if (index > 0)
            delete m_column->takeAt(index - 1); // its spacing
    }
    if (task.parentId()) {
        if (!m_parentLink) {
            m_parentLink = new ParentTaskLink(m_container, m_navigator, this);
            m_parentLink->setObjectName(QStringLiteral("taskDetailParentLink"));
            // The slot's index is asked for twice because the spacer shifts it. With the slot at
            // 3, the spacer takes 3 and the slot moves to 4; the link then takes 4 and the slot
            // ends at 5.
            m_column->insertSpacing(m_column->indexOf(m_attachments), 8);
            m_column->insertWidget(m_column->indexOf(m_attachments), m_parentLink);
        }
        m_parentLink->setTask(task, ChipColor::palette(&AppColors::textSecondary));
    } else if (m_parentLink) {
        // Removed as a pair like the subtasks: the index is read first, then the 8 px spacer
        // before the link goes too.
        const int index = m_column->indexOf(m_parentLink);
        delete m_parentLink;
        if (index > 0)
            delete m_column->takeAt(index - 1);
    }
}

// Defined here because the header just declares AttachmentsSection, and getting a plain pointer
// out of the QPointer needs the full type. Null until the first setTask.
AttachmentsSection* TaskDetailMainSection::attachmentsSection() const {
    return m_attachmentsSection;
}

// Deletes the field at once, so descriptionField() returns null until a later setTask brings a
// non-null editor.
void TaskDetailMainSection::forgetEditor() {
    delete m_description;
    m_description = nullptr;
    m_editor = nullptr;
}

// A link whose kind and id yield no route leads to "/". Without a navigator the tap does nothing.
void TaskDetailMainSection::openLink(const MentionToken& link) {
    if (!m_navigator)
        return;
    m_navigator->push(entityRoutePath(link.type, link.id).value_or(QStringLiteral("/")));
}

} // namespace korvella
