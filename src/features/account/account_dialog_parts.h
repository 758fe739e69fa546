#pragma once

#include "shared/components/overlay/toast.h"
#include "shared/components/search/pressable_control.h"

#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace korvella {

struct AppColors;
class AuthSubmitButton;
class IconButton;
class ProviderContainer;

// Which palette slot a painted part of the account dialogs takes; read at paint time, so it follows the theme.
using AccountColorRole = QColor (*)(const AppColors&);
QColor accountSecondaryText(const AppColors& colors);
QColor accountDangerText(const AppColors& colors);
QColor accountPrimaryText(const AppColors& colors);

// Plain text that wraps to the width it gets, painted in a palette slot.
class AccountRoleText : public QWidget {
    Q_OBJECT
public:
    AccountRoleText(const QString& text, qreal size, AccountColorRole role, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QFont m_font;
    AccountColorRole m_role;
};

// One glyph of the icon font in a palette slot.
class AccountRoleGlyph : public QWidget {
    Q_OBJECT
public:
    AccountRoleGlyph(char32_t glyph, int size, AccountColorRole role, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t m_glyph;
    int m_size;
    AccountColorRole m_role;
};

// A labelled one-line field with an icon in front; a secret one has an eye button ("Show or hide password") that
// shows or hides the text. Its check runs only when asked (on submit), its message shows under it.
class AccountField : public QWidget {
    Q_OBJECT
public:
    AccountField(const QString& label, char32_t icon, bool secret, QWidget* parent = nullptr);
    QLineEdit* edit() const { return m_edit; }
    QString text() const { return m_edit->text(); }
    void setText(const QString& text) { m_edit->setText(text); }
    const QString& label() const { return m_label; }
    // Shows the message under the field (none: hides it); true when there is none.
    bool showMessage(const std::optional<QString>& message);
    std::optional<QString> message() const;
    bool hidden() const { return m_edit->echoMode() == QLineEdit::Password; }
    void toggleHidden();
    IconButton* eyeButton() const { return m_eye; }

private:
    QString m_label;
    QLineEdit* m_edit;
    IconButton* m_eye = nullptr;
    AccountRoleText* m_message;
};

// The failure of a request inside a dialog: an error icon and the wrapped text in the destructive colour, on a
// light tint of it.
class AccountErrorBox : public QWidget {
    Q_OBJECT
public:
    explicit AccountErrorBox(QWidget* parent = nullptr);
    void setMessage(const std::optional<QString>& message);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AccountRoleText* m_text;
};

// A dialog's text button whose label takes a palette slot; dimmed while disabled.
class AccountTextButton : public PressableControl {
    Q_OBJECT
public:
    AccountTextButton(const QString& label, AccountColorRole role, std::function<void()> onPressed,
                      QWidget* parent = nullptr);
    const QString& label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_label;
    AccountColorRole m_role;
};

// What the credential and deletion dialogs share: the title (with an icon when given), the body of at most 360, the
// error box after the fields, "Cancel" beside the filled submit button, which shows a white ring while submitting.
// `onClose` closes the overlay the dialog sits in, with whether the change was made.
class AccountDialogFrame : public QWidget {
    Q_OBJECT
public:
    bool submitting() const { return m_submitting; }
    const std::optional<QString>& errorText() const { return m_error; }
    AuthSubmitButton* submitButton() const { return m_submit; }
    AccountTextButton* cancelButton() const { return m_cancel; }
    // The overlay went (Cancel, a click outside, Escape): nothing is shown any more once a request ends.
    void markClosed() { m_closed = true; }
    bool closed() const { return m_closed; }
    ProviderContainer& container() const { return m_container; }
    virtual void submit() = 0;
    // After the request: the failure in the error box and the buttons back, or the dialog closed with true and the
    // toast shown.
    void finishRequest(const std::optional<QString>& failure, const QString& successToast, ToastTone tone);

protected:
    struct Look {
        QString title;
        std::optional<char32_t> titleGlyph;
        QString submitLabel;
        AccountColorRole cancelRole;
    };
    AccountDialogFrame(ProviderContainer& container, const Look& look, std::function<void(bool)> onClose,
                       QWidget* parent);
    // The body's column: fields go here, before the error box.
    void addBodyWidget(QWidget* widget);
    void setBodyGap(int gapBeforeError);
    virtual void setSubmitting(bool submitting);
    void setErrorText(std::optional<QString> text);
    void closeWith(bool changed);
    void keyPressEvent(QKeyEvent* event) override;

    ProviderContainer& m_container;

private:
    QVBoxLayout* m_body = nullptr;
    AccountErrorBox* m_errorBox = nullptr;
    AccountTextButton* m_cancel = nullptr;
    AuthSubmitButton* m_submit = nullptr;
    QWidget* m_lastField = nullptr;
    std::function<void(bool)> m_onClose;
    std::optional<QString> m_error;
    bool m_submitting = false;
    bool m_closed = false;
};

} // namespace korvella
