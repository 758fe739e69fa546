#pragma once

#include "core/state/subscription.h"

#include <QWidget>

#include <functional>

namespace korvella {

class ProviderContainer;
class RouteNavigator;
class SidebarFooterButton;

// The row under the sidebar's list: Profile, Sync now, Scratch Pad, Settings and More options, spread evenly.
class SidebarFooter : public QWidget {
    Q_OBJECT
public:
    SidebarFooter(ProviderContainer& container, RouteNavigator* navigator, std::function<void()> onSettings,
                  std::function<void()> onMore, QWidget* parent = nullptr);
    // Settings is selected while the location begins with "/settings".
    void setLocation(const QString& location);
    SidebarFooterButton* settingsButton() const { return m_settings; }
    SidebarFooterButton* scratchPadButton() const { return m_scratchPad; }
    // The five buttons, left to right.
    QList<SidebarFooterButton*> buttons() const;

private:
    SidebarFooterButton* m_scratchPad;
    SidebarFooterButton* m_settings;
    Subscription m_binding;
};

} // namespace korvella
