#pragma once

#include "core/state/subscription.h"
#include "data/models/task.h"
#include "features/task_detail/section_entrance.h"
#include "features/task_detail/task_detail_field_actions.h"
#include "features/task_detail/task_detail_main_section.h"
#include "features/task_detail/task_detail_side_section.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/sidebar/route_navigator.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QScrollArea>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QBoxLayout;
class QVBoxLayout;

namespace korvella {

class AnimationController;
class ProviderContainer;
class RouteNavigator;
class TaskDetailScreenSession;
class TextController;
class Timer;

// Where the "More options" menu opens: near the top left in the compact layout (16 px in, 30 % down), else under
// the button, 120 px to its left and 4 px below it. In window coordinates.
QPoint taskDetailMenuPoint(bool compact, QRect buttonInWindow, QSize windowSize);

// The full-screen view of one task ("/tasks/<id>"): the title and description edited in place, the subtasks, the
// property tiles and the overflow menu. What is typed is kept in a draft at every change and saved on every way
// out: Back and the system back save first and stay on a failed save; a route change, a closing window or quitting
// cannot be refused, so they save in the background and the draft covers a save that does not finish.
class TaskDetailScreen : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, error, pendingDelete, notFound, task };

    TaskDetailScreen(ProviderContainer& container, RouteNavigator* navigator, QString taskId,
                     QWidget* parent = nullptr);
    ~TaskDetailScreen() override;

    const QString& taskId() const { return m_taskId; }
    State state() const { return m_state; }
    TaskDetailScreenSession& session() const { return *m_session; }
    std::optional<Task> shownTask() const { return m_task; }

    // True when nothing is left unsaved (nothing to save, or the save succeeded); a failure shows the error toast
    // with Retry and answers false.
    QCoro::Task<bool> saveIfDirty();

    // The header's actions, as their buttons run them.
    void goBack();
    void viewConnections();
    void openMenu();
    // A menu choice: "duplicate", "move", "delete", "attachments" or "version_history".
    void runMenuChoice(const QString& choice);
    void toggleCompletion();

    TaskDetailMainSection* mainSection() const { return m_main; }
    TaskDetailSideSection* sideSection() const { return m_side; }
    QWidget* header() const { return m_header; }
    IconButton* moreButton() const { return m_more; }
    QWidget* favoriteSlot() const { return m_favoriteSlot; }
    QWidget* connectionsSlot() const { return m_connections; }
    AnimationController* entrance() const { return m_entrance; }
    bool isCompactLayout() const { return m_compact; }
    TextController* titleController() const { return m_title; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void rebuild();
    void showState(State state);
    void clearBody();
    void buildTaskView();
    void layOutBody();
    void startEntrance();
    void readTask(const Task& task);
    void wireHandlers();
    void leaveNow();
    void onTitleEdited(const QString& text);

    static QCoro::Task<bool> saveRun(QPointer<TaskDetailScreen> self);
    // The router's question before it leaves the screen: stepping back saves first.
    static QCoro::Task<bool> leaveGuardRun(QPointer<TaskDetailScreen> self, Leaving way);
    // A way out that saves first: `action` runs once nothing is left unsaved and the screen is still shown; one
    // such way out at a time.
    void saveThenLeave(std::function<void()> action);
    static QCoro::Task<> saveThenLeaveRun(QPointer<TaskDetailScreen> self, std::function<void()> action);
    static QCoro::Task<> toggleRun(QPointer<TaskDetailScreen> self, Task task);
    static QCoro::Task<> deleteRun(QPointer<TaskDetailScreen> self, QString id);
    static QCoro::Task<> duplicateRun(QPointer<TaskDetailScreen> self);
    static QCoro::Task<> attachmentsRun(QPointer<TaskDetailScreen> self);
    static QCoro::Task<> versionHistoryRun(QPointer<TaskDetailScreen> self);
    static QCoro::Task<> restoreRun(QPointer<TaskDetailScreen> self, Task task);
    static QCoro::Task<> fieldActionRun(QPointer<TaskDetailScreen> self, QString field, std::optional<QPoint> tap);

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    QString m_taskId;
    std::shared_ptr<TaskDetailScreenSession> m_session;
    TextController* m_title;
    AnimationController* m_entrance;
    std::unique_ptr<TaskDetailFieldActions> m_actions;
    std::vector<Subscription> m_watches;
    LeaveGuards::Registration m_leaveGuard;
    std::unique_ptr<Timer> m_restoredSave;

    State m_state = State::loading;
    std::optional<Task> m_task;
    bool m_entranceStarted = false;
    bool m_leaving = false;
    bool m_allowPop = false;
    bool m_restoreAsked = false;
    bool m_compact = false;

    QVBoxLayout* m_root;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_header;
    QPointer<IconButton> m_more;
    QPointer<QWidget> m_favoriteSlot;
    QPointer<QScrollArea> m_scroll;
    QPointer<QWidget> m_content;
    QPointer<TaskDetailMainSection> m_main;
    QPointer<TaskDetailSideSection> m_side;
    QPointer<QWidget> m_connections;
    QPointer<SectionEntrance> m_mainEntrance;
    QPointer<SectionEntrance> m_sideEntrance;
    QPointer<SectionEntrance> m_connectionsEntrance;
    QPointer<QWidget> m_divider;
};

} // namespace korvella
