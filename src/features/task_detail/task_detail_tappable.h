#pragma once

#include "shared/components/search/pressable_control.h"

#include <QPoint>

#include <functional>

namespace korvella {

class AnimationController;

// A property of the task detail that reports taps (a panel row, a full-screen tile): tappable while it has a
// handler (the position-aware one wins), reached by Tab only then, with a soft highlight on hover and on keyboard
// focus that the subclass paints.
class TaskDetailTappable : public PressableControl {
    Q_OBJECT
public:
    explicit TaskDetailTappable(QWidget* parent = nullptr);

    std::function<void()> onTap;
    std::function<void(QPoint globalPos)> onTapAt;

    bool isTappable() const { return bool(onTap) || bool(onTapAt); }
    // What a tap at `globalPos` does.
    void tap(QPoint globalPos);

protected:
    // 0 to 1: the hover highlight as it fades, 1 with keyboard focus; 0 while not tappable.
    double highlight() const;

    bool takesPresses() const override { return isTappable(); }
    void activateAt(QPoint globalPos) override { tap(globalPos); }
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    AnimationController* m_hover;
};

} // namespace korvella
