#pragma once

#include "shared/components/search/pressable_control.h"

#include <QString>

#include <optional>

namespace korvella {

class RouteNavigator;

// One navigation entry of the sidebar: glyph, label, optional count; highlighted while current.
class SidebarDestinationRow : public PressableControl {
    Q_OBJECT
public:
    struct Destination {
        char32_t icon = 0;
        char32_t activeIcon = 0;
        QString label;
        QString route;
        bool selected = false;
        std::optional<int> count;
    };

    SidebarDestinationRow(Destination destination, RouteNavigator* navigator, QWidget* parent = nullptr);

    void setDestination(Destination destination);
    const Destination& destination() const { return m_destination; }
    using PressableControl::hovered;
    // The text read out: label, "Selected" while current, then "<count> items", joined by ", ".
    static QString accessibleLabel(const Destination& destination);
    // The rounded box; the selection bar sits 12 px to its left.
    QRectF boxRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    QRectF pressArea() const override { return boxRect(); }

private:
    Destination m_destination;
    RouteNavigator* m_navigator;
};

} // namespace korvella
