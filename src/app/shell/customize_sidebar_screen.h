#pragma once

#include "app/shell/customize_parts.h"
#include "app/shell/nav_destinations.h"
#include "core/state/subscription.h"

#include <QList>

#include <functional>

namespace korvella {

class ProviderContainer;
class RouteNavigator;
class ScheduleSwitch;
struct SidebarConfig;

// One optional sidebar item with its switch; a tap on the row or a change of the switch flips it.
class SidebarItemRow : public PressableControl {
    Q_OBJECT
public:
    SidebarItemRow(SidebarItem item, bool visible, std::function<void()> onToggle, QWidget* parent = nullptr);

    SidebarItem item() const { return m_item; }
    bool isShown() const { return m_visible; }
    void setShown(bool visible);
    ScheduleSwitch* toggleSwitch() const { return m_switch; }
    void click() { activate(); }
    QSize sizeHint() const override { return {320, 60}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SidebarItem m_item;
    bool m_visible;
    ScheduleSwitch* m_switch;
};

// The page that chooses which optional items the sidebar lists.
class CustomizeSidebarScreen : public CustomizePageFrame {
    Q_OBJECT
public:
    CustomizeSidebarScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);

    const QList<SidebarItemRow*>& rows() const { return m_rows; }
    SidebarItemRow* rowFor(SidebarItem item) const;
    ResetToDefaultsButton* resetButton() const { return m_reset; }

    // The label and description the page gives an item.
    static QString labelOf(SidebarItem item);
    static QString descriptionOf(SidebarItem item);

private:
    void applyConfig(const SidebarConfig& config);

    QList<SidebarItemRow*> m_rows;
    ResetToDefaultsButton* m_reset = nullptr;
    Subscription m_watch;
};

} // namespace korvella
