#pragma once

#include "app/shell/sidebar_footer_button.h"

namespace korvella {

class ProviderContainer;
class RouteNavigator;

// The footer's "Profile" button: a pop-up above it with the user's name and e-mail, "View Profile" and "Sign out".
class SidebarProfileButton : public SidebarFooterButton {
    Q_OBJECT
public:
    SidebarProfileButton(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
};

} // namespace korvella
