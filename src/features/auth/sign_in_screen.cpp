/*
 * Builds the sign-in and sign-up forms and runs their requests as detached coroutines. Both
 * screens follow one path: submit() stops while a request runs, validates the fields and the
 * server URL, applies the URL, then awaits the auth controller and navigates on success. Progress
 * and errors reach the form another way, through a watch on authControllerProvider that feeds the
 * button and the error box. After a sign-up the address travels to the sign-in screen in
 * signInEmailProvider. A screen can be gone before its request ends, so each coroutine holds it in
 * a QPointer and tests it after the await.
 */
#include "features/auth/sign_in_screen.h"

#include "core/async/detached.h"
#include "core/network/api_config.h"
#include "core/network/app_failure.h"
#include "core/state/watch.h"
#include "features/auth/auth_controller.h"
#include "features/auth/auth_form.h"
#include "features/auth/auth_validators.h"
#include "shared/components/logo/animated_logo.h"
#include "shared/components/logo/logo_picture.h"
#include "shared/components/logo/pointer_position.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvella {

namespace {

// These lie in Unicode's Private Use Area, so they mean something only in the icon font that draws
// them.
constexpr char32_t emailGlyph = 0xE0BE;
constexpr char32_t lockGlyph = 0xE3B1;
constexpr char32_t personGlyph = 0xE491;

// The centred column of at most 400 inside a scroll view with a margin of 24.
QVBoxLayout* formColumn(QWidget* screen) {
    // The caller gets the column's layout and reaches the column itself through parentWidget(), to
    // use as parent for the form's widgets. The stretch added at the end here stays above the
    // content, so each caller finishes with a stretch of its own; without it the form would sink
    // to the bottom.
    auto* outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(screen);
    // Lets the canvas follow the viewport's width, so the stretches have space to share, while a
    // form taller than the viewport scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* canvas = new QWidget(scroll);
    auto* centre = new QHBoxLayout(canvas);
    centre->setContentsMargins(24, 24, 24, 24);
    auto* column = new QWidget(canvas);
    column->setMaximumWidth(400);
    column->setMinimumWidth(280);
    // The shares are 1:4:1 until a limit applies. A canvas of 648 leaves 600 inside the margins,
    // split into 100, 400 and 100. At 1048 the column's share of 666 is cut to 400, and at 348 its
    // share of 200 is raised to 280.
    centre->addStretch(1);
    centre->addWidget(column, 4);
    centre->addStretch(1);
    scroll->setWidget(canvas);
    outer->addWidget(scroll);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addStretch(1);
    return layout;
}

QLabel* text(const QString& value, const TextStyle& style, QWidget* parent) {
    auto* label = new QLabel(value, parent);
    label->setFont(style.font());
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

QWidget* linkRow(const QString& prompt, const QString& action, std::function<void()> onPressed, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(new QLabel(prompt, row));
    auto* button = new QPushButton(action, row);
    button->setProperty("kind", QStringLiteral("text"));
    // The visible text doubles as the object name, so rewording a link also changes the name a
    // lookup must use.
    button->setObjectName(action);
    // The row is the connection's context: the callback, which holds the calling screen, can no
    // longer run once the row is gone.
    QObject::connect(button, &QPushButton::clicked, row, std::move(onPressed));
    layout->addWidget(button);
    layout->addStretch(1);
    return row;
}

} // namespace

SignInScreen::SignInScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_pointer(new PointerPosition(this)) {
    setObjectName(QStringLiteral("signInScreen"));
    QVBoxLayout* column = formColumn(this);
    QWidget* host = column->parentWidget();
    // The logo gets the same PointerPosition that eventFilter writes, which is how it learns where
    // the pointer is.
    auto* logo = new AnimatedLogo(m_pointer, host);
    logo->setFixedSize(120, 120);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addWidget(text(QStringLiteral("Korvella"), TextStyle::make(36, 700), host));
    column->addWidget(text(QStringLiteral("Welcome back"), TextStyle::make(16, 400), host));

    m_email = new AuthField(QStringLiteral("Email"), emailGlyph, authValidators::email, host);
    m_password = new AuthField(QStringLiteral("Password"), lockGlyph, authValidators::signInPassword, host);
    m_password->makePassword();
    // The address just signed up with: the user goes on with the password.
    if (const QString handed = container.read(signInEmailProvider); !handed.isEmpty()) {
        m_email->setText(handed);
        // Emptied once used, so the address fills in one sign-in screen and not every later one.
        container.read(signInEmailProvider.notifier()).setState(QString());
    }
    column->addWidget(m_email);
    column->addWidget(m_password);
    connect(m_email->edit(), &QLineEdit::returnPressed, this, [this] { m_password->edit()->setFocus(); });
    // Return in the last field enters submit() without passing through the button, so disabling
    // the button alone would not stop a second request.
    connect(m_password->edit(), &QLineEdit::returnPressed, this, [this] { submit(); });

    auto* forgot = new QPushButton(QStringLiteral("Forgot Password?"), host);
    forgot->setProperty("kind", QStringLiteral("text"));
    forgot->setObjectName(QStringLiteral("forgotPassword"));
    connect(forgot, &QPushButton::clicked, this, [this] { requestPasswordReset(); });
    column->addWidget(forgot, 0, Qt::AlignRight);

    m_serverUrl = new ServerUrlSection(container, true, host);
    column->addWidget(m_serverUrl);
    m_error = new AuthErrorBox(host);
    column->addWidget(m_error);
    m_submit = new AuthSubmitButton(QStringLiteral("Sign In"), host);
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
    column->addWidget(m_submit);
    column->addWidget(linkRow(
        QStringLiteral("Don't have an account?"), QStringLiteral("Sign Up"),
        [this] { m_navigator->go(QStringLiteral("/register")); }, host));
    column->addStretch(1);

    // A fresh screen starts without the last attempt's error.
    container.read(authControllerProvider.notifier()).setState({});
    // Subscribed only after the reset above, so the callback is not handed the state the last
    // attempt left behind. Busy and error are set together from one state.
    m_state = watch(container, authControllerProvider, this, [this](const AuthControllerState& state) {
        m_submit->setBusy(state.isLoading);
        m_error->setMessage(state.error);
    });
    // Installed on the application because a mouse event goes to the child under the pointer
    // first, and a child that accepts it, such as a line edit, keeps it from the screen's own
    // handlers.
    qApp->installEventFilter(this);
}

SignInScreen::~SignInScreen() {
    // Taken off before the base class deletes the children, so events sent during that teardown do
    // not come through eventFilter.
    qApp->removeEventFilter(this);
}

// Only observes: it returns false on every path, so each event goes on to its receiver. It sees
// the events of the whole application and keeps the mouse events of this screen and its
// descendants; isAncestorOf is false for widgets in another window, and a receiver that is no
// widget fails the cast.
bool SignInScreen::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && (widget == this || isAncestorOf(widget))) {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
            // Global coordinates, because the receiver may be any child and its local position
            // would have a different origin each time.
            m_pointer->set(static_cast<QMouseEvent*>(event)->globalPosition());
            break;
        case QEvent::MouseButtonRelease:
            // A release clears the position until the next move or press sets it again.
            m_pointer->set(std::nullopt);
            break;
        default:
            break;
        }
    }
    // Kept outside the block above because the window is normally an ancestor of the screen, not a
    // descendant, and would fail that test.
    if (watched == window() && event->type() == QEvent::Leave)
        m_pointer->set(std::nullopt);
    return false;
}

// Reached from the button and from Return in the password field.
void SignInScreen::submit() {
    if (m_submit->busy())
        return;
    // The three results are collected before the test, so one bad field does not keep the others
    // from being checked in the same attempt.
    const bool emailOk = m_email->validate();
    const bool passwordOk = m_password->validate();
    const bool urlOk = m_serverUrl->validate();
    if (!emailOk || !passwordOk || !urlOk)
        return;
    // The last step that can still stop the attempt before any request is made.
    if (!m_serverUrl->apply())
        return;
    QPointer<SignInScreen> self = this;
    // The lambda captures nothing and takes all it needs as parameters. Those are copied into the
    // coroutine's frame and survive a suspension, whereas captures would live in this local
    // object, which is gone when submit() returns.
    auto run = [](QPointer<SignInScreen> self, ProviderContainer* container, QString email,
                  QString password) -> QCoro::Task<> {
        auto& controller = container->read(authControllerProvider.notifier());
        const bool ok = co_await controller.login(email, password);
        // A false result ends here without a message, because the error box follows the
        // controller's state. The pointer is tested after the await, as the screen may have been
        // closed meanwhile.
        if (ok && self)
            self->m_navigator->go(QStringLiteral("/home"));
    };
    // Only the address is trimmed; spaces at either end of a password may belong to it.
    detach(run(self, &m_container, m_email->text().trimmed(), m_password->text()), QStringLiteral("[SignIn]"));
}

// Asks for the reset mail and then shows a toast on failure or a dialog on success. The address
// only has to be non-empty: the field's validator is not run here.
void SignInScreen::requestPasswordReset() {
    const QString email = m_email->text().trimmed();
    if (email.isEmpty()) {
        showToast(m_container, QStringLiteral("Enter your email first"), ToastTone::warning);
        return;
    }
    if (!m_serverUrl->apply())
        return;
    QPointer<SignInScreen> self = this;
    auto run = [](QPointer<SignInScreen> self, ProviderContainer* container, QString email) -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            const auto repository = container->read(authRepositoryProvider);
            co_await repository->forgotPassword(email);
        } catch (...) {
            // Kept for later instead of handled in place, so that success and failure both pass
            // the one check that the screen still exists.
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure) {
            showToast(self->m_container, AppFailure::from(failure).message(), ToastTone::warning);
            co_return;
        }
        auto* dialog = new QWidget();
        auto* layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->addWidget(text(QStringLiteral("Check your email"), TextStyle::make(20, 700), dialog));
        auto* body =
            new QLabel(QStringLiteral("If an account exists for ") + email +
                           QStringLiteral(", we've sent a password reset link. Open it to choose a new password."),
                       dialog);
        body->setWordWrap(true);
        layout->addWidget(body);
        auto* gotIt = new QPushButton(QStringLiteral("Got it"), dialog);
        gotIt->setProperty("kind", QStringLiteral("filled"));
        layout->addWidget(gotIt, 0, Qt::AlignRight);
        dialog->setObjectName(QStringLiteral("resetDialog"));
        dialog->setMaximumWidth(420);
        // There is no await between the check of `self` and this line, so the screen is still
        // there to find the overlay host from.
        Overlay* overlay = OverlayHost::of(self)->showDialog(dialog);
        QPointer<Overlay> guard = overlay;
        // The overlay may already be gone when the click is handled, so the button holds it weakly
        // and closes it only if it still exists.
        QObject::connect(gotIt, &QPushButton::clicked, dialog, [guard] {
            if (guard)
                guard->close();
        });
    };
    detach(run(self, &m_container, email), QStringLiteral("[SignIn]"));
}

void SignInScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The colour is looked up at each paint instead of being stored, so a repaint uses whatever
    // AppColors gives at that time.
    p.fillRect(rect(), AppColors::of(this).background);
}

// Mirrors the sign-in form with four fields and no pointer tracking, so it needs no event filter
// and no destructor.
SignUpScreen::SignUpScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator) {
    setObjectName(QStringLiteral("signUpScreen"));
    QVBoxLayout* column = formColumn(this);
    QWidget* host = column->parentWidget();
    auto* logo = new LogoPicture(64, host);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addWidget(text(QStringLiteral("Create Account"), TextStyle::make(28, 700), host));
    column->addWidget(text(QStringLiteral("Start your productivity journey"), TextStyle::make(16, 400), host));

    m_name = new AuthField(QStringLiteral("Display Name"), personGlyph, authValidators::displayName, host);
    m_email = new AuthField(QStringLiteral("Email"), emailGlyph, authValidators::email, host);
    m_password = new AuthField(QStringLiteral("Password"), lockGlyph, authValidators::newPassword, host);
    m_password->makePassword();
    m_confirm = new AuthField(
        QStringLiteral("Confirm Password"), lockGlyph,
        [this](const QString& text) { return authValidators::confirmPassword(text, m_password->text()); }, host);
    m_confirm->makePassword();
    for (AuthField* field : {m_name, m_email, m_password, m_confirm})
        column->addWidget(field);
    connect(m_name->edit(), &QLineEdit::returnPressed, this, [this] { m_email->edit()->setFocus(); });
    connect(m_email->edit(), &QLineEdit::returnPressed, this, [this] { m_password->edit()->setFocus(); });
    connect(m_password->edit(), &QLineEdit::returnPressed, this, [this] { m_confirm->edit()->setFocus(); });
    connect(m_confirm->edit(), &QLineEdit::returnPressed, this, [this] { submit(); });

    m_serverUrl = new ServerUrlSection(container, false, host);
    column->addWidget(m_serverUrl);
    m_error = new AuthErrorBox(host);
    column->addWidget(m_error);
    m_submit = new AuthSubmitButton(QStringLiteral("Create Account"), host);
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
    column->addWidget(m_submit);
    column->addWidget(linkRow(
        QStringLiteral("Already have an account?"), QStringLiteral("Sign In"),
        [this] { m_navigator->go(QStringLiteral("/login")); }, host));
    column->addStretch(1);

    // The controller's state is shared by both screens, so an error from a failed sign-in would
    // otherwise appear here.
    container.read(authControllerProvider.notifier()).setState({});
    m_state = watch(container, authControllerProvider, this, [this](const AuthControllerState& state) {
        m_submit->setBusy(state.isLoading);
        m_error->setMessage(state.error);
    });
}

void SignUpScreen::submit() {
    if (m_submit->busy())
        return;
    bool ok = true;
    // validate() stands left of && so that it runs for every field; with `ok` first, one failure
    // would skip the rest. With a bad name and a good address, `ok` turns false at the name, stays
    // false at the address, and all four fields are still checked.
    for (AuthField* field : {m_name, m_email, m_password, m_confirm})
        ok = field->validate() && ok;
    // The same order again, so the URL is checked even when a field has already failed.
    ok = m_serverUrl->validate() && ok;
    if (!ok)
        return;
    if (!m_serverUrl->apply())
        return;
    QPointer<SignUpScreen> self = this;
    auto run = [](QPointer<SignUpScreen> self, ProviderContainer* container, QString name, QString email,
                  QString password) -> QCoro::Task<> {
        auto& controller = container->read(authControllerProvider.notifier());
        const bool ok = co_await controller.registerAccount(name, email, password);
        // On failure the form stays as it is and the watch shows the error; if the screen is gone,
        // neither the toast nor the navigation happens.
        if (!ok || !self)
            co_return;
        showToast(self->m_container, QStringLiteral("Account created — check your email to verify"),
                  ToastTone::success);
        // Must be set before the navigation, because the sign-in screen reads it in its
        // constructor. The navigation comes last since it may take this screen down, and nothing
        // after it uses `self`.
        self->m_container.read(signInEmailProvider.notifier()).setState(email);
        self->m_navigator->go(QStringLiteral("/login"));
    };
    detach(run(self, &m_container, m_name->text().trimmed(), m_email->text().trimmed(), m_password->text()),
           QStringLiteral("[SignUp]"));
}

void SignUpScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).background);
}

} // namespace korvella
