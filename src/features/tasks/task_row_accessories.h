#pragma once

#include "core/time/date_time.h"
#include "data/models/enumerations.h"
#include "shared/components/chips/inline_chip.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/search/pressable_control.h"
#include "shared/utils/date_labels.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class AnimationController;

// A small icon button of a task row's hover actions: a rounded box that fades to a faint fill and turns the icon
// coral while hovered; the label shows as a tooltip after half a second. The handler gets the button, to anchor
// what it opens.
class HoverActionButton : public PressableControl {
    Q_OBJECT
public:
    static constexpr int tooltipDelayMs = 500;

    HoverActionButton(char32_t glyph, QString label, ChipColor color, std::function<void(QWidget* anchor)> onTap,
                      QWidget* parent = nullptr);

    const QString& label() const { return m_label; }
    char32_t glyph() const { return m_glyph; }
    // 0 at rest, 1 fully hovered.
    double hoverProgress() const;
    QColor currentIconColor() const;
    QTimer* tooltipTimer() { return &m_tooltip; }

    QSize sizeHint() const override { return {22, 22}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t m_glyph;
    QString m_label;
    ChipColor m_color;
    AnimationController* m_hover;
    QTimer m_tooltip;
};

// The four actions a task row offers while the pointer is over it: "Set due date", "Set priority",
// "Move to location" and "More actions", followed by 4 px.
class TaskRowHoverActions : public QWidget {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void(QWidget* anchor)> setDueDate;
        std::function<void(QWidget* anchor)> setPriority;
        std::function<void(QWidget* anchor)> moveToLocation;
        std::function<void(QWidget* anchor)> moreActions;
    };

    explicit TaskRowHoverActions(Handlers handlers, QWidget* parent = nullptr);

    // The anchors of what the actions open.
    HoverActionButton* dueDateButton() const { return m_due; }
    HoverActionButton* priorityButton() const { return m_priority; }
    HoverActionButton* moveButton() const { return m_move; }
    HoverActionButton* moreButton() const { return m_more; }

private:
    HoverActionButton* m_due;
    HoverActionButton* m_priority;
    HoverActionButton* m_move;
    HoverActionButton* m_more;
};

// The ring on a dragged task's card: 2 px in the priority's colour, a thin neutral ring without priority.
class PriorityRing : public QWidget {
    Q_OBJECT
public:
    explicit PriorityRing(TaskPriority priority, QWidget* parent = nullptr);
    void setPriority(TaskPriority priority);
    TaskPriority priority() const { return m_priority; }
    // The border's colour (an invalid colour: the theme's border) and width.
    static std::pair<std::optional<QColor>, double> ringOf(TaskPriority priority);

    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TaskPriority m_priority;
};

// The due day of the detail panel's task card: a coral repeat mark for a recurring task and the relative day,
// red once overdue; the repeat rule shows as a tooltip.
class PreviewDueLabel : public InlineChip {
    Q_OBJECT
public:
    static constexpr int tooltipDelayMs = 400;

    struct Input {
        std::optional<DateTime> dueDate;
        bool hasTime = false;
        bool recurring = false;
        std::optional<QString> recurrenceText;
    };

    explicit PreviewDueLabel(QWidget* parent = nullptr);
    void setInput(const Input& input, const DayLabelContext& context);
    bool overdue() const { return m_overdue; }
    const QString& recurrenceTooltip() const { return m_tooltipText; }
    QTimer* tooltipTimer() { return &m_tooltip; }

protected:
    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_overdue = false;
    QString m_tooltipText;
    QTimer m_tooltip;
};

// The button of a task list's empty view: a filled "Add task" pill or a plain text button ("Clear filters").
class EmptyStateActionButton : public PressableControl {
    Q_OBJECT
public:
    EmptyStateActionButton(char32_t glyph, QString label, bool filled, std::function<void()> onPressed,
                           QWidget* parent = nullptr);
    const QString& label() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t m_glyph;
    QString m_label;
    bool m_filled;
};

// "Inbox Zero": the Inbox without tasks, with "Add task".
class InboxEmptyState : public EmptyState {
    Q_OBJECT
public:
    explicit InboxEmptyState(std::function<void()> onAdd, QWidget* parent = nullptr);
};

// "No completed tasks": a completed list without tasks.
class CompletedEmptyState : public EmptyState {
    Q_OBJECT
public:
    explicit CompletedEmptyState(QWidget* parent = nullptr);
};

// "No matching tasks" with the caller's text and "Clear filters": the priority filter hides every task.
class PriorityFilterEmptyState : public EmptyState {
    Q_OBJECT
public:
    PriorityFilterEmptyState(const QString& message, std::function<void()> onClear, QWidget* parent = nullptr);
};

// Today without tasks: the title and message Today chose, and "Add task".
class TodayEmptyState : public EmptyState {
    Q_OBJECT
public:
    TodayEmptyState(const QString& title, const QString& message, std::function<void()> onAdd,
                    QWidget* parent = nullptr);
};

} // namespace korvella
