// Gallery pages of the people and organization dialogs: both editors (empty and filled, wide and compact), the
// customise dialog, both pickers (with rows, empty, with a query nothing matches) and the parent chooser.
#include "app/app_theme.h"
#include "core/state/provider_container.h"
#include "features/people/choose_parent_organization_dialog.h"
#include "features/people/customize_organization_dialog.h"
#include "features/people/organization_editor_dialog.h"
#include "features/people/organization_providers.h"
#include "features/people/people_pickers.h"
#include "features/people/people_providers.h"
#include "features/people/person_editor_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/search/search_field.h"
#include "ui/gallery.h"

#include <QLineEdit>

#include <memory>
#include <vector>

using namespace korvella;

namespace {

// Color and icon are passed on as raw text without a check, which is what lets the sample list
// include values that cannot be parsed.
Organization peopleDialogGalleryOrganization(const char* id, const char* name, std::optional<QString> color,
                                             std::optional<QString> icon, std::optional<QString> domain = {}) {
    Organization::Fields f;
    f.id = QString::fromLatin1(id);
    f.name = QString::fromUtf8(name);
    f.color = std::move(color);
    f.icon = std::move(icon);
    f.domain = std::move(domain);
    return Organization(std::move(f));
}

// The organization's id and name are independent of each other, so a person can have an id without
// a name.
PersonWithOrg peopleDialogGalleryPerson(const char* id, const char* name, std::optional<QString> email,
                                        std::optional<QString> organizationId = {},
                                        std::optional<QString> organizationName = {}) {
    PersonWithOrg::Fields f;
    f.id = QString::fromLatin1(id);
    f.name = QString::fromUtf8(name);
    f.email = std::move(email);
    f.organizationId = std::move(organizationId);
    f.organizationName = std::move(organizationName);
    return PersonWithOrg(std::move(f));
}

// Covers the cases of a row: everything set, a lower-case name without a website, no color or
// icon, a name too long for the width, and last a color and an icon that are not valid values. The
// parent chooser page takes the second entry by position, so keep the order.
QList<Organization> peopleDialogGalleryOrganizations() {
    return {
        peopleDialogGalleryOrganization("o1", "Acme Corporation", QStringLiteral("#AE5F4D"), QStringLiteral("61195"),
                                        QStringLiteral("acme.io")),
        peopleDialogGalleryOrganization("o2", "north wind traders", QStringLiteral("#6B9DAE"), std::nullopt),
        peopleDialogGalleryOrganization("o3", "Globex", std::nullopt, std::nullopt, QStringLiteral("globex.com")),
        peopleDialogGalleryOrganization("o4", "Initech and a name far too long to fit in the row at all",
                                        QStringLiteral("#7B77A0"), QStringLiteral("61585"),
                                        QStringLiteral("initech.example.org")),
        peopleDialogGalleryOrganization("o5", "Hooli", QStringLiteral("#zz"), QStringLiteral("abc")),
    };
}

// Covers each mix of email and organization: both, only an organization, only an email, and
// neither. Bo is in o2, the organization the picker pages add people to.
QList<PersonWithOrg> peopleDialogGalleryPeople() {
    // The two hex escapes in the last name are the UTF-8 bytes of an accented capital E. The
    // escape ends at the "m" because that is no hex digit; a name going on with a letter from a to
    // f would need the literal split.
    return {
        peopleDialogGalleryPerson("p1", "Ann Lee", QStringLiteral("ann@acme.io"), QStringLiteral("o1"),
                                  QStringLiteral("Acme Corporation")),
        peopleDialogGalleryPerson("p2", "bo chen", std::nullopt, QStringLiteral("o2"),
                                  QStringLiteral("north wind traders")),
        peopleDialogGalleryPerson("p3", "Marta Ruiz", QStringLiteral("marta@example.com")),
        peopleDialogGalleryPerson("p4", "\xC3\x89mile Zola", std::nullopt),
    };
}

// A container whose lists are the given ones, kept for the gallery's run, with the page's theme and scope.
ProviderContainer& peopleDialogGalleryContainer(gallery::Page& page, QList<Organization> organizations,
                                                QList<PersonWithOrg> people) {
    // Applied before any dialog is opened, so that it is built in the page's colors from the
    // start.
    AppTheme::forBrightness(page.dark ? Brightness::dark : Brightness::light).applyTo(page.canvas->window());
    // Grows by one container per page and is never emptied, as dialogs go on using their container
    // after the builder has returned.
    static std::vector<std::unique_ptr<ProviderContainer>> kept;
    kept.push_back(std::make_unique<ProviderContainer>(
        std::vector<ProviderOverride>{activeOrganizationsProvider.overrideWithValue(std::move(organizations)),
                                      activePeopleProvider.overrideWithValue(std::move(people))}));
    setProviderScope(page.canvas, *kept.back());
    return *kept.back();
}

// Returns the content of the top overlay as a T, or null when no overlay is open or it holds
// another type. It must be called after the dialog is opened, and finds only the latest one.
template <class T> T* peopleDialogGalleryTop(gallery::Page& page) {
    Overlay* top = OverlayHost::of(page.canvas)->topOverlay();
    return top ? qobject_cast<T*>(top->content()) : nullptr;
}

// Time moves on by 500 ms in two steps, so that something started during the first still has 400
// ms to finish.
void peopleDialogGallerySettle(gallery::Page& page) {
    page.advance(std::chrono::milliseconds(100));
    page.advance(std::chrono::milliseconds(400));
}

// Opens the editor without an organization, as for a new one, and fills it through its own fields,
// so the dialog reacts to the values as it would to a user.
void peopleDialogGalleryOrganizationEditor(gallery::Page& page, bool filled) {
    ProviderContainer& container = peopleDialogGalleryContainer(page, {}, {});
    showOrganizationEditorDialog(page.canvas, container, {});
    if (auto* editor = peopleDialogGalleryTop<OrganizationEditorDialog>(page); editor && filled) {
        editor->nameField()->setText(QStringLiteral("Acme Corporation"));
        editor->websiteField()->setText(QStringLiteral("acme.io"));
        // The same color as the "#6B9DAE" used in the sample lists, given here as a QColor.
        editor->chooseColor(QColor(0x6B, 0x9D, 0xAE));
        // Hex F091 is 61585 in decimal, the number that the sample organizations hold as text in
        // their icon field.
        editor->chooseIcon(0xF091);
    }
    peopleDialogGallerySettle(page);
}

// Accepts null, so the result of the top lookup can be passed in directly; the page then keeps
// whatever is open.
void peopleDialogGalleryQuery(gallery::Page& page, PeoplePickerCard* picker, const QString& query) {
    if (!picker)
        return;
    picker->searchField()->input()->setText(query);
    // Qt sends textEdited only for typing and not for setText, so it is emitted by hand. Without
    // it a picker that listens to this signal would show the text but not filter by it.
    emit picker->searchField()->input()->textEdited(query);
    peopleDialogGallerySettle(page);
}

} // namespace

KORVELLA_GALLERY_PAGE(people_dialogs_person_editor, QSize(720, 320), [](gallery::Page& page) {
    // The editor needs organizations to choose from but no people, so the second list stays empty.
    ProviderContainer& container = peopleDialogGalleryContainer(page, peopleDialogGalleryOrganizations(), {});
    showPersonEditorDialog(page.canvas, container, std::nullopt, {});
    peopleDialogGallerySettle(page);
});

KORVELLA_GALLERY_PAGE(people_dialogs_person_editor_filled, QSize(720, 320), [](gallery::Page& page) {
    ProviderContainer& container = peopleDialogGalleryContainer(page, peopleDialogGalleryOrganizations(), {});
    // The organization is chosen by id when the dialog opens and is looked up in the container's
    // list; the text fields are filled afterwards.
    showPersonEditorDialog(page.canvas, container, QStringLiteral("o1"), {});
    if (auto* editor = peopleDialogGalleryTop<PersonEditorDialog>(page)) {
        editor->nameField()->setText(QStringLiteral("Ann Lee"));
        editor->emailField()->setText(QStringLiteral("ann@acme.io"));
    }
    peopleDialogGallerySettle(page);
});

KORVELLA_GALLERY_PAGE(people_dialogs_person_editor_compact, QSize(440, 320), [](gallery::Page& page) {
    ProviderContainer& container = peopleDialogGalleryContainer(page, peopleDialogGalleryOrganizations(), {});
    // Combines the narrow page with the organization whose name is far too long, the hardest case
    // for the layout.
    showPersonEditorDialog(page.canvas, container, QStringLiteral("o4"), {});
    if (auto* editor = peopleDialogGalleryTop<PersonEditorDialog>(page))
        editor->nameField()->setText(QStringLiteral("Marta Ruiz"));
    peopleDialogGallerySettle(page);
});

KORVELLA_GALLERY_PAGE(people_dialogs_organization_editor, QSize(720, 320),
                      [](gallery::Page& page) { peopleDialogGalleryOrganizationEditor(page, false); });

KORVELLA_GALLERY_PAGE(people_dialogs_organization_editor_filled, QSize(720, 320),
                      [](gallery::Page& page) { peopleDialogGalleryOrganizationEditor(page, true); });

// The same filled editor as on the page before, 440 wide instead of 720, so any difference comes
// from the width.
KORVELLA_GALLERY_PAGE(people_dialogs_organization_editor_compact, QSize(440, 340),
                      [](gallery::Page& page) { peopleDialogGalleryOrganizationEditor(page, true); });

KORVELLA_GALLERY_PAGE(people_dialogs_customize, QSize(520, 760), [](gallery::Page& page) {
    ProviderContainer& container = peopleDialogGalleryContainer(page, {}, {});
    // The organization is passed in directly, so it need not be in the container, whose lists are
    // empty here.
    openCustomizeOrganizationDialog(
        page.canvas, container,
        peopleDialogGalleryOrganization("o1", "Acme Corporation", QStringLiteral("#6B9DAE"), QStringLiteral("61585")));
    peopleDialogGallerySettle(page);
});

// Neither color nor icon is set, so the dialog has to show its fallbacks for both.
KORVELLA_GALLERY_PAGE(people_dialogs_customize_no_icon, QSize(520, 760), [](gallery::Page& page) {
    ProviderContainer& container = peopleDialogGalleryContainer(page, {}, {});
    openCustomizeOrganizationDialog(page.canvas, container,
                                    peopleDialogGalleryOrganization("o2", "north wind", std::nullopt, std::nullopt));
    peopleDialogGallerySettle(page);
});

KORVELLA_GALLERY_PAGE(people_dialogs_organization_picker, QSize(560, 640), [](gallery::Page& page) {
    ProviderContainer& container = peopleDialogGalleryContainer(page, peopleDialogGalleryOrganizations(), {});
    // Globex, the current choice, has no color and no icon, so the marked row is also the plainest
    // one.
    showOrganizationPicker(page.canvas, container, QStringLiteral("o3"), {});
    peopleDialogGallerySettle(page);
});

KORVELLA_GALLERY_PAGE(people_dialogs_organization_picker_empty, QSize(560, 420), [](gallery::Page& page) {
    // There are no organizations at all, which differs from the next page, where some exist but
    // the query hides them.
    ProviderContainer& container = peopleDialogGalleryContainer(page, {}, {});
    showOrganizationPicker(page.canvas, container, std::nullopt, {});
    peopleDialogGallerySettle(page);
});

KORVELLA_GALLERY_PAGE(people_dialogs_organization_picker_no_match, QSize(560, 420), [](gallery::Page& page) {
    ProviderContainer& container = peopleDialogGalleryContainer(page, peopleDialogGalleryOrganizations(), {});
    showOrganizationPicker(page.canvas, container, std::nullopt, {});
    // Appears in none of the five names or websites.
    peopleDialogGalleryQuery(page, peopleDialogGalleryTop<OrganizationPicker>(page), QStringLiteral("zeppelin"));
});

KORVELLA_GALLERY_PAGE(people_dialogs_person_picker, QSize(560, 560), [](gallery::Page& page) {
    ProviderContainer& container = peopleDialogGalleryContainer(page, {}, peopleDialogGalleryPeople());
    // The people are offered for o2, where Bo already belongs, while Ann is in another
    // organization and the other two are in none.
    AddExistingPersonPicker::open(page.canvas, container, QStringLiteral("o2"), {});
    peopleDialogGallerySettle(page);
});

KORVELLA_GALLERY_PAGE(people_dialogs_person_picker_empty, QSize(560, 420), [](gallery::Page& page) {
    // The only person already belongs to o1, the organization being added to, so nobody is left to
    // offer although the list is not empty.
    ProviderContainer& container = peopleDialogGalleryContainer(
        page, {}, {peopleDialogGalleryPerson("p1", "Ann Lee", std::nullopt, QStringLiteral("o1"))});
    AddExistingPersonPicker::open(page.canvas, container, QStringLiteral("o1"), {});
    peopleDialogGallerySettle(page);
});

KORVELLA_GALLERY_PAGE(people_dialogs_person_picker_no_match, QSize(560, 420), [](gallery::Page& page) {
    ProviderContainer& container = peopleDialogGalleryContainer(page, {}, peopleDialogGalleryPeople());
    AddExistingPersonPicker::open(page.canvas, container, QStringLiteral("o2"), {});
    // Close to "Zola" but not part of it: the two share only their first two letters.
    peopleDialogGalleryQuery(page, peopleDialogGalleryTop<AddExistingPersonPicker>(page), QStringLiteral("zoe"));
});

KORVELLA_GALLERY_PAGE(people_dialogs_parent_picker, QSize(560, 560), [](gallery::Page& page) {
    // Called for the theme and the scope alone. The chooser gets its organizations as an argument,
    // so the container's lists can stay empty.
    peopleDialogGalleryContainer(page, {}, {});
    showParentOrganizationPicker(page.canvas, peopleDialogGalleryOrganizations(), QStringLiteral("o3"), {});
    peopleDialogGallerySettle(page);
});

KORVELLA_GALLERY_PAGE(people_dialogs_parent_picker_no_parent, QSize(560, 360), [](gallery::Page& page) {
    peopleDialogGalleryContainer(page, {}, {});
    // Offers a single organization, "north wind traders", and passes no current parent, so none of
    // the organizations is marked.
    showParentOrganizationPicker(page.canvas, {peopleDialogGalleryOrganizations().at(1)}, std::nullopt, {});
    peopleDialogGallerySettle(page);
});

KORVELLA_GALLERY_PAGE(people_dialogs_organization_picker_long, QSize(560, 700), [](gallery::Page& page) {
    QList<Organization> many;
    // Twenty-four rows are more than fit in the height, so the list has to scroll. The temporary
    // byte arrays live until the end of the whole append statement, long enough for the helper to
    // copy their text.
    for (int i = 1; i <= 24; ++i)
        many.append(
            peopleDialogGalleryOrganization(QByteArray("o").append(QByteArray::number(i)).constData(),
                                            QByteArray("Organization ").append(QByteArray::number(i)).constData(),
                                            QStringLiteral("#8E6B8E"), std::nullopt));
    ProviderContainer& container = peopleDialogGalleryContainer(page, many, {});
    // The chosen row is the second in the list, near the top, so its mark can be seen without
    // scrolling.
    showOrganizationPicker(page.canvas, container, QStringLiteral("o2"), {});
    peopleDialogGallerySettle(page);
});
