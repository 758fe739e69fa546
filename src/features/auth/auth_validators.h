#pragma once

#include <QString>

#include <optional>

namespace korvella {

// The form checks of the sign-in and sign-up screens; each gives the message to show, or nothing.
namespace authValidators {
std::optional<QString> email(const QString& text);
std::optional<QString> signInPassword(const QString& text);
std::optional<QString> displayName(const QString& text);
std::optional<QString> newPassword(const QString& text);
std::optional<QString> confirmPassword(const QString& text, const QString& password);
std::optional<QString> serverUrl(const QString& text);
} // namespace authValidators

} // namespace korvella
