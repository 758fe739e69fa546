#pragma once

#include "core/state/subscription.h"
#include "data/models/organization.h"
#include "data/models/person.h"
#include "features/people/people_dialog_parts.h"
#include "features/people/people_editor_base.h"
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
class PersonEditorDialog : public PeopleEditorDialogBase {
    Q_OBJECT
public:
    static constexpr int maxWidth = 480;
    static constexpr int nameMaxLength = 255;
    static constexpr int emailMaxLength = 254;

    // `close` ends the dialog with the created person, or none.
    PersonEditorDialog(ProviderContainer& container, std::optional<QString> presetOrganizationId,
                       std::function<void(std::optional<PersonWithOrg>)> close, QWidget* parent = nullptr);

    QLineEdit* emailField() const { return m_email; }
    EditorOrganizationChip* organizationChip() const { return m_chip; }
    const std::optional<QString>& organizationId() const { return m_organizationId; }
    // The chip's picker: an answer becomes the organization ("" none), a dismissal keeps it.
    void pickOrganization();

private:
    void closeEmpty() override;
    QCoro::Task<std::optional<PeopleEditorCreated>> startCreate() override;
    void setOrganizationId(std::optional<QString> organizationId);

    std::function<void(std::optional<PersonWithOrg>)> m_close;
    std::optional<QString> m_organizationId;
    PeopleEditorField* m_email;
    EditorOrganizationChip* m_chip;
};

// Opens the person editor over `context`'s window on the modal barrier; `onResult` gets the created person, or
// none when it was cancelled or dismissed, and runs only while `context` lives.
void showPersonEditorDialog(QWidget* context, ProviderContainer& container, std::optional<QString> presetOrganizationId,
                            std::function<void(std::optional<PersonWithOrg>)> onResult);

} // namespace korvella
