#pragma once

#include "core/state/subscription.h"
#include "data/models/organization.h"
#include "data/models/person.h"
#include "features/people/detail_text_form.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/utils/quit_saves.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace korvella {

class AnimationController;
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
class PersonDetailScreen : public QWidget {
    Q_OBJECT
public:
    enum Field { name, email, phone, role, notes };

    PersonDetailScreen(ProviderContainer& container, RouteNavigator* navigator, PersonWithOrg person,
                       QWidget* parent = nullptr);

    // The list's newer copy.
    void setPerson(const PersonWithOrg& person);
    const PersonWithOrg& person() const { return m_person; }
    const DetailTextForm& form() const { return m_form; }
    bool isDirty() const { return m_form.isDirty(); }
    // What leaving after an archive or a delete does; by default one page back, else "/people".
    void setLeaveHandler(std::function<void()> leave) { m_leave = std::move(leave); }

    // Sends the edits when there are any: true when nothing needed saving or the save went through, false (an
    // error toast shown, the edits kept) when it failed or the name is empty.
    static QCoro::Task<bool> savePendingEdits(QPointer<PersonDetailScreen> self);

    void openMenu();
    // A menu value: "archive" or "delete".
    void runMenuChoice(const QString& value);
    void toggleArchive();
    // Asks first; only "Delete" goes on.
    void confirmDelete();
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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QCoro::Task<bool> leaveGuardRun(QPointer<PersonDetailScreen> self, Leaving way);
    static QCoro::Task<> saveOnQuit(QPointer<PersonDetailScreen> self);
    static QCoro::Task<> toggleArchiveRun(QPointer<PersonDetailScreen> self);
    static QStringList textsOf(const PersonWithOrg& person);
    void edited(Field field, const QString& text);
    void offerListed();
    void showFormTexts();
    void applyPerson();
    void leave();

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    QString m_location;
    PersonWithOrg m_person;
    DetailTextForm m_form{5};
    std::function<void()> m_leave;
    bool m_saving = false;
    // Set once the page is left without its edits (a delete): the leave guard lets it go unsaved.
    bool m_discarded = false;

    IconButton* m_menu = nullptr;
    PersonDetailAvatar* m_avatar = nullptr;
    PeopleDetailLineEdit* m_name = nullptr;
    PersonOrganizationLine* m_organizationLine = nullptr;
    PersonContactField* m_email = nullptr;
    PersonContactField* m_phone = nullptr;
    PersonContactField* m_role = nullptr;
    PeopleNotesField* m_notes = nullptr;
    Subscription m_organizations;
    LeaveGuards::Registration m_leaveGuard;
    // Closing the window or quitting sends the edits too.
    QuitSaves::Registration m_quitSave;
};

// The page of "/people/<id>": loading, the error with its retry, the person, a spinner while the person's delete
// waits (never "Person not found" for a person being deleted) and "Person not found". A newer copy in the list
// reaches the shown screen.
class PersonDetailPage : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, error, person, pendingDelete, notFound };

    PersonDetailPage(ProviderContainer& container, RouteNavigator* navigator, QString personId,
                     QWidget* parent = nullptr);

    State state() const { return m_state; }
    PersonDetailScreen* screen() const { return m_screen; }
    const QString& personId() const { return m_personId; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void showScreen(const PersonWithOrg& person);
    void showState(State state);
    void dropBody();
    void leave();

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    QString m_personId;
    QString m_location;
    State m_state = State::loading;
    // Set once the person left through its own menu: a spinner in its place until the page closes (or Undo brings
    // the person back while it is still shown).
    bool m_left = false;
    bool m_ready = false;
    QVBoxLayout* m_root;
    QPointer<QWidget> m_body;
    QPointer<PersonDetailScreen> m_screen;
    Subscription m_people;
    Subscription m_pending;
};

} // namespace korvella
