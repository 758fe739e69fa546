#pragma once

#include "data/models/user.h"

#include <QString>

#include <optional>

namespace korvella {

enum class AuthStatus { unknown, authenticated, unauthenticated };

// "AuthStatus." followed by the value name.
QString authStatusName(AuthStatus status);

// The session as every part reads it: signed in means authenticated, with a user and an access token.
struct AuthState {
    AuthStatus status = AuthStatus::unknown;
    std::optional<User> user;
    std::optional<QString> accessToken;
    std::optional<QString> refreshToken;

    static AuthState signedOut() {
        return AuthState{AuthStatus::unauthenticated, std::nullopt, std::nullopt, std::nullopt};
    }
    static AuthState signedIn(User user, QString accessToken, QString refreshToken) {
        return AuthState{AuthStatus::authenticated, std::move(user), std::move(accessToken), std::move(refreshToken)};
    }
    bool isSignedIn() const { return status == AuthStatus::authenticated && user && accessToken; }

    // Replaces what is given; the status always stays.
    AuthState copyWith(std::optional<User> newUser, std::optional<QString> newAccess = std::nullopt,
                       std::optional<QString> newRefresh = std::nullopt) const {
        AuthState next = *this;
        if (newUser) {
            next.user = std::move(newUser);
        }
        if (newAccess) {
            next.accessToken = std::move(newAccess);
        }
        if (newRefresh) {
            next.refreshToken = std::move(newRefresh);
        }
        return next;
    }

    friend bool operator==(const AuthState&, const AuthState&) = default;
};

} // namespace korvella
