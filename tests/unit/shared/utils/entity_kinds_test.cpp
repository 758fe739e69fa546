/*
 * Checks the entity kind look-ups through one table: for each kind word, the label, colour, route
 * and icon glyph must match the expected row. Words without a detail page fall back to the label
 * "Link" and to the glyph of an unknown word, though "date" still has a colour of its own.
 */
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/bundled_fonts.h"
#include "shared/utils/entity_kinds.h"

#include <gtest/gtest.h>

#include <set>

namespace korvella {
namespace {

struct KindCase {
    const char* kind;
    const char* label;
    const char* color;
    const char* route; // nullptr: no detail page
};

TEST(EntityKinds, LabelColourRouteAndGlyphOfEachKind) {
    ASSERT_TRUE(registerBundledFonts());
    const KindCase cases[] = {
        {"task", "Task", "#3e5766", "/tasks/x1"},
        {"note", "Note", "#d99c3b", "/notes/x1"},
        {"person", "Person", "#c79472", "/people/x1"},
        {"organization", "Organization", "#7a8560", "/organizations/x1"},
        {"project", "Project", "#8e6b8e", "/projects/x1"},
        {"area", "Area", "#5e8b86", "/areas/x1"},
        {"goal", "Goal", "#b58a4c", "/goals/x1"},
        {"habit", "Habit", "#6b7da3", "/habits/x1"},
        {"tag", "Tag", "#7a8560", "/tags/x1"},
        {"date", "Link", "#c79472", nullptr},
        {"event", "Link", "#7a8560", nullptr},
        {"Task", "Link", "#7a8560", nullptr}, // wire words are lower case
        {"", "Link", "#7a8560", nullptr},
    };
    std::set<char32_t> ownGlyphs;
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.kind);
        const QString kind = QString::fromLatin1(c.kind);
        EXPECT_EQ(entityTypeLabel(kind), QString::fromLatin1(c.label));
        EXPECT_EQ(entityKindColor(kind).name(), QString::fromLatin1(c.color));
        EXPECT_EQ(entityKindColor(kind).alpha(), 255);
        // The id ends the path, so "task" with "x1" gives "/tasks/x1"; a kind without a page gives
        // no value, not an empty string.
        EXPECT_EQ(entityRoutePath(kind, QStringLiteral("x1")),
                  c.route ? std::optional(QString::fromLatin1(c.route)) : std::nullopt);
        EXPECT_TRUE(IconPainter::canDraw(entityTypeIcon(kind)));
        if (c.route)
            ownGlyphs.insert(entityTypeIcon(kind));
        else
            EXPECT_EQ(entityTypeIcon(kind), entityTypeIcon(QStringLiteral("anything")));
    }
    EXPECT_EQ(ownGlyphs.size(), 9u); // each kind its own glyph
    // The size check alone would miss one kind that uses the fallback glyph, as that still counts
    // as distinct.
    EXPECT_EQ(ownGlyphs.count(entityTypeIcon(QStringLiteral("anything"))), 0u);
}

} // namespace
} // namespace korvella
