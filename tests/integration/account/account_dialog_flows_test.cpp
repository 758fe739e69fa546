// The account dialogs against a live stand-in server: the e-mail change writes both mails, the password change ends
// the other sessions and keeps this one, and a deletion leaves nothing of the user on the server or on this device.
#include "data/session/secure_storage.h"
#include "features/account/credential_dialogs.h"
#include "features/account/delete_account_dialog.h"
#include "features/onboarding/onboarding_controller.h"
#include "integration/live_session.h"
#include "shared/components/overlay/toast_controller.h"

#include <QDir>
#include <QFileInfo>

#include <map>

namespace korvella::testing {
namespace {

// Each test builds a dialog on the live session's container, fills its fields, submits and drives
// the live loop until the dialog closes or stops submitting. The outcome is then checked from two
// sides: the client's state and toast, and raw requests to the server that go past the client.
// AccountDialogFlows holds the recorder and the request helpers; AccountDeletionFlow swaps its
// session for one with its own folder, so that files and preferences can be inspected. A body that
// is not JSON parses to a discarded value instead of throwing.
Json accountFlowJson(const KorvellaServerFixture::Reply& reply) {
    return Json::parse(reply.body.toStdString(), nullptr, false);
}

class AccountDialogFlows : public LiveServerTest {
protected:
    // Gets one entry per report, so comparing it with a one-element vector also catches a dialog
    // that reports its close twice.
    std::vector<bool> closes;
    // Captures the fixture, so a dialog given this callback must not outlive it; the tests keep
    // their dialogs as locals.
    std::function<void(bool)> recordClose = [this](bool changed) { closes.push_back(changed); };

    // Drives the live loop until the dialog closed (or the budget is spent).
    void driveUntilClosed() {
        // The result of the wait is not passed on, so each caller asserts on closes itself.
        driveLiveUntil([this] { return !closes.empty(); }, session->timers);
    }
    std::optional<QString> toastText() {
        // nullopt means that the provider holds no toast, which differs from a toast with an empty
        // message.
        const std::optional<Toast> toast = session->container().read(toastProvider);
        return toast ? std::optional(toast->message()) : std::nullopt;
    }
    int loginStatus(const QString& email, const QString& password) {
        const Json body{{"email", email.toStdString()}, {"password", password.toStdString()}};
        // Goes through the fixture, not the client, so trying out a password leaves the client's
        // own session alone.
        return server.request("POST", QStringLiteral("/auth/login"), QByteArray::fromStdString(body.dump())).status;
    }
    int refreshStatus(const QString& refreshToken) {
        const Json body{{"refresh_token", refreshToken.toStdString()}};
        return server.request("POST", QStringLiteral("/auth/refresh"), QByteArray::fromStdString(body.dump())).status;
    }
};

TEST_F(AccountDialogFlows, AnEmailChangeMailsTheNewAddressToVerifyAndTellsTheOldOne) {
    const QString before = account.email;
    // Mails may be there already, so only the growth counts: with 1 mail before, the size must
    // become 3 and the loop below reads indices 1 and 2.
    const int mailsBefore = static_cast<int>(accountFlowJson(server.request("GET", "/__test/outbox")).size());
    ChangeEmailDialog dialog(session->container(), recordClose);
    // The blanks belong to the test: the checks below expect the bare address, so they have to be
    // gone by the time the server stores it.
    dialog.emailField()->setText(QStringLiteral("  moved@example.test "));
    dialog.passwordField()->setText(account.password);
    dialog.submit();
    driveUntilClosed();
    ASSERT_EQ(closes, std::vector<bool>{true}) << dialog.errorText().value_or(QString()).toStdString();
    EXPECT_EQ(toastText(), QStringLiteral("Email updated. Check your inbox to verify."));

    const Json outbox = accountFlowJson(server.request("GET", "/__test/outbox"));
    ASSERT_EQ(static_cast<int>(outbox.size()), mailsBefore + 2);
    // Keyed by subject, so the order of the two mails does not matter. A missing subject reads as
    // an empty string and fails its comparison.
    std::map<std::string, std::string> subjectTo;
    for (std::size_t i = static_cast<std::size_t>(mailsBefore); i < outbox.size(); ++i)
        subjectTo[outbox[i]["subject"].get<std::string>()] = outbox[i]["to"].get<std::string>();
    EXPECT_EQ(subjectTo["Verify your email address"], "moved@example.test");
    EXPECT_EQ(subjectTo["Your email address was changed"], before.toStdString());
    // The verification mail is never followed here, so the new address has to sign in while still
    // unverified.
    EXPECT_EQ(loginStatus(QStringLiteral("moved@example.test"), account.password), 200);
}

TEST_F(AccountDialogFlows, AWrongPasswordStaysInTheDialogAsTheServerSaysIt) {
    ChangeEmailDialog dialog(session->container(), recordClose);
    dialog.emailField()->setText(QStringLiteral("moved@example.test"));
    dialog.passwordField()->setText(QStringLiteral("not the password"));
    dialog.submit();
    // A refused submit leaves the dialog open, so waiting for a close would spend the whole
    // budget. This needs submitting() to be true once submit() returns, or the wait would end
    // before the error text is there.
    driveLiveUntil([&dialog] { return !dialog.submitting(); }, session->timers);
    EXPECT_EQ(dialog.errorText(), QStringLiteral("Incorrect password"));
    EXPECT_TRUE(closes.empty());
    EXPECT_EQ(loginStatus(account.email, account.password), 200);
}

TEST_F(AccountDialogFlows, APasswordChangeEndsTheOtherSessionsAndThisOneGoesOn) {
    // Another device signs in.
    const auto other = accountFlowJson(server.request(
        "POST", QStringLiteral("/auth/login"),
        QByteArray::fromStdString(
            Json{{"email", account.email.toStdString()}, {"password", account.password.toStdString()}}.dump())));
    // No client object owns this session, so the 401 expected for it below can only come from the
    // server having ended it.
    const QString otherRefresh = QString::fromStdString(other["refresh_token"].get<std::string>());

    ChangePasswordDialog dialog(session->container(), recordClose);
    dialog.currentField()->setText(account.password);
    dialog.newField()->setText(QStringLiteral("a new one 123"));
    dialog.confirmField()->setText(QStringLiteral("a new one 123"));
    dialog.submit();
    driveUntilClosed();
    ASSERT_EQ(closes, std::vector<bool>{true}) << dialog.errorText().value_or(QString()).toStdString();
    EXPECT_EQ(toastText(), QStringLiteral("Password changed successfully"));

    EXPECT_EQ(refreshStatus(otherRefresh), 401);
    EXPECT_TRUE(session->state().isSignedIn());
    // isSignedIn() is local knowledge; only an authenticated request shows that the server still
    // accepts this session.
    auto me = session->run(session->client()->get(QStringLiteral("/users/me")));
    ASSERT_TRUE(me->done);
    EXPECT_FALSE(me->error) << "this session goes on";
    // Comes after the request above, because this exchange goes past the client and would not hand
    // it a replacement token.
    EXPECT_EQ(refreshStatus(*session->state().refreshToken), 200);
    EXPECT_EQ(loginStatus(account.email, QStringLiteral("a new one 123")), 200);
    EXPECT_EQ(loginStatus(account.email, account.password), 401);
}

class AccountDeletionFlow : public AccountDialogFlows {
protected:
    void SetUp() override {
        AccountDialogFlows::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the code below would go on with a half-built fixture.
        if (HasFatalFailure())
            return;
        // A session whose local flags live in its own preferences file.
        session->transport().dropConnections();
        // Ends the old session before the new one is built; a plain assignment would construct the
        // second while the first still lives.
        session.reset();
        session = std::make_unique<LiveSession>(server.baseUrl(), own.path(), nullptr, true);
        ASSERT_TRUE(session->signIn(account.email, account.password));
    }
    QTemporaryDir own;
};

TEST_F(AccountDeletionFlow, ADeletionThroughTheDialogLeavesNothingOfTheUserOnTheServerOrHere) {
    // Copied now, because the checks still need the id after the user has left the state.
    const QString userId = session->state().user->id();
    session->container().read(onboardingLocalFlagProvider).markCompleted(userId);
    auto cached = session->run(session->cache().put(QStringLiteral("tasks"), QStringLiteral("t1"),
                                                    Json{{"id", "t1"}, {"title", "kept here"}}));
    ASSERT_TRUE(cached->done);
    // The file is looked for only once the cache writes have settled; otherwise the existence
    // check could come too early.
    auto settled = session->run(session->cache().whenWritesSettle());
    ASSERT_TRUE(settled->done);
    const QString userCache = own.filePath(QStringLiteral("entity_cache/u_") + userId);
    ASSERT_TRUE(QFileInfo::exists(userCache));
    ASSERT_TRUE(session->secureStore().entries.contains(QString::fromLatin1(SecureStorage::sessionKey)));
    // A write still queued and a choice of the user's own: a sign-out would keep both for the user's return.
    auto queued =
        session->run(session->queue().enqueue(Json{{"name", "never sent"}}, QStringLiteral("/tags"), std::nullopt,
                                              QStringLiteral("POST"), QStringLiteral("create_tags")));
    ASSERT_TRUE(queued->done);
    ASSERT_TRUE(
        session->preferences().setString(QStringLiteral("list_pref_task_sort_inbox"), QStringLiteral("priority")));

    DeleteAccountDialog dialog(session->container(), recordClose);
    dialog.passwordField()->setText(account.password);
    dialog.confirmationField()->setText(QStringLiteral(" DELETE "));
    dialog.submit();
    // Waits for both, since the sign-out and the dialog's report may arrive in different turns of
    // the loop.
    driveLiveUntil([this] { return !session->state().isSignedIn() && !closes.empty(); }, session->timers);
    ASSERT_FALSE(session->state().isSignedIn()) << dialog.errorText().value_or(QString()).toStdString();
    EXPECT_EQ(closes, std::vector<bool>{true});
    EXPECT_EQ(toastText(), QStringLiteral("Account deleted"));

    // The server: no such user any more, its tokens dead, its address free again.
    EXPECT_EQ(loginStatus(account.email, account.password), 401);
    // These tokens come from the fixture's registration, not from the client's sign-in, so the
    // deletion must end more than the session it was made from.
    EXPECT_EQ(refreshStatus(account.refreshToken), 401);
    EXPECT_EQ(server.request("GET", QStringLiteral("/users/me"), {}, account.accessToken).status, 401);
    // Asked by user id through the test endpoint, as no token of this user works any more.
    EXPECT_TRUE(
        accountFlowJson(server.request("GET", QStringLiteral("/__test/changes?user_id=") + userId))["entries"].empty());
    // Has to follow the login check above, because it creates a new account at the same address.
    EXPECT_FALSE(server.registerUser(account.email).accessToken.isEmpty());

    // This device: no keyring entry, no cache of the user, no flag, no queued write.
    EXPECT_TRUE(session->secureStore().entries.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(userCache));
    // Goes further than the check before it: no other entry may be left in the cache folder
    // either.
    EXPECT_TRUE(QDir(own.filePath(QStringLiteral("entity_cache")))
                    .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                    .isEmpty());
    EXPECT_FALSE(session->preferences().contains(OnboardingLocalFlags::keyFor(userId)));
    // The key stays, holding an empty list, so the stored text is compared instead of asking
    // whether the key exists.
    EXPECT_EQ(session->preferences().getString(QStringLiteral("offline_queue")), QStringLiteral("[]"));
    EXPECT_FALSE(session->preferences().contains(QStringLiteral("list_pref_task_sort_inbox")));
}

} // namespace
} // namespace korvella::testing
