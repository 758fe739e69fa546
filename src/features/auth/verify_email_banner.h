#pragma once

#include "core/state/subscription.h"

#include <QWidget>

class QPushButton;

namespace korvella {

class LoadingSpinner;
class ProviderContainer;

// Asks a signed-in user whose address is not verified yet to verify it, and resends the e-mail.
class VerifyEmailBanner : public QWidget {
    Q_OBJECT
public:
    explicit VerifyEmailBanner(ProviderContainer& container, QWidget* parent = nullptr);
    bool sending() const { return m_sending; }
    QPushButton* resendButton() const { return m_resend; }
    void resend();
    // Shown while the session holds a user whose email_verified is not true.
    static bool shouldShow(const struct AuthState& state);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setSending(bool sending);
    ProviderContainer& m_container;
    QPushButton* m_resend;
    LoadingSpinner* m_spinner;
    bool m_sending = false;
    Subscription m_session;
};

} // namespace korvella
