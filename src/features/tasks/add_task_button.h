#pragma once

#include "core/state/subscription.h"
#include "shared/components/search/pressable_control.h"

namespace korvella {

class AnimationController;
class ProviderContainer;
class RouteNavigator;

// The round "Add task" button that compact windows float over the page's bottom right corner. It opens quick
// add preset with what the current location is about: today's date on Today, the project or the area of
// their screens. Hidden on wider windows and while any list is selecting.
class AddTaskButton : public PressableControl {
    Q_OBJECT
public:
    static constexpr int diameter = 56;
    static constexpr int rightGap = 20;
    // Above the bottom bar, plus a gap.
    static constexpr int bottomGap = 56 + 16;
    static constexpr double pressedScale = 0.92;

    AddTaskButton(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
    ~AddTaskButton() override;

    // Places the button in its parent (whose bottom edge is the window's) and shows it when it should be.
    void place();
    // The circle inside the widget, which keeps room around it for the shadows.
    QRectF circle() const;
    double scale() const;

protected:
    QRectF pressArea() const override { return circle(); }
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void open();
    void release();
    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    AnimationController* m_press;
    bool m_tracking = false;
    bool m_selecting = false;
    Subscription m_selection;
};

} // namespace korvella
