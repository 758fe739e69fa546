#pragma once

#include "shared/components/search/pressable_control.h"

namespace korvella {

// The small 24 by 24 add button of the area and project rows, with the tooltip it is given.
class SidebarAddButton : public PressableControl {
    Q_OBJECT
public:
    SidebarAddButton(QString tooltip, std::function<void()> onPressed, QWidget* parent = nullptr);
    using PressableControl::hovered;
    QSize sizeHint() const override { return {24, 24}; }
    QSize minimumSizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// "Add Area" at the end of the area list: an add icon and the text, in the accent colour over a 10 % fill while
// hovered.
class AddAreaButton : public PressableControl {
    Q_OBJECT
public:
    explicit AddAreaButton(std::function<void()> onPressed, QWidget* parent = nullptr);
    using PressableControl::hovered;
    QSize sizeHint() const override { return {236, 34}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace korvella
