#include "app/shell/sidebar_profile_button.h"

#include "app/shell/account_menu.h"
#include "data/session/session_providers.h"

#include <QPointer>

namespace korvella {

namespace {
constexpr char32_t sidebarProfileButtonPersonOutlineGlyph = 0xE497;
}

SidebarProfileButton::SidebarProfileButton(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : SidebarFooterButton(sidebarProfileButtonPersonOutlineGlyph, QStringLiteral("Profile"), {}, parent) {
    setObjectName(QStringLiteral("sidebarProfileButton"));
    // The view never outlives its container, and the menu's choice reaches it only while it is there.
    setOnPressed([this, &container, navigator] {
        const AuthState& state = container.read(authStateProvider);
        AccountMenu::Header header{QStringLiteral("User"), QString()};
        if (state.user)
            header = {state.user->displayName(), state.user->email()};
        openAccountMenuPopup(this, header, profileMenuEntries(), [this, &container, navigator](const QString& value) {
            handleAccountMenuChoice(container, navigator, value, {}, this);
        });
    });
}

} // namespace korvella
