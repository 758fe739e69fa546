#pragma once

#include "data/writes/create_attempt.h"
#include "features/people/people_dialog_parts.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korvella {

class ProviderContainer;

// What an editor's create brought: the name for "Added <name>", where the toast's "View" goes, and the dialog's
// close with the new record.
struct PeopleEditorCreated {
    QString name;
    std::function<void()> onView;
    std::function<void()> close;
};

// What the person and the organization editors share: the name field, whose text enables the add button, "Cancel",
// the add button's ring while the create runs and the name's first focus. The create closes the dialog with the
// record, also when it waits in the offline queue (its optimistic copy), so the user cannot queue a second one; a
// failure shows its error and keeps the input.
class PeopleEditorDialogBase : public PeopleDialogCard {
    Q_OBJECT
public:
    QLineEdit* nameField() const { return m_name; }
    PeopleEditorAddButton* addButton() const { return m_add; }
    PeopleDialogButton* cancelButton() const { return m_cancel; }
    PeopleEditorFooter* footer() const { return m_footer; }
    bool submitting() const { return m_submitting; }
    // Whether the add button takes a press now: a name that is not blank and no create running.
    bool canSubmit() const;
    // What the add button and Return in the last field do.
    void submit();
    // "Cancel": closes with nothing, also while a create runs (that create completes, unseen).
    void cancel();
    bool isShown() const { return !m_closed; }
    void markClosed() { m_closed = true; }

    QSize sizeHint() const override;

protected:
    PeopleEditorDialogBase(ProviderContainer& container, int maxWidth, QString tag, QWidget* parent);

    void showEvent(QShowEvent* event) override;
    void refreshButton();
    void setSubmitting(bool submitting);

    // The dialog's close with no record.
    virtual void closeEmpty() = 0;
    // Starts the create of what the fields hold; none when its owner went meanwhile. Not a coroutine: the task it
    // returns holds what it needs, since the dialog may go while the create runs.
    virtual QCoro::Task<std::optional<PeopleEditorCreated>> startCreate() = 0;

    ProviderContainer& m_container;
    // The create while the dialog is open: a press after a failed send sends the same record again.
    std::shared_ptr<CreateAttempt> m_createAttempt = std::make_shared<CreateAttempt>();
    PeopleEditorField* m_name = nullptr;
    PeopleDialogButton* m_cancel = nullptr;
    PeopleEditorAddButton* m_add = nullptr;
    PeopleEditorFooter* m_footer = nullptr;

private:
    static QCoro::Task<> runSubmit(QPointer<PeopleEditorDialogBase> dialog);

    int m_maxWidth;
    QString m_tag;
    bool m_submitting = false;
    bool m_focused = false;
    bool m_closed = false;
};

// Shows `dialog` over `context`'s window on the modal barrier; `closeOverlay` is set to what closes it, and
// `finished` runs (only while `context` lives) once it went, dismissed or not.
void showPeopleEditorOverlay(QWidget* context, PeopleEditorDialogBase* dialog,
                             const std::shared_ptr<std::function<void()>>& closeOverlay,
                             std::function<void(bool dismissed)> finished);

// Opens the editor `makeDialog(close)` makes; `onResult` gets the record it closed with, or none when it was
// cancelled or dismissed, and runs only while `context` lives.
template <class Record, class MakeDialog>
void openPeopleEditor(QWidget* context, MakeDialog makeDialog, std::function<void(std::optional<Record>)> onResult) {
    if (!context)
        return;
    auto closeOverlay = std::make_shared<std::function<void()>>();
    auto answer = std::make_shared<std::optional<Record>>();
    PeopleEditorDialogBase* dialog = makeDialog([closeOverlay, answer](std::optional<Record> record) {
        *answer = std::move(record);
        if (*closeOverlay)
            (*closeOverlay)();
    });
    showPeopleEditorOverlay(context, dialog, closeOverlay, [answer, onResult = std::move(onResult)](bool dismissed) {
        if (onResult)
            onResult(dismissed ? std::nullopt : *answer);
    });
}

} // namespace korvella
