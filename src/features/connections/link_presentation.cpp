/*
 * Turns entity kinds and link relationships into the words, glyphs, shapes and colours used to
 * present them, from two constant tables. Entity kinds are searched by exact text, and on a miss
 * the calling function supplies its own fallback. A relationship is first resolved from a link's
 * two text fields to a RelationshipKind, which then serves as the index into its table. The order
 * of those rows must therefore match the enum.
 */
#include "features/connections/link_presentation.h"

#include <array>
#include <cmath>

namespace korvella {

namespace {

// The texts are read as Latin-1, in the comparison as well as in the labels, so a character
// outside ASCII in a UTF-8 source would come out garbled.
struct KindPresentationRow {
    const char* kind;
    const char* label;
    const char* plural;
    char32_t icon;
    NodeShape shape;
};

// clang-format off
constexpr std::array<KindPresentationRow, 9> kKindPresentation{{
    {"task",         "Task",         "Tasks",         0xE15A, NodeShape::roundedSquare},
    {"note",         "Note",         "Notes",         0xF230, NodeShape::roundedSquare},
    {"person",       "Person",       "People",        0xE497, NodeShape::circle},
    {"organization", "Organization", "Organizations", 0xEF0B, NodeShape::diamond},
    {"project",      "Project",      "Projects",      0xF091, NodeShape::hexagon},
    {"area",         "Area",         "Areas",         0xEF37, NodeShape::hexagon},
    {"goal",         "Goal",         "Goals",         0xF07B, NodeShape::circle},
    {"habit",        "Habit",        "Habits",        0xE3BB, NodeShape::circle},
    {"date",         "Date",         "Dates",         0xE122, NodeShape::circle},
}};
// clang-format on

constexpr char32_t kFallbackKindGlyph = 0xE380;

// Returns a pointer into the constant table, valid for the life of the program, or null when no
// row matches. Callers have to test it before use.
const KindPresentationRow* kindRow(const QString& kind) {
    for (const KindPresentationRow& row : kKindPresentation) {
        if (kind == QLatin1String(row.kind))
            return &row;
    }
    return nullptr;
}

struct RelationshipRow {
    const char* wire;
    RelationshipPresentation presentation;
};

// Rows stand in enum order because lookups index by the enum's value: worksAt is 3 and "works_at"
// is row 3. A new kind needs its row at the same position and a larger array size; a row left out
// in the middle would shift the later kinds onto wrong records. The table is built on the first
// call, so it does not depend on the initialisation order of other globals.
const std::array<RelationshipRow, 10>& relationshipRows() {
    const QColor olive(0x7A, 0x85, 0x60);
    static const std::array<RelationshipRow, 10> rows{{
        {"mentioned_in",
         {QStringLiteral("@mentioned"), QStringLiteral("Tagged in your writing"), RelationshipKind::mentionedIn, 0xE081,
          olive}},
        {"references",
         {QStringLiteral("Mentions"), QStringLiteral("Found by name in this item's text"), RelationshipKind::references,
          0xF0A9, QColor(0x3E, 0x57, 0x66)}},
        {"similar_to",
         {QStringLiteral("Related"), QStringLiteral("Meaning overlaps with this item"), RelationshipKind::similarTo,
          0xE37C, QColor(0xD9, 0x9C, 0x3B)}},
        {"works_at",
         {QStringLiteral("Workplace"), QStringLiteral("Linked through where they work"), RelationshipKind::worksAt,
          0xE6F4, olive}},
        {"in_project",
         {QStringLiteral("Project"), QStringLiteral("Filed in this project"), RelationshipKind::inProject, 0xF091,
          olive}},
        {"in_area",
         {QStringLiteral("Area"), QStringLiteral("Filed in this area"), RelationshipKind::inArea, 0xEF37, olive}},
        {"subproject_of",
         {QStringLiteral("Subproject"), QStringLiteral("A project nested under this one"),
          RelationshipKind::subprojectOf, 0xEE36, olive}},
        {"suborg_of",
         {QStringLiteral("Team"), QStringLiteral("A team nested under this one"), RelationshipKind::suborgOf, 0xEF0B,
          olive}},
        {"subgoal_of",
         {QStringLiteral("Subgoal"), QStringLiteral("A goal nested under this one"), RelationshipKind::subgoalOf,
          0xF07B, olive}},
        {"",
         {QStringLiteral("Linked"), QStringLiteral("Connected to this"), RelationshipKind::linked, kFallbackKindGlyph,
          olive}},
    }};
    return rows;
}

} // namespace

QString entityKindLabel(const QString& kind) {
    const KindPresentationRow* row = kindRow(kind);
    return row ? QString::fromLatin1(row->label) : kind;
}

// The fallback adds the letter to the raw kind without changing its case, so "tag" gives "tags".
QString graphKindPluralLabel(const QString& kind) {
    const KindPresentationRow* row = kindRow(kind);
    return row ? QString::fromLatin1(row->plural) : kind + QLatin1Char('s');
}

char32_t entityKindIcon(const QString& kind) {
    const KindPresentationRow* row = kindRow(kind);
    return row ? row->icon : kFallbackKindGlyph;
}

bool entityKindIconMirrored(const QString& kind) {
    return kind == QLatin1String("note");
}

NodeShape nodeShapeForKind(const QString& kind) {
    const KindPresentationRow* row = kindRow(kind);
    return row ? row->shape : NodeShape::circle;
}

// The index is not range-checked, so the kind must be one of the declared enumerators; a number
// cast to the enum could read past the table.
QString relationshipWireWord(RelationshipKind kind) {
    return QString::fromLatin1(relationshipRows()[static_cast<std::size_t>(kind)].wire);
}

// No match is reported as nullopt, not as linked, so relationshipKindOf can tell that it should go
// on to the next field. The linked row is skipped for the same reason.
std::optional<RelationshipKind> parseRelationshipKind(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    for (const RelationshipRow& row : relationshipRows()) {
        if (row.presentation.kind != RelationshipKind::linked && text == QLatin1String(row.wire))
            return row.presentation.kind;
    }
    return std::nullopt;
}

// A relation type that is present but unknown does not end the search. With link type
// "references", a relation type of "works_at" gives worksAt, while "other" falls through and gives
// references. If neither parses, the result is linked.
RelationshipKind relationshipKindOf(const QString& linkType, const std::optional<QString>& relationType) {
    if (relationType) {
        if (std::optional<RelationshipKind> kind = parseRelationshipKind(*relationType))
            return *kind;
    }
    return parseRelationshipKind(linkType).value_or(RelationshipKind::linked);
}

// The reference points into the static table, so callers may keep it without copying the record.
const RelationshipPresentation& relationshipPresentation(RelationshipKind kind) {
    return relationshipRows()[static_cast<std::size_t>(kind)].presentation;
}

const RelationshipPresentation& relationshipPresentationFor(const QString& linkType,
                                                            const std::optional<QString>& relationType) {
    return relationshipPresentation(relationshipKindOf(linkType, relationType));
}

// Picks whichever ink has the higher contrast ratio: on a white background white scores 1 and the
// dark ink wins, on black the white ink wins.
QColor contrastInkFor(const QColor& background) {
    const QColor dark(0x24, 0x1F, 0x1B);
    const QColor white(0xFF, 0xFF, 0xFF);
    return contrastRatio(dark, background) >= contrastRatio(white, background) ? dark : white;
}

} // namespace korvella
