#pragma once

#include "data/models/habit.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace korvella {

class DialogTextButton;

// "Log " + unit, else "Log amount".
QString logAmountDialogTitle(const Habit& habit);
// The typed amount: the trimmed text as a number, none when empty or unreadable.
std::optional<double> parseLogAmount(const QString& text);

// The card of the log-amount dialog: one "Amount" field with the unit after it, "Cancel" and "Log". It only
// reports; the overlay that shows it closes with the answer.
class LogAmountDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 340;

    LogAmountDialog(const Habit& habit, std::function<void(std::optional<double>)> onDone, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QLineEdit* field() const { return m_field; }
    QWidget* logButton() const { return m_log; }
    DialogTextButton* cancelButton() const { return m_cancel; }
    // "Log" (and Enter): the field's amount, or none.
    void confirm();
    void cancel();

    QSize sizeHint() const override { return size(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_title;
    std::function<void(std::optional<double>)> m_onDone;
    QLineEdit* m_field;
    DialogTextButton* m_cancel;
    QWidget* m_log;
};

// Shows the dialog over `anchor`'s window on the modal barrier; `done` gets the amount typed, or none on "Cancel",
// a tap beside, Escape or a text that is no number. Called only while `anchor` is there.
void openLogAmountDialog(QWidget* anchor, const Habit& habit, std::function<void(std::optional<double>)> done);

} // namespace korvella
