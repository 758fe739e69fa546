#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "data/models/user.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <variant>

namespace korvella {

// The profile writes of the account screens. Each completes when its request has and fails with the request's
// error; a returned user reaches the session (and every view of it) only after a successful answer. Calls are
// not serialised.
class ProfileActions : public Notifier<std::monostate> {
public:
    std::monostate build(Ref&) override { return {}; }

    QCoro::Task<> updateDisplayName(QString name);
    // An empty url removes the photo.
    QCoro::Task<> updateAvatarUrl(QString url);
    // Fetches the user again (after an e-mail change, say) and hands it to the session.
    QCoro::Task<> refreshUser();
    // Leaves the session's user as it is: the opener refreshes it.
    QCoro::Task<> changeEmail(QString newEmail, QString password);
};

// The session and credential calls of the account screens. None of them signs out, navigates or shows
// anything: the screens do.
class AccountActions : public Notifier<std::monostate> {
public:
    std::monostate build(Ref&) override { return {}; }

    // Sends the session's refresh token, if any, so the server can mark this device's session.
    QCoro::Task<QList<SessionSummary>> listSessions();
    QCoro::Task<> revokeSession(QString sessionId);
    QCoro::Task<> revokeAllSessions();
    QCoro::Task<> changePassword(QString currentPassword, QString newPassword);
    QCoro::Task<> deleteAccount(QString password);
    QCoro::Task<> resendVerification();
};

extern const NotifierProvider<ProfileActions> profileActionsProvider;
extern const NotifierProvider<AccountActions> accountActionsProvider;

} // namespace korvella
