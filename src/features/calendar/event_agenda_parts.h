#pragma once

#include "core/time/date.h"

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QTimer;

namespace korvella {

class ProviderContainer;
class Task;

// `text` laid out at `width` in at most `maxLines` lines, the last one cut with an ellipsis when more follows.
QStringList agendaElidedLines(const QString& text, const QFont& font, int width, int maxLines);

// "Wednesday, March 5", in English whatever the machine's language.
QString dayListHeadingText(Date day);
// "0 items", "1 item", "3 items".
QString dayListCountText(int count);

// A row that tells a tap from a request for its menu: a primary click is a tap at its position; a secondary
// click, or holding the press for half a second, asks for the menu at the pointer.
class EventPressRow : public QWidget {
    Q_OBJECT
public:
    explicit EventPressRow(QWidget* parent = nullptr);

    std::function<void(QPoint localPos)> onTap;
    std::function<void(QPoint globalPos)> onMenu;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QTimer* m_longPress;
    QPoint m_pressGlobal;
    bool m_pressed = false;
    bool m_longPressed = false;
};

// The date of a day's list in bold, its item count at 60 %, and the add button at the far end.
class DayListHeading : public QWidget {
    Q_OBJECT
public:
    DayListHeading(ProviderContainer& container, Date day, int count, QColor textColor, QWidget* parent = nullptr);

    QString dateText() const { return m_dateText; }
    QString countText() const { return m_countText; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_dateText;
    QString m_countText;
    QColor m_color;
    QWidget* m_add;
};

// A small accent circle with an add icon: opens the quick-add modal with the date as the due date.
class AddToDayButton : public QWidget {
    Q_OBJECT
public:
    AddToDayButton(ProviderContainer& container, Date day, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {28, 28}; }

    // Runs instead of the modal when set (tests).
    std::function<void(Date)> onAdd;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ProviderContainer& m_container;
    Date m_day;
};

// A thin line in the divider colour at 30 %.
class AgendaDivider : public QWidget {
    Q_OBJECT
public:
    explicit AgendaDivider(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {0, 9}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// "Nothing scheduled" at 60 % of the text colour, with room above and below.
class NothingScheduled : public QWidget {
    Q_OBJECT
public:
    explicit NothingScheduled(QColor textColor, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {0, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

// An 18-px circle: an outline while the task is open, filled olive with a white check once completed.
class TaskCheckCircle : public QWidget {
    Q_OBJECT
public:
    TaskCheckCircle(const Task& task, std::function<void()> onTap, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {18, 18}; }
    bool completed() const { return m_completed; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_completed;
    std::function<void()> m_onTap;
};

} // namespace korvella
