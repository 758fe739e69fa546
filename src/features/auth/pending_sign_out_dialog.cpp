/*
 * Asks what to do with offline writes before a sign-out: cancel, discard them, or send them first.
 * Discarding starts the controller's clear and sign-out and closes at once. Sending hides the
 * other answers, awaits the replay and signs out only if nothing is left; otherwise the question
 * returns with the new count. m_close gets true when a sign-out goes ahead and false on cancel.
 * The text is painted, not held in a label, so its measured height sets the dialog's fixed size
 * and the place of the buttons.
 */
#include "features/auth/pending_sign_out_dialog.h"

#include "core/async/detached.h"
#include "core/services/service_providers.h"
#include "core/state/provider_container.h"
#include "core/storage/offline_queue_service.h"
#include "features/auth/auth_controller.h"
#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/text_painting.h"

#include <QPainter>

#include <cmath>
#include <optional>

namespace korvella {

namespace {

constexpr int pendingPadding = 24;
constexpr int pendingWidth = 440;
constexpr int pendingTitleHeight = 28;
// 24 + 28 + 10 = 62 px from the top edge.
constexpr int pendingBodyTop = pendingPadding + pendingTitleHeight + 10;
constexpr int pendingButtonHeight = 36;

TextStyle pendingBodyStyle() {
    return TextStyle::make(14, 400, 0, 1.43);
}

// Height of the text wrapped at the inner width, 440 - 2 * 24 = 392 px, rounded up so that the
// last line is not cut.
int pendingBodyHeight(const QString& text) {
    return int(std::ceil(TextBlock{pendingBodyStyle(), text}.measure(pendingWidth - 2 * pendingPadding).height()));
}

// Null when the container has no queue to give; the dialog then keeps the count it was opened with
// until a send ends.
std::shared_ptr<OfflineQueueService> pendingQueueOf(ProviderContainer& container) {
    try {
        return container.read(offlineQueueServiceProvider);
    } catch (const std::logic_error&) {
        return nullptr;
    }
}

} // namespace

QString PendingSignOutDialog::askingText(int pending) {
    return pending == 1 ? QStringLiteral("1 change made offline hasn't been sent yet.")
                        : QStringLiteral("%1 changes made offline haven't been sent yet.").arg(pending);
}

QString PendingSignOutDialog::sendingText(int pending) {
    return pending == 1 ? QStringLiteral("Sending 1 change…") : QStringLiteral("Sending %1 changes…").arg(pending);
}

QString PendingSignOutDialog::stillWaitingText(int pending) {
    return pending == 1
               ? QStringLiteral("1 change is still waiting to be sent. Check your connection and try again.")
               : QStringLiteral("%1 changes are still waiting to be sent. Check your connection and try again.")
                     .arg(pending);
}

PendingSignOutDialog::PendingSignOutDialog(ProviderContainer& container, int pending, std::function<void(bool)> close,
                                           QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_close(std::move(close))
    , m_pending(pending) {
    setObjectName(QStringLiteral("pendingSignOutDialog"));
    setAccessibleName(QStringLiteral("Sign out"));
    m_text = askingText(pending);
    // Order matters: sizeHint() adds m_bodyHeight, and placeButtons() further down reads the width
    // and height fixed here.
    m_bodyHeight = pendingBodyHeight(m_text);
    setAccessibleDescription(m_text);
    setFixedSize(sizeHint());
    // Made first, the safe answer is first in the focus chain: the dialog opens with the keyboard on it.
    m_cancel = new DialogTextButton(
        QStringLiteral("Cancel"), std::nullopt,
        [this] {
            // Cancel has no m_sending check, since it is the one way out of the dialog while a
            // replay runs.
            if (m_close)
                m_close(false);
        },
        this);
    m_cancel->setObjectName(QStringLiteral("pendingSignOutCancel"));
    m_discard = new DialogTextButton(
        QStringLiteral("Discard and sign out"), warningRed,
        [this] {
            if (m_sending)
                return;
            // The controller's coroutine keeps the controller alive itself, so the dialog can
            // close without waiting for the queue to be cleared.
            detach(m_container.read(authControllerProvider.notifier()).discardQueuedWritesAndSignOut(),
                   QStringLiteral("[PendingSignOutDialog]"));
            if (m_close)
                m_close(true);
        },
        this);
    m_discard->setObjectName(QStringLiteral("pendingSignOutDiscard"));
    m_send = new DialogTextButton(
        QStringLiteral("Send now"), accentColor,
        [this] {
            if (!m_sending)
                detach(sendThenSignOut(this), QStringLiteral("[PendingSignOutDialog]"));
        },
        this);
    m_send->setObjectName(QStringLiteral("pendingSignOutSend"));
    placeButtons();

    // A write queued or sent meanwhile changes the count the question gives.
    if (const auto queue = pendingQueueOf(container))
        connect(queue.get(), &OfflineQueueService::operationsChanged, this,
                [this](const QList<QueuedOperation>& operations) {
                    // Changes during a send are skipped because sendThenSignOut() sets the count
                    // when the replay ends. A count of 0 is skipped too, which leaves the last
                    // question standing instead of asking about 0 changes.
                    const int count = int(operations.size());
                    if (m_sending || count == m_pending || count == 0)
                        return;
                    m_pending = count;
                    setText(m_waitedOnce ? stillWaitingText(count) : askingText(count));
                });
}

QSize PendingSignOutDialog::sizeHint() const {
    // A body of 40 px gives 62 + 40 + 20 + 36 + 16 = 174 px.
    return {pendingWidth, pendingBodyTop + m_bodyHeight + 20 + pendingButtonHeight + 16};
}

void PendingSignOutDialog::placeButtons() {
    const int buttonsTop = height() - 16 - pendingButtonHeight;
    // The buttons reach 12 px into the side padding: at a width of 440 their right edge is at 428.
    const int right = width() - pendingPadding + 12;
    // While sending only Cancel shows, at the right edge where the dialog's answers sit.
    if (m_sending) {
        m_cancel->move(right - m_cancel->width(), buttonsTop);
        return;
    }
    // Placed from right to left, each from the x of the one before, so these moves must keep their
    // order.
    m_send->move(right - m_send->width(), buttonsTop);
    m_discard->move(m_send->x() - 8 - m_discard->width(), buttonsTop);
    m_cancel->move(m_discard->x() - 8 - m_cancel->width(), buttonsTop);
}

void PendingSignOutDialog::setText(QString text) {
    m_text = std::move(text);
    // Screen readers cannot see painted text, so the description has to change along with it.
    setAccessibleDescription(m_text);
    // As tall as the text: the overlay places the card again when its size changes.
    if (const int needed = pendingBodyHeight(m_text); needed != m_bodyHeight) {
        m_bodyHeight = needed;
        setFixedSize(sizeHint());
        // The buttons hang from the bottom edge, so a new height moves them too.
        placeButtons();
        updateGeometry();
    }
    update();
}

void PendingSignOutDialog::setSending(bool sending) {
    // Set first, as placeButtons() below chooses between its two layouts by this flag.
    m_sending = sending;
    // Visibility changes before the focus does: a hidden button cannot hold the keyboard, so "Send
    // now" has to be back before it gets the focus.
    m_discard->setVisible(!sending);
    m_send->setVisible(!sending);
    placeButtons();
    // The keyboard stays in the dialog while its answers wait, and comes back to the retry.
    if (sending)
        m_cancel->setFocus(Qt::OtherFocusReason);
    else
        m_send->setFocus(Qt::OtherFocusReason);
}

// The QPointer turns null if the dialog is destroyed during the await. Before the await it is used
// unchecked, as the click handler passes a live dialog.
QCoro::Task<> PendingSignOutDialog::sendThenSignOut(QPointer<PendingSignOutDialog> self) {
    self->setText(sendingText(self->m_pending));
    self->setSending(true);
    AuthController& controller = self->m_container.read(authControllerProvider.notifier());
    auto sending = controller.sendQueuedWrites();
    const int left = co_await sending;
    // Cancelled meanwhile: the replay went on, and nobody is signed out.
    if (!self || self->m_closed)
        co_return;
    // The number left decides, not whether the replay threw: sendQueuedWrites() logs a failure and
    // still returns the count.
    if (left == 0) {
        // Read from the container again, because the reference taken before the await may be
        // outdated by now.
        self->m_container.read(authControllerProvider.notifier()).signOut();
        if (self->m_close)
            self->m_close(true);
        co_return;
    }
    self->m_pending = left;
    // From here on a changed count is worded as still waiting, also when it comes from the queue's
    // signal.
    self->m_waitedOnce = true;
    self->setText(stillWaitingText(left));
    self->setSending(false);
}

void PendingSignOutDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppColors& colors = AppColors::of(this);
    const int textWidth = width() - 2 * pendingPadding;
    p.setPen(colors.textPrimary);
    p.setFont(TextStyle::make(20, 700).font());
    p.drawText(QRect(pendingPadding, pendingPadding, textWidth, pendingTitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Sign out"));
    // Same style and width as in pendingBodyHeight(), so the lines wrap as they were measured and
    // fit m_bodyHeight.
    TextBlock{pendingBodyStyle(), m_text}.paint(p, QRectF(pendingPadding, pendingBodyTop, textWidth, m_bodyHeight),
                                                colors.textBody);
}

} // namespace korvella
