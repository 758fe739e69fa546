/*
 * Checks the text of the auth forms and gives the message to show, or nullopt when it passes. Each
 * check looks for empty text first, so a blank field gets a plain request to fill it in. Text is
 * taken untrimmed, and the length limits count UTF-16 units.
 */
#include "features/auth/auth_validators.h"

#include "core/network/api_config.h"

#include <QRegularExpression>
#include <QUrl>

namespace korvella::authValidators {

std::optional<QString> email(const QString& text) {
    if (text.isEmpty())
        return QStringLiteral("Please enter your email");
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    if (!pattern.match(text).hasMatch())
        return QStringLiteral("Please enter a valid email");
    return std::nullopt;
}

std::optional<QString> signInPassword(const QString& text) {
    // No length or character rules here, so a password that newPassword() would refuse can still
    // be used to sign in.
    if (text.isEmpty())
        return QStringLiteral("Please enter your password");
    return std::nullopt;
}

std::optional<QString> displayName(const QString& text) {
    if (text.isEmpty())
        return QStringLiteral("Please enter your name");
    if (text.size() < 2)
        return QStringLiteral("Name must be at least 2 characters");
    return std::nullopt;
}

std::optional<QString> newPassword(const QString& text) {
    if (text.isEmpty())
        return QStringLiteral("Please enter a password");
    if (text.size() < 8)
        return QStringLiteral("Password must be at least 8 characters");
    static const QRegularExpression letter(QStringLiteral("[a-zA-Z]"));
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    // The first broken rule gives the message: "12345678" is long enough but lacks a letter. Only
    // ASCII letters and digits count.
    if (!letter.match(text).hasMatch())
        return QStringLiteral("Password must include at least one letter");
    if (!digit.match(text).hasMatch())
        return QStringLiteral("Password must include at least one number");
    return std::nullopt;
}

std::optional<QString> confirmPassword(const QString& text, const QString& password) {
    if (text.isEmpty())
        return QStringLiteral("Please confirm your password");
    if (text != password)
        return QStringLiteral("Passwords do not match");
    return std::nullopt;
}

std::optional<QString> serverUrl(const QString& text) {
    if (text.isEmpty())
        return QStringLiteral("Server URL is required");
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.authority().isEmpty()) {
        return QStringLiteral("Enter a valid URL (e.g. ") + ApiConfig::defaultBaseUrl() + QLatin1Char(')');
    }
    return std::nullopt;
}

} // namespace korvella::authValidators
