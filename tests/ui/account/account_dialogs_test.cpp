// The e-mail, password and deletion dialogs over a scripted server: their checks as they apply them on submit,
// what a refusal leaves, and what a dialog closed while its request runs still does.
#include "core/network/api_client.h"
#include "core/storage/entity_cache.h"
#include "data/session/secure_storage.h"
#include "data/session/session_providers.h"
#include "features/account/account_dialogs.h"
#include "features/account/credential_dialogs.h"
#include "features/account/delete_account_dialog.h"
#include "features/auth/auth_form.h"
#include "features/onboarding/onboarding_controller.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/search/icon_button.h"
#include "support/fake_secure_store.h"
#include "support/fake_transport.h"
#include "support/log_capture.h"
#include "support/pending_result.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace korvella {
namespace {

using test::FakeTransport;

// Requests of the dialogs wait until the test answers them; the sign-out's revocation is answered at once.
class HeldServer {
public:
    // The handler captures this object by pointer, so the server has to stay where it was built
    // for as long as the transport may still be asked something.
    explicit HeldServer(FakeTransport& transport) {
        transport.setHandler([this](const HttpRequest& request) { return answer(request); });
    }
    // The sign-out's request is answered without being recorded, so requests and held grow in
    // step: entry i of one belongs to entry i of the other, and the request counts in the tests
    // cover only what the dialogs sent.
    QCoro::Task<HttpResponse> answer(const HttpRequest& request) {
        if (request.pathPart() == QLatin1String("/auth/logout"))
            return immediately();
        requests.push_back(request);
        held.emplace_back();
        // The task stays suspended until next() hands out this entry and the test resolves or
        // fails it, which leaves room to look at a dialog in its busy state.
        return held.back().wait();
    }
    static QCoro::Task<HttpResponse> immediately() { co_return FakeTransport::answer(200, Json::object()); }
    // Answers go out in the order the requests came in: the oldest one still waiting gets this
    // one.
    void succeed() { next().resolve(FakeTransport::answer(200, Json{{"message", "ok"}})); }
    void refuse(const char* message, int status = 400) {
        next().resolve(FakeTransport::answer(status, Json{{"message", message}}));
    }
    // Ends the request with an exception instead of an HTTP answer, as a broken connection would,
    // so there is no status and no server message to show.
    template <typename E> void fail(E error) { next().fail(std::move(error)); }
    // Answered entries stay in the queue, so the difference is what still waits: three held and
    // two answered gives 1.
    std::size_t pending() const { return held.size() - answered; }

    std::vector<HttpRequest> requests;

private:
    // at() throws when nothing is waiting, so a test that answers a request the dialog never sent
    // stops there instead of passing by accident.
    test::PendingResult<HttpResponse>& next() { return held.at(answered++); }
    // A deque keeps references to its elements valid when one is added at the end, so an entry
    // already being waited on is not moved by a later request.
    std::deque<test::PendingResult<HttpResponse>> held;
    std::size_t answered = 0;
};

// Has nothing to wait for, so a sign-out that awaits this hook goes straight on.
QCoro::Task<> accountNothingToClose() {
    co_return;
}

// The order of the members matters, as later ones are built from earlier ones and destroyed before
// them: the server needs the transport, the cache needs the folder, and the container needs all of
// these.
class AccountDialogs : public ::testing::Test {
protected:
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    HeldServer server{*transport};
    std::shared_ptr<ApiClient> client =
        std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport);
    std::shared_ptr<test::FakeSecureStore> keyring = std::make_shared<test::FakeSecureStore>();
    QTemporaryDir cacheDir;
    EntityCache cache{cacheDir.path()};
    // The client and the transport provider share one fake transport, so the dialogs' requests and
    // the sign-out's both reach the server above. The cache is passed as a plain pointer and must
    // outlive the container, which its earlier declaration ensures. The keyring is shared so that
    // a test can fill it beforehand and look into it afterwards.
    test::ShellContainer s{
        QStringLiteral("u1"),
        {apiClientProvider.overrideWithValue(client),
         userRepositoryProvider.overrideWithValue(std::make_shared<UserRepository>(client)),
         httpTransportProvider.overrideWithValue(std::shared_ptr<HttpTransport>(transport)),
         secureStorageProvider.overrideWithValue(std::shared_ptr<SecureStore>(keyring)),
         entityCacheProvider.overrideWithValue(&cache),
         signOutHooksProvider.overrideWithValue(SignOutHooks{{}, [] { return accountNothingToClose(); }, {}})}};
    // Holds each value passed to the close callback, in order. Comparing the whole list also
    // catches a second call: {false, true} is not {false}.
    std::vector<bool> closes;
    std::function<void(bool)> recordClose = [this](bool changed) { closes.push_back(changed); };

    // Empty when the container holds no toast. The container lasts for the whole test, so in a
    // loop a toast from an earlier case may still be here.
    std::optional<Toast> toast() { return s.container->read(toastProvider); }
    bool signedIn() { return s.container->read(authStateProvider).isSignedIn(); }
    // An answer resumes a chain of coroutines, and a step of it may queue work for a later turn of
    // the event loop, so one pass may not reach the end. Five passes run what is queued without
    // waiting for any time to go by.
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // A request without a body gives a null Json, which differs from the expected object, so the
    // comparison fails with a readable message instead of throwing.
    static Json bodyOf(const HttpRequest& request) { return request.data.value_or(Json()); }
};

// Sets the whole text at once instead of sending key presses, so it also works on a dialog that
// was never shown and has no focus.
void typeInto(AccountField* field, const QString& text) {
    field->edit()->setText(text);
}

// Busy: the ring instead of the label, both buttons off.
void expectBusy(AccountDialogFrame& dialog, bool busy, const char* name) {
    // The first check reads the dialog's own state and the other three read its buttons, so a
    // state that changes without its buttons following is noticed.
    EXPECT_EQ(dialog.submitting(), busy) << name;
    EXPECT_EQ(dialog.submitButton()->busy(), busy) << name;
    EXPECT_EQ(dialog.submitButton()->isEnabled(), !busy) << name;
    EXPECT_EQ(dialog.cancelButton()->isEnabled(), !busy) << name;
}

// A dialog is built for each row and submitted once. Rows with a body expect exactly one request;
// rows without one expect a message and no traffic.
TEST_F(AccountDialogs, TheEmailChecksRunOnSubmitAndTheAddressIsSentTrimmed) {
    // The last column is both the expected body and the sign that a request is expected at all.
    // Only the address is trimmed: three spaces as an address count as empty and give Required,
    // while three spaces as a password are sent as they are.
    const struct {
        const char* name;
        QString email, password;
        std::optional<QString> emailMessage, passwordMessage;
        std::optional<Json> sent;
    } cases[] = {
        {"spaces around the address", QStringLiteral("  new@example.com \t"), QStringLiteral("secret"), std::nullopt,
         std::nullopt, Json{{"password", "secret"}, {"new_email", "new@example.com"}}},
        {"password of spaces", QStringLiteral("new@example.com"), QStringLiteral("   "), std::nullopt, std::nullopt,
         Json{{"password", "   "}, {"new_email", "new@example.com"}}},
        {"both empty", QString(), QString(), QStringLiteral("Required"), QStringLiteral("Required"), std::nullopt},
        {"only spaces", QStringLiteral("   "), QStringLiteral("x"), QStringLiteral("Required"), std::nullopt,
         std::nullopt},
        {"no dot after the at", QStringLiteral("new@example"), QStringLiteral("x"),
         QStringLiteral("Enter a valid email"), std::nullopt, std::nullopt},
        {"a space inside", QStringLiteral("new mail@example.com"), QStringLiteral("x"),
         QStringLiteral("Enter a valid email"), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The server lives through all rows and its list keeps growing, so each row counts from
        // where it began: the first goes from 0 to 1, the second from 1 to 2, and the refused rows
        // stay at 2.
        const std::size_t before = server.requests.size();
        ChangeEmailDialog dialog(*s.container, recordClose);
        typeInto(dialog.emailField(), c.email);
        typeInto(dialog.passwordField(), c.password);
        EXPECT_FALSE(dialog.emailField()->message()) << c.name << ": nothing is checked while typing";
        dialog.submit();
        EXPECT_EQ(dialog.emailField()->message(), c.emailMessage) << c.name;
        EXPECT_EQ(dialog.passwordField()->message(), c.passwordMessage) << c.name;
        // This can be read straight after submit() because the request is held: the dialog cannot
        // have left its busy state yet.
        EXPECT_EQ(dialog.submitting(), c.sent.has_value()) << c.name;
        ASSERT_EQ(server.requests.size(), before + (c.sent ? 1 : 0)) << c.name;
        if (c.sent) {
            EXPECT_EQ(server.requests.back().method, QStringLiteral("POST")) << c.name;
            EXPECT_EQ(server.requests.back().pathPart(), QStringLiteral("/users/me/email")) << c.name;
            EXPECT_EQ(bodyOf(server.requests.back()), *c.sent) << c.name;
            // The answer is given before the dialog goes out of scope. Left waiting, this request
            // would be the oldest in the queue and would take the answer meant for the next row.
            server.refuse("stop");
            settle();
        }
    }
}

TEST_F(AccountDialogs, ThePasswordChecksRunOnSubmitAndNothingIsTrimmed) {
    // The length limit is tested from both sides: 12345678 has eight characters and passes,
    // 1234567 has seven and does not. Spaces count, so two, four letters and two more make eight.
    // An empty field gives Required before any other rule is applied, so an empty confirmation is
    // not reported as a mismatch.
    const struct {
        const char* name;
        QString current, next, confirmation;
        std::optional<QString> currentMessage, newMessage, confirmMessage;
    } cases[] = {
        {"eight characters", QStringLiteral(" old "), QStringLiteral("12345678"), QStringLiteral("12345678"),
         std::nullopt, std::nullopt, std::nullopt},
        {"spaces count", QStringLiteral("old"), QStringLiteral("  pass  "), QStringLiteral("  pass  "), std::nullopt,
         std::nullopt, std::nullopt},
        {"seven characters", QStringLiteral("old"), QStringLiteral("1234567"), QStringLiteral("1234567"), std::nullopt,
         QStringLiteral("At least 8 characters"), std::nullopt},
        {"mismatch", QStringLiteral("old"), QStringLiteral("12345678"), QStringLiteral("12345679"), std::nullopt,
         std::nullopt, QStringLiteral("Passwords do not match")},
        {"empty confirmation is Required first", QStringLiteral("old"), QStringLiteral("12345678"), QString(),
         std::nullopt, std::nullopt, QStringLiteral("Required")},
        {"all empty", QString(), QString(), QString(), QStringLiteral("Required"), QStringLiteral("Required"),
         QStringLiteral("Required")},
    };
    for (const auto& c : cases) {
        const std::size_t before = server.requests.size();
        ChangePasswordDialog dialog(*s.container, recordClose);
        typeInto(dialog.currentField(), c.current);
        typeInto(dialog.newField(), c.next);
        typeInto(dialog.confirmField(), c.confirmation);
        dialog.submit();
        EXPECT_EQ(dialog.currentField()->message(), c.currentMessage) << c.name;
        EXPECT_EQ(dialog.newField()->message(), c.newMessage) << c.name;
        EXPECT_EQ(dialog.confirmField()->message(), c.confirmMessage) << c.name;
        // The table has no column for the request: it is expected exactly when none of the three
        // fields should show a message.
        const bool sent = !c.currentMessage && !c.newMessage && !c.confirmMessage;
        ASSERT_EQ(server.requests.size(), before + (sent ? 1 : 0)) << c.name;
        if (sent) {
            EXPECT_EQ(server.requests.back().pathPart(), QStringLiteral("/users/me/password")) << c.name;
            // Both passwords are compared as typed, so the current one in the first row keeps its
            // spaces on both sides. The confirmation is checked in the dialog and is not part of
            // the body.
            EXPECT_EQ(bodyOf(server.requests.back()),
                      (Json{{"old_password", c.current.toStdString()}, {"new_password", c.next.toStdString()}}))
                << c.name;
            server.refuse("stop");
            settle();
        }
    }
}

TEST_F(AccountDialogs, TheDeletionChecksGoToTheErrorBoxPasswordFirst) {
    // There is a single error per submit, and a missing password wins: with both fields empty the
    // word is not mentioned. The word is compared after trimming but with its case, so DELETE
    // between spaces passes and small letters do not. A password of two spaces is not empty and
    // goes to the server.
    const struct {
        const char* name;
        QString password, confirmation;
        std::optional<QString> error;
    } cases[] = {
        {"both empty", QString(), QString(), QStringLiteral("Enter your password to confirm")},
        {"word only", QString(), QStringLiteral("DELETE"), QStringLiteral("Enter your password to confirm")},
        {"small letters", QStringLiteral("secret"), QStringLiteral("delete"),
         QStringLiteral("Type DELETE exactly to confirm")},
        {"another word", QStringLiteral("secret"), QStringLiteral("DELETE IT"),
         QStringLiteral("Type DELETE exactly to confirm")},
        {"spaces around the word", QStringLiteral("secret"), QStringLiteral(" DELETE "), std::nullopt},
        {"password of spaces", QStringLiteral("  "), QStringLiteral("DELETE"), std::nullopt},
    };
    for (const auto& c : cases) {
        const std::size_t before = server.requests.size();
        DeleteAccountDialog dialog(*s.container, recordClose);
        typeInto(dialog.passwordField(), c.password);
        typeInto(dialog.confirmationField(), c.confirmation);
        dialog.submit();
        EXPECT_EQ(dialog.errorText(), c.error) << c.name;
        EXPECT_FALSE(dialog.passwordField()->message()) << c.name << ": no message under a field";
        EXPECT_EQ(dialog.submitting(), !c.error) << c.name << ": a failed check never submits";
        ASSERT_EQ(server.requests.size(), before + (c.error ? 0 : 1)) << c.name;
        if (!c.error) {
            EXPECT_EQ(server.requests.back().method, QStringLiteral("DELETE")) << c.name;
            EXPECT_EQ(server.requests.back().pathPart(), QStringLiteral("/users/me")) << c.name;
            // The confirmation word stays in the dialog; the body carries just the password,
            // untrimmed.
            EXPECT_EQ(bodyOf(server.requests.back()), (Json{{"password", c.password.toStdString()}})) << c.name;
            server.refuse("stop");
            settle();
        }
    }
    // Neither the failed checks nor the refusals by the server may end the session.
    EXPECT_TRUE(signedIn());
}

// Each dialog, filled so that its checks pass.
struct FilledDialog {
    const char* name;
    // The dialog is not shown and belongs to the caller. The close callback is handed over when it
    // is built, so a test sees any close from the first submit on.
    std::function<std::unique_ptr<AccountDialogFrame>(ProviderContainer&, std::function<void(bool)>)> make;
    // Gives plain pointers to fields the dialog owns, so they are valid only as long as it is. It
    // has to be given a dialog made by the same entry.
    std::function<std::vector<AccountField*>(AccountDialogFrame&)> fields;
};

// Other tests pick an entry by position: 0 is the e-mail, 1 the password and 2 the deletion. Keep
// this order, or change those tests along with it.
std::vector<FilledDialog> filledDialogs() {
    return {
        {"email",
         [](ProviderContainer& c, std::function<void(bool)> onClose) {
             auto d = std::make_unique<ChangeEmailDialog>(c, std::move(onClose));
             typeInto(d->emailField(), QStringLiteral("new@example.com"));
             typeInto(d->passwordField(), QStringLiteral("secret"));
             return std::unique_ptr<AccountDialogFrame>(std::move(d));
         },
         [](AccountDialogFrame& d) {
             // The cast is not checked at run time. It holds because this entry's own make built
             // the dialog, and the same goes for the two entries below.
             auto& e = static_cast<ChangeEmailDialog&>(d);
             return std::vector<AccountField*>{e.emailField(), e.passwordField()};
         }},
        {"password",
         [](ProviderContainer& c, std::function<void(bool)> onClose) {
             auto d = std::make_unique<ChangePasswordDialog>(c, std::move(onClose));
             typeInto(d->currentField(), QStringLiteral("secret"));
             // Ten characters, above the minimum of eight, and the same text in the confirmation,
             // so that no check stops the submit.
             typeInto(d->newField(), QStringLiteral("new secret"));
             typeInto(d->confirmField(), QStringLiteral("new secret"));
             return std::unique_ptr<AccountDialogFrame>(std::move(d));
         },
         [](AccountDialogFrame& d) {
             auto& p = static_cast<ChangePasswordDialog&>(d);
             return std::vector<AccountField*>{p.currentField(), p.newField(), p.confirmField()};
         }},
        {"delete",
         [](ProviderContainer& c, std::function<void(bool)> onClose) {
             auto d = std::make_unique<DeleteAccountDialog>(c, std::move(onClose));
             typeInto(d->passwordField(), QStringLiteral("secret"));
             typeInto(d->confirmationField(), QStringLiteral("DELETE"));
             return std::unique_ptr<AccountDialogFrame>(std::move(d));
         },
         [](AccountDialogFrame& d) {
             auto& x = static_cast<DeleteAccountDialog&>(d);
             return std::vector<AccountField*>{x.passwordField(), x.confirmationField()};
         }},
    };
}

TEST_F(AccountDialogs, ARefusalStaysInTheDialogAndASecondSubmitClearsTheBoxFirst) {
    for (const FilledDialog& kind : filledDialogs()) {
        // The list is shared by the whole test, so it is emptied for each dialog; the check for no
        // close would otherwise also see earlier ones.
        closes.clear();
        auto dialog = kind.make(*s.container, recordClose);
        const std::vector<AccountField*> fields = kind.fields(*dialog);
        QStringList typed;
        for (AccountField* f : fields)
            typed << f->text();

        dialog->submit();
        expectBusy(*dialog, true, kind.name);
        // The name is a plain character pointer, so comparing it with a std::string compares the
        // text and not the addresses. Disabled fields are asserted for the deletion alone.
        if (kind.name == std::string("delete")) {
            for (AccountField* f : fields)
                EXPECT_FALSE(f->isEnabled()) << kind.name << ": fields are off while deleting";
        }
        dialog->submit(); // a second press while busy sends nothing more
        // The first press is still waiting, so a second request would make this 2. Requests of the
        // dialogs before this one have all been answered and do not count.
        EXPECT_EQ(server.pending(), 1u) << kind.name;

        server.refuse("Incorrect password");
        settle();
        // The text comes from the message in the body of the answer, not from the dialog itself.
        EXPECT_EQ(dialog->errorText(), QStringLiteral("Incorrect password")) << kind.name;
        expectBusy(*dialog, false, kind.name);
        for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
            EXPECT_EQ(fields[i]->text(), typed[i]) << kind.name << ": kept as typed";
            EXPECT_TRUE(fields[i]->isEnabled()) << kind.name;
        }
        // A refusal is shown in the box alone: the dialog stays open, and no toast appears either.
        EXPECT_TRUE(closes.empty()) << kind.name;
        EXPECT_FALSE(toast()) << kind.name;

        dialog->submit();
        // The second request is still held here, so it can only be submit() that emptied the box,
        // not the answer.
        EXPECT_FALSE(dialog->errorText()) << kind.name << ": cleared before the request";
        expectBusy(*dialog, true, kind.name);
        // This error is not an answer of the server, so its text must not reach the user: the box
        // shows the general sentence instead.
        server.fail(std::runtime_error("socket exploded"));
        settle();
        EXPECT_EQ(dialog->errorText(), QStringLiteral("An unexpected error occurred")) << kind.name;
        expectBusy(*dialog, false, kind.name);
        EXPECT_TRUE(signedIn()) << kind.name;
    }
}

TEST_F(AccountDialogs, OnlyTheEmailDialogLogsAnUnexpectedFailure) {
    // Capturing starts before the first dialog is built, and one capture covers all three, so a
    // line from any of them would be found.
    test::ScopedLogCapture log;
    for (const FilledDialog& kind : filledDialogs()) {
        auto dialog = kind.make(*s.container, recordClose);
        dialog->submit();
        server.fail(std::runtime_error("socket exploded"));
        settle();
    }
    QStringList logged;
    for (const QString& line : log.lines())
        if (line.contains(QLatin1String("socket exploded")))
            logged << line;
    // All three dialogs failed with the same text, yet the list must hold this one line. A second
    // line, from the password or the deletion dialog, would make the lists differ.
    EXPECT_EQ(logged, QStringList{QStringLiteral("ProfileDialogs: email change failed: socket exploded")});
}

TEST_F(AccountDialogs, AChangeClosesWithTrueAndToastsAndTheSessionGoesOn) {
    const struct {
        const char* name;
        // Position of the dialog in filledDialogs(). The deletion is left out because its success
        // ends the session.
        int dialog;
        const char* toast;
    } cases[] = {
        {"email", 0, "Email updated. Check your inbox to verify."},
        {"password", 1, "Password changed successfully"},
    };
    for (const auto& c : cases) {
        closes.clear();
        // The list of entries is temporary and gone after this line; the dialog is not affected,
        // since make hands over its ownership.
        auto dialog = filledDialogs()[c.dialog].make(*s.container, recordClose);
        dialog->submit();
        server.succeed();
        settle();
        EXPECT_EQ(closes, std::vector<bool>{true}) << c.name;
        ASSERT_TRUE(toast()) << c.name;
        // The two texts differ, so the toast left by the e-mail case cannot satisfy the password
        // case.
        EXPECT_EQ(toast()->message(), QString::fromUtf8(c.toast)) << c.name;
        EXPECT_EQ(toast()->tone(), ToastTone::success) << c.name;
        EXPECT_TRUE(signedIn()) << c.name;
        // Looks at the token as well as the signed-in state, so a session that was exchanged for
        // another would be noticed too.
        EXPECT_EQ(s.container->read(authStateProvider).refreshToken, QStringLiteral("refresh")) << c.name;
    }
}

TEST_F(AccountDialogs, ADeletionForgetsTheOnboardingFlagToastsAndSignsOut) {
    // Marks the signed-in user and one other on the same device, to show that the deletion forgets
    // the flag of its own account and leaves the other's alone.
    s.container->read(onboardingLocalFlagProvider).markCompleted(QStringLiteral("u1"));
    s.container->read(onboardingLocalFlagProvider).markCompleted(QStringLiteral("someone-else"));
    // Puts something into the keyring first, so that finding it empty at the end shows that the
    // sign-out removed it.
    keyring->entries.insert(QString::fromLatin1(SecureStorage::sessionKey), QStringLiteral("tokens"));
    auto dialog = filledDialogs()[2].make(*s.container, recordClose);
    dialog->submit();
    // The request is out but not answered at this point. A refusal is still possible, and the
    // account would then need its local data.
    EXPECT_TRUE(s.container->read(onboardingLocalFlagProvider).isCompleted(QStringLiteral("u1")))
        << "nothing local goes before the server deleted the account";
    server.succeed();
    settle();
    // Looks for the stored key itself, so a flag that was merely set to false would not pass.
    EXPECT_FALSE(s.store->contains(QStringLiteral("onboarding_completed_u1")));
    EXPECT_TRUE(s.container->read(onboardingLocalFlagProvider).isCompleted(QStringLiteral("someone-else")));
    EXPECT_EQ(closes, std::vector<bool>{true});
    ASSERT_TRUE(toast());
    EXPECT_EQ(toast()->message(), QStringLiteral("Account deleted"));
    EXPECT_EQ(toast()->tone(), ToastTone::destructive);
    // The revocation is answered without being held, so the one settle() above carries the
    // deletion through to the end of the sign-out.
    EXPECT_FALSE(signedIn());
    EXPECT_TRUE(keyring->entries.isEmpty());
    EXPECT_FALSE(dialog->errorText());
}

TEST_F(AccountDialogs, ALocalStepFailingAfterTheDeletionIsLoggedAndTheSignOutStillFollows) {
    // The flag is set while the folder can still be written, so that the deletion has something to
    // remove when it no longer can.
    s.container->read(onboardingLocalFlagProvider).markCompleted(QStringLiteral("u1"));
    // The preferences folder is gone and a file stands in its place: nothing can be written there.
    const QString folder = s.store->folder();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    // Opening for writing creates the empty file. With a file of that name in place, the folder
    // cannot simply be created again by the code that wants to write there.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    test::ScopedLogCapture log;
    auto dialog = filledDialogs()[2].make(*s.container, recordClose);
    dialog->submit();
    server.succeed();
    settle();
    // Searches for part of a line, because the reason that follows it may vary with the platform.
    EXPECT_TRUE(log.containsPart(QStringLiteral("[DeleteAccountDialog] Local data of the deleted account kept")))
        << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(dialog->errorText()) << "the account is gone: nothing to retry";
    EXPECT_FALSE(signedIn());
    ASSERT_TRUE(toast());
    EXPECT_EQ(toast()->message(), QStringLiteral("Account deleted"));
    // Puts a folder back where the file stood, since the store still refers to this path and is
    // torn down after the test.
    QFile::remove(folder);
    QDir().mkpath(folder);
}

class AccountDialogWindow : public AccountDialogs {
protected:
    // The size leaves room around a dialog, so that the point near the corner used by
    // clickOutside() falls beside it. The window must be active, because Qt reports a focus widget
    // only for an active window. If the wait fails, the test body is not run.
    void SetUp() override {
        window.resize(800, 700);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Null when no overlay is open and also when the top one holds something else, so a false
    // result means that no account dialog is on top.
    AccountDialogFrame* shownDialog() {
        Overlay* overlay = OverlayHost::of(&window)->topOverlay();
        return overlay ? qobject_cast<AccountDialogFrame*>(overlay->content()) : nullptr;
    }
    void clickOutside() {
        // Asks the window which child lies at that point instead of naming the barrier, so the
        // click lands where a user's would. The point is then mapped, because mouseClick() expects
        // coordinates of the widget it is given.
        QWidget* barrier = window.childAt(QPoint(10, 10));
        ASSERT_TRUE(barrier);
        QTest::mouseClick(barrier, Qt::LeftButton, {}, barrier->mapFrom(&window, QPoint(10, 10)));
        settle();
    }
    // Belongs to the derived class and is therefore destroyed before the container in the base, to
    // which the dialogs inside it hold a reference.
    QWidget window;
};

TEST_F(AccountDialogWindow, AClickOutsideClosesTheCredentialDialogsWithNoValueButNotTheDeletion) {
    openChangeEmailDialog(&window, *s.container, recordClose);
    ASSERT_TRUE(shownDialog());
    clickOutside();
    EXPECT_FALSE(shownDialog());
    // Dismissing reports false, once. The other two dialogs are opened without a callback, so
    // their closing can be seen only by the overlay being gone.
    EXPECT_EQ(closes, std::vector<bool>{false});

    openChangePasswordDialog(&window, *s.container);
    ASSERT_TRUE(shownDialog());
    clickOutside();
    EXPECT_FALSE(shownDialog());

    openDeleteAccountDialog(&window, *s.container);
    ASSERT_TRUE(qobject_cast<DeleteAccountDialog*>(shownDialog()));
    clickOutside();
    ASSERT_TRUE(shownDialog()) << "a click outside does not close the deletion";
    auto* deletion = qobject_cast<DeleteAccountDialog*>(shownDialog());
    typeInto(deletion->passwordField(), QStringLiteral("secret"));
    typeInto(deletion->confirmationField(), QStringLiteral("DELETE"));
    deletion->submit();
    // The key goes to the dialog while the deletion's request is held, the state in which closing
    // must be refused.
    QTest::keyClick(deletion, Qt::Key_Escape);
    settle();
    // Compares the pointer, so a closed dialog with another opened in its place would not pass.
    ASSERT_EQ(shownDialog(), deletion) << "nor does Escape while the deletion runs";
    server.refuse("Incorrect password");
    settle();
    EXPECT_EQ(deletion->errorText(), QStringLiteral("Incorrect password"));
    // Cancel is off while the request runs and a click on a disabled button does nothing, so the
    // refusal has to arrive before this click.
    auto* cancel = shownDialog()->cancelButton();
    QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
    settle();
    EXPECT_FALSE(shownDialog());
    EXPECT_TRUE(signedIn());
}

TEST_F(AccountDialogWindow, ADialogClosedWhileItsRequestRunsShowsNothingAfterwards) {
    // Both outcomes are needed: a success could still toast and report true, a refusal could still
    // try to write into the error box.
    for (const bool succeeds : {true, false}) {
        closes.clear();
        openChangeEmailDialog(&window, *s.container, recordClose);
        auto* dialog = qobject_cast<ChangeEmailDialog*>(shownDialog());
        ASSERT_TRUE(dialog);
        typeInto(dialog->emailField(), QStringLiteral("new@example.com"));
        typeInto(dialog->passwordField(), QStringLiteral("secret"));
        dialog->submit();
        // Closes the dialog with its request still held. The pointer is not used after this, as
        // the dialog may already be deleted.
        clickOutside();
        EXPECT_EQ(closes, std::vector<bool>{false});
        if (succeeds)
            server.succeed();
        else
            server.refuse("Incorrect password");
        settle();
        // The list still has its single false. A late true would make it {false, true} and tell
        // the caller about a change after the dialog had reported none.
        EXPECT_EQ(closes, std::vector<bool>{false}) << succeeds << ": no true after the dialog went";
        EXPECT_FALSE(toast()) << succeeds;
        EXPECT_FALSE(shownDialog());
    }

    openChangePasswordDialog(&window, *s.container);
    auto* password = qobject_cast<ChangePasswordDialog*>(shownDialog());
    ASSERT_TRUE(password);
    typeInto(password->currentField(), QStringLiteral("secret"));
    typeInto(password->newField(), QStringLiteral("new secret"));
    typeInto(password->confirmField(), QStringLiteral("new secret"));
    password->submit();
    clickOutside();
    server.succeed();
    settle();
    // The password was changed on the server, but the success toast belongs to the dialog and does
    // not appear once that is closed.
    EXPECT_FALSE(toast());
}

TEST_F(AccountDialogWindow, TheEyeButtonShowsAndHidesEachPasswordOnItsOwn) {
    openChangePasswordDialog(&window, *s.container);
    auto* dialog = qobject_cast<ChangePasswordDialog*>(shownDialog());
    ASSERT_TRUE(dialog);
    // Depends on the active window from SetUp(): without it there would be no focus widget to
    // compare.
    EXPECT_EQ(QApplication::focusWidget(), dialog->currentField()->edit()) << "the dialog opens in its first field";
    for (AccountField* field : {dialog->currentField(), dialog->newField(), dialog->confirmField()}) {
        EXPECT_TRUE(field->hidden());
        // A missing button ends the test here, since the lines below use it without asking again.
        ASSERT_TRUE(field->eyeButton());
        EXPECT_EQ(field->eyeButton()->toolTip(), QStringLiteral("Show or hide password"));
    }
    // The middle field is the one clicked, so a state shared with the field before or after it
    // would show up in the next checks.
    QTest::mouseClick(dialog->newField()->eyeButton(), Qt::LeftButton, {},
                      dialog->newField()->eyeButton()->rect().center());
    EXPECT_FALSE(dialog->newField()->hidden());
    EXPECT_TRUE(dialog->currentField()->hidden());
    EXPECT_TRUE(dialog->confirmField()->hidden());
    // Goes back through the method instead of a click, so both ways are seen to change the same
    // state.
    dialog->newField()->toggleHidden();
    EXPECT_TRUE(dialog->newField()->hidden());
}

} // namespace
} // namespace korvella
