/*
 * Formats sessions for display and checks what is typed into the account dialogs. The functions
 * keep no state between calls; a check returns the first message that applies, so the order of its
 * tests decides what the user reads.
 */
#include "features/account/account_forms.h"

#include "shared/utils/text_utils.h"

#include <QRegularExpression>

namespace korvella::accountForms {

QString sessionDeviceLabel(const std::optional<QString>& userAgent) {
    const QString text = userAgent ? *userAgent : QStringLiteral("Unknown device");
    if (graphemeCount(text) <= 80)
        return text;
    return truncateGraphemes(text, 77);
}

QString sessionTimeText(const DateTime& when) {
    const DateTime::Wall w = when.toLocal().wall();
    return QStringLiteral("%1-%2-%3 %4:%5")
        .arg(w.year, 4, 10, QLatin1Char('0'))
        .arg(w.month, 2, 10, QLatin1Char('0'))
        .arg(w.day, 2, 10, QLatin1Char('0'))
        .arg(w.hour, 2, 10, QLatin1Char('0'))
        .arg(w.minute, 2, 10, QLatin1Char('0'));
}

std::optional<QString> newEmailError(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Required");
    if (!pattern.match(trimmed).hasMatch())
        return QStringLiteral("Enter a valid email");
    return std::nullopt;
}

std::optional<QString> requiredError(const QString& text) {
    // Not trimmed, so a single space counts as input.
    if (text.isEmpty())
        return QStringLiteral("Required");
    return std::nullopt;
}

std::optional<QString> newPasswordError(const QString& text) {
    if (text.isEmpty())
        return QStringLiteral("Required");
    // Counts UTF-16 units: 7 plain letters fail, 8 pass.
    if (text.size() < 8)
        return QStringLiteral("At least 8 characters");
    return std::nullopt;
}

std::optional<QString> confirmPasswordError(const QString& confirmation, const QString& newPassword) {
    if (confirmation.isEmpty())
        return QStringLiteral("Required");
    if (confirmation != newPassword)
        return QStringLiteral("Passwords do not match");
    return std::nullopt;
}

std::optional<QString> deleteAccountError(const QString& password, const QString& confirmation) {
    if (password.isEmpty())
        return QStringLiteral("Enter your password to confirm");
    // Spaces around the word are forgiven, case is not: " DELETE " passes, "delete" fails.
    if (confirmation.trimmed() != QLatin1String("DELETE"))
        return QStringLiteral("Type DELETE exactly to confirm");
    return std::nullopt;
}

} // namespace korvella::accountForms
