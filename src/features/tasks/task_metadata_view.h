#pragma once

#include "core/state/subscription.h"
#include "data/models/task.h"
#include "shared/components/chips/inline_chip.h"
#include "shared/utils/date_labels.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class ProviderContainer;
class RouteNavigator;
class TagChipList;

// The due label of a task with a due date: a red dot and semibold red text while it is open and overdue,
// otherwise the label in `defaultColor`.
class DueChip : public InlineChip {
    Q_OBJECT
public:
    explicit DueChip(QWidget* parent = nullptr);
    void setTask(const Task& task, const ChipColor& defaultColor, const DayLabelContext& context);
    bool overdueMark() const { return m_overdueMark; }

private:
    bool m_overdueMark = false;
};

// A task's hard deadline: a red pill once past, an amber flag up to three days ahead, else a plain mark.
class DeadlineChip : public InlineChip {
    Q_OBJECT
public:
    enum class Urgency { normal, approaching, past };

    explicit DeadlineChip(QWidget* parent = nullptr);
    // Nothing without a deadline; a completed task's deadline is never urgent.
    void setDeadline(const std::optional<DateTime>& deadline, bool completed, const DayLabelContext& context);
    Urgency urgency() const { return m_urgency; }

    static Urgency urgencyOf(const DateTime& deadline, bool completed, const Clock& clock);

private:
    Urgency m_urgency = Urgency::normal;
};

// done/total of a parent's subtasks; green with a done mark once all are done, nothing without subtasks.
class SubtaskProgressChip : public InlineChip {
    Q_OBJECT
public:
    SubtaskProgressChip(ProviderContainer& container, QWidget* parent = nullptr);
    void setTask(const QString& taskId, const ChipColor& color);
    bool hasSubtasks() const { return m_hasSubtasks; }

signals:
    // The chip appeared, went or changed its text, so the line around it lays out again.
    void changed();

private:
    void refresh();

    ProviderContainer& m_container;
    QString m_taskId;
    ChipColor m_color;
    bool m_hasSubtasks = false;
    std::pair<qint64, qint64> m_progress{0, 0};
    Subscription m_progressWatch;
    Subscription m_hasWatch;
};

// Wraps a group of the metadata line. With a tap target the group gets a small hover box that opens the
// schedule; without one it is the group and 8 px of space.
class MetadataChip : public QWidget {
    Q_OBJECT
public:
    explicit MetadataChip(QWidget* child, std::function<void()> onTap = {}, QWidget* parent = nullptr);

    void setOnTap(std::function<void()> onTap);
    bool tappable() const { return bool(m_onTap); }
    bool hovered() const { return m_hovered; }
    QWidget* child() const { return m_child; }
    // Places the child again after its size hint changed.
    void relayout();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QMargins inset() const;
    int after() const;

    QWidget* m_child;
    std::function<void()> m_onTap;
    bool m_hovered = false;
    bool m_pressed = false;
};

// The line under a task row's title: parent, deadline, schedule, reminder mark, subtask progress and tags,
// wrapped, and a one-line preview of the description under them. Hidden when the task has none of these. Its
// first 4 px are the gap below the title; its height follows heightForWidth.
class TaskRowMetadata : public QWidget {
    Q_OBJECT
public:
    explicit TaskRowMetadata(ProviderContainer& container, QWidget* parent = nullptr);
    ~TaskRowMetadata() override;

    // A recycled row calls this for each task it shows; `onSchedule` opens the row's schedule popover and is
    // not offered for a completed row.
    void setTask(const Task& task, const ChipColor& color, bool completedStyle, std::function<void()> onSchedule);

    // Whether the task gives the line anything to show.
    static bool hasContent(const Task& task, bool hasSubtasks, bool parentKnown);

    // The pieces, for tests and the row's accessibility text.
    bool isEmpty() const { return m_empty; }
    QString parentText() const;
    QString dueText() const;
    QString previewText() const { return m_preview; }
    bool showsReminder() const;
    bool showsRepeat() const;
    QStringList tagTexts() const;
    MetadataChip* scheduleChip() const { return m_schedule; }
    MetadataChip* deadlineChip() const { return m_deadline; }
    SubtaskProgressChip* progressChip() const { return m_progress; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebind(const Task& task);
    void refresh();
    int place(int width, bool apply) const;
    QList<QWidget*> flowItems() const;

    ProviderContainer& m_container;
    std::optional<Task> m_task;
    ChipColor m_color;
    bool m_completedStyle = false;
    std::function<void()> m_onSchedule;
    std::optional<Task> m_parent;
    bool m_hasSubtasks = false;
    bool m_empty = true;
    QString m_preview;
    // The preview's line as last painted: eliding shapes the whole description, so it is done once per text, width
    // and font.
    QString m_previewLine;
    qreal m_previewLineWidth = -1;
    QFont m_previewLineFont;

    InlineChip* m_parentItem;
    DeadlineChip* m_deadlineChip;
    MetadataChip* m_deadline;
    InlineChip* m_repeat;
    DueChip* m_due;
    MetadataChip* m_schedule;
    InlineChip* m_reminder;
    SubtaskProgressChip* m_progress;
    TagChipList* m_tags;

    Subscription m_todayWatch;
    Subscription m_hasSubtasksWatch;
    Subscription m_parentWatch;
    Subscription m_tagsWatch;
};

// "Parent: " and the parent's title under a subtask's title in the full-screen detail; a tap opens the parent.
// Shows nothing until the parent task is known.
class ParentTaskLink : public QWidget {
    Q_OBJECT
public:
    ParentTaskLink(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
    void setTask(const Task& task, const ChipColor& color);

    QString text() const;
    bool parentKnown() const { return m_parent.has_value(); }
    void activate();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    std::optional<QString> m_parentId;
    std::optional<Task> m_parent;
    ChipColor m_color;
    bool m_pressed = false;
    Subscription m_parentWatch;
};

} // namespace korvella
