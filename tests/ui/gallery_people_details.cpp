// Gallery pages of the person and organization pages: filled ones (a person with an organization and contacts, an
// organization with a parent, sub-organizations and people), archived ones, and both "not found" pages.
#include "core/state/provider_container.h"
#include "features/people/organization_detail_screen.h"
#include "features/people/person_detail_screen.h"
#include "shared/components/scope/provider_scope.h"
#include "support/people_view_rig.h"
#include "ui/gallery.h"

#include <QCoreApplication>
#include <QVBoxLayout>

using namespace korvella;

namespace {

// Acme under Holdings, with two sub-organizations and three people; Ann with her contacts; Dee archived. The rig
// lives as long as the page's canvas (its pages go first), so it ends while the application still runs.
test::PeopleViewRig& peopleDetailsGalleryRig(gallery::Page& page) {
    // The widget's destructor deletes its children before the destroyed signal goes out, so the
    // pages that use the rig's container and navigator are gone when the lambda deletes it.
    auto* kept = new test::PeopleViewRig();
    QObject::connect(page.canvas, &QObject::destroyed, [kept] { delete kept; });
    test::PeopleViewRig& rig = *kept;
    // The last argument is the parent's id: o1 sits under o0, and o2 and o3 sit under o1 in turn.
    // Fields the helper does not take are added to the JSON afterwards.
    Json acme = test::organizationJson(QStringLiteral("o1"), QStringLiteral("Acme Industries"), QStringLiteral("o0"));
    acme["domain"] = "acme.example";
    acme["notes"] = "Supplier of anvils and rockets since 1949. Quarterly review in March.";
    acme["color"] = "#AE5F4D";
    // Has no parent, no children and no people, so its page shows the archived state together with
    // empty sections.
    Json archived = test::organizationJson(QStringLiteral("o9"), QStringLiteral("Initech"));
    archived["archived_at"] = "2026-02-01T00:00:00.000Z";
    archived["color"] = "#7B77A0";
    archived["icon"] = "61195";
    // The two sub-organizations differ in case on purpose of order: sorted by raw characters "Acme
    // Rockets" comes first, as here, while ignoring case puts "acme labs" first.
    rig.server.organizations = {
        test::organizationJson(QStringLiteral("o0"), QStringLiteral("Holdings Group")),
        acme,
        test::organizationJson(QStringLiteral("o2"), QStringLiteral("Acme Rockets"), QStringLiteral("o1")),
        test::organizationJson(QStringLiteral("o3"), QStringLiteral("acme labs"), QStringLiteral("o1")),
        archived,
    };
    // The organization's name is passed along with its id, and the two must agree with the entry
    // above, as the person carries a copy of the name.
    Json ann = test::personJson(QStringLiteral("p1"), QStringLiteral("Ann Lee"), QStringLiteral("o1"),
                                QStringLiteral("Acme Industries"));
    ann["email"] = "ann.lee@acme.example";
    ann["phone"] = "+1 555 0100";
    ann["role"] = "Head of purchasing";
    ann["notes"] = "Met at the spring fair. Prefers calls in the morning.";
    // Bo has only a role and Cy only an email, so the people rows of Acme show different second
    // details next to Ann, who has everything.
    Json bo = test::personJson(QStringLiteral("p2"), QStringLiteral("Bo Chen"), QStringLiteral("o1"),
                               QStringLiteral("Acme Industries"));
    bo["role"] = "Engineer";
    Json cy = test::personJson(QStringLiteral("p3"), QStringLiteral("Cy Marsh"), QStringLiteral("o1"),
                               QStringLiteral("Acme Industries"));
    cy["email"] = "cy@acme.example";
    // Belongs to no organization, so Acme's page counts three people and not four.
    Json dee = test::personJson(QStringLiteral("p4"), QStringLiteral("Dee Park"));
    dee["archived_at"] = "2026-02-01T00:00:00.000Z";
    dee["phone"] = "+44 20 7946 0000";
    rig.server.people = {ann, bo, cy, dee};
    // Loads only after both lists are in place; entries added to the server later would not be
    // part of this load.
    rig.load();
    return rig;
}

// Each turn delivers events, flushes the providers and then moves time on by 100 ms, 600 ms in
// all. The steps are mixed because a page may start further loads once its first data has arrived.
void peopleDetailsGallerySettle(gallery::Page& page, test::PeopleViewRig& rig) {
    for (int turn = 0; turn < 6; ++turn) {
        QCoreApplication::processEvents();
        rig.container->flush();
        page.advance(std::chrono::milliseconds(100));
    }
}

// Every call builds a fresh rig, so pages do not affect each other. An id that no person has is
// allowed and leads to the "not found" page.
void showPersonDetailGalleryPage(gallery::Page& page, const QString& id) {
    test::PeopleViewRig& rig = peopleDetailsGalleryRig(page);
    setProviderScope(page.canvas, *rig.container);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new PersonDetailPage(*rig.container, &rig.navigator, id, page.canvas));
    peopleDetailsGallerySettle(page, rig);
}

// Works like the person variant. The page gets a pointer to the rig's navigator, which is valid
// for the page's whole life because the rig goes last.
void showOrganizationDetailGalleryPage(gallery::Page& page, const QString& id) {
    test::PeopleViewRig& rig = peopleDetailsGalleryRig(page);
    setProviderScope(page.canvas, *rig.container);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new OrganizationDetailPage(*rig.container, &rig.navigator, id, page.canvas));
    peopleDetailsGallerySettle(page, rig);
}

} // namespace

// The fullest case: the parent o0, the children o2 and o3, and the people p1 to p3 all point to or
// from o1.
KORVELLA_GALLERY_PAGE(people_details_organization, QSize(800, 1060),
                      [](gallery::Page& page) { showOrganizationDetailGalleryPage(page, QStringLiteral("o1")); });

KORVELLA_GALLERY_PAGE(people_details_organization_archived, QSize(600, 760),
                      [](gallery::Page& page) { showOrganizationDetailGalleryPage(page, QStringLiteral("o9")); });

// No entry of the rig has this id, and the data is otherwise loaded as usual, so the page shows a
// missing organization and not a failed load.
KORVELLA_GALLERY_PAGE(people_details_organization_not_found, QSize(600, 520),
                      [](gallery::Page& page) { showOrganizationDetailGalleryPage(page, QStringLiteral("missing")); });

KORVELLA_GALLERY_PAGE(people_details_person, QSize(800, 820),
                      [](gallery::Page& page) { showPersonDetailGalleryPage(page, QStringLiteral("p1")); });

// Dee has a phone number but no email, role, notes or organization, so most of the page is in its
// unfilled form.
KORVELLA_GALLERY_PAGE(people_details_person_archived, QSize(600, 760),
                      [](gallery::Page& page) { showPersonDetailGalleryPage(page, QStringLiteral("p4")); });

KORVELLA_GALLERY_PAGE(people_details_person_not_found, QSize(600, 520),
                      [](gallery::Page& page) { showPersonDetailGalleryPage(page, QStringLiteral("missing")); });
