// Gallery pages of the organizations list: the flat list (rows with and without the people pill and the website,
// one hovered), the hierarchy with its depths while a child is dragged (a row lit as a drop target and the top's
// bar), the empty page, a search without matches and the archived organizations.
#include "core/state/provider_container.h"
#include "features/people/archived_organizations_screen.h"
#include "features/people/organization_providers.h"
#include "features/people/organization_row.h"
#include "features/people/organization_tree.h"
#include "features/people/organizations_screen.h"
#include "features/people/people_providers.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/scope/provider_scope.h"
#include "ui/gallery.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QVBoxLayout>

using namespace korvella;

namespace {

// The organizations a gallery page shows, loaded without a server.
class GalleryOrganizations : public OrganizationsNotifier {
public:
    // Takes the list by value and moves it in, so the caller's own list is left alone.
    explicit GalleryOrganizations(QList<Organization> organizations)
        : m_organizations(std::move(organizations)) {}
    // There is no co_await in the body, so the list is ready without waiting. The member is
    // copied, not moved out, so a rebuild after an invalidation gives the same organizations
    // again.
    QCoro::Task<QList<Organization>> build(Ref&) override {
        QList<Organization> organizations = m_organizations;
        co_return organizations;
    }

private:
    QList<Organization> m_organizations;
};

// The counterpart for people, which the list needs to count the members of each organization. It
// follows the same pattern, with a copy per build so that it can run again.
class GalleryOrganizationPeople : public PeopleNotifier {
public:
    explicit GalleryOrganizationPeople(QList<PersonWithOrg> people)
        : m_people(std::move(people)) {}
    QCoro::Task<QList<PersonWithOrg>> build(Ref&) override {
        QList<PersonWithOrg> people = m_people;
        co_return people;
    }

private:
    QList<PersonWithOrg> m_people;
};

// Only the presence of archivedAt counts: whatever text it holds, the organization gets the fixed
// date of 1 March 2026. A null color becomes an absent one, not an empty string. Names are read as
// UTF-8 because one of them contains a dash outside Latin-1, while ids and colors are plain ASCII.
Organization galleryOrganization(const char* id, const char* name, std::optional<QString> domain = std::nullopt,
                                 std::optional<QString> parent = std::nullopt, const char* color = nullptr,
                                 std::optional<QString> archivedAt = std::nullopt) {
    return Organization(Organization::Fields{
        .id = QString::fromLatin1(id),
        .name = QString::fromUtf8(name),
        .domain = std::move(domain),
        .color = color ? std::optional<QString>(QString::fromLatin1(color)) : std::nullopt,
        .parentOrganizationId = std::move(parent),
        .createdAt = DateTime::utc(2026, 2, 1),
        .updatedAt = DateTime::utc(2026, 2, 1),
        .archivedAt = archivedAt ? std::optional<DateTime>(DateTime::utc(2026, 3, 1)) : std::nullopt,
    });
}

// Makes 12 + 1 + 3 = 16 people. The organization ids must match those in the lists below, as an
// organization missing from the table has nobody.
QList<PersonWithOrg> galleryOrganizationPeople() {
    QList<PersonWithOrg> people;
    const struct {
        const char* organization;
        int count;
    } members[] = {{"acme", 12}, {"north", 1}, {"labs", 3}};
    // The counter runs on across the groups, which keeps the ids unique: p1 to p12 belong to acme,
    // p13 to north and p14 to p16 to labs.
    int n = 0;
    for (const auto& m : members)
        for (int i = 0; i < m.count; ++i)
            people << PersonWithOrg(PersonWithOrg::Fields{.id = QStringLiteral("p%1").arg(++n),
                                                          .name = QStringLiteral("Person %1").arg(n),
                                                          .organizationId = QString::fromLatin1(m.organization),
                                                          .createdAt = DateTime::utc(2026, 2, 1),
                                                          .updatedAt = DateTime::utc(2026, 2, 1)});
    return people;
}

// Nobody here has a parent, so the list has no depth. Globex has a domain that is present but
// empty and Initech has none at all, which covers both ways of lacking a website. The last entry
// is archived, and it is the one the archived page builds on.
QList<Organization> galleryFlatOrganizations() {
    return {
        galleryOrganization("acme", "Acme Corporation", QStringLiteral("acme.com"), std::nullopt, "#AE5F4D"),
        galleryOrganization("north", "North Wind Traders", QStringLiteral("northwind.example"), std::nullopt,
                            "#6B9DAE"),
        galleryOrganization("globex", "Globex", QString(), std::nullopt, "#D99C3B"),
        galleryOrganization("initech", "Initech — a very long organization name that has to give way at the end"),
        galleryOrganization("old", "Old Shop", QStringLiteral("old.example"), std::nullopt, nullptr,
                            QStringLiteral("archived")),
    };
}

// Three levels: acme holds labs and sales, and labs holds robots. Zeta names itself as its parent,
// a loop that the tree has to cope with. The pages pick the dragged organization by position, 2
// for robots and 3 for sales, so new entries belong at the end.
QList<Organization> galleryHierarchy() {
    return {
        galleryOrganization("acme", "Acme Corporation", QStringLiteral("acme.com"), std::nullopt, "#AE5F4D"),
        galleryOrganization("labs", "Acme Labs", QStringLiteral("labs.acme.com"), QStringLiteral("acme"), "#7B77A0"),
        galleryOrganization("robots", "Robotics team", std::nullopt, QStringLiteral("labs")),
        galleryOrganization("sales", "Acme Sales", std::nullopt, QStringLiteral("acme"), "#D99C3B"),
        galleryOrganization("north", "North Wind Traders", QStringLiteral("northwind.example"), std::nullopt,
                            "#6B9DAE"),
        galleryOrganization("zeta", "Zeta", std::nullopt, QStringLiteral("zeta")),
    };
}

// The container is a child of the canvas, which frees it, so callers must not delete it. Attaching
// it to the canvas as scope also lets a page fetch it again later through providerContainerOf.
ProviderContainer* organizationsGalleryContainer(gallery::Page& page, const QList<Organization>& organizations) {
    std::vector<ProviderOverride> overrides;
    // The lambda holds its own copy of the list, since it may run after the caller's list is gone.
    // Each call makes a new notifier.
    overrides.push_back(organizationsProvider.overrideWith(
        [organizations] { return std::make_shared<GalleryOrganizations>(organizations); }));
    overrides.push_back(peopleProvider.overrideWith(
        [] { return std::make_shared<GalleryOrganizationPeople>(galleryOrganizationPeople()); }));
    auto* container = new ProviderContainer(std::move(overrides), page.canvas);
    setProviderScope(page.canvas, *container);
    return container;
}

// Delivers pending events first and then flushes the providers, six times over, because a flush
// can post new events and an event can change a provider. The 900 ms at the end give animations
// time to finish before the picture is taken.
void organizationsGallerySettle(gallery::Page& page, ProviderContainer& container) {
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents();
        container.flush();
    }
    page.advance(std::chrono::milliseconds(900));
}

// Finds a row's widget by its model key. The result is null when the row has no widget or the
// widget is not a W, so callers check before use. Flat rows use the bare id as key, tree rows the
// id after "tree:".
template <class W> W* organizationsGalleryRow(OrganizationsScreen* screen, const QString& key) {
    return qobject_cast<W*>(screen->list()->widgetForRow(screen->model()->indexOfKey(key)));
}

// Settles before it returns, because row widgets can only be looked up once the organizations have
// loaded and the list is laid out.
OrganizationsScreen* organizationsGalleryScreen(gallery::Page& page, const QList<Organization>& organizations) {
    ProviderContainer* container = organizationsGalleryContainer(page, organizations);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    auto* screen = new OrganizationsScreen(*container, nullptr);
    column->addWidget(screen);
    organizationsGallerySettle(page, *container);
    return screen;
}

// Sends an enter event straight to the row, so the real pointer does not matter. A null row is
// skipped and the page is then drawn without a hover.
void organizationsGalleryHover(QWidget* row) {
    if (!row)
        return;
    QEnterEvent enter(QPointF(40, 20), QPointF(40, 20), row->mapToGlobal(QPointF(40, 20)));
    QCoreApplication::sendEvent(row, &enter);
}

} // namespace

KORVELLA_GALLERY_PAGE(organizations_list, QSize(720, 520), [](gallery::Page& page) {
    OrganizationsScreen* screen = organizationsGalleryScreen(page, galleryFlatOrganizations());
    organizationsGalleryHover(organizationsGalleryRow<OrganizationRow>(screen, QStringLiteral("north")));
    // Time for the hover to fade in, as it begins only after the screen has settled.
    page.advance(std::chrono::milliseconds(300));
});

KORVELLA_GALLERY_PAGE(organizations_hierarchy, QSize(720, 600), [](gallery::Page& page) {
    OrganizationsScreen* screen = organizationsGalleryScreen(page, galleryHierarchy());
    ProviderContainer& container = *providerContainerOf(page.canvas);
    // "Robotics team" on the move: the top's zone opens and lights, and "North Wind Traders" would take it.
    const Organization dragged = galleryHierarchy()[2];
    // The dragged organization is set and settled before the zone is looked up, since the zone
    // opens in answer to this state.
    container.read(draggedOrganizationProvider.notifier()).setState(dragged);
    organizationsGallerySettle(page, container);
    const DragPayload payload = DragPayload::of(dragged);
    // The rows are told directly that a drag has entered, with no real drag running. Nothing sends
    // them a leave, so both stay lit together, which one pointer could not bring about.
    if (auto* zone = organizationsGalleryRow<OrganizationTreeRootDropZone>(screen, QStringLiteral("tree:root")))
        zone->dragEntered(payload);
    if (auto* target = organizationsGalleryRow<OrganizationTreeRow>(screen, QStringLiteral("tree:north")))
        target->dragEntered(payload);
    page.advance(std::chrono::milliseconds(300));
});

KORVELLA_GALLERY_PAGE(organizations_hierarchy_at_rest, QSize(720, 520), [](gallery::Page& page) {
    OrganizationsScreen* screen = organizationsGalleryScreen(page, galleryHierarchy());
    ProviderContainer& container = *providerContainerOf(page.canvas);
    // A drag is on, but not over the zone: it shows where to drop.
    container.read(draggedOrganizationProvider.notifier()).setState(galleryHierarchy()[3]);
    organizationsGallerySettle(page, container);
    // The hover goes to the inner row, not to the tree row around it, as the event is sent to
    // exactly the widget given.
    if (auto* labs = organizationsGalleryRow<OrganizationTreeRow>(screen, QStringLiteral("tree:labs")))
        organizationsGalleryHover(labs->row());
    page.advance(std::chrono::milliseconds(300));
});

// The card under the pointer while a row is dragged, over the page it was lifted from.
KORVELLA_GALLERY_PAGE(organizations_drag_card, QSize(720, 260), [](gallery::Page& page) {
    OrganizationsScreen* screen = organizationsGalleryScreen(page, galleryHierarchy());
    auto* labs = organizationsGalleryRow<OrganizationTreeRow>(screen, QStringLiteral("tree:labs"));
    // Without the row there is no image to show, so the page stays the plain tree.
    if (!labs)
        return;
    // The label floats above the page outside the column layout, so it has to be sized, placed and
    // shown by hand. A child added to a parent that is already visible stays hidden until show is
    // called.
    auto* card = new QLabel(page.canvas);
    card->setPixmap(labs->dragImage());
    card->adjustSize();
    card->move(180, 120);
    card->show();
    page.advance(std::chrono::milliseconds(100));
});

// Only the organizations are empty; the people provider still returns its 16, whose organizations
// are then unknown.
KORVELLA_GALLERY_PAGE(organizations_empty, QSize(720, 520),
                      [](gallery::Page& page) { organizationsGalleryScreen(page, {}); });

KORVELLA_GALLERY_PAGE(organizations_no_match, QSize(720, 420), [](gallery::Page& page) {
    OrganizationsScreen* screen = organizationsGalleryScreen(page, galleryFlatOrganizations());
    screen->setSearchShown(true);
    // The blanks around the word show how the screen treats untrimmed input; no sample
    // organization contains "zebra" either way.
    screen->setQuery(QStringLiteral("  zebra "));
    organizationsGallerySettle(page, *providerContainerOf(page.canvas));
});

KORVELLA_GALLERY_PAGE(organizations_search, QSize(720, 420), [](gallery::Page& page) {
    OrganizationsScreen* screen = organizationsGalleryScreen(page, galleryHierarchy());
    screen->setSearchShown(true);
    // Three names contain the word: Acme Corporation, Acme Labs and Acme Sales. Robotics team does
    // not, although it sits below Acme Labs.
    screen->setQuery(QStringLiteral("acme"));
    organizationsGallerySettle(page, *providerContainerOf(page.canvas));
});

KORVELLA_GALLERY_PAGE(organizations_archived, QSize(720, 360), [](gallery::Page& page) {
    QList<Organization> organizations = galleryFlatOrganizations();
    // With Old Shop from the flat list this makes two archived organizations. The four active ones
    // stay in the data, so the page also shows that they are left out.
    organizations << galleryOrganization("gone", "Gone Ltd", std::nullopt, std::nullopt, nullptr,
                                         QStringLiteral("archived"));
    ProviderContainer* container = organizationsGalleryContainer(page, organizations);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new ArchivedOrganizationsScreen(*container, nullptr));
    organizationsGallerySettle(page, *container);
});
