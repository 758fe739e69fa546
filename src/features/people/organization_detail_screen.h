#pragma once

#include "core/state/subscription.h"
#include "data/models/organization.h"
#include "data/models/person.h"
#include "features/people/detail_text_form.h"
#include "shared/components/rows/add_entity_row.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/utils/quit_saves.h"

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
class OrganizationDetailScreen : public QWidget {
    Q_OBJECT
public:
    enum Field { name, website, notes };
    static constexpr int kEntranceStep = 25;
    static constexpr int kEntranceSteps = 10;

    OrganizationDetailScreen(ProviderContainer& container, RouteNavigator* navigator, Organization organization,
                             QWidget* parent = nullptr);

    void setOrganization(const Organization& organization);
    const Organization& organization() const { return m_organization; }
    const DetailTextForm& form() const { return m_form; }
    bool isDirty() const { return m_form.isDirty(); }
    // What leaving after an archive or a delete does; by default one page back, else "/organizations".
    void setLeaveHandler(std::function<void()> leave) { m_leave = std::move(leave); }

    // Sends the edits when there are any: true when nothing needed saving or the save went through, false (an
    // error toast shown, the edits kept) when it failed or the name is empty.
    static QCoro::Task<bool> commitEdits(QPointer<OrganizationDetailScreen> self);

    void openMenu();
    // A menu value: "archive" or "delete".
    void runMenuChoice(const QString& value);
    void toggleArchive();
    // Asks first; only "Delete" goes on. The edits are not saved.
    void confirmDelete();
    void deleteOrganization();
    void pickParent();
    void customize();
    void openOrganization(const QString& id);
    void openPerson(const QString& id);

    PeopleDetailTextArea* nameField() const { return m_name; }
    PeopleDetailLineEdit* websiteField() const { return m_website; }
    PeopleNotesField* notesField() const { return m_notes; }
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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QCoro::Task<bool> leaveGuardRun(QPointer<OrganizationDetailScreen> self, Leaving way);
    static QCoro::Task<> saveOnQuit(QPointer<OrganizationDetailScreen> self);
    static QCoro::Task<> toggleArchiveRun(QPointer<OrganizationDetailScreen> self);
    static QStringList textsOf(const Organization& organization);
    QWidget* block(QWidget* content, QMargins margins);
    void edited(Field field, const QString& text);
    void offerListed();
    void showFormTexts();
    void showPeople(const QList<PersonWithOrg>& people);
    void leave();

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    QString m_location;
    Organization m_organization;
    DetailTextForm m_form{3};
    std::function<void()> m_leave;
    bool m_saving = false;
    // Set once the page is left without its edits (a delete): the leave guard lets it go unsaved.
    bool m_discarded = false;

    IconButton* m_menu = nullptr;
    QVBoxLayout* m_column = nullptr;
    OrganizationHeaderAvatar* m_avatar = nullptr;
    PeopleDetailTextArea* m_name = nullptr;
    PeopleDetailLineEdit* m_website = nullptr;
    PeopleNotesField* m_notes = nullptr;
    OrganizationParentSection* m_parent = nullptr;
    PeopleCountPill* m_peopleCount = nullptr;
    QVBoxLayout* m_peopleColumn = nullptr;
    QWidget* m_noPeople = nullptr;
    QList<PersonRow*> m_personRows;
    std::shared_ptr<PersonRowEntrances> m_entrances;
    AddPersonToOrganizationRow* m_addPerson = nullptr;
    Subscription m_people;
    LeaveGuards::Registration m_leaveGuard;
    // Closing the window or quitting sends the edits too.
    QuitSaves::Registration m_quitSave;
};

// The page of "/organizations/<id>": loading, the error with its retry, the organization (archived ones too), a
// spinner while its delete waits (never "not found" for one being deleted) and "Organization not found".
class OrganizationDetailPage : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, error, organization, pendingDelete, notFound };

    OrganizationDetailPage(ProviderContainer& container, RouteNavigator* navigator, QString organizationId,
                           QWidget* parent = nullptr);

    State state() const { return m_state; }
    OrganizationDetailScreen* screen() const { return m_screen; }
    const QString& organizationId() const { return m_organizationId; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void showScreen(const Organization& organization);
    void showState(State state);
    void dropBody();
    void leave();

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    QString m_organizationId;
    QString m_location;
    State m_state = State::loading;
    // Set once the organization left through its own menu: a spinner in its place until the page closes (or Undo
    // brings it back while it is still shown).
    bool m_left = false;
    bool m_ready = false;
    QVBoxLayout* m_root;
    QPointer<QWidget> m_body;
    QPointer<OrganizationDetailScreen> m_screen;
    Subscription m_organizations;
    Subscription m_pending;
};

} // namespace korvella
