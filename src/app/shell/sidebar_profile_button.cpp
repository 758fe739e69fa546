#include "app/shell/sidebar_profile_button.h"

#include "app/shell/account_menu.h"
#include "data/session/session_providers.h"

#include <QPointer>

namespace korvella {

namespace {
constexpr char32_t personOutlineGlyph = 0xE497;
}

SidebarProfileButton::SidebarProfileButton(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : SidebarFooterButton(personOutlineGlyph, QStringLiteral("Profile"), {}, parent) {
    setObjectName(QStringLiteral("sidebarProfileButton"));
    QPointer<ProviderContainer> c = &container;
    setOnPressed([this, c, navigator] {
        if (!c)
            return;
        const AuthState& state = c->read(authStateProvider);
        AccountMenu::Header header{QStringLiteral("User"), QString()};
        if (state.user)
            header = {state.user->displayName(), state.user->email()};
        openAccountMenuPopup(this, header, profileMenuEntries(), [c, navigator](const QString& value) {
            if (c)
                handleAccountMenuChoice(*c, navigator, value);
        });
    });
}

} // namespace korvella
