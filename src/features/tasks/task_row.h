#pragma once

#include "core/state/subscription.h"
#include "data/models/task.h"

#include <QColor>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QGraphicsOpacityEffect;
class QLineEdit;
class QTimer;

namespace korvella {

class AnimationController;
class AnimationTimer;
class BurstOverlay;
class HighlightedText;
class KeyboardRow;
class MentionRichText;
class PaintedRichText;
class ProviderContainer;
class RouteNavigator;
class SelectionCheckbox;
class SwipeActionRow;
class TaskCompletionCheckbox;
class TaskRowBody;
class TaskRowMetadata;
class TaskRowTrailingArea;
class TitleStrike;

// The colour of a priority on the row's checkbox and burst: high #B0432A, medium #D99C3B, low #3E5766, none.
std::optional<QColor> taskPriorityColor(TaskPriority priority);

// "Task: <title>", then "Priority: High" when there is one, "Due: <label>" when the task has a due date (the label
// is given), and "Not completed" or "Completed", joined with ", ".
QString taskRowSemanticsLabel(const Task& task, bool completedStyle, const std::optional<QString>& dueLabel);

// The ids whose entrance a list has played: a recycled row plays it only for a task that has not had it. One per
// list, shared by its rows.
class TaskRowEntrances {
public:
    // True the first time for an id, false after.
    bool take(const QString& id) {
        if (m_played.contains(id))
            return false;
        m_played.insert(id);
        return true;
    }
    bool played(const QString& id) const { return m_played.contains(id); }

private:
    QSet<QString> m_played;
};

// What a list tells a row besides its task.
struct TaskRowOptions {
    bool showLocation = false;
    bool animateEntrance = false;
    std::chrono::milliseconds entranceDelay{0};
    bool completedStyle = false;
    // Replaces the long-press menu.
    std::function<void()> onContextMenu;
    // Replaces the default open (the route of the task); the lists pass the detail panel's open while it is docked.
    std::function<void()> onTap;
    bool selectionMode = false;
    bool selected = false;
    // A 20 px gap before the checkbox (room for a drag grip).
    bool indented = false;
    std::function<void(bool)> onHoverChanged;
    // Text to highlight in the title.
    QString highlightQuery;
    // Remembers played entrances across recycled rows; none: the row remembers only its last task.
    std::shared_ptr<TaskRowEntrances> entrances;
    // Where open (without `onTap`, and while the detail panel is not docked), link chips and the location chip go.
    RouteNavigator* navigator = nullptr;
};

// The fixed lists' entrance delay: 25 ms per position, positions past 10 counted as 10.
std::chrono::milliseconds taskRowEntranceDelay(int position);

// One task in a flat list: checkbox (with its burst), title, metadata line and trailing area. It completes,
// restores, opens and edits its task and opens its menu. Rows are recycled: bind() shows any task, and what a row
// shows of a task's completion comes from the task's id (completingTaskIdsProvider), never from the widget.
class TaskRow : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCompletionPause{320};
    static constexpr std::chrono::milliseconds kCollapseDuration{180};

    explicit TaskRow(ProviderContainer& container, QWidget* parent = nullptr);
    ~TaskRow() override;

    void bind(const Task& task, TaskRowOptions options = {});
    const Task& task() const { return m_task; }
    const TaskRowOptions& options() const { return m_options; }

    // The completion flow (the checkbox and Space); restore in the completed style.
    void complete();
    void restore();
    // Tap: `onTap`, else the task's route.
    void open();
    // The item menu under the "More actions" button (or the row), and at a global pointer position.
    void showContextMenu();
    void showMenuAt(QPoint globalPosition);
    void startTitleEdit();
    // Submits the editor's text (Enter, or focus leaving the editor).
    void submitTitleEdit();
    void cancelTitleEdit();

    // State for views and tests.
    bool completing() const;
    bool hovered() const { return m_hovered; }
    bool pressed() const { return m_pressed; }
    bool editingTitle() const { return m_editing; }
    QLineEdit* titleEditor() const { return m_editor; }
    TaskCompletionCheckbox* checkbox() const { return m_checkbox; }
    BurstOverlay* burst() const { return m_burst; }
    SelectionCheckbox* selectionCheckbox() const { return m_selection; }
    SwipeActionRow* swipeRow() const { return m_swipe; }
    KeyboardRow* keyboardRow() const { return m_keys; }
    TaskRowMetadata* metadataView() const { return m_metadata; }
    TaskRowTrailingArea* trailingArea() const { return m_trailing; }
    // The title as drawn now: the highlighted one while a query matches it, else the one with link chips.
    PaintedRichText* titleView() const;
    // The title's rectangle in the row's coordinates.
    QRect titleRect() const;
    QRect titleTextRect() const;
    double strikeProgress() const;
    double flashProgress() const;
    double collapseProgress() const;
    double entranceProgress() const;
    // The fill behind the row now: completion flash, pressed, hovered, shown in the detail panel, or none.
    QColor backgroundColor() const;
    // The row's full height at `width`, before any collapse.
    int fullHeight(int width) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    // The row's height changes on every frame of its collapse; the list measures it again.
    void heightChanging();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TaskRowBody;
    friend class TaskRowCompletion;
    friend class TitleStrike;

    void setHovered(bool hovered);
    void setPressed(bool pressed);
    void onCompletingChanged();
    void applyFrame();
    void applyLabels();
    void rebuildMetadata();
    void applyTitle();
    void heightChanged();
    void scheduleFromRow(QWidget* anchor);
    void priorityFromRow(QWidget* anchor);
    void moveFromRow();
    void playEntrance();
    // Runs the collapse; `done` runs when it ends, or at once when the row cannot show it.
    void collapse(std::function<void()> done);
    void resetFeedback();
    void beginCompletion(bool withSubtasks);
    bool titleEditable() const;

    ProviderContainer& m_container;
    Task m_task;
    TaskRowOptions m_options;
    bool m_bound = false;
    bool m_completing = false;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_editing = false;
    bool m_longPressed = false;
    bool m_moved = false;
    QPoint m_pressPos;
    QString m_lastEntranceId;

    SwipeActionRow* m_swipe;
    KeyboardRow* m_keys;
    TaskRowBody* m_body;
    BurstOverlay* m_burst;
    TaskCompletionCheckbox* m_checkbox;
    SelectionCheckbox* m_selection;
    MentionRichText* m_mentionTitle = nullptr;
    HighlightedText* m_highlightTitle = nullptr;
    TitleStrike* m_strikeLayer = nullptr;
    TaskRowMetadata* m_metadata = nullptr;
    TaskRowTrailingArea* m_trailing = nullptr;
    std::optional<QString> m_panelTaskId;
    int m_measuredHeight = -1;
    QLineEdit* m_editor = nullptr;
    QGraphicsOpacityEffect* m_opacity = nullptr;

    AnimationController* m_entrance;
    AnimationController* m_strike;
    AnimationController* m_flash;
    AnimationController* m_collapse;
    AnimationTimer* m_entranceDelay;
    QTimer* m_longPress;
    QTimer* m_pendingTap;
    std::function<void()> m_collapseDone;

    Subscription m_completingIds;
    Subscription m_panelTask;
};

} // namespace korvella
