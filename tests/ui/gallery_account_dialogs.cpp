// Gallery pages of the e-mail, password and deletion dialogs: at rest, with the fields' messages, with the error
// box, and busy.
#include "app/app_theme.h"
#include "core/network/api_client.h"
#include "core/state/provider_container.h"
#include "data/session/session_providers.h"
#include "features/account/credential_dialogs.h"
#include "features/account/delete_account_dialog.h"
#include "shared/components/overlay/overlay_host.h"
#include "support/fake_transport.h"
#include "support/pending_result.h"
#include "support/shell_fakes.h"
#include "ui/gallery.h"

#include <memory>
#include <vector>

using namespace korvella;

namespace {

// Shows the three account dialogs in each stage of a submission, using the dialogs' own submit()
// against a fake server. A page names a dialog type, a state and a function that fills the fields;
// showAccountGalleryDialog() picks the server's behaviour from the state, opens the dialog, fills
// it and submits it. The server either refuses at once, which leads to the error box, or holds the
// request, which freezes the dialog while it is busy.
enum class AccountGalleryServer { holds, refuses };

QCoro::Task<HttpResponse> accountGalleryAnswer(AccountGalleryServer server) {
    if (server == AccountGalleryServer::refuses)
        co_return test::FakeTransport::answer(
            400, Json{{"message", "Incorrect password. Check the current password of your account and try again."}});
    // Nothing outside this function can reach the static, so it is never completed and a held
    // request stays suspended for as long as the gallery runs.
    static test::PendingResult<HttpResponse> never;
    co_return co_await never.wait();
}

// A container signed in as one user whose server holds every request or refuses it; kept for the gallery's run.
ProviderContainer& accountGalleryContainer(AccountGalleryServer server) {
    // The dialog holds on to its container after the page's builder has returned, so each
    // container is kept. The vector stores pointers, so growing it leaves references already
    // handed out valid.
    static std::vector<std::unique_ptr<test::ShellContainer>> kept;
    auto transport = std::make_shared<test::FakeTransport>();
    // Runs once per request and starts a new coroutine each time, so a repeated submission is
    // refused or held like the first.
    transport->setHandler([server](const HttpRequest&) { return accountGalleryAnswer(server); });
    auto client = std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport);
    kept.push_back(std::make_unique<test::ShellContainer>(
        QStringLiteral("u1"), std::vector<ProviderOverride>{
                                  apiClientProvider.overrideWithValue(client),
                                  userRepositoryProvider.overrideWithValue(std::make_shared<UserRepository>(client)),
                              }));
    return *kept.back()->container;
}

// The states set two switches, filling and submitting: idle does not submit, messages submits
// untouched fields, and error and busy both fill and submit, differing only in the server's
// answer.
enum class AccountGalleryState { idle, messages, error, busy };

// Opens a dialog in the given state. For error the fields are filled, submit() sends the request
// and the refusal comes back before the picture; for busy the same steps end at a request without
// an answer.
template <typename Dialog>
void showAccountGalleryDialog(gallery::Page& page, AccountGalleryState state,
                              const std::function<void(Dialog&)>& fill) {
    AppTheme::forBrightness(page.dark ? Brightness::dark : Brightness::light).applyTo(page.canvas->window());
    const auto server =
        state == AccountGalleryState::error ? AccountGalleryServer::refuses : AccountGalleryServer::holds;
    auto* dialog = new Dialog(accountGalleryContainer(server), [](bool) {});
    OverlayHost::of(page.canvas)->showDialog(dialog);
    // Idle pages pass an empty function, and calling an empty std::function throws, so it is
    // tested first.
    if (state != AccountGalleryState::messages && fill)
        fill(*dialog);
    if (state != AccountGalleryState::idle)
        dialog->submit();
    page.advance(std::chrono::milliseconds(400));
}

void fillEmailGallery(ChangeEmailDialog& d) {
    d.emailField()->setText(QStringLiteral("new.address@example.com"));
    d.passwordField()->setText(QStringLiteral("secret-password"));
}

// The new password and its confirmation are equal so that the submission gets past the comparison
// and reaches the server.
void fillPasswordGallery(ChangePasswordDialog& d) {
    d.currentField()->setText(QStringLiteral("old-secret"));
    d.newField()->setText(QStringLiteral("new-secret-1"));
    d.confirmField()->setText(QStringLiteral("new-secret-1"));
}

void fillDeleteGallery(DeleteAccountDialog& d) {
    d.passwordField()->setText(QStringLiteral("secret-password"));
    d.confirmationField()->setText(QStringLiteral("DELETE"));
}

} // namespace

KORVELLA_GALLERY_PAGE(account_email_dialog, QSize(560, 460), [](gallery::Page& page) {
    showAccountGalleryDialog<ChangeEmailDialog>(page, AccountGalleryState::idle, {});
});
// The fill function is given but not run in this state; the messages come from submitting empty
// fields.
KORVELLA_GALLERY_PAGE(account_email_dialog_messages, QSize(560, 480), [](gallery::Page& page) {
    showAccountGalleryDialog<ChangeEmailDialog>(page, AccountGalleryState::messages, fillEmailGallery);
});
KORVELLA_GALLERY_PAGE(account_email_dialog_error, QSize(560, 520), [](gallery::Page& page) {
    showAccountGalleryDialog<ChangeEmailDialog>(page, AccountGalleryState::error, fillEmailGallery);
});
KORVELLA_GALLERY_PAGE(account_email_dialog_busy, QSize(560, 460), [](gallery::Page& page) {
    showAccountGalleryDialog<ChangeEmailDialog>(page, AccountGalleryState::busy, fillEmailGallery);
});

KORVELLA_GALLERY_PAGE(account_password_dialog, QSize(560, 560), [](gallery::Page& page) {
    showAccountGalleryDialog<ChangePasswordDialog>(page, AccountGalleryState::idle, {});
});
KORVELLA_GALLERY_PAGE(account_password_dialog_messages, QSize(560, 600), [](gallery::Page& page) {
    showAccountGalleryDialog<ChangePasswordDialog>(page, AccountGalleryState::messages, [](ChangePasswordDialog&) {});
});
// Uses busy and not messages, because messages would skip the filling. The new password has five
// characters and the confirmation differs from it, so the dialog's own checks are what this page
// shows; had they let it through, the held request would show a busy dialog instead.
KORVELLA_GALLERY_PAGE(account_password_dialog_mismatch, QSize(560, 600), [](gallery::Page& page) {
    showAccountGalleryDialog<ChangePasswordDialog>(page, AccountGalleryState::busy, [](ChangePasswordDialog& d) {
        d.currentField()->setText(QStringLiteral("old"));
        d.newField()->setText(QStringLiteral("short"));
        d.confirmField()->setText(QStringLiteral("shorter"));
    });
});
KORVELLA_GALLERY_PAGE(account_password_dialog_error, QSize(560, 620), [](gallery::Page& page) {
    showAccountGalleryDialog<ChangePasswordDialog>(page, AccountGalleryState::error, fillPasswordGallery);
});
KORVELLA_GALLERY_PAGE(account_password_dialog_busy, QSize(560, 560), [](gallery::Page& page) {
    showAccountGalleryDialog<ChangePasswordDialog>(page, AccountGalleryState::busy, fillPasswordGallery);
});

KORVELLA_GALLERY_PAGE(account_delete_dialog, QSize(560, 520), [](gallery::Page& page) {
    showAccountGalleryDialog<DeleteAccountDialog>(page, AccountGalleryState::idle, {});
});
// Busy again so that the fields are filled: the confirmation is typed in lower case, unlike the
// DELETE of the pages that reach the server.
KORVELLA_GALLERY_PAGE(account_delete_dialog_check, QSize(560, 560), [](gallery::Page& page) {
    showAccountGalleryDialog<DeleteAccountDialog>(page, AccountGalleryState::busy, [](DeleteAccountDialog& d) {
        d.passwordField()->setText(QStringLiteral("secret-password"));
        d.confirmationField()->setText(QStringLiteral("delete"));
    });
});
KORVELLA_GALLERY_PAGE(account_delete_dialog_error, QSize(560, 560), [](gallery::Page& page) {
    showAccountGalleryDialog<DeleteAccountDialog>(page, AccountGalleryState::error, fillDeleteGallery);
});
KORVELLA_GALLERY_PAGE(account_delete_dialog_busy, QSize(560, 520), [](gallery::Page& page) {
    showAccountGalleryDialog<DeleteAccountDialog>(page, AccountGalleryState::busy, fillDeleteGallery);
});
