#pragma once

#include "shared/components/search/pressable_control.h"

namespace korvella {

// The small 24 by 24 add button of the area and project rows, with the tooltip it is given.
class SidebarAddButton : public PressableControl {
    Q_OBJECT
public:
    SidebarAddButton(QString tooltip, std::function<void()> onPressed, QWidget* parent = nullptr);
    using PressableControl::hovered;
    // Drawn at this opacity (0 … 1); a row fades it in while the row is hovered, so it keeps its place.
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }
    QSize sizeHint() const override { return {24, 24}; }
    QSize minimumSizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_opacity = 1;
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
