/*
 * Checks what the area and project filter lists for a search text and a set of expanded areas, and
 * which chips name a selection. The table cases run on one fixture, and results are turned into
 * short strings so that a case can state order, nesting and absence in one list.
 */
#include "shared/components/filters/areas_projects_field.h"
#include "support/location_fixtures.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Adds an area without projects to the shared ones, for the cases where there is nothing to
// expand.
QList<AreaWithProjects> areasProjectsFixture() {
    QList<AreaWithProjects> areas = test::locationAreas();
    areas.append(test::locationArea("errands", "Errands", nullptr, nullptr, {}));
    return areas;
}

// "work[web,hiring]": an area and the projects shown under it.
QStringList areasProjectsBlockText(const QList<AreasProjectsPickerBlock>& blocks) {
    // Brackets follow projectsShown and not the number of projects, so "home" and "home[]" would
    // be different results.
    QStringList out;
    for (const auto& block : blocks) {
        QString text = block.areaId;
        if (block.projectsShown) {
            QStringList ids;
            for (const auto& project : block.projects)
                ids << project.id();
            text += QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']');
        }
        out << text;
    }
    return out;
}

struct PickerBlocksCase {
    const char* search;
    QStringList expanded;
    QStringList expected;
};
class AreasProjectsPickerList : public ::testing::TestWithParam<PickerBlocksCase> {};
TEST_P(AreasProjectsPickerList, ShowsMatchingAreasWithTheirMatchingTopLevelProjects) {
    const auto& c = GetParam();
    const QSet<QString> expanded(c.expanded.begin(), c.expanded.end());
    EXPECT_EQ(areasProjectsBlockText(
                  areasProjectsPickerBlocks(areasProjectsFixture(), QString::fromUtf8(c.search), expanded)),
              c.expected);
}
// With a blank search the expanded set decides which projects show, and "errands" gets no brackets
// because it has none. With a search the matches decide: "home" fits only the area's name, so no
// projects show even when it is expanded. "  GARD " is trimmed and matched without regard to case,
// giving "home[garden]".
INSTANTIATE_TEST_SUITE_P(
    Searches, AreasProjectsPickerList,
    ::testing::Values(PickerBlocksCase{"", {}, {"work", "home", "errands"}},
                      PickerBlocksCase{"", {"work", "errands"}, {"work[web,hiring]", "home", "errands"}},
                      PickerBlocksCase{"web", {}, {"work[web]"}}, PickerBlocksCase{"home", {}, {"home"}},
                      PickerBlocksCase{"home", {"home"}, {"home"}}, PickerBlocksCase{"  GARD ", {}, {"home[garden]"}},
                      PickerBlocksCase{"veg", {}, {}}, PickerBlocksCase{"blog", {}, {}},
                      PickerBlocksCase{"r", {}, {"work[hiring]", "home[garden,repairs]", "errands"}}));

TEST(AreasProjectsPickerList, OffersTheExpanderOnlyToAreasWithProjects) {
    const auto blocks = areasProjectsPickerBlocks(areasProjectsFixture(), QString(), {});
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_TRUE(blocks[0].hasProjects);
    // The third block is the "errands" area that the fixture appends without projects.
    EXPECT_FALSE(blocks[2].hasProjects);
}

struct ChipsCase {
    QStringList areaIds;
    QStringList projectIds;
    QStringList expected; // "area:Name" / "project:Name"
};
class AreasProjectsChips : public ::testing::TestWithParam<ChipsCase> {};
TEST_P(AreasProjectsChips, NameTheSelectedAreasThenTopLevelProjects) {
    const auto& c = GetParam();
    QStringList shown;
    for (const auto& chip : areasProjectsChips(areasProjectsFixture(), c.areaIds, c.projectIds))
        shown << (chip.kind == AreasProjectsChip::Kind::area ? QStringLiteral("area:") : QStringLiteral("project:")) +
                     chip.label;
    EXPECT_EQ(shown, c.expected);
}
// Areas come before projects. "home" precedes "work" here although the fixture lists them the
// other way round, so chips don't follow the fixture's order. Ids that can't be found, such as
// "missing", give no chip and no error.
INSTANTIATE_TEST_SUITE_P(
    Selections, AreasProjectsChips,
    ::testing::Values(ChipsCase{{"home", "work"}, {"hiring"}, {"area:Home", "area:Work", "project:Hiring"}},
                      ChipsCase{{}, {"repairs", "web"}, {"project:Repairs", "project:Website"}},
                      ChipsCase{{}, {"landing", "gone"}, {}}, ChipsCase{{"missing"}, {}, {}}, ChipsCase{{}, {}, {}}));

} // namespace
} // namespace korvella
