#pragma once

#include "core/state/subscription.h"
#include "core/time/date.h"
#include "data/models/tag.h"
#include "data/models/task.h"
#include "features/task_detail/task_detail_tappable.h"
#include "shared/components/chips/inline_chip.h"
#include "shared/components/theme/text_style.h"

#include <QColor>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class Clock;
class TimezoneService;
class ProviderContainer;
class PriorityChipCompact;
class TagChipList;

// A value text of the task detail: wrapped up to a line limit with an ellipsis on the last line, left- or
// right-aligned, optionally after a small colour dot. Its colour may be a palette slot, so it follows the theme.
class TaskDetailValueText : public QWidget {
    Q_OBJECT
public:
    explicit TaskDetailValueText(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    void setColor(const ChipColor& color);
    const ChipColor& color() const { return m_color; }
    QColor resolvedColor() const { return m_color.resolve(this); }
    void setTextStyle(const TextStyle& style);
    const TextStyle& textStyle() const { return m_style; }
    void setMaxLines(int lines); // 0: no limit
    void setAlignment(Qt::Alignment alignment);
    // A 6 x 6 dot of the colour at 80 % before the text; none removes it.
    void setDot(std::optional<QColor> color);
    const std::optional<QColor>& dot() const { return m_dot; }
    // The lines as drawn at the current width, a line feed between them.
    QString shownText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList linesFor(double width) const;
    double lead() const;
    double lineHeight() const;

    QString m_text;
    ChipColor m_color;
    TextStyle m_style = TextStyle::make(13, 400);
    int m_maxLines = 1;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    std::optional<QColor> m_dot;
};

// One line of the detail panel's property list: an icon, a label and a value at the right. Tappable while it
// has a handler (the position-aware one wins), with a soft hover highlight; a footer can sit under the line.
class TaskDetailPropertyRow : public TaskDetailTappable {
    Q_OBJECT
public:
    TaskDetailPropertyRow(char32_t icon, QString label, QWidget* value, QWidget* parent = nullptr);

    const QString& label() const { return m_label; }
    QWidget* valueWidget() const { return m_value; }
    void setIcon(char32_t icon);
    char32_t icon() const { return m_icon; }
    // None: the tertiary text colour.
    void setIconColor(std::optional<ChipColor> color);
    QColor iconColor() const;
    // A widget under the line, indented past the icon; taken over by the row.
    void setFooter(QWidget* footer, int indent);
    // The value sits under the label, at the row's full width, because it does not fit beside it whole.
    bool isStacked() const;
    bool stacksAt(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    class Lead;
    struct Parts {
        QRect lead;
        QRect value;
        QRect footer;
        bool stacked = false;
        int height = 0;
    };
    Parts partsFor(int width) const;
    int besideWidth(int width) const;
    void placeParts();

    char32_t m_icon;
    QString m_label;
    std::optional<ChipColor> m_iconColor;
    Lead* m_lead;
    QWidget* m_value;
    QWidget* m_footer = nullptr;
    int m_footerIndent = 0;
};

// Where the task detail's rows read "now", the zone and the day.
struct TaskDetailDays {
    const Clock* clock = nullptr;
    const TimezoneService* zone = nullptr;
    Date today;
};
TaskDetailDays taskDetailDaysOf(ProviderContainer& container);

// Schedule: the due day and time, red while overdue, green when due today.
class TaskDetailScheduleRow : public TaskDetailPropertyRow {
    Q_OBJECT
public:
    explicit TaskDetailScheduleRow(ProviderContainer& container, QWidget* parent = nullptr);
    void setTask(const Task& task);

    QString valueText() const;
    QColor valueColor() const;

private:
    void refresh();

    ProviderContainer& m_container;
    TaskDetailValueText* m_text;
    std::optional<Task> m_task;
    Subscription m_todayWatch;
};

// Deadline: its day, red once passed and amber while near, with the warning when the task is due after it.
class TaskDetailDeadlineRow : public TaskDetailPropertyRow {
    Q_OBJECT
public:
    explicit TaskDetailDeadlineRow(ProviderContainer& container, QWidget* parent = nullptr);
    void setTask(const Task& task);

    QString valueText() const;
    QColor valueColor() const;
    bool showsWarning() const;

private:
    void refresh();

    ProviderContainer& m_container;
    TaskDetailValueText* m_text;
    TaskDetailValueText* m_warning;
    std::optional<Task> m_task;
    Subscription m_todayWatch;
};

// Priority: the flag and its name in the priority's colour, or "None".
class TaskDetailPriorityRow : public TaskDetailPropertyRow {
    Q_OBJECT
public:
    explicit TaskDetailPriorityRow(ProviderContainer& container, QWidget* parent = nullptr);
    void setTask(const Task& task);

    QString valueText() const;
    QColor valueColor() const;
    bool showsFlag() const;

private:
    void showPriority(TaskPriority priority);

    PriorityChipCompact* m_flag;
    TaskDetailValueText* m_text;
};

// Location: the project's or the area's name after its colour dot, or "None".
class TaskDetailLocationRow : public TaskDetailPropertyRow {
    Q_OBJECT
public:
    explicit TaskDetailLocationRow(ProviderContainer& container, QWidget* parent = nullptr);
    void setTask(const Task& task);

    QString valueText() const;
    QColor valueColor() const;
    std::optional<QColor> dotColor() const;

private:
    void refresh();

    ProviderContainer& m_container;
    TaskDetailValueText* m_text;
    std::optional<Task> m_task;
    Subscription m_projectsWatch;
    Subscription m_areasWatch;
};

// Tags: the task's tags as chips (three and a "+n"), or "None". Asks for the task's tag ids when shown.
class TaskDetailTagsRow : public TaskDetailPropertyRow {
    Q_OBJECT
public:
    explicit TaskDetailTagsRow(ProviderContainer& container, QWidget* parent = nullptr);
    void setTask(const Task& task);

    bool showsNone() const;
    QStringList chipTexts() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showTags(const QList<Tag>& tags);
    void requestTagIds();

    ProviderContainer& m_container;
    QWidget* m_box;
    TaskDetailValueText* m_none;
    TagChipList* m_chips;
    QString m_taskId;
    QString m_requested;
    Subscription m_tagsWatch;
};

// Goal: the linked active goal's title ("Unknown goal" for any other) with the accent icon, or "None".
class TaskDetailGoalRow : public TaskDetailPropertyRow {
    Q_OBJECT
public:
    explicit TaskDetailGoalRow(ProviderContainer& container, QWidget* parent = nullptr);
    void setTask(const Task& task);

    QString valueText() const;
    QColor valueColor() const;

private:
    void refresh();

    ProviderContainer& m_container;
    TaskDetailValueText* m_text;
    std::optional<Task> m_task;
    Subscription m_goalsWatch;
};

// "DETAILS": when the task was created and, once done, completed.
class TaskDetailDetailsBlock : public QWidget {
    Q_OBJECT
public:
    explicit TaskDetailDetailsBlock(ProviderContainer& container, QWidget* parent = nullptr);
    void setTask(const Task& task);

    QString createdText() const;
    QString completedText() const;

private:
    void refresh();

    ProviderContainer& m_container;
    TaskDetailValueText* m_created;
    TaskDetailValueText* m_completed;
    std::optional<Task> m_task;
    Subscription m_todayWatch;
};

// Starts loading a task's tag ids once, so the tags shown (and later written) are the task's own.
void requestTaskTagIds(ProviderContainer& container, const QString& taskId);

} // namespace korvella
