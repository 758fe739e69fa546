#pragma once

#include "data/models/habit.h"

#include <QWidget>

namespace korvella {

class HabitCheckInButton;
class HabitRowBody;
class ProviderContainer;
class RouteNavigator;
class RowDragHandle;

// One habit of the habits page: its check-in button, the title and schedule with the streak, the period chip and
// the drag handle, on a rounded card. A check-in leaves the row in place; a tap beside the controls opens the
// habit. It keeps no state of its item, so the list recycles it.
class HabitListRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int sideMargin = 20;
    static constexpr int verticalMargin = 4;
    static constexpr int padding = 12;
    static constexpr int radius = 12;

    HabitListRow(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);

    void setHabit(const Habit& habit, int index);
    const Habit& habit() const { return m_habit; }
    int index() const { return m_index; }
    HabitCheckInButton* checkInButton() const { return m_button; }
    HabitRowBody* body() const { return m_body; }
    QWidget* dragHandle() const;
    // What a tap on the row does: "/habits/<id>".
    void open();

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect cardRect() const;
    void place();

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    Habit m_habit;
    int m_index = 0;
    HabitCheckInButton* m_button;
    HabitRowBody* m_body;
    RowDragHandle* m_handle;
};

// "/habits/<id>".
QString habitPagePath(const QString& habitId);

} // namespace korvella
