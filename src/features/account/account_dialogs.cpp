/*
 * Opens the account dialogs as overlays and brings their result back to the caller. The openers
 * choose a dialog type and whether a click outside closes it, and the shared template builds and
 * shows it. A result travels from the dialog's callback into the overlay's close() and comes out
 * through its finished signal.
 */
#include "features/account/account_dialogs.h"

#include "features/account/credential_dialogs.h"
#include "features/account/delete_account_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"

#include <QPointer>

#include <memory>

namespace korvella {

namespace {

// Shows `dialog` over `context`'s window. Every way out tells the dialog (so a request still running shows nothing
// afterwards) and reaches `onClosed` once, with true only after a change, while `context` lives.
Overlay* showAccountDialog(QWidget* context, AccountDialogFrame* dialog, bool closesOnClickOutside,
                           std::function<void(bool)> onClosed) {
    OverlayOptions options;
    options.barrierDismissible = closesOnClickOutside;
    Overlay* overlay = OverlayHost::of(context)->showDialog(dialog, options);
    QPointer<AccountDialogFrame> shown = dialog;
    // With `context` as the receiver, Qt drops the connection when it is destroyed. The dialog is
    // held by a QPointer because it may already be gone when the signal arrives.
    QObject::connect(overlay, &Overlay::finished, context,
                     [shown, onClosed = std::move(onClosed)](const QVariant& result, bool dismissed) {
                         if (shown)
                             shown->markClosed();
                         if (onClosed)
                             onClosed(!dismissed && result.toBool());
                     });
    return overlay;
}

template <typename Dialog>
void openAccountDialog(QWidget* context, ProviderContainer& container, bool closesOnClickOutside,
                       std::function<void(bool)> onClosed) {
    if (!context)
        return;
    // The dialog wants its callback before the overlay exists, so both share this pointer, filled
    // in after showing. Until then, and once the overlay is deleted, it is null and the callback
    // does nothing.
    auto overlay = std::make_shared<QPointer<Overlay>>();
    auto* dialog = new Dialog(container, [overlay](bool changed) {
        if (*overlay && (*overlay)->isOpen())
            (*overlay)->close(changed);
    });
    *overlay = showAccountDialog(context, dialog, closesOnClickOutside, std::move(onClosed));
}

} // namespace

void openChangeEmailDialog(QWidget* context, ProviderContainer& container, std::function<void(bool)> onClosed) {
    openAccountDialog<ChangeEmailDialog>(context, container, true, std::move(onClosed));
}

void openChangePasswordDialog(QWidget* context, ProviderContainer& container) {
    openAccountDialog<ChangePasswordDialog>(context, container, true, {});
}

void openDeleteAccountDialog(QWidget* context, ProviderContainer& container) {
    openAccountDialog<DeleteAccountDialog>(context, container, false, {});
}

} // namespace korvella
