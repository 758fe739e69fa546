#pragma once

#include "core/state/async_value.h"
#include "core/state/subscription.h"
#include "data/models/task.h"
#include "shared/utils/quit_saves.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace korvella {

class TaskDetailValueText;

class AnimationController;
class AutosaveIndicator;
class FocusNode;
class ProviderContainer;
class TaskDetailHeader;
class TaskDetailPanelActions;
class TaskDetailPanelSession;

// The task as the detail panel shows it: title and description saved as the user types, a row per property, the
// "More actions" menu, the subtasks and the dates. One view per task id; another task gets a fresh view. When it
// goes, or the panel moves to another item, what is pending is saved before its editor is released.
class TaskDetailView : public QWidget {
    Q_OBJECT
public:
    TaskDetailView(ProviderContainer& container, QString taskId, QWidget* parent = nullptr);
    ~TaskDetailView() override;

    const QString& taskId() const { return m_taskId; }
    TaskDetailPanelSession& session() const { return *m_session; }
    std::shared_ptr<TaskDetailPanelSession> sessionHandle() const { return m_session; }
    TaskDetailPanelActions& actions() const { return *m_actions; }
    // Saves now; true when nothing is left pending.
    QCoro::Task<bool> flush();

    // What shows: "Could not load task.", "Task not found.", empty while loading or once the task shows.
    QString stateText() const;
    bool showsTask() const { return m_content != nullptr; }
    TaskDetailHeader* header() const { return m_header; }
    AutosaveIndicator* autosaveIndicator() const { return m_indicator; }
    QWidget* scheduleRow() const { return m_scheduleRow; }
    QWidget* moreActionsRow() const { return m_moreRow; }
    QWidget* repeatsRow() const { return m_repeatsRow; }
    QWidget* propertyRows() const { return m_properties; }
    QWidget* addSubtaskField() const { return m_addSubtask; }
    QWidget* descriptionField() const { return m_description; }
    // The opacity the property rows and subtasks are heading to (0.6 while the task is completed).
    double dimTarget() const { return m_dimTarget; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showValue(const AsyncValue<std::optional<Task>>& value);
    void showState(const QString& text, bool spinner);
    void buildContent(const Task& task);
    void showTask(const Task& task);
    void applySessionState();
    void applyDim();
    void attachEditor();

    ProviderContainer& m_container;
    QString m_taskId;
    std::shared_ptr<TaskDetailPanelSession> m_session;
    std::unique_ptr<TaskDetailPanelActions> m_actions;
    FocusNode* m_titleFocus;
    FocusNode* m_descriptionFocus;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_state = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    TaskDetailHeader* m_header = nullptr;
    QWidget* m_description = nullptr;
    AutosaveIndicator* m_indicator = nullptr;
    QWidget* m_properties = nullptr;
    QWidget* m_scheduleRow = nullptr;
    QWidget* m_deadlineRow = nullptr;
    QWidget* m_priorityRow = nullptr;
    QWidget* m_locationRow = nullptr;
    QWidget* m_tagsRow = nullptr;
    QWidget* m_goalRow = nullptr;
    QWidget* m_repeatsRow = nullptr;
    TaskDetailValueText* m_repeatsValue = nullptr;
    QWidget* m_moreRow = nullptr;
    QWidget* m_subtasks = nullptr;
    QWidget* m_addSubtask = nullptr;
    QWidget* m_details = nullptr;
    AnimationController* m_dim = nullptr;
    double m_dimFrom = 1.0;
    double m_dimTarget = 1.0;
    const void* m_attachedEditor = nullptr;
    QuitSaves::Registration m_quitSave;
    Subscription m_contentWatch;
    Subscription m_taskWatch; // last member: ends before the children go
};

} // namespace korvella
