#pragma once

#include "core/state/subscription.h"
#include "data/models/organization.h"
#include "data/models/person.h"
#include "features/people/people_dialog_parts.h"
#include "shared/components/search/pressable_control.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace korvella {

class ProviderContainer;

// The person editor's organization chip: the chosen organization's name with a small close mark, in its colour
// on that colour at 15 %; "Organization" in the secondary text colour while nothing active is chosen (also for
// an archived preset, which the editor still sends). A tap anywhere on it runs `onTap`; the mark clears nothing.
class EditorOrganizationChip : public PressableControl {
    Q_OBJECT
public:
    EditorOrganizationChip(ProviderContainer& container, std::function<void()> onTap, QWidget* parent = nullptr);

    void setOrganizationId(std::optional<QString> organizationId);
    // The active organization the chosen id names, if any.
    const std::optional<Organization>& shown() const { return m_shown; }
    // "Organization", or the shown organization's name.
    QString label() const;
    QColor ink() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void lookUp();

    std::optional<QString> m_organizationId;
    QList<Organization> m_active;
    std::optional<Organization> m_shown;
    Subscription m_organizations;
};

// The person editor: a name, an optional e-mail and an optional organization; "Cancel" and "Add person". The
// create closes the dialog with the person, also when it waits in the offline queue (its optimistic copy), so
// the user cannot queue a second one; a failure shows its error and keeps the input.
class PersonEditorDialog : public PeopleDialogCard {
    Q_OBJECT
public:
    static constexpr int maxWidth = 480;
    static constexpr int nameMaxLength = 255;
    static constexpr int emailMaxLength = 254;

    // `close` ends the dialog with the created person, or none.
    PersonEditorDialog(ProviderContainer& container, std::optional<QString> presetOrganizationId,
                       std::function<void(std::optional<PersonWithOrg>)> close, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* emailField() const { return m_email; }
    EditorOrganizationChip* organizationChip() const { return m_chip; }
    PeopleEditorAddButton* addButton() const { return m_add; }
    PeopleDialogButton* cancelButton() const { return m_cancel; }
    PeopleEditorFooter* footer() const { return m_footer; }
    const std::optional<QString>& organizationId() const { return m_organizationId; }
    bool submitting() const { return m_submitting; }
    // Whether "Add person" takes a press now: a name that is not blank and no create running.
    bool canSubmit() const;
    // What "Add person" and Return in the e-mail field do.
    void submit();
    // "Cancel": closes with no person, also while a create runs (that create completes, unseen).
    void cancel();
    // The chip's picker: an answer becomes the organization ("" none), a dismissal keeps it.
    void pickOrganization();
    bool isShown() const { return !m_closed; }
    void markClosed() { m_closed = true; }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend QCoro::Task<> runPersonEditorSubmit(QPointer<PersonEditorDialog> dialog);
    void setSubmitting(bool submitting);
    void refreshButton();
    void setOrganizationId(std::optional<QString> organizationId);

    ProviderContainer& m_container;
    std::function<void(std::optional<PersonWithOrg>)> m_close;
    std::optional<QString> m_organizationId;
    PeopleEditorField* m_name;
    PeopleEditorField* m_email;
    EditorOrganizationChip* m_chip;
    PeopleDialogButton* m_cancel;
    PeopleEditorAddButton* m_add;
    PeopleEditorFooter* m_footer;
    bool m_submitting = false;
    bool m_focused = false;
    bool m_closed = false;
};

// Opens the person editor over `context`'s window on the modal barrier; `onResult` gets the created person, or
// none when it was cancelled or dismissed, and runs only while `context` lives.
void showPersonEditorDialog(QWidget* context, ProviderContainer& container, std::optional<QString> presetOrganizationId,
                            std::function<void(std::optional<PersonWithOrg>)> onResult);

} // namespace korvella
