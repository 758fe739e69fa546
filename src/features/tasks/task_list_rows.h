#pragma once

#include "shared/components/search/pressable_control.h"

#include <QString>
#include <QWidget>

#include <functional>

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
// itself, and has the list measure it again whenever the child shows, hides or changes its size. A card (a box
// drawn out to its edges) keeps the page's margin on both sides while the list's column spans the page
// (listSlotCardMargin); a slot that lines up with the rows (a group of its own) takes the whole width.
enum class ListSlotShape { rows, card };

class ListSlotFrame : public QWidget {
    Q_OBJECT
public:
    explicit ListSlotFrame(QWidget* child, QWidget* parent = nullptr)
        : ListSlotFrame(child, ListSlotShape::rows, parent) {}
    ListSlotFrame(QWidget* child, ListSlotShape shape, QWidget* parent = nullptr);
    QWidget* child() const { return m_child; }
    ListSlotShape shape() const { return m_shape; }
    // The room kept free beside the child on each side, read from the column the frame is in now.
    int sideMargin() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_child;
    ListSlotShape m_shape;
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
