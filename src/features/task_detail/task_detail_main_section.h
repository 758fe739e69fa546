#pragma once

#include "data/models/enumerations.h"
#include "data/models/tag.h"
#include "data/models/task.h"
#include "data/text/mention_markup.h"
#include "features/task_detail/task_description_field.h"
#include "features/task_detail/task_subtasks.h"
#include "features/tasks/task_metadata_view.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace korvella {

class AttachmentsSection;
class FocusNode;
class MentionTextField;
class ProviderContainer;
class RouteNavigator;
class TaskCompletionCheckbox;
class TextController;
class UnifiedEditorController;

// Whether the full-screen detail lists a task's subtasks: not for a subtask (it shows its parent instead); a
// recurring task shows them only when it has any, so existing subtasks never go unseen.
bool showsSubtasksSection(const Task& task, bool hasSubtasks);

// The title row of the full-screen detail: the completion checkbox, then the title in a mention field with the
// "#" and "!" suggestions (offered while the task is open). Enter moves on to the description.
class TaskDetailTitleField : public QWidget {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void()> toggleCompletion;
        std::function<void(const QString&)> titleChanged;
        std::function<void(const QList<MentionToken>&)> titleLinksChanged;
        std::function<void(TaskPriority)> prioritySelected;
        std::function<void(const Tag&)> tagSelected;
        std::function<void()> submitted;
    };

    TaskDetailTitleField(ProviderContainer& container, TextController* title, QWidget* parent = nullptr);
    void setHandlers(Handlers handlers) { m_handlers = std::move(handlers); }
    // The links are those of the title's text as shown.
    void setTask(const Task& task, const QList<MentionToken>& links);

    MentionTextField* field() const { return m_field; }
    TaskCompletionCheckbox* checkbox() const { return m_checkbox; }
    FocusNode* focusNode() const { return m_focus; }
    bool showsCompleted() const { return m_completed; }

protected:
    bool event(QEvent* event) override;

private:
    void buildField(const QList<MentionToken>& links);
    void applyCompletedLook();

    ProviderContainer& m_container;
    TextController* m_title;
    FocusNode* m_focus;
    TaskCompletionCheckbox* m_checkbox;
    MentionTextField* m_field = nullptr;
    Handlers m_handlers;
    bool m_completed = false;
    bool m_built = false;
};

// The main column of the full-screen detail: the title row, the description, then the subtasks (or a subtask's
// parent link) and the task's attachments (editable while the task is open).
class TaskDetailMainSection : public QWidget {
    Q_OBJECT
public:
    struct Handlers {
        TaskDetailTitleField::Handlers title;
        std::function<void()> descriptionChanged;
        std::function<void(QList<MentionToken>)> descriptionLinksChanged;
    };

    TaskDetailMainSection(ProviderContainer& container, RouteNavigator* navigator, TextController* title,
                          QWidget* parent = nullptr);
    void setHandlers(Handlers handlers);
    // `editor` is the screen's (not owned); a different one rebuilds the description field.
    void setTask(const Task& task, const QList<MentionToken>& titleLinks, UnifiedEditorController* editor,
                 bool hasSubtasks);
    // The editor went away: the next setTask builds the field afresh even if a new editor reuses the address.
    void forgetEditor();

    TaskDetailTitleField* titleField() const { return m_titleField; }
    TaskDescriptionField* descriptionField() const { return m_description; }
    DetailSubtasksSection* subtasksSection() const { return m_subtasks; }
    ParentTaskLink* parentLink() const { return m_parentLink; }
    QWidget* attachmentsSlot() const { return m_attachments; }
    AttachmentsSection* attachmentsSection() const;

private:
    void openLink(const MentionToken& link);

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    QVBoxLayout* m_column;
    TaskDetailTitleField* m_titleField;
    QPointer<TaskDescriptionField> m_description;
    UnifiedEditorController* m_editor = nullptr;
    QPointer<DetailSubtasksSection> m_subtasks;
    QPointer<ParentTaskLink> m_parentLink;
    QWidget* m_attachments;
    QPointer<AttachmentsSection> m_attachmentsSection;
    Handlers m_handlers;
};

} // namespace korvella
