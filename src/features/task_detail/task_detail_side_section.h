#pragma once

#include "core/state/subscription.h"
#include "data/models/tag.h"
#include "data/models/task.h"
#include "features/task_detail/task_detail_format.h"
#include "features/task_detail/task_detail_tappable.h"
#include "shared/components/chips/inline_chip.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class ProviderContainer;
class TaskDetailValueText;

// One property of the full screen's side section: an icon, a label and under it the value, or a faded
// placeholder. Tappable while it has a handler (the position-aware one wins), with a hover highlight.
class TaskDetailTile : public TaskDetailTappable {
    Q_OBJECT
public:
    TaskDetailTile(char32_t icon, QString label, QString placeholder, QWidget* parent = nullptr);

    const QString& label() const { return m_label; }
    // A value with its colour (and the icon's, when it differs); none shows the placeholder.
    void setValue(std::optional<QString> value, const ChipColor& valueColor,
                  std::optional<ChipColor> iconColor = std::nullopt);
    void setIcon(char32_t icon);
    char32_t icon() const { return m_icon; }
    // The label's colour, the placeholder's at 60 % and the icon's without a value.
    void setBaseColor(const ChipColor& color);
    void setValueMaxLines(int lines);

    bool hasValue() const { return m_value.has_value(); }
    // The value, or the placeholder while there is none.
    QString shownText() const;
    QColor textColor() const;
    QColor iconColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshText();

    char32_t m_icon;
    QString m_label;
    QString m_placeholder;
    std::optional<QString> m_value;
    ChipColor m_valueColor;
    std::optional<ChipColor> m_iconColor;
    ChipColor m_baseColor;
    TaskDetailValueText* m_labelText;
    TaskDetailValueText* m_valueText;
};

// The Location tile: the project (" (Archived)" after an archived one's name) or the area, in its colour;
// "Inbox" for neither and for an area that is not loaded; "Unknown project" for a project that is not loaded.
class TaskDetailLocationTile : public TaskDetailTile {
    Q_OBJECT
public:
    explicit TaskDetailLocationTile(ProviderContainer& container, QWidget* parent = nullptr);
    void setTask(const Task& task);

private:
    void refresh();

    ProviderContainer& m_container;
    std::optional<Task> m_task;
    Subscription m_projectsWatch;
    Subscription m_areasWatch;
};

// The Tags tile: the names of the task's known tags, or "Add tags" until they are known. Asks for the task's tag
// ids when shown.
class TagsEditor : public TaskDetailTile {
    Q_OBJECT
public:
    explicit TagsEditor(ProviderContainer& container, QWidget* parent = nullptr);
    void setTask(const Task& task);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showTags(const QList<Tag>& tags);
    void requestTagIds();

    ProviderContainer& m_container;
    QString m_taskId;
    QString m_requested;
    Subscription m_tagsWatch;
};

// The Goal tile: the linked active goal's title ("Unknown goal" for any other) with the accent icon, or
// "Link a goal".
class GoalLinkPicker : public TaskDetailTile {
    Q_OBJECT
public:
    explicit GoalLinkPicker(ProviderContainer& container, QWidget* parent = nullptr);
    void setTask(const Task& task);

private:
    void refresh();

    ProviderContainer& m_container;
    std::optional<Task> m_task;
    Subscription m_goalsWatch;
};

// A recurring task's rule in coral, then its next date, its end and how many occurrences were done or skipped.
class RecurrenceInfo : public QWidget {
    Q_OBJECT
public:
    explicit RecurrenceInfo(ProviderContainer& container, QWidget* parent = nullptr);
    void setTask(const Task& task);
    const RecurrenceInfoLines& lines() const { return m_lines; }

private:
    void refresh();

    ProviderContainer& m_container;
    std::optional<Task> m_task;
    RecurrenceInfoLines m_lines;
    TaskDetailValueText* m_rule;
    TaskDetailValueText* m_next;
    TaskDetailValueText* m_end;
    TaskDetailValueText* m_counts;
    Subscription m_todayWatch;
};

// When the task was created and completed, under a divider.
class TaskDetailTimestamps : public QWidget {
    Q_OBJECT
public:
    explicit TaskDetailTimestamps(ProviderContainer& container, QWidget* parent = nullptr);
    void setTask(const Task& task);

    QString createdText() const;
    QString completedText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    ProviderContainer& m_container;
    std::optional<Task> m_task;
    TaskDetailValueText* m_created;
    TaskDetailValueText* m_completed;
    Subscription m_todayWatch;
};

// The full screen's column of property tiles, the recurrence summary and the dates. It only shows values and
// reports taps; a completed task's tiles show their values but take no taps.
class TaskDetailSideSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int preferredWidth = 220;

    struct Handlers {
        std::function<void()> openSchedule;
        std::function<void(std::optional<QPoint>)> openDeadline, openPriority, openLocation, openTags, openGoal;
    };

    explicit TaskDetailSideSection(ProviderContainer& container, QWidget* parent = nullptr);
    void setTask(const Task& task);
    void setHandlers(Handlers handlers);

    // The schedule popover's anchor.
    QWidget* scheduleTile() const;
    TaskDetailTile* deadlineTile() const { return m_deadline; }
    TaskDetailTile* priorityTile() const { return m_priority; }
    TaskDetailLocationTile* locationTile() const { return m_location; }
    TagsEditor* tagsTile() const { return m_tags; }
    GoalLinkPicker* goalTile() const { return m_goal; }
    RecurrenceInfo* recurrenceInfo() const { return m_recurrence; }
    TaskDetailTimestamps* timestamps() const { return m_timestamps; }
    bool showsDeadlineWarning() const;

    QSize sizeHint() const override;

private:
    void refresh();
    void wireHandlers();

    ProviderContainer& m_container;
    Handlers m_handlers;
    std::optional<Task> m_task;
    TaskDetailTile* m_schedule;
    TaskDetailTile* m_deadline;
    TaskDetailValueText* m_warning;
    TaskDetailTile* m_priority;
    TaskDetailLocationTile* m_location;
    TagsEditor* m_tags;
    GoalLinkPicker* m_goal;
    QWidget* m_recurrenceGap;
    RecurrenceInfo* m_recurrence;
    TaskDetailTimestamps* m_timestamps;
    Subscription m_todayWatch;
};

} // namespace korvella
