#pragma once

#include "core/time/date.h"
#include "data/models/goal.h"
#include "shared/components/menus/context_menu.h"
#include "shared/components/pickers/date_picker_dialog.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace korvella {

// The goal page's overflow menu for `goal`: "Edit target" (not for yes/no and deadline goals), "Set target
// date", "Add cover image" or "Change cover image", a divider and "Delete" in the danger colour.
QList<ContextMenuEntry> goalDetailMenuEntries(const Goal& goal);

// The "Target value" field's text: the shortest decimal text that reads back as the value, a whole number with
// ".0" (1000 → "1000.0", 2.5 → "2.5"); empty without a target.
QString goalTargetValueText(std::optional<double> value);
// The typed target: a finite number in decimal notation, else none.
std::optional<double> parseGoalTargetValue(const QString& text);

// The update the "Edit target" dialog sends, or none when the value is not a number. The unit goes only with
// money and count goals: trimmed, "" when emptied (which clears it).
std::optional<UpdateGoalRequest> goalTargetUpdate(const Goal& goal, const QString& valueText, const QString& unitText);
// The update of the cover image dialog's answer: the trimmed address, "" (which removes the cover) when empty.
UpdateGoalRequest goalCoverUpdate(const QString& fieldText);

// The target date picker of `goal`: opening on its target day, else today plus 30 days; from 1 January 2020 to
// today plus 3650 days. A stored day outside that span opens on the nearest day inside it.
DatePickerRequest goalTargetDateRequest(const Goal& goal, Date today);

// A card of the goal page's dialogs: a title, the fields and the actions at the bottom right. It only reports;
// the overlay that shows it closes with the answer.
class GoalFieldsDialog : public QWidget {
    Q_OBJECT
public:
    struct Action {
        QString label;
        QString value;
        std::optional<QColor> color;
        bool filled = false;
    };
    GoalFieldsDialog(QString title, QList<Action> actions, std::function<void(QString)> onAction,
                     QWidget* parent = nullptr);

    // A labelled text field, in the order of the calls; the first takes the focus when the dialog opens.
    QLineEdit* addField(const QString& label, const QString& hint, const QString& text);
    const QString& title() const { return m_title; }
    QStringList actionLabels() const;
    // Presses the action answering `value`, as a tap does (tests, keyboard).
    void choose(const QString& value);
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void finishLayout();

    QString m_title;
    QList<Action> m_actions;
    std::function<void(QString)> m_onAction;
    QList<QLineEdit*> m_fields;
    QWidget* m_fieldsBox;
    QWidget* m_buttons;
};

// The cover image dialog over `context`'s window, its field holding the goal's cover address; "Remove" only when
// the goal has one. `done` gets the field's text on "Save", "" on "Remove", nothing on "Cancel" or a tap beside.
void showCoverImageDialog(QWidget* context, const Goal& goal, std::function<void(std::optional<QString>)> done);

// The "Edit target" dialog: "Target value" and, unless the goal is a percentage goal, "Unit (e.g. USD, books)".
// `done` gets both texts on "Save", nothing otherwise.
struct GoalTargetAnswer {
    QString value;
    QString unit;
};
void showEditTargetDialog(QWidget* context, const Goal& goal,
                          std::function<void(std::optional<GoalTargetAnswer>)> done);

// The delete dialog's text: what happens, and that the toast after it offers Undo.
QString goalDeleteDialogText();
// "Delete goal?": `done` gets true on "Delete", false on "Cancel" or a tap beside.
void showDeleteGoalDialog(QWidget* context, std::function<void(bool)> done);

} // namespace korvella
