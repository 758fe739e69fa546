/*
 * Declares the two account forms, which are built alike: the constructor creates the widgets,
 * submit() starts the request, and a subscription carries the auth controller's state into the
 * button and the error box. Only the sign-in screen follows the pointer, so it alone has an event
 * filter and a destructor that removes it.
 */
#pragma once

#include "core/state/subscription.h"
#include "shared/components/sidebar/route_navigator.h"

#include <QPointer>
#include <QWidget>

class QPushButton;

namespace korvella {

class AnimatedLogo;
class AuthErrorBox;
class AuthField;
class AuthSubmitButton;
class PointerPosition;
class ProviderContainer;
class ServerUrlSection;

// The sign-in form at /login: e-mail, password, the password reset, the server URL and the error box.
class SignInScreen : public QWidget {
    Q_OBJECT
public:
    // Both `container` and `navigator` are kept by address and must outlive the screen.
    // `navigator` must not be null, since the link and a successful sign-in call it directly.
    SignInScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
    ~SignInScreen() override;

    // The accessors return live child widgets, owned by the widget tree and valid as long as the
    // screen.
    AuthField* emailField() const { return m_email; }
    AuthField* passwordField() const { return m_password; }
    ServerUrlSection* serverUrl() const { return m_serverUrl; }
    AuthErrorBox* errorBox() const { return m_error; }
    AuthSubmitButton* submitButton() const { return m_submit; }
    PointerPosition* pointerPosition() const { return m_pointer; }

    void submit();
    void requestPasswordReset();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    // Written by eventFilter and read by the logo; holds no position after a release or once the
    // pointer leaves the window.
    PointerPosition* m_pointer;
    AuthField* m_email;
    AuthField* m_password;
    ServerUrlSection* m_serverUrl;
    AuthErrorBox* m_error;
    AuthSubmitButton* m_submit;
    // Keeps the watch on the controller's state whose callback uses m_submit and m_error.
    Subscription m_state;
};

// The sign-up form at /register.
class SignUpScreen : public QWidget {
    Q_OBJECT
public:
    SignUpScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);

    AuthField* displayNameField() const { return m_name; }
    AuthField* emailField() const { return m_email; }
    AuthField* passwordField() const { return m_password; }
    AuthField* confirmField() const { return m_confirm; }
    AuthErrorBox* errorBox() const { return m_error; }
    AuthSubmitButton* submitButton() const { return m_submit; }
    ServerUrlSection* serverUrl() const { return m_serverUrl; }

    void submit();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    AuthField* m_name;
    AuthField* m_email;
    AuthField* m_password;
    // Its validator reads m_password each time it runs.
    AuthField* m_confirm;
    ServerUrlSection* m_serverUrl;
    AuthErrorBox* m_error;
    AuthSubmitButton* m_submit;
    Subscription m_state;
};

} // namespace korvella
