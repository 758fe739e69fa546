#pragma once

#include "core/state/subscription.h"
#include "data/models/organization.h"
#include "data/models/person.h"
#include "features/people/people_detail_base.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/sidebar/route_navigator.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace korvella {

class AliasesEditor;
class AnimationController;
class CreationDateLink;
class IconButton;
class PeopleDetailLineEdit;
class PeopleNotesField;
class ProviderContainer;

// The person's circle on its page: 88 across, the id's colour at 15 % with the initials of the stored name in it.
class PersonDetailAvatar : public QWidget {
    Q_OBJECT
public:
    explicit PersonDetailAvatar(QWidget* parent = nullptr);
    void setPerson(const QString& id, const QString& name);
    const QString& initials() const { return m_initials; }
    QSize sizeHint() const override { return {88, 88}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_initials;
    QColor m_color;
};

// The line under the person's name: its active organization in the accent colour with a chevron, or "Add
// organization" muted when it has none (or that organization is archived or gone). A tap runs `onPressed`.
class PersonOrganizationLine : public PressableControl {
    Q_OBJECT
public:
    explicit PersonOrganizationLine(std::function<void()> onPressed, QWidget* parent = nullptr);
    void setOrganization(std::optional<Organization> organization);
    // The text shown: the organization's name or "Add organization".
    QString text() const;
    bool showsOrganization() const { return m_organization.has_value(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Organization> m_organization;
};

// One contact row of the person page: its icon, a one-line field hinted with its label and, while the row can copy
// and the field holds text, a copy mark. A press on the row beside the field runs `onCopy`.
class PersonContactField : public QWidget {
    Q_OBJECT
public:
    PersonContactField(char32_t glyph, QString label, bool copyable, Qt::InputMethodHints hints,
                       QWidget* parent = nullptr);

    const QString& label() const { return m_label; }
    PeopleDetailLineEdit* field() const { return m_field; }
    // Whether the stored value can be copied now (a copyable row whose stored value is not empty).
    void setCanCopy(bool canCopy);
    bool canCopy() const { return m_canCopy; }
    bool showsCopyMark() const;

    std::function<void()> onCopy;

    QSize sizeHint() const override { return {320, 48}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followHighlight();

    char32_t m_glyph;
    QString m_label;
    bool m_copyable;
    bool m_canCopy = false;
    bool m_hovered = false;
    PeopleDetailLineEdit* m_field;
    AnimationController* m_highlight;
};

// One person on a page of its own, edited in place: the name, e-mail, phone, role and notes are saved when the
// page is left by any way (back, the sidebar, a link, the palette: its leave guard) and before an archive; a failed
// save keeps the page and the edits. The organization changes at once through its picker. A newer copy from the
// list shows while nothing is typed; once edited, the fields keep the user's text until it is saved.
class PersonDetailScreen : public PeopleDetailScreenBase {
    Q_OBJECT
public:
    enum Field { name, email, phone, role, notes };

    PersonDetailScreen(ProviderContainer& container, RouteNavigator* navigator, PersonWithOrg person,
                       QWidget* parent = nullptr);

    // The list's newer copy.
    void setPerson(const PersonWithOrg& person);
    const PersonWithOrg& person() const { return m_person; }

    // Sends the edits when there are any: true when nothing needed saving or the save went through, false (an
    // error toast shown, the edits kept) when it failed or the name is empty.
    static QCoro::Task<bool> savePendingEdits(QPointer<PersonDetailScreen> self);

    void openMenu();
    void deletePerson();
    void pickOrganization();
    // The contact row's copy: the stored value, never the unsaved text.
    void copyContact(Field field);

    PeopleDetailLineEdit* nameField() const { return m_name; }
    PersonContactField* contactField(Field field) const;
    PeopleNotesField* notesField() const { return m_notes; }
    PersonOrganizationLine* organizationLine() const { return m_organizationLine; }
    PersonDetailAvatar* avatar() const { return m_avatar; }
    IconButton* menuButton() const { return m_menu; }
    AliasesEditor* aliasesEditor() const { return m_aliases; }
    CreationDateLink* creationDateLink() const { return m_createdOn; }

private:
    static QStringList textsOf(const PersonWithOrg& person);
    QString recordId() const override { return m_person.id(); }
    QString recordName() const override { return m_person.name(); }
    bool recordArchived() const override { return m_person.archivedAt().has_value(); }
    QStringList recordTexts() const override { return textsOf(m_person); }
    qint64 recordVersion() const override { return m_person.version(); }
    void showFormTexts() override;
    QCoro::Task<std::optional<qint64>> startUpdate(const QStringList& trimmed, qint64 expectedVersion) override;
    std::optional<std::pair<QStringList, qint64>> listedCopy(const QString& id) const override;
    QCoro::Task<> startArchive(const QString& id, bool archiving) override;
    bool startDeleteShowingUndo() override;
    void applyPerson();

    PersonWithOrg m_person;

    IconButton* m_menu = nullptr;
    PersonDetailAvatar* m_avatar = nullptr;
    PeopleDetailLineEdit* m_name = nullptr;
    PersonOrganizationLine* m_organizationLine = nullptr;
    PersonContactField* m_email = nullptr;
    PersonContactField* m_phone = nullptr;
    PersonContactField* m_role = nullptr;
    PeopleNotesField* m_notes = nullptr;
    AliasesEditor* m_aliases = nullptr;
    CreationDateLink* m_createdOn = nullptr;
    Subscription m_organizations;
};

// The page of "/people/<id>": loading, the error with its retry, the person, a spinner while the person's delete
// waits (never "Person not found" for a person being deleted) and "Person not found". A newer copy in the list
// reaches the shown screen.
class PersonDetailPage : public PeopleDetailPageBase {
    Q_OBJECT
public:
    enum class State { loading, error, person, pendingDelete, notFound };

    PersonDetailPage(ProviderContainer& container, RouteNavigator* navigator, QString personId,
                     QWidget* parent = nullptr);

    State state() const { return State(int(shows())); }
    PersonDetailScreen* screen() const { return static_cast<PersonDetailScreen*>(shownScreen()); }
    const QString& personId() const { return m_recordId; }

private:
    void rebuild() override;
    void showScreen(const PersonWithOrg& person);
    std::exception_ptr listError() const override;
    void reloadList() override;

    Subscription m_people;
};

} // namespace korvella
