#pragma once

#include "data/models/goal.h"
#include "shared/components/search/pressable_control.h"

#include <QColor>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace korvella {

class Overlay;
class ProviderContainer;

// One entry of the goal picker: its label, whether it is the task's goal, what a tap does and the goal's colour
// (none for "No goal" and for a goal whose colour text does not read).
struct GoalPickerRow {
    QString label;
    bool selected = false;
    std::function<void()> onTap;
    std::optional<QColor> color;
};

// "No goal" (selected when the task has no goal), then one row per goal in the order given (selected when it is
// the task's goal). A task whose goal is not among `goals` (completed or archived) has no row selected.
QList<GoalPickerRow> goalPickerRows(const QList<Goal>& goals, const std::optional<QString>& currentGoalId,
                                    const std::function<void(std::optional<QString>)>& onPicked);

// A row on screen: a dot of the row's colour (hollow without one), the label on one line and, when selected, a
// tint and a check in the row's colour (the accent without one).
class GoalPickerRowView : public PressableControl {
    Q_OBJECT
public:
    GoalPickerRowView(GoalPickerRow row, QWidget* parent = nullptr);
    const GoalPickerRow& row() const { return m_row; }
    // The tint, the check and a selected label: the row's colour, else the accent.
    QColor rowColor() const;
    // The label as drawn at the row's width (cut with an ellipsis when it does not fit).
    QString shownLabel() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF labelRect() const;
    GoalPickerRow m_row;
};

// The small list that links a task to one of the active goals or unlinks it: a fixed header ("Goal" and a close
// button) over "No goal" and the goals, the current one marked, in a box 240 wide that grows with its rows up to
// 400 high and then scrolls. A pick gives selection feedback and reports the goal's id, or nothing for "No
// goal"; closing is left to the opener.
class GoalPickerPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int boxWidth = 240;
    static constexpr int boxMaxHeight = 400;
    // Room around the box for its shadow.
    static constexpr int shadowMargin = 8;

    GoalPickerPanel(QList<Goal> goals, std::optional<QString> currentGoalId,
                    std::function<void(std::optional<QString>)> onPicked, std::function<void()> onClose,
                    QWidget* parent = nullptr);

    // The rows' labels, top to bottom, and which one is marked ("" when none is).
    QStringList rowLabels() const;
    QString markedLabel() const;
    // Presses the row with this label, as a tap would.
    bool choose(const QString& label);
    const QList<GoalPickerRowView*>& rows() const { return m_rows; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* header() const { return m_header; }
    // The bordered box inside the shadow's room.
    QRect boxRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<GoalPickerRowView*> m_rows;
    QWidget* m_header = nullptr;
    QScrollArea* m_scroll = nullptr;
};

// Opens the goal list as a popup under `anchor` (or with its box at `windowPoint`, in window coordinates). `done`
// gets nothing when the popup closes without a pick, an empty inner value for "No goal" and the goal's id
// otherwise; it never runs once `anchor` is gone.
Overlay* showGoalPicker(QWidget* anchor, ProviderContainer& container, std::optional<QString> currentGoalId,
                        std::function<void(std::optional<std::optional<QString>>)> done,
                        std::optional<QPoint> windowPoint = std::nullopt);

} // namespace korvella
