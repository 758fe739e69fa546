#pragma once

#include "data/models/task.h"
#include "shared/components/search/pressable_control.h"

#include <QString>
#include <QWidget>

#include <functional>

class QTimer;

namespace korvella {

class LoadingSpinner;

// A text button in the accent colour ("Clear filters", "Load more (100 of 250)").
class AccentTextButton : public PressableControl {
    Q_OBJECT
public:
    AccentTextButton(QString text, std::function<void()> onPressed, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

// The plain task row the lists show until the full task row takes its place: a circle, the title (struck through
// in completed style); a click taps, a long press (or a right click) asks for the context action.
class PlainTaskRow : public QWidget {
    Q_OBJECT
public:
    explicit PlainTaskRow(QWidget* parent = nullptr);
    void setTask(const Task& task, bool completedStyle);
    void setSelectionState(bool selectionMode, bool selected);
    const QString& taskId() const { return m_id; }
    const QString& title() const { return m_title; }
    bool completedStyle() const { return m_completed; }
    bool selected() const { return m_selected; }

    // Outside selection mode a tap opens (onTap); the selection's own tap and long press come first when set.
    std::function<void(const QString& id)> onTap;
    std::function<void()> selectionTap;
    std::function<void()> selectionLongPress;

    QSize sizeHint() const override { return {240, 48}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void tap();

    QString m_id;
    QString m_title;
    bool m_completed = false;
    bool m_selectionMode = false;
    bool m_selected = false;
    bool m_longPressed = false;
    QTimer* m_longPress;
};

// "No matching tasks", the view's message and "Clear filters".
class ListMessageRow : public QWidget {
    Q_OBJECT
public:
    explicit ListMessageRow(QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& message);
    const QString& title() const { return m_title; }
    const QString& message() const { return m_message; }
    AccentTextButton* button() const { return m_button; }
    std::function<void()> onAction;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_title;
    QString m_message;
    AccentTextButton* m_button;
};

// "Load more (n of total)", or a 24-pixel ring while the next page loads.
class LoadMoreRow : public QWidget {
    Q_OBJECT
public:
    explicit LoadMoreRow(QWidget* parent = nullptr);
    void setState(const QString& label, bool busy);
    AccentTextButton* button() const { return m_button; }
    LoadingSpinner* spinner() const { return m_spinner; }
    std::function<void()> onPressed;
    QSize sizeHint() const override { return {240, 56}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    AccentTextButton* m_button;
    LoadingSpinner* m_spinner;
};

// Holds a view another feature puts into a list. It takes the child's height, none while the child hides
// itself, and has the list measure it again whenever the child shows, hides or changes its size.
class ListSlotFrame : public QWidget {
    Q_OBJECT
public:
    explicit ListSlotFrame(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return m_child; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_child;
};

// One line of secondary text inside the list.
class ListTextRow : public QWidget {
    Q_OBJECT
public:
    explicit ListTextRow(QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    QSize sizeHint() const override { return {240, 56}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

} // namespace korvella
