/*
 * Builds the widgets the auth forms share: a validated text field, an error box, a submit button
 * with a spinner, and a folding section for the server URL. A field shows what its validator
 * returns, while the box and the button follow setMessage() and setBusy(). The URL section edits a
 * copy of apiBaseUrlProvider's value; the edit reaches the provider only through apply(), which
 * has to run before the request that should use it.
 */
#include "features/auth/auth_form.h"

#include "core/network/api_config.h"
#include "core/state/provider_container.h"
#include "data/session/session_providers.h"
#include "features/auth/auth_validators.h"
#include "features/onboarding/onboarding_controller.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace korvella {

namespace {
constexpr char32_t visibilityGlyph = 0xF4A1;
constexpr char32_t errorGlyph = 0xE238;
constexpr char32_t linkGlyph = 0xE380;
constexpr char32_t resetGlyph = 0xE523;
} // namespace

AuthField::AuthField(const QString& label, char32_t icon, Validator validator, QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_error(new QLabel(this))
    , m_validator(std::move(validator)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_edit->setPlaceholderText(label);
    m_edit->setAccessibleName(label);
    m_edit->setObjectName(label);
    (void)icon;
    column->addWidget(m_edit);
    m_error->setObjectName(QStringLiteral("fieldError"));
    m_error->setStyleSheet(QStringLiteral("color: #B0432A; font-size: 12px;"));
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);
}

bool AuthField::validate() {
    // A field without a validator passes with any text.
    const std::optional<QString> message = m_validator ? m_validator(m_edit->text()) : std::nullopt;
    m_error->setText(message.value_or(QString()));
    m_error->setVisible(message.has_value());
    // Style sheet rules that select on a dynamic property are not evaluated again when it changes.
    // Unpolishing and polishing the edit makes the new "error" value show.
    m_edit->setProperty("error", message.has_value());
    m_edit->style()->unpolish(m_edit);
    m_edit->style()->polish(m_edit);
    return !message;
}

// isVisible() is also false while a parent is hidden, so a field in a form that is not on screen
// gives an empty text even after a failed validate().
QString AuthField::errorText() const {
    return m_error->isVisible() ? m_error->text() : QString();
}

// The eye sits inside the line edit: a layout on the edit pushes it to the right end, and the
// right text margin of 32 px, the button's width, keeps typed text from running beneath it. Each
// call adds a button and a layout, so call it once per field.
void AuthField::makePassword() {
    m_edit->setEchoMode(QLineEdit::Password);
    auto* eye = new IconButton(
        visibilityGlyph, 18, QSize(32, 32), QStringLiteral("Show or hide password"), [this] { toggleObscured(); },
        m_edit);
    eye->setObjectName(QStringLiteral("togglePassword"));
    eye->setToolTip(QStringLiteral("Show or hide password"));
    // Tab goes on to the next field instead of stopping at the eye, and a click on it leaves the
    // cursor in the edit.
    eye->setFocusPolicy(Qt::NoFocus);
    m_edit->setTextMargins(0, 0, 32, 0);
    auto* row = new QHBoxLayout(m_edit);
    row->setContentsMargins(0, 0, 8, 0);
    row->addStretch(1);
    row->addWidget(eye);
}

void AuthField::toggleObscured() {
    // The echo mode itself is the state, so there is no separate flag to keep in step.
    m_edit->setEchoMode(obscured() ? QLineEdit::Normal : QLineEdit::Password);
}

AuthErrorBox::AuthErrorBox(QWidget* parent)
    : QWidget(parent)
    , m_text(new QLabel(this)) {
    setObjectName(QStringLiteral("authErrorBox"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    auto* icon = new IconView(errorGlyph, 18, this);
    icon->setColor(warningRed);
    row->addWidget(icon, 0, Qt::AlignTop);
    m_text->setWordWrap(true);
    m_text->setStyleSheet(QStringLiteral("color: #B0432A; font-size: 14px;"));
    row->addWidget(m_text, 1);
    hide();
}

// An empty message hides the box, which is how a form clears an old error.
void AuthErrorBox::setMessage(const QString& message) {
    m_text->setText(message);
    setVisible(!message.isEmpty());
}

QString AuthErrorBox::message() const {
    return isVisible() ? m_text->text() : QString();
}

// Children paint after their parent, so the icon and the text land on top of this background.
void AuthErrorBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF9, 0xE2, 0xDC));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

// The label is kept in m_label because setBusy() blanks the button's own text and needs it to
// restore it.
AuthSubmitButton::AuthSubmitButton(const QString& label, QWidget* parent)
    : QPushButton(label, parent)
    , m_label(label)
    , m_spinner(new LoadingSpinner(20, 2, QColor(Qt::white), this)) {
    setProperty("kind", QStringLiteral("filled"));
    setObjectName(label);
    setMinimumHeight(48);
    setCursor(Qt::PointingHandCursor);
    m_spinner->hide();
}

// The text is blanked so that it does not show beneath the centred spinner, and disabling the
// button stops a second submit while the first one runs.
void AuthSubmitButton::setBusy(bool busy) {
    m_busy = busy;
    setText(busy ? QString() : m_label);
    setEnabled(!busy);
    m_spinner->setVisible(busy);
}

void AuthSubmitButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    // The spinner is in no layout, so it is centred by hand at each resize: in a 300 x 48 button
    // it goes to (140, 14).
    m_spinner->move((width() - 20) / 2, (height() - 20) / 2);
}

ServerUrlSection::ServerUrlSection(ProviderContainer& container, bool withReset, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_toggle(new QPushButton(QStringLiteral("Advanced"), this))
    , m_field(new AuthField(QStringLiteral("Server URL"), linkGlyph, authValidators::serverUrl, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_toggle->setProperty("kind", QStringLiteral("text"));
    m_toggle->setObjectName(QStringLiteral("advancedToggle"));
    connect(m_toggle, &QPushButton::clicked, this, [this] { setOpen(!m_open); });
    column->addWidget(m_toggle, 0, Qt::AlignLeft);
    m_field->edit()->setText(m_container.read(apiBaseUrlProvider));
    m_field->edit()->setPlaceholderText(ApiConfig::defaultBaseUrl());
    column->addWidget(m_field);
    if (withReset) {
        m_reset = new QPushButton(QStringLiteral("Reset to default"), this);
        m_reset->setProperty("kind", QStringLiteral("text"));
        m_reset->setToolTip(QStringLiteral("Reset to default"));
        m_reset->setObjectName(QStringLiteral("resetServerUrl"));
        // The field does not follow the provider, so it is filled again by hand after the reset.
        connect(m_reset, &QPushButton::clicked, this, [this] {
            // The clients watch the URL, so they are built again for the next request.
            m_container.read(apiBaseUrlProvider.notifier()).reset(m_container.read(appPreferencesProvider));
            m_field->setText(m_container.read(apiBaseUrlProvider));
            updateReset();
        });
        column->addWidget(m_reset, 0, Qt::AlignRight);
    }
    // Comes last because it shows or hides the field and the reset button, which must exist by
    // then.
    setOpen(false);
}

// Folding hides the field but keeps its text, so an edit is still there when the section is opened
// again.
void ServerUrlSection::setOpen(bool open) {
    m_open = open;
    m_toggle->setText(open ? QStringLiteral("Advanced  \u25B4") : QStringLiteral("Advanced  \u25BE"));
    m_field->setVisible(open);
    updateReset();
}

// The reset button shows only while the section is open and the URL in use differs from the
// default. It compares the provider's value, not the text being typed.
void ServerUrlSection::updateReset() {
    if (m_reset)
        m_reset->setVisible(m_open && m_container.read(apiBaseUrlProvider) != ApiConfig::defaultBaseUrl());
}

bool ServerUrlSection::validate() {
    return !m_open || m_field->validate();
}

bool ServerUrlSection::apply() {
    const QString text = m_field->text().trimmed();
    // Nothing to change: an empty field keeps the URL in use, and so does the same URL with blanks
    // around it.
    if (text.isEmpty() || text == m_container.read(apiBaseUrlProvider))
        return true;
    // change() reports a refused URL by throwing. InvalidServerUrl brings its text up as a toast;
    // other exceptions give false without one. Either way the client is not invalidated.
    try {
        m_container.read(apiBaseUrlProvider.notifier()).change(text, m_container.read(appPreferencesProvider));
    } catch (const InvalidServerUrl& error) {
        showToast(m_container, QString::fromUtf8(error.what()), ToastTone::warning);
        return false;
    } catch (const std::exception&) {
        return false;
    }
    // Drops the client built for the old URL, so that the request the caller sends next gets a new
    // one.
    m_container.invalidate(apiClientProvider);
    updateReset();
    return true;
}

} // namespace korvella
