#pragma once

#include "core/state/subscription.h"
#include "data/models/task.h"
#include "shared/components/drag/drop_target.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class QLineEdit;
class QVBoxLayout;

namespace korvella {

class AnimationController;
class CircleCheckbox;
class ProviderContainer;
class RouteNavigator;
class TaskRow;

// The create request of a subtask typed under `parentId`: the title only, no schedule, priority none, no
// reminders. The full screen passes the parent's area and project; the panel passes neither. Never the section.
CreateTaskRequest subtaskCreateRequest(const QString& title, const QString& parentId,
                                       std::optional<QString> areaId = std::nullopt,
                                       std::optional<QString> projectId = std::nullopt);

// Whether a progress change greets the last subtask being done: all done now (some subtasks) and not before.
bool subtasksJustAllDone(std::optional<std::pair<qint64, qint64>> before, std::pair<qint64, qint64> now);

// The typed text of an add-subtask input turned into a subtask. The input is cleared at once; when the create
// fails, the error toast shows and the text goes back into the input unless something new was typed meanwhile;
// when it succeeds and the input is still shown it takes the focus again, for the next one.
void createSubtaskFrom(QLineEdit* input, ProviderContainer& container, CreateTaskRequest request);

// The panel's progress bar: a 3 px track in the primary text colour at 8 % with a coral fill done / total wide,
// centred on the track, tweening to a new value over 200 ms.
class SubtaskProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit SubtaskProgressBar(QWidget* parent = nullptr);

    // Animates towards `value` (0 … 1); `animate` false jumps there.
    void setValue(double value, bool animate = true);
    double target() const { return m_to; }
    // The value drawn now.
    double shown() const;
    // Where the fill is drawn now, in the bar's coordinates.
    QRectF fillRect() const;

    QSize sizeHint() const override { return {120, 3}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AnimationController* m_tween;
    double m_from = 0;
    double m_to = 0;
};

// One subtask in the panel: the detail views' round checkbox (18 px), 4 px and the title as stored, two lines at
// most, struck through in the tertiary text colour once completed. The checkbox completes or restores it.
class TaskSubtaskRow : public QWidget {
    Q_OBJECT
public:
    explicit TaskSubtaskRow(ProviderContainer& container, QWidget* parent = nullptr);

    void setTask(const Task& task);
    const Task& task() const { return m_task; }
    CircleCheckbox* checkbox() const { return m_checkbox; }
    // Where the title is drawn, in the row's coordinates.
    QRect titleRect() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void toggle();
    QStringList titleLines(int width) const;

    ProviderContainer& m_container;
    Task m_task;
    CircleCheckbox* m_checkbox;
};

// The panel's completed subtasks: "<n> completed" under a chevron that turns half a turn when open; the rows
// below it open and shut with a height animation. Starts shut.
class CompletedSubtasksGroup : public QWidget {
    Q_OBJECT
public:
    explicit CompletedSubtasksGroup(ProviderContainer& container, QWidget* parent = nullptr);

    void setTasks(const QList<Task>& tasks);
    bool expanded() const { return m_expanded; }
    void toggle();
    QWidget* header() const { return m_header; }
    QWidget* body() const { return m_body; }
    // The rows by subtask id.
    TaskSubtaskRow* rowFor(const QString& id) const { return m_rows.value(id); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyHeight();

    ProviderContainer& m_container;
    bool m_expanded = false;
    QWidget* m_header;
    QWidget* m_body;
    QVBoxLayout* m_bodyLayout;
    AnimationController* m_open;
    AnimationController* m_turn;
    QHash<QString, TaskSubtaskRow*> m_rows;
    int m_count = 0;
};

// The panel's subtasks block: nothing while the parent has no subtasks; else a divider, the "Subtasks" header
// with its counts, the progress bar, the open subtasks and the completed group.
class SubtasksSection : public QWidget {
    Q_OBJECT
public:
    SubtasksSection(ProviderContainer& container, QString parentId, QWidget* parent = nullptr);

    SubtaskProgressBar* progressBar() const { return m_bar; }
    CompletedSubtasksGroup* completedGroup() const { return m_completed; }
    // The open rows by subtask id.
    TaskSubtaskRow* rowFor(const QString& id) const { return m_rows.value(id); }
    QString countsText() const;

private:
    void rebuild();

    ProviderContainer& m_container;
    QString m_parentId;
    QWidget* m_openRows;
    QVBoxLayout* m_openLayout;
    SubtaskProgressBar* m_bar;
    CompletedSubtasksGroup* m_completed;
    QWidget* m_counts;
    QHash<QString, TaskSubtaskRow*> m_rows;
    std::pair<qint64, qint64> m_progress{0, 0};
    bool m_shownOnce = false;
    Subscription m_has;
    Subscription m_open;
    Subscription m_done;
    Subscription m_progressWatch;
};

// The panel's "Add subtask": a small link that opens a one-line input ("Subtask name"); Enter creates a subtask,
// an empty Enter keeps it open, a tap outside with nothing typed shuts it.
class AddSubtaskField : public QWidget {
    Q_OBJECT
public:
    AddSubtaskField(ProviderContainer& container, QString parentId, QWidget* parent = nullptr);
    ~AddSubtaskField() override;

    bool editing() const { return m_editing; }
    void startEditing();
    QLineEdit* input() const { return m_input; }
    QWidget* idleButton() const { return m_idle; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setEditing(bool editing);
    void submit();

    ProviderContainer& m_container;
    QString m_parentId;
    bool m_editing = false;
    QWidget* m_idle;
    QWidget* m_editor;
    QLineEdit* m_input;
};

class SubtaskReorderList;

// The full screen's subtasks, indented 60 px to line up with the title: the header with its counts and a bar that
// pulses once when the last subtask is done, the open subtasks as task rows (reorderable by dragging a row once
// there are two), the "Add subtask" row and the completed subtasks behind "<n> completed".
class DetailSubtasksSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int indent = 60;

    DetailSubtasksSection(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
    ~DetailSubtasksSection() override;

    void setParentTask(const Task& task, QColor colour);

    bool adding() const { return m_adding; }
    void startAdding();
    QLineEdit* input() const { return m_input; }
    QWidget* addRow() const { return m_addRow; }
    bool showCompleted() const { return m_showCompleted; }
    void toggleCompleted();
    QWidget* completedToggle() const { return m_completedToggle; }
    // Whether the open rows can be dragged (two or more).
    bool reorderable() const;
    SubtaskReorderList* reorderList() const { return m_reorder; }
    // The open and the completed rows, in order.
    QList<TaskRow*> openRows() const;
    QList<TaskRow*> completedRows() const;
    // How often the all-done pulse started, and its scale now.
    int pulseCount() const { return m_pulses; }
    double pulseScale() const;
    // What the reorderable list reports for a drop: the subtask at `oldIndex` goes to `newIndex`, counted in the
    // list before it was taken out.
    void reorder(int oldIndex, int newIndex);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Header;

    void rebuildOpen();
    void rebuildCompleted();
    void setAdding(bool adding);
    void submit();
    void progressChanged(std::pair<qint64, qint64> now);
    TaskRow* rowFor(const Task& task, bool completed);

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    Task m_parent;
    QColor m_colour;
    bool m_adding = false;
    bool m_showCompleted = false;
    int m_pulses = 0;
    std::optional<std::pair<qint64, qint64>> m_lastProgress;
    Header* m_header;
    QWidget* m_openHost;
    QVBoxLayout* m_openLayout;
    SubtaskReorderList* m_reorder = nullptr;
    QWidget* m_addRow;
    QWidget* m_addIdle;
    QWidget* m_addEditor;
    QLineEdit* m_input;
    QWidget* m_completedToggle;
    QWidget* m_completedHost;
    QVBoxLayout* m_completedLayout;
    AnimationController* m_pulse;
    QList<Task> m_openTasks;
    QList<Task> m_doneTasks;
    QHash<QString, QPointer<TaskRow>> m_rows;
    Subscription m_openWatch;
    Subscription m_doneWatch;
    Subscription m_progressWatch;
};

// The full screen's open subtasks once there are two or more: a column of task rows, each its own drag handle;
// a drop between rows reports the move to the section.
class SubtaskReorderList : public QWidget, public DropTarget {
    Q_OBJECT
public:
    SubtaskReorderList(DetailSubtasksSection* section, QWidget* parent = nullptr);

    void setRows(const QList<TaskRow*>& rows);
    const QList<TaskRow*>& rows() const { return m_rows; }
    // The slot (0 … rows) a drop at `y` lands in.
    int slotAt(int y) const;
    // Starts dragging the row at `index` from `globalPos`.
    void startDrag(int index, QPoint globalPos);

    bool acceptsDrag(const DragPayload& payload) const override;
    void dragMoved(const DragPayload& payload, QPoint localPos) override;
    void dragLeft() override;
    void dropped(const DragPayload& payload, QPoint localPos) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    DetailSubtasksSection* m_section;
    QVBoxLayout* m_layout;
    QList<TaskRow*> m_rows;
    std::optional<int> m_dragIndex;
    std::optional<int> m_slot;
    std::optional<QPoint> m_press;
    QObject* m_pressed = nullptr;
};

} // namespace korvella
