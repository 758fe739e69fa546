#pragma once

#include <QWidget>

#include <functional>

namespace korvella {

class ProviderContainer;

// The sign-out question: "Sign out", "Are you sure you want to sign out?", "Cancel" (no) and "Sign out" (yes,
// in the warning red). It only reports the answer; the overlay that shows it closes with it.
class SignOutConfirmDialog : public QWidget {
    Q_OBJECT
public:
    explicit SignOutConfirmDialog(std::function<void(bool)> onAnswer, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(bool)> m_onAnswer;
};

namespace AccountSettings {
// Asks over `context`'s window whether to sign out; only an explicit "Sign out" runs the sign-out (without
// waiting for it) and then `onSignedOut`. Cancel, Escape and a click outside answer no. Nothing runs once
// `context` is gone. With writes still waiting in the offline queue it asks PendingSignOutDialog's question instead.
void confirmLogout(QWidget* context, ProviderContainer& container, std::function<void()> onSignedOut = {});
// The account menus' sign-out: at once, then `onSignedOut`; with writes still waiting in the offline queue it first
// asks PendingSignOutDialog's question over `context`'s window, and `onSignedOut` follows only a sign-out.
void signOutUnlessWritesWait(QWidget* context, ProviderContainer& container, std::function<void()> onSignedOut = {});
} // namespace AccountSettings

} // namespace korvella
