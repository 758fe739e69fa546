#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

// One answer of a choice dialog: its label, the value it answers with, an optional colour (the theme's text colour
// otherwise) and whether it is the filled main button.
struct DialogChoice {
    QString label;
    QString value;
    std::optional<QColor> color;
    bool filled = false;
};

// A small question in the window: a title, a wrapped text and its answers as buttons in a row at the bottom right.
// It only reports the chosen value; the overlay that shows it closes with it.
class ChoiceDialog : public QWidget {
    Q_OBJECT
public:
    ChoiceDialog(QString title, QString text, QList<DialogChoice> choices, std::function<void(QString)> onChosen,
                 QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    const QString& text() const { return m_text; }
    QStringList labels() const;
    // Presses the button that answers `value` (tests, keyboard).
    void choose(const QString& value);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int textHeight() const;

    QString m_title;
    QString m_text;
    QList<DialogChoice> m_choices;
    std::function<void(QString)> m_onChosen;
    QList<QWidget*> m_buttons;
};

// Asks over `context`'s window; `onAnswer` gets the chosen value, or nothing when the dialog is dismissed (Escape, a
// click outside). It runs only while `context` is still there.
void askChoice(QWidget* context, QString title, QString text, QList<DialogChoice> choices,
               std::function<void(std::optional<QString>)> onAnswer);

} // namespace korvella
