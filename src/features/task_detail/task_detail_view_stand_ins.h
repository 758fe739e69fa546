#pragma once
// Throw-away stand-ins of the rows, sections and description field the panel's task view lays out, until their
// own files land. Same shapes as theirs, in a namespace of their own.

#include "core/state/provider_container.h"
#include "data/models/task.h"
#include "data/text/mention_markup.h"
#include "features/editor/engine/unified_editor_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

namespace korvella::standin {

class StandInRow : public QWidget {
public:
    StandInRow(QString label, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_value(new QLabel(this)) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 6, 0, 6);
        auto* name = new QLabel(std::move(label), this);
        name->setFixedWidth(96);
        row->addWidget(name);
        row->addWidget(m_value, 1);
    }
    void setValue(const QString& text) { m_value->setText(text); }
    std::function<void()> onTap;
    std::function<void(QPoint)> onTapAt;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (onTapAt)
            onTapAt(event->globalPosition().toPoint());
        else if (onTap)
            onTap();
    }

private:
    QLabel* m_value;
};

#define KORVELLA_STAND_IN_ROW(Name, Label, Value)                                                                      \
    class Name : public StandInRow {                                                                                   \
    public:                                                                                                            \
        explicit Name(ProviderContainer&, QWidget* parent = nullptr)                                                   \
            : StandInRow(QStringLiteral(Label), parent) {}                                                             \
        void setTask(const Task& task) {                                                                               \
            Q_UNUSED(task);                                                                                            \
            setValue(Value);                                                                                           \
        }                                                                                                              \
    };

KORVELLA_STAND_IN_ROW(TaskDetailScheduleRow, "Schedule",
                      task.dueDate() ? task.dueDate()->toIso8601() : QStringLiteral("None"))
KORVELLA_STAND_IN_ROW(TaskDetailDeadlineRow, "Deadline",
                      task.deadline() ? task.deadline()->toIso8601() : QStringLiteral("None"))
KORVELLA_STAND_IN_ROW(TaskDetailPriorityRow, "Priority", QString::number(int(task.priority())))
KORVELLA_STAND_IN_ROW(TaskDetailLocationRow, "Location", task.projectId().value_or(QStringLiteral("Inbox")))
KORVELLA_STAND_IN_ROW(TaskDetailTagsRow, "Tags", QStringLiteral("None"))
KORVELLA_STAND_IN_ROW(TaskDetailGoalRow, "Goal", task.goalId().value_or(QStringLiteral("None")))
KORVELLA_STAND_IN_ROW(TaskDetailDetailsBlock, "DETAILS", QStringLiteral("Created ") + task.createdAt().toIso8601())
#undef KORVELLA_STAND_IN_ROW

class TaskDetailPropertyRow : public StandInRow {
public:
    TaskDetailPropertyRow(char32_t, QString label, QWidget* value, QWidget* parent = nullptr)
        : StandInRow(std::move(label), parent) {
        if (value)
            layout()->addWidget(value);
    }
};

class SubtasksSection : public QLabel {
public:
    SubtasksSection(ProviderContainer&, QString, QWidget* parent = nullptr)
        : QLabel(QStringLiteral("Subtasks"), parent) {}
};

class AddSubtaskField : public QLabel {
public:
    AddSubtaskField(ProviderContainer&, QString, QWidget* parent = nullptr)
        : QLabel(QStringLiteral("Add subtask"), parent) {}
};

// Edits the first paragraph's text only; enough to type into the panel until the real field lands.
class TaskDescriptionField : public QPlainTextEdit {
public:
    explicit TaskDescriptionField(ProviderContainer&, QWidget* parent = nullptr)
        : QPlainTextEdit(parent) {
        setFixedHeight(120);
        connect(this, &QPlainTextEdit::textChanged, this, [this] {
            if (m_setting || !m_editor)
                return;
            const QString old = m_editor->blockTexts().value(0);
            Transaction edit;
            if (!old.isEmpty())
                edit.deleteText({0}, 0, int(old.size()));
            edit.insertText({0}, 0, toPlainText());
            m_editor->editorState().apply(edit);
            if (onChanged)
                onChanged();
        });
    }
    void setEditor(UnifiedEditorController* controller) {
        m_editor = controller;
        m_setting = true;
        setPlainText(controller ? controller->toPlainText() : QString());
        m_setting = false;
    }
    void setTask(const Task& task) { setReadOnly(task.completedAt().has_value()); }
    void focusEditor() { setFocus(); }
    void setLeftInset(int) {}
    std::function<void()> onChanged;
    std::function<void(QList<MentionToken>)> onLinksChanged;
    std::function<void(const MentionToken&)> onLinkTapped;

private:
    UnifiedEditorController* m_editor = nullptr;
    bool m_setting = false;
};

} // namespace korvella::standin
