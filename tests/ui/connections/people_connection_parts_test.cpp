/*
 * Checks that the person and organization pages show the item's aliases editor and its creation
 * date. Items are put on a fake server and loaded before a page is built; a click on the date is
 * then followed to the route the navigator receives.
 */
#include "features/connections/aliases_editor.h"
#include "features/connections/creation_date_link.h"
#include "features/people/organization_detail_screen.h"
#include "features/people/person_detail_screen.h"
#include "support/people_fixtures.h"
#include "support/people_view_rig.h"
#include "support/qt_printers.h"

#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Both pages carry the item's aliases and the day it was made, which opens that day's page.
TEST(PeopleConnectionParts, PersonAndOrganizationPagesShowAliasesAndTheCreationDate) {
    test::PeopleViewRig rig;
    Json ann = test::personJson(QStringLiteral("p1"), QStringLiteral("Ann Lee"));
    // Noon UTC falls on the same calendar day in time zones up to twelve hours behind and just
    // under twelve ahead, so the expected day does not hinge on where the test runs.
    ann["created_at"] = "2025-03-05T12:00:00.000Z";
    Json acme = test::organizationJson(QStringLiteral("o1"), QStringLiteral("Acme"));
    acme["created_at"] = "2024-11-23T12:00:00.000Z";
    rig.server.people = {ann};
    rig.server.organizations = {acme};
    rig.load();
    rig.showColumnWindow();

    auto* person = new PersonDetailPage(*rig.container, &rig.navigator, QStringLiteral("p1"), rig.window.get());
    rig.place(person);
    ASSERT_TRUE(person->screen());
    ASSERT_TRUE(person->screen()->aliasesEditor());
    // The editor must be bound to both type and id, since the id alone does not say which kind of
    // item the aliases belong to.
    EXPECT_EQ(person->screen()->aliasesEditor()->item(), (EntityKey{QStringLiteral("person"), QStringLiteral("p1")}));
    CreationDateLink* personDate = person->screen()->creationDateLink();
    ASSERT_TRUE(personDate);
    EXPECT_EQ(personDate->label(), QStringLiteral("Mar 5, 2025"));
    QTest::mouseClick(personDate, Qt::LeftButton);
    // Looks at the latest navigation only. On an empty list the index is -1 and value() gives an
    // empty string, so a click that did nothing fails the check instead of reading out of bounds.
    EXPECT_EQ(rig.navigator.went.value(rig.navigator.went.size() - 1), QStringLiteral("push /dates/2025-03-05"));
    // Removes the first page before the second is placed in the same window.
    delete person;

    auto* organization =
        new OrganizationDetailPage(*rig.container, &rig.navigator, QStringLiteral("o1"), rig.window.get());
    rig.place(organization);
    ASSERT_TRUE(organization->screen());
    ASSERT_TRUE(organization->screen()->aliasesEditor());
    EXPECT_EQ(organization->screen()->aliasesEditor()->item(),
              (EntityKey{QStringLiteral("organization"), QStringLiteral("o1")}));
    CreationDateLink* organizationDate = organization->screen()->creationDateLink();
    ASSERT_TRUE(organizationDate);
    EXPECT_EQ(organizationDate->label(), QStringLiteral("Nov 23, 2024"));
    QTest::mouseClick(organizationDate, Qt::LeftButton);
    EXPECT_EQ(rig.navigator.went.value(rig.navigator.went.size() - 1), QStringLiteral("push /dates/2024-11-23"));
}

} // namespace
} // namespace korvella
