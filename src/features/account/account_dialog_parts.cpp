/*
 * Builds the widgets the account dialogs are made of, and the frame that carries a dialog from
 * input to close. The painted parts store a function that picks a palette colour and call it in
 * paintEvent(), so no colour is kept between paints. A subclass of the frame adds its fields
 * through addBodyWidget() and supplies submit(), which the button and the Enter key both reach.
 * finishRequest() takes the outcome: a failure goes to the error box and unlocks the buttons, a
 * success passes through closeWith(), which reports at most once, and then shows a toast.
 */
#include "features/account/account_dialog_parts.h"

#include "features/auth/auth_form.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace korvella {

namespace {

constexpr char32_t accountEyeGlyph = 0xF4A1;
constexpr char32_t accountEyeOffGlyph = 0xF4A0;
constexpr char32_t accountErrorGlyph = 0xE238;
constexpr int accountBodyWidth = 360;
constexpr int accountDialogPadding = 24;
// Measuring and painting share these flags. If they differed, heightForWidth() would reserve room
// for line breaks that paintEvent() does not make.
constexpr int accountTextFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;

} // namespace

QColor accountSecondaryText(const AppColors& colors) {
    return colors.textSecondary;
}

QColor accountDangerText(const AppColors& colors) {
    return colors.danger;
}

QColor accountPrimaryText(const AppColors& colors) {
    return colors.textPrimary;
}

AccountRoleText::AccountRoleText(const QString& text, qreal size, AccountColorRole role, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_font(TextStyle::make(size, 400).font())
    , m_role(role) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The text is painted by hand and not held by a label, so a screen reader gets it from the
    // accessible name; setText() keeps the two equal.
    setAccessibleName(text);
}

void AccountRoleText::setText(const QString& text) {
    m_text = text;
    setAccessibleName(text);
    // New text can wrap to a different number of lines, so the layout has to ask for the size
    // again; a repaint alone would draw into the old rectangle.
    updateGeometry();
    update();
}

int AccountRoleText::heightForWidth(int width) const {
    if (m_text.isEmpty())
        return 0;
    const QFontMetrics metrics(m_font);
    // The height of 100000 is just a ceiling, so the width alone decides the wrapping. A width of
    // 0 or less is measured as 1.
    return metrics.boundingRect(QRect(0, 0, std::max(1, width), 100000), accountTextFlags, m_text).height();
}

QSize AccountRoleText::sizeHint() const {
    const QFontMetrics metrics(m_font);
    // The text on one line plus a pixel to spare, capped at the body width: an advance of 200 asks
    // for 201, one of 500 asks for 360 and the height of its wrapped lines.
    const int width = std::min(accountBodyWidth, metrics.horizontalAdvance(m_text) + 1);
    return {width, heightForWidth(width)};
}

QSize AccountRoleText::minimumSizeHint() const {
    // Width 0 lets a layout squeeze the text; the height is the one needed at the full 360, and
    // heightForWidth() answers for narrower widths.
    return {0, heightForWidth(accountBodyWidth)};
}

void AccountRoleText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(m_font);
    p.setPen(m_role(AppColors::of(this)));
    p.drawText(rect(), accountTextFlags, m_text);
}

AccountRoleGlyph::AccountRoleGlyph(char32_t glyph, int size, AccountColorRole role, QWidget* parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_size(size)
    , m_role(role) {
    setFixedSize(size, size);
}

void AccountRoleGlyph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    IconPainter::paint(p, QRectF(rect()), m_glyph, m_size, m_role(AppColors::of(this)));
}

AccountField::AccountField(const QString& label, char32_t icon, bool secret, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_edit(new QLineEdit(this))
    , m_message(new AccountRoleText(QString(), 12, accountDangerText, this)) {
    setObjectName(label);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* caption = new QLabel(label, this);
    caption->setFont(TextStyle::make(13, 500).font());
    column->addWidget(caption);

    m_edit->setAccessibleName(label);
    m_edit->setObjectName(label + QStringLiteral(" field"));
    // This layout sits on the line edit itself, so the icon and the eye lie over the edit and
    // follow its size without any code to move them.
    auto* inside = new QHBoxLayout(m_edit);
    inside->setContentsMargins(12, 0, 6, 0);
    inside->setSpacing(0);
    inside->addWidget(new AccountRoleGlyph(icon, 18, accountSecondaryText, m_edit));
    inside->addStretch(1);
    int endRoom = 0;
    if (secret) {
        m_edit->setEchoMode(QLineEdit::Password);
        m_eye = new IconButton(
            accountEyeGlyph, 18, QSize(32, 32), QStringLiteral("Show or hide password"), [this] { toggleHidden(); },
            m_edit);
        m_eye->setObjectName(QStringLiteral("togglePassword"));
        m_eye->setToolTip(QStringLiteral("Show or hide password"));
        // Without focus of its own, the eye leaves the cursor in the field when clicked, and Tab
        // passes over it.
        m_eye->setFocusPolicy(Qt::NoFocus);
        inside->addWidget(m_eye);
        endRoom = 30;
    }
    // The margins keep typed text from running under the icon and the eye. A field that is not
    // secret has nothing at its end and needs no room there.
    m_edit->setTextMargins(26, 0, endRoom, 0);
    m_edit->setMinimumHeight(44);
    column->addWidget(m_edit);
    m_message->setObjectName(QStringLiteral("fieldMessage"));
    // A hidden widget takes no room in the column, so the field grows when a message appears and
    // shrinks when it goes.
    m_message->hide();
    column->addWidget(m_message);
}

bool AccountField::showMessage(const std::optional<QString>& message) {
    m_message->setText(message.value_or(QString()));
    m_message->setVisible(message.has_value());
    m_edit->setProperty("error", message.has_value());
    // Changing a dynamic property does not make a style sheet evaluate its rules again;
    // unpolishing and polishing the edit makes it take on or drop the look tied to "error".
    m_edit->style()->unpolish(m_edit);
    m_edit->style()->polish(m_edit);
    // True means the check passed. To show the messages of several fields at once, call this for
    // each of them before combining the results, as && would stop at the first false.
    return !message;
}

std::optional<QString> AccountField::message() const {
    // Tests the explicit hidden flag and not isVisible(), which is also false for a shown message
    // while the dialog itself is not on screen.
    if (m_message->isHidden())
        return std::nullopt;
    return m_message->text();
}

// Needs a secret field, since others have no eye button and m_eye stays null. The mode changes
// first, because the glyph is then picked from the new mode.
void AccountField::toggleHidden() {
    m_edit->setEchoMode(hidden() ? QLineEdit::Normal : QLineEdit::Password);
    // The eye shows what a press would do next: an open eye while the text is hidden.
    m_eye->setGlyph(hidden() ? accountEyeGlyph : accountEyeOffGlyph);
}

AccountErrorBox::AccountErrorBox(QWidget* parent)
    : QWidget(parent)
    , m_text(new AccountRoleText(QString(), 13, accountDangerText, this)) {
    setObjectName(QStringLiteral("accountErrorBox"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    // Aligned to the top so that the icon stays beside the first line when the text wraps.
    row->addWidget(new AccountRoleGlyph(accountErrorGlyph, 18, accountDangerText, this), 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    hide();
}

void AccountErrorBox::setMessage(const std::optional<QString>& message) {
    m_text->setText(message.value_or(QString()));
    setVisible(message.has_value());
}

void AccountErrorBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Children paint after their parent, so this translucent fill ends up beneath the icon and the
    // text.
    p.setBrush(withOpacity(AppColors::of(this).danger, 0.1));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

AccountTextButton::AccountTextButton(const QString& label, AccountColorRole role, std::function<void()> onPressed,
                                     QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_label(label)
    , m_role(role) {
    setObjectName(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    const QFont font = TextStyle::make(14, 600).font();
    // Measured with the same font that paintEvent() draws with, plus 16 on each side. Change both
    // fonts together, or the label no longer fits the fixed width.
    setFixedSize(QFontMetrics(font).horizontalAdvance(label) + 32, 44);
}

void AccountTextButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor color = m_role(AppColors::of(this));
    // The disabled case comes first, so a disabled button under the pointer gets no fill. A press
    // outranks hover and focus with the stronger 0.14.
    if (!isEnabled())
        color = withOpacity(color, 0.45);
    else if (hovered() || keyboardFocus() || pressed()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(color, pressed() ? 0.14 : 0.08));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    p.setPen(color);
    p.setFont(TextStyle::make(14, 600).font());
    p.drawText(rect(), Qt::AlignCenter, m_label);
}

void AccountTextButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange)
        update();
    PressableControl::changeEvent(event);
}

AccountDialogFrame::AccountDialogFrame(ProviderContainer& container, const Look& look,
                                       std::function<void(bool)> onClose, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_onClose(std::move(onClose)) {
    setAccessibleName(look.title);
    // 360 + 2 * 24 = 408, which leaves the body exactly 360 inside the side margins.
    setFixedWidth(accountBodyWidth + 2 * accountDialogPadding);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(accountDialogPadding, accountDialogPadding, accountDialogPadding, 20);
    layout->setSpacing(0);

    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(10);
    if (look.titleGlyph)
        titleRow->addWidget(new AccountRoleGlyph(*look.titleGlyph, 24, accountDangerText, this));
    auto* title = new QLabel(look.title, this);
    title->setObjectName(QStringLiteral("accountDialogTitle"));
    title->setFont(TextStyle::make(20, 700).font());
    titleRow->addWidget(title, 1);
    layout->addLayout(titleRow);
    layout->addSpacing(20);

    m_body = new QVBoxLayout();
    m_body->setSpacing(16);
    layout->addLayout(m_body);
    // setBodyGap() finds this spacer as the item directly before the error box, so nothing may be
    // inserted between the two.
    layout->addSpacing(16);
    m_errorBox = new AccountErrorBox(this);
    layout->addWidget(m_errorBox);
    layout->addSpacing(20);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    actions->addStretch(1);
    m_cancel = new AccountTextButton(
        QStringLiteral("Cancel"), look.cancelRole, [this] { closeWith(false); }, this);
    m_cancel->setObjectName(QStringLiteral("accountDialogCancel"));
    m_submit = new AuthSubmitButton(look.submitLabel, this);
    m_submit->setObjectName(QStringLiteral("accountDialogSubmit"));
    m_submit->setMinimumHeight(44);
    // Short labels still get 112: a hint of 90 becomes 112, one of 150 stays 150.
    m_submit->setMinimumWidth(std::max(112, m_submit->sizeHint().width()));
    actions->addWidget(m_cancel);
    actions->addWidget(m_submit);
    layout->addLayout(actions);
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
}

void AccountDialogFrame::addBodyWidget(QWidget* widget) {
    m_body->addWidget(widget);
    // The fields come first for the keyboard (the dialog opens in the first one), then Cancel, then the action.
    if (auto* field = qobject_cast<AccountField*>(widget)) {
        if (m_lastField)
            setTabOrder(m_lastField, field->edit());
        // Each new field pushes Cancel and submit behind itself. After fields A and B the order is
        // A, B, Cancel, submit. Widgets of another type leave the order alone.
        setTabOrder(field->edit(), m_cancel);
        setTabOrder(m_cancel, m_submit);
        m_lastField = field->edit();
    }
}

void AccountDialogFrame::setBodyGap(int gapBeforeError) {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    const int at = layout->indexOf(m_errorBox);
    if (QLayoutItem* gap = layout->itemAt(at - 1); gap && gap->spacerItem())
        gap->spacerItem()->changeSize(0, gapBeforeError, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // Resizing a spacer does not notify its layout; without this the old gap would stay until
    // something else invalidated it.
    layout->invalidate();
}

// The flag also steers keyPressEvent(), so an override has to call this version, or Escape and
// Enter would act as if no request were running.
void AccountDialogFrame::setSubmitting(bool submitting) {
    m_submitting = submitting;
    m_submit->setBusy(submitting);
    m_cancel->setEnabled(!submitting);
}

void AccountDialogFrame::setErrorText(std::optional<QString> text) {
    m_error = std::move(text);
    m_errorBox->setMessage(m_error);
    // The error box adds or gives back height when it is shown or hidden, so the frame is fitted
    // to its content again.
    adjustSize();
}

void AccountDialogFrame::closeWith(bool changed) {
    if (m_closed)
        return;
    // Set before the callback runs, because closing the overlay can lead back here or to
    // markClosed(). After markClosed() this method does nothing, so the result is not reported
    // twice.
    m_closed = true;
    if (m_onClose)
        m_onClose(changed);
}

void AccountDialogFrame::finishRequest(const std::optional<QString>& failure, const QString& successToast,
                                       ToastTone tone) {
    // The dialog stays open with the typed values in place, ready for another try.
    if (failure) {
        setErrorText(failure);
        setSubmitting(false);
        return;
    }
    ProviderContainer& container = m_container; // the dialog may go with the overlay
    closeWith(true);
    showToast(container, successToast, tone);
}

void AccountDialogFrame::keyPressEvent(QKeyEvent* event) {
    // Cancel is off while a request runs, and so is its key.
    if (event->key() == Qt::Key_Escape && m_submitting) {
        event->accept();
        return;
    }
    // A line edit leaves Enter unaccepted after handling it, so the key arrives here from inside a
    // field too. During a request it starts no second submit.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !m_submitting) {
        event->accept();
        submit();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace korvella
