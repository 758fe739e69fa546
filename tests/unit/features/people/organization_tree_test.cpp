/*
 * Checks how a flat list of organizations becomes an indented tree and which drags between its
 * rows are taken. Short text notations stand for both the input list and the resulting tree, so
 * that a rule fits in one line of the table. The tree has to hold each organization once even when
 * parent links point nowhere or run in a circle. The drop checks ask about a single row or the top
 * level, with the dragged organization as the last argument.
 */
#include "features/people/organization_tree.h"
#include "support/people_fixtures.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace korvella {
namespace {

// "b<P" is the organization "b" under "P"; the name is the id.
QList<Organization> organizationsFromNotation(const char* notation) {
    QList<Organization> organizations;
    // "b<P" splits into the id and its parent; a token without "<" has one part and gets no
    // parent. Empty text gives no tokens and so an empty list.
    for (const QString& token : QString::fromLatin1(notation).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = token.split(QLatin1Char('<'));
        organizations << Organization::fromJson(test::organizationJson(
            parts[0], parts[0], parts.size() > 1 ? std::optional<QString>(parts[1]) : std::nullopt));
    }
    return organizations;
}

// "P A(1) b(1)": each name with its depth when below the top.
QString treeNotation(const QList<OrganizationTreeEntry>& entries) {
    QStringList out;
    for (const OrganizationTreeEntry& entry : entries)
        out << (entry.depth == 0 ? entry.organization.name()
                                 : entry.organization.name() + QStringLiteral("(%1)").arg(entry.depth));
    return out.join(QLatin1Char(' '));
}

struct OrganizationTreeCase {
    const char* rule;
    const char* organizations;
    const char* expected;
};

class OrganizationTreeEntries : public ::testing::TestWithParam<OrganizationTreeCase> {};

// The same tree whatever order the list came in (names never tie here), and every organization exactly once.
TEST_P(OrganizationTreeEntries, FollowsTheParentLinks) {
    QList<Organization> organizations = organizationsFromNotation(GetParam().organizations);
    for (int pass = 0; pass < 2; ++pass) {
        const QList<OrganizationTreeEntry> entries = organizationTreeEntries(organizations);
        EXPECT_EQ(treeNotation(entries), QString::fromLatin1(GetParam().expected))
            << GetParam().rule << (pass ? " (input reversed)" : "");
        QStringList shown;
        for (const OrganizationTreeEntry& entry : entries)
            shown << entry.organization.id();
        QStringList given;
        for (const Organization& organization : organizations)
            given << organization.id();
        shown.sort();
        given.sort();
        EXPECT_EQ(shown, given) << GetParam().rule << ": every organization once";
        // Turns the list round for the second pass, which must give the same tree.
        std::reverse(organizations.begin(), organizations.end());
    }
}

// In the last loop case a hangs from c, c from b and b from a, so none of them is below a real top
// and all three are placed there in name order. d is only a branch of the loop, so it stays under
// b at depth 1.
INSTANTIATE_TEST_SUITE_P(
    Rules, OrganizationTreeEntries,
    ::testing::Values(
        OrganizationTreeCase{"siblings in name order, ignoring case", "b<P P A<P", "P A(1) b(1)"},
        OrganizationTreeCase{"the top level in name order too", "beta gamma<Alpha Alpha", "Alpha gamma(1) beta"},
        OrganizationTreeCase{"each child right after its parent, deeper levels deeper", "C<B B<A A D", "A B(1) C(2) D"},
        OrganizationTreeCase{"a parent not among them (archived, deleted) puts it at the top", "x<gone y<x z",
                             "x y(1) z"},
        OrganizationTreeCase{"one naming itself is at the top", "s<s t", "s t"},
        OrganizationTreeCase{"two naming each other are both at the top", "a<b b<a", "a b"},
        OrganizationTreeCase{"a child hanging from a loop stays under its parent", "a<b b<a c<a", "a c(1) b"},
        OrganizationTreeCase{"a longer loop with a branch", "a<c b<a c<b d<b", "a b d(1) c"},
        OrganizationTreeCase{"no parents: a flat top level", "m k l", "k l m"},
        OrganizationTreeCase{"nothing", "", ""}));

TEST(OrganizationTreeDrops, ARowRefusesItselfAndItsOwnChildrenAndTheTopOnlyTakesChildren) {
    // The indexes below follow the order of this notation: P on top, c under it, g under c, and x
    // on its own.
    const QList<Organization> o = organizationsFromNotation("P c<P g<c x");
    const Organization &parent = o[0], &child = o[1], &grandchild = o[2], &other = o[3];
    EXPECT_FALSE(organizationRowTakesDrop(parent, parent)) << "itself";
    EXPECT_FALSE(organizationRowTakesDrop(parent, child)) << "already its child";
    EXPECT_TRUE(organizationRowTakesDrop(grandchild, parent)) << "a descendant is refused on drop, not on hover";
    // Allowed because g is under c and not directly under P, so the drop would change its parent.
    EXPECT_TRUE(organizationRowTakesDrop(parent, grandchild));
    EXPECT_TRUE(organizationRowTakesDrop(other, child));
    EXPECT_TRUE(organizationRootTakesDrop(child));
    // P is at the top already, so dropping it there would change nothing.
    EXPECT_FALSE(organizationRootTakesDrop(parent));
}

} // namespace
} // namespace korvella
