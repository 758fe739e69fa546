#pragma once

#include "core/state/subscription.h"
#include "data/models/organization.h"
#include "data/models/person.h"
#include "features/people/people_detail_base.h"
#include "shared/components/rows/add_entity_row.h"
#include "shared/components/sidebar/route_navigator.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace korvella {

class AliasesEditor;
class CreationDateLink;
class IconButton;
class OrganizationHeaderAvatar;
class OrganizationParentSection;
class PeopleCountPill;
class PeopleDetailLineEdit;
class PeopleDetailTextArea;
class PeopleNotesField;
class PersonRow;
class PersonRowEntrances;
class ProviderContainer;

// The "Add person" row of an organization's people: a menu just below it offers "Add existing person" (the picker,
// then the person joins the organization) and "Create new person" (the editor with this organization preset, then
// the new person's page through `openPerson`). Failures show the error toast while the row is shown.
class AddPersonToOrganizationRow : public AddEntityRow {
    Q_OBJECT
public:
    AddPersonToOrganizationRow(ProviderContainer& container, QString organizationId,
                               std::function<void(const QString& personId)> openPerson, QWidget* parent = nullptr);

    void openMenu();
    // A menu value: "existing" or "create".
    void runChoice(const QString& value);

private:
    ProviderContainer& m_container;
    QString m_organizationId;
    std::function<void(const QString&)> m_openPerson;
};

// One organization on a page of its own, edited in place: the name, website and notes are saved when the page is
// left by any way (back, the sidebar, a link, the palette: its leave guard) and before an archive; a failed save
// keeps the page and the edits. Around them: the avatar (the customise dialog), the parent and sub-organizations,
// the people with their add row, and the note row. A newer copy from the list shows while nothing is typed; once
// edited, the fields keep the user's text until it is saved.
class OrganizationDetailScreen : public PeopleDetailScreenBase {
    Q_OBJECT
public:
    enum Field { name, website, notes };
    static constexpr int kEntranceStep = 25;
    static constexpr int kEntranceSteps = 10;

    OrganizationDetailScreen(ProviderContainer& container, RouteNavigator* navigator, Organization organization,
                             QWidget* parent = nullptr);

    void setOrganization(const Organization& organization);
    const Organization& organization() const { return m_organization; }

    // Sends the edits when there are any: true when nothing needed saving or the save went through, false (an
    // error toast shown, the edits kept) when it failed or the name is empty.
    static QCoro::Task<bool> commitEdits(QPointer<OrganizationDetailScreen> self);

    void openMenu();
    void deleteOrganization();
    void pickParent();
    void customize();
    void openOrganization(const QString& id);
    void openPerson(const QString& id);

    PeopleDetailTextArea* nameField() const { return m_name; }
    PeopleDetailLineEdit* websiteField() const { return m_website; }
    PeopleNotesField* notesField() const { return m_notes; }
    AliasesEditor* aliasesEditor() const { return m_aliases; }
    CreationDateLink* creationDateLink() const { return m_createdOn; }
    OrganizationHeaderAvatar* avatar() const { return m_avatar; }
    OrganizationParentSection* parentSection() const { return m_parent; }
    AddPersonToOrganizationRow* addPersonRow() const { return m_addPerson; }
    IconButton* menuButton() const { return m_menu; }
    // The people shown, in their order; the count pill's number (none while it is hidden); "No people yet".
    QList<PersonRow*> personRows() const { return m_personRows; }
    std::optional<int> peopleCount() const;
    bool showsNoPeople() const;
    // The entrance delay of the person row at `index`: 25 ms a row, the same from the tenth row on.
    static int entranceDelayMs(int index);

private:
    static QStringList textsOf(const Organization& organization);
    QString recordId() const override { return m_organization.id(); }
    QString recordName() const override { return m_organization.name(); }
    bool recordArchived() const override { return m_organization.archivedAt().has_value(); }
    QStringList recordTexts() const override { return textsOf(m_organization); }
    qint64 recordVersion() const override { return m_organization.version(); }
    void showFormTexts() override;
    QCoro::Task<std::optional<qint64>> startUpdate(const QStringList& trimmed, qint64 expectedVersion) override;
    std::optional<std::pair<QStringList, qint64>> listedCopy(const QString& id) const override;
    QCoro::Task<> startArchive(const QString& id, bool archiving) override;
    bool startDeleteShowingUndo() override;
    QWidget* block(QWidget* content, QMargins margins);
    void showPeople(const QList<PersonWithOrg>& people);

    Organization m_organization;

    IconButton* m_menu = nullptr;
    QVBoxLayout* m_column = nullptr;
    OrganizationHeaderAvatar* m_avatar = nullptr;
    PeopleDetailTextArea* m_name = nullptr;
    PeopleDetailLineEdit* m_website = nullptr;
    PeopleNotesField* m_notes = nullptr;
    AliasesEditor* m_aliases = nullptr;
    CreationDateLink* m_createdOn = nullptr;
    OrganizationParentSection* m_parent = nullptr;
    PeopleCountPill* m_peopleCount = nullptr;
    QVBoxLayout* m_peopleColumn = nullptr;
    QWidget* m_noPeople = nullptr;
    QList<PersonRow*> m_personRows;
    std::shared_ptr<PersonRowEntrances> m_entrances;
    AddPersonToOrganizationRow* m_addPerson = nullptr;
    Subscription m_people;
};

// The page of "/organizations/<id>": loading, the error with its retry, the organization (archived ones too), a
// spinner while its delete waits (never "not found" for one being deleted) and "Organization not found".
class OrganizationDetailPage : public PeopleDetailPageBase {
    Q_OBJECT
public:
    enum class State { loading, error, organization, pendingDelete, notFound };

    OrganizationDetailPage(ProviderContainer& container, RouteNavigator* navigator, QString organizationId,
                           QWidget* parent = nullptr);

    State state() const { return State(int(shows())); }
    OrganizationDetailScreen* screen() const { return static_cast<OrganizationDetailScreen*>(shownScreen()); }
    const QString& organizationId() const { return m_recordId; }

private:
    void rebuild() override;
    void showScreen(const Organization& organization);
    std::exception_ptr listError() const override;
    void reloadList() override;

    Subscription m_organizations;
};

} // namespace korvella
