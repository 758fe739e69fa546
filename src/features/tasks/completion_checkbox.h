#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class AnimationController;
class AnimationTimer;

// The fill, the check mark (which overshoots) and the bounce of a round completion checkbox. A change of the value
// animates in steps (fill, check 40 ms later, bounce 40 ms after that; backwards: bounce and check, then the fill
// 50 ms later); a jump sets everything at once.
class CheckMotion : public QObject {
    Q_OBJECT
public:
    explicit CheckMotion(QWidget* host);

    bool value() const { return m_value; }
    // Animates towards `value` (a tick first when checking); under reduced motion it jumps.
    void setValue(bool value);
    // Shows `value` at rest, without animating (first display, a recycled row).
    void jumpTo(bool value);

    double fill() const;
    double check() const; // above 1 while the check mark overshoots
    double scale() const;

signals:
    void changed();

private:
    QWidget* m_host;
    bool m_value = false;
    AnimationController* m_fill;
    AnimationController* m_check;
    AnimationController* m_bounce;
    AnimationTimer* m_step1;
    AnimationTimer* m_step2;
};

// The round checkbox of task rows in a 44 × 44 target: the priority colour (or the palette's border and the
// accent), the faint check mark as hover preview, and the label screen readers read.
class TaskCompletionCheckbox : public QWidget {
    Q_OBJECT
public:
    explicit TaskCompletionCheckbox(QWidget* parent = nullptr);

    // Binds a recycled row's checkbox: shows `value` at rest.
    void bind(bool value, std::optional<QColor> color, std::function<void()> onPressed);
    // The owner's new value; animates from the old one.
    void setValue(bool value);
    bool value() const { return m_motion->value(); }
    void setColor(std::optional<QColor> color);
    std::optional<QColor> color() const { return m_color; }
    const CheckMotion& motion() const { return *m_motion; }
    bool hovered() const { return m_hovered; }

    QSize sizeHint() const override { return {44, 44}; }

    // "Not completed task, high priority. Double tap to Mark as complete."
    static QString semanticsLabel(bool value, const std::optional<QColor>& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void updateLabel();

    CheckMotion* m_motion;
    std::optional<QColor> m_color;
    std::function<void()> m_onPressed;
    bool m_hovered = false;
};

// The plainer round checkbox of the task detail views: accent fill, no hover preview, `size` across.
class CircleCheckbox : public QWidget {
    Q_OBJECT
public:
    CircleCheckbox(bool value, std::function<void(bool)> onChanged, double size = 18, double strokeWidth = 1.5,
                   QWidget* parent = nullptr);

    void setValue(bool value);
    bool value() const { return m_motion->value(); }
    const CheckMotion& motion() const { return *m_motion; }
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateLabel();

    CheckMotion* m_motion;
    std::function<void(bool)> m_onChanged;
    double m_size;
    double m_strokeWidth;
};

} // namespace korvella
