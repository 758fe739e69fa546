/*
 * Asks before a sign-out and carries it out, choosing the question by whether writes are still
 * queued. With none waiting, confirmLogout shows the plain dialog and signs out itself when the
 * overlay finishes with yes. With some waiting, both entry points show PendingSignOutDialog, which
 * handles the sign-out, and only the follow-up callback runs from here. The dialogs never close
 * themselves: an answer closes the overlay, and the overlay's finished signal carries the result
 * on.
 */
#include "features/auth/sign_out_confirm_dialog.h"

#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "features/auth/auth_controller.h"
#include "features/auth/pending_sign_out_dialog.h"
#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPointer>

#include <memory>
#include <optional>

namespace korvella {

namespace {

constexpr int padding = 24;
constexpr int dialogWidth = 340;
constexpr int titleHeight = 28;
// The rows are stacked from the top: the body starts at 24 + 28 + 10 = 62, the buttons at 62 + 20
// + 20 = 102, and the dialog ends at 102 + 36 + 16 = 154. buttonHeight only reserves room; the
// buttons are not resized to it here.
constexpr int bodyTop = padding + titleHeight + 10;
constexpr int bodyHeight = 20;
constexpr int buttonHeight = 36;
constexpr int buttonsTop = bodyTop + bodyHeight + 20;
constexpr int dialogHeight = buttonsTop + buttonHeight + 16;

QFont titleFont() {
    return TextStyle::make(20, 700).font();
}
QFont bodyFont() {
    return TextStyle::make(14, 400).font();
}

} // namespace

SignOutConfirmDialog::SignOutConfirmDialog(std::function<void(bool)> onAnswer, QWidget* parent)
    : QWidget(parent)
    , m_onAnswer(std::move(onAnswer)) {
    setObjectName(QStringLiteral("signOutConfirmDialog"));
    // The title and question are painted, not held in labels, so a screen reader learns them only
    // from here. paintEvent repeats both strings; change them together.
    setAccessibleName(QStringLiteral("Sign out"));
    setAccessibleDescription(QStringLiteral("Are you sure you want to sign out?"));
    setFixedSize(dialogWidth, dialogHeight);
    // Copied into both buttons. It holds `this`, which works because the buttons are children and
    // go with the dialog. An empty callback makes an answer do nothing.
    auto answer = [this](bool yes) {
        if (m_onAnswer)
            m_onAnswer(yes);
    };
    // Made first, the safe answer is first in the focus chain: the dialog opens with the keyboard on it.
    auto* cancel = new DialogTextButton(
        QStringLiteral("Cancel"), std::nullopt, [answer] { answer(false); }, this);
    cancel->setObjectName(QStringLiteral("signOutCancel"));
    auto* confirm = new DialogTextButton(
        QStringLiteral("Sign out"), warningRed, [answer] { answer(true); }, this);
    confirm->setObjectName(QStringLiteral("signOutConfirm"));
    // The right edge lies at 340 - 24 + 12 = 328, which is 12 beyond the text's edge at 316. The
    // confirm button is placed first because Cancel's position is counted back from it: at a width
    // of 80 it starts at 248, and Cancel ends at 240.
    confirm->move(dialogWidth - padding + 12 - confirm->width(), buttonsTop);
    cancel->move(confirm->x() - 8 - cancel->width(), buttonsTop);
}

QSize SignOutConfirmDialog::sizeHint() const {
    return {dialogWidth, dialogHeight};
}

void SignOutConfirmDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppColors& colors = AppColors::of(this);
    const int textWidth = width() - 2 * padding;
    p.setPen(colors.textPrimary);
    p.setFont(titleFont());
    p.drawText(QRect(padding, padding, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Sign out"));
    p.setPen(colors.textBody);
    p.setFont(bodyFont());
    p.drawText(QRect(padding, bodyTop, textWidth, bodyHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Are you sure you want to sign out?"));
}

namespace {

// The question about the queued writes; `onSignedOut` runs once it signed out, while `context` lives.
void askAboutQueuedWrites(QWidget* context, ProviderContainer& container, int pending,
                          std::function<void()> onSignedOut) {
    // The dialog needs its callback before the overlay exists, so the two share a slot that is
    // filled after showDialog returns. The slot points weakly: once the overlay is deleted it
    // reads null, and a late answer does nothing.
    auto overlay = std::make_shared<QPointer<Overlay>>();
    auto* dialog = new PendingSignOutDialog(container, pending, [overlay](bool signedOut) {
        if (*overlay && (*overlay)->isOpen())
            (*overlay)->close(signedOut);
    });
    *overlay = OverlayHost::of(context)->showDialog(dialog);
    // Connected before the follow-up below, and direct connections run in that order, so the
    // dialog knows it is closed before `onSignedOut` runs.
    QObject::connect(*overlay, &Overlay::finished, dialog, [dialog] { dialog->markClosed(); });
    QObject::connect(*overlay, &Overlay::finished, context,
                     [onSignedOut = std::move(onSignedOut)](const QVariant& result, bool dismissed) {
                         // A dismissal counts as no, whatever result comes with it.
                         if (!dismissed && result.toBool() && onSignedOut)
                             onSignedOut();
                     });
}

} // namespace

namespace AccountSettings {

void signOutUnlessWritesWait(QWidget* context, ProviderContainer& container, std::function<void()> onSignedOut) {
    AuthController& controller = container.read(authControllerProvider.notifier());
    // The question needs a window to appear over, so without a context the sign-out goes ahead
    // directly.
    if (const int pending = controller.queuedWriteCount(); context && pending > 0) {
        askAboutQueuedWrites(context, container, pending, std::move(onSignedOut));
        return;
    }
    controller.signOut();
    if (onSignedOut)
        onSignedOut();
}

// Without a context this does nothing at all, unlike signOutUnlessWritesWait. The queue is counted
// once, before either dialog opens.
void confirmLogout(QWidget* context, ProviderContainer& container, std::function<void()> onSignedOut) {
    if (!context)
        return;
    if (const int pending = container.read(authControllerProvider.notifier()).queuedWriteCount(); pending > 0) {
        askAboutQueuedWrites(context, container, pending, std::move(onSignedOut));
        return;
    }
    auto overlay = std::make_shared<QPointer<Overlay>>();
    auto* dialog = new SignOutConfirmDialog([overlay](bool yes) {
        if (*overlay && (*overlay)->isOpen())
            (*overlay)->close(yes);
    });
    *overlay = OverlayHost::of(context)->showDialog(dialog);
    // The window's content goes before the container at quit, so a live context means a live container.
    ProviderContainer* c = &container;
    // `context` is the receiver, so the connection ends with it and the lambda cannot run
    // afterwards.
    QObject::connect(*overlay, &Overlay::finished, context,
                     [c, onSignedOut = std::move(onSignedOut)](const QVariant& result, bool dismissed) {
                         if (dismissed || !result.toBool())
                             return;
                         // An exception must not leave a slot and travel through Qt's event loop,
                         // so a failure of the sign-out or of the callback is logged here.
                         try {
                             c->read(authControllerProvider.notifier()).signOut();
                             if (onSignedOut)
                                 onSignedOut();
                         } catch (const std::exception& error) {
                             logError(QStringLiteral("[SignOutConfirmDialog]"), QStringLiteral("sign-out failed"),
                                      error);
                         }
                     });
}

} // namespace AccountSettings

} // namespace korvella
