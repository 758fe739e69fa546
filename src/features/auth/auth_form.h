#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace korvella {

class LoadingSpinner;
class ProviderContainer;

// One labelled text field of the auth forms, with its validator's message under it.
class AuthField : public QWidget {
    Q_OBJECT
public:
    using Validator = std::function<std::optional<QString>(const QString&)>;
    AuthField(const QString& label, char32_t icon, Validator validator, QWidget* parent = nullptr);
    QLineEdit* edit() const { return m_edit; }
    QString text() const { return m_edit->text(); }
    void setText(const QString& text) { m_edit->setText(text); }
    // Runs the validator and shows its message; true when the field passes.
    bool validate();
    QString errorText() const;
    // An eye button that flips the obscured state, with the tooltip "Show or hide password".
    void makePassword();
    bool obscured() const { return m_edit->echoMode() == QLineEdit::Password; }
    void toggleObscured();

private:
    QLineEdit* m_edit;
    QLabel* m_error;
    Validator m_validator;
};

// The light red box with the server's error text.
class AuthErrorBox : public QWidget {
    Q_OBJECT
public:
    explicit AuthErrorBox(QWidget* parent = nullptr);
    void setMessage(const QString& message);
    QString message() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_text;
};

// The filled submit button: its label, or a small white ring while busy (then it cannot be pressed).
class AuthSubmitButton : public QPushButton {
    Q_OBJECT
public:
    AuthSubmitButton(const QString& label, QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool busy() const { return m_busy; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_label;
    LoadingSpinner* m_spinner;
    bool m_busy = false;
};

// The folded "Advanced" part of both forms with the server URL field.
class ServerUrlSection : public QWidget {
    Q_OBJECT
public:
    ServerUrlSection(ProviderContainer& container, bool withReset, QWidget* parent = nullptr);
    AuthField* field() const { return m_field; }
    bool open() const { return m_open; }
    void setOpen(bool open);
    // A folded field is not validated.
    bool validate();
    // Applies a changed URL before a request: true to go on. A refused URL shows the warning toast.
    bool apply();

private:
    void updateReset();
    ProviderContainer& m_container;
    QPushButton* m_toggle;
    AuthField* m_field;
    QPushButton* m_reset = nullptr;
    bool m_open = false;
};

} // namespace korvella
