#pragma once

#include <QWidget>

#include <functional>

namespace korvella {

class AnimationController;

// The circular selection check of rows in multi-select mode, inside a 44 × 44 target that takes every click.
class SelectionCheckbox : public QWidget {
    Q_OBJECT
public:
    SelectionCheckbox(bool value, std::function<void()> onTap, QWidget* parent = nullptr);

    bool value() const { return m_value; }
    // The caller owns the value: it rebuilds with the new one after onTap.
    void setValue(bool value);
    // Rebinding a recycled row: jumps to the value without animating.
    void bind(bool value, std::function<void()> onTap);

    double check() const;
    double scale() const;
    QSize sizeHint() const override { return {44, 44}; }

signals:
    void selectionFeedback();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_value;
    std::function<void()> m_onTap;
    AnimationController* m_controller;
    bool m_keyboardFocus = false;
};

} // namespace korvella
