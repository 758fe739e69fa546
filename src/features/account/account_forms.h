#pragma once

#include "core/time/date_time.h"

#include <QString>

#include <optional>

namespace korvella::accountForms {

// What the session list shows of a session: its user agent (or "Unknown device") cut to 80 user-perceived
// characters, 77 and "…" when longer.
QString sessionDeviceLabel(const std::optional<QString>& userAgent);
// Local time as 2026-02-03 14:05.
QString sessionTimeText(const DateTime& when);

// Field checks of the credential dialogs: the message shown under the field, or none.
std::optional<QString> newEmailError(const QString& text);
std::optional<QString> requiredError(const QString& text);
std::optional<QString> newPasswordError(const QString& text);
std::optional<QString> confirmPasswordError(const QString& confirmation, const QString& newPassword);

// The account deletion's checks, in order: the message for the dialog's error box, or none.
std::optional<QString> deleteAccountError(const QString& password, const QString& confirmation);

} // namespace korvella::accountForms
