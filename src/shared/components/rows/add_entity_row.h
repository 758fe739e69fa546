#pragma once

#include "shared/components/search/pressable_control.h"

#include <QString>

#include <functional>

namespace korvella {

class AnimationController;

// A list's "Add …" row: a 22 px circle holding a "+" and the label. While the pointer is over it the circle fills
// with the accent at 10 % and the "+" and the label turn to the accent; otherwise the circle is empty and both
// are the secondary text colour at 60 %, easing between the two over 150 ms. A click gives the selection
// feedback and runs `onClicked`.
class AddEntityRow : public PressableControl {
    Q_OBJECT
public:
    static constexpr int kCircle = 22;
    static constexpr int kPaddingX = 16;
    static constexpr int kPaddingY = 10;
    static constexpr int kGap = 12;

    AddEntityRow(QString label, std::function<void()> onClicked, QWidget* parent = nullptr);

    const QString& label() const { return m_label; }
    // 0 at rest, 1 with the pointer over the row, in between while it eases.
    double hoverProgress() const;
    // What a click does; also for tests.
    void click();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_label;
    AnimationController* m_hover;
};

} // namespace korvella
