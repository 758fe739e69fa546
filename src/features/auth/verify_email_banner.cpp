/*
 * Shows an amber strip while the signed-in user's address is unverified and resends the mail on
 * request. A watch on the session decides whether it is visible, so it goes away once the session
 * reports a verified user or none. Resending runs in a detached coroutine, with m_sending blocking
 * a second request until the first has ended and its toast is shown.
 */
#include "features/auth/verify_email_banner.h"

#include "core/async/detached.h"
#include "core/network/app_failure.h"
#include "core/state/watch.h"
#include "data/session/session_providers.h"
#include "features/auth/auth_controller.h"
#include "features/auth/auth_form.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/theme/text_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvella {

namespace {
const QColor amber(0xD9, 0x9C, 0x3B);
constexpr char32_t mailGlyph = 0xF02F;
} // namespace

// False without a user, so a signed-out session hides the banner as well.
bool VerifyEmailBanner::shouldShow(const AuthState& state) {
    return state.user && !state.user->emailVerified();
}

VerifyEmailBanner::VerifyEmailBanner(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_resend(new QPushButton(QStringLiteral("Resend"), this))
    , m_spinner(new LoadingSpinner(16, 2, std::nullopt, this)) {
    setObjectName(QStringLiteral("verifyEmailBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    auto* icon = new IconView(mailGlyph, 20, this);
    icon->setColor(amber);
    row->addWidget(icon);
    auto* texts = new QVBoxLayout();
    auto* title = new QLabel(QStringLiteral("Verify your email"), this);
    title->setFont(TextStyle::make(14, 700).font());
    auto* body = new QLabel(QStringLiteral("Check your email and tap the verification link."), this);
    body->setFont(TextStyle::make(12, 400).font());
    texts->addWidget(title);
    texts->addWidget(body);
    row->addLayout(texts, 1);
    m_resend->setProperty("kind", QStringLiteral("text"));
    row->addWidget(m_resend);
    row->addWidget(m_spinner);
    // Matches m_sending's initial false; from here on setSending keeps button, spinner and flag in
    // step.
    m_spinner->hide();
    connect(m_resend, &QPushButton::clicked, this, [this] { resend(); });
    m_session =
        watch(container, authStateProvider, this, [this](const AuthState& state) { setVisible(shouldShow(state)); });
}

void VerifyEmailBanner::setSending(bool sending) {
    m_sending = sending;
    m_resend->setEnabled(!sending);
    m_resend->setText(sending ? QString() : QStringLiteral("Resend"));
    m_spinner->setVisible(sending);
}

void VerifyEmailBanner::resend() {
    // resend() is public and can be called without the button, so disabling the button is not
    // enough to prevent overlapping requests.
    if (m_sending)
        return;
    setSending(true);
    QPointer<VerifyEmailBanner> self = this;
    // The coroutine holds a shared pointer to the repository, which keeps it alive through the
    // await even if the banner is deleted.
    auto run = [](QPointer<VerifyEmailBanner> self, std::shared_ptr<AuthRepository> repository) -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            co_await repository->resendVerification();
        } catch (...) {
            failure = std::current_exception();
        }
        // Everything below touches the banner, so a result that arrives after its deletion is
        // dropped without a toast.
        if (!self)
            co_return;
        showToast(self->m_container,
                  failure ? AppFailure::from(failure).message() : QStringLiteral("Verification email sent"),
                  failure ? ToastTone::warning : ToastTone::success);
        // Reached after success and failure alike, so the user can try again either way.
        self->setSending(false);
    };
    detach(run(self, m_container.read(authRepositoryProvider)), QStringLiteral("[VerifyEmailBanner]"));
}

void VerifyEmailBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = amber;
    fill.setAlphaF(0.12);
    QColor border = amber;
    border.setAlphaF(0.35);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    // A pen of width 1 is centred on its path. Moving the path in by 0.5 keeps the whole line
    // inside: at a width of 400 it runs from 0.5 to 399.5 and the stroke covers 0 to 400.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

} // namespace korvella
