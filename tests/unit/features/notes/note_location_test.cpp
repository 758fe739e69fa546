/*
 * Checks the name and colour shown for the place a note is filed in, given an optional area id and
 * an optional project id. One parameterised test builds a small tree of two areas and two projects
 * outside it, then asks noteLocationLabel and noteLocationColor about the same place. A project
 * decides before an area, and a missing colour is looked for upwards: the project, its parent, its
 * area, then the caller's default. A last test asks for labels with no tree at all.
 */
#include "features/notes/note_location.h"
#include "support/project_fixtures.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Home (#6B9DAE): Work without colour holding Side (#7B77A0) and Loose (no colour); Garden (#8CA381) holding
// Shed (no colour); Odd ("#XYZ", unreadable). Bare: an area without colour holding Plain, without colour.
// The fixtures' projects come coloured; these have none.
Json noteLocationUncoloured(Json project) {
    // The project comes in by value, so the null is written to a copy and the caller's JSON keeps
    // its colour.
    project["color"] = nullptr;
    return project;
}

// The tree is written as JSON and parsed at the end, so an unreadable colour string goes through
// fromJson like any other.
QList<AreaWithProjects> noteLocationTree() {
    Json home = test::areaTreeJson("a1", "Home");
    home["color"] = "#6B9DAE";
    Json side = test::projectJson("s1", "Side", "a1", "p1");
    side["color"] = "#7B77A0";
    Json work = noteLocationUncoloured(test::projectNodeJson(
        "p1", "Work", "a1", {side, noteLocationUncoloured(test::projectJson("s2", "Loose", "a1", "p1"))}));
    Json garden = test::projectNodeJson("p2", "Garden", "a1",
                                        {noteLocationUncoloured(test::projectJson("s3", "Shed", "a1", "p2"))});
    garden["color"] = "#8CA381";
    Json odd = test::projectNodeJson("p3", "Odd", "a1");
    odd["color"] = "#XYZ";
    // The projects are copied into the array here, so their colours have to be set before this
    // line.
    home["projects"] = Json::array({work, garden, odd});
    Json bare = test::areaTreeJson("a2", "Bare",
                                   Json::array({noteLocationUncoloured(test::projectNodeJson("p4", "Plain", "a2"))}));
    return {AreaWithProjects::fromJson(home), AreaWithProjects::fromJson(bare)};
}

struct NoteLocationCase {
    const char* name;
    // No value and an empty string are different inputs: the first passes no id, the second an
    // empty one. Both are expected to give the Inbox.
    std::optional<const char*> areaId;
    std::optional<const char*> projectId;
    const char* label;
    std::optional<QColor> color; // none: the default
};

class NoteLocation : public ::testing::TestWithParam<NoteLocationCase> {};

TEST_P(NoteLocation, NamesAndColoursThePlace) {
    const NoteLocationCase& c = GetParam();
    const auto id = [](std::optional<const char*> text) -> std::optional<QString> {
        return text ? std::optional<QString>(QString::fromLatin1(*text)) : std::nullopt;
    };
    // Gray is none of the colours in the tree, so a default can't be mistaken for a colour that
    // was found.
    const QColor fallback(Qt::gray);
    const QList<AreaWithProjects> tree = noteLocationTree();
    // Outside any area: Errands in the fixtures' colour (#AE5F4D), Loft without colour.
    const QList<Project> standalone{test::makeProject("p9", "Errands"),
                                    Project::fromJson(noteLocationUncoloured(test::projectJson("p8", "Loft")))};
    EXPECT_EQ(noteLocationLabel(id(c.areaId), tree, id(c.projectId), standalone), QString::fromLatin1(c.label))
        << c.name;
    EXPECT_EQ(noteLocationColor(id(c.areaId), tree, fallback, id(c.projectId), standalone), c.color.value_or(fallback))
        << c.name;
}

// Home's "#6B9DAE" given as numbers, so the expected value does not depend on reading the string.
const QColor kHomeBlue(0x6B, 0x9D, 0xAE);

// For s2 the search goes Loose (none), Work (none), Home, and ends at #6B9DAE. For s3 it stops one
// step earlier, at Garden's #8CA381. An unknown project gives "Project" and the default even when
// a1 is passed too, so the area does not step in for it.
INSTANTIATE_TEST_SUITE_P(
    Notes, NoteLocation,
    ::testing::Values(NoteLocationCase{"neither: the Inbox", {}, {}, "Inbox", {}},
                      NoteLocationCase{"empty ids are no place", "", "", "Inbox", {}},
                      NoteLocationCase{"an area", "a1", {}, "Home", kHomeBlue},
                      NoteLocationCase{"an area without colour", "a2", {}, "Bare", {}},
                      NoteLocationCase{"an area not in the tree", "gone", {}, "Area", {}},
                      NoteLocationCase{"a project of its own colour", {}, "p2", "Garden", QColor(0x8C, 0xA3, 0x81)},
                      NoteLocationCase{"a project without colour takes its area's", "a1", "p1", "Work", kHomeBlue},
                      NoteLocationCase{"the project decides, not the area given", "a2", "p1", "Work", kHomeBlue},
                      NoteLocationCase{"a sub-project of its own colour", {}, "s1", "Side", QColor(0x7B, 0x77, 0xA0)},
                      NoteLocationCase{"a sub-project takes its parent's", {}, "s3", "Shed", QColor(0x8C, 0xA3, 0x81)},
                      NoteLocationCase{"then its area's", {}, "s2", "Loose", kHomeBlue},
                      NoteLocationCase{"an unreadable colour counts as none", {}, "p3", "Odd", kHomeBlue},
                      NoteLocationCase{"no colour anywhere", {}, "p4", "Plain", {}},
                      NoteLocationCase{"a project outside any area", {}, "p9", "Errands", QColor(0xAE, 0x5F, 0x4D)},
                      NoteLocationCase{"one outside any area without colour", {}, "p8", "Loft", {}},
                      NoteLocationCase{"a project not in the tree", "a1", "gone", "Project", {}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(NoteLocationWithoutTree, FallsBackToTheKindsName) {
    EXPECT_EQ(noteLocationLabel(QStringLiteral("a1"), {}, std::nullopt), QStringLiteral("Area"));
    EXPECT_EQ(noteLocationLabel(std::nullopt, {}, QStringLiteral("p1")), QStringLiteral("Project"));
}

} // namespace
} // namespace korvella
