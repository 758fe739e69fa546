#pragma once

#include "shared/utils/color_utils.h" // contrastRatio
#include "shared/utils/entity_kinds.h"

#include <QColor>
#include <QString>

#include <optional>

namespace korvella {

// How the graph and the link views present an entity kind and a relationship. Kind words compare exactly
// (case-sensitive); an unlisted one ("tag", "Task") takes the fallback row. The colour is entityKindColor.

enum class NodeShape { circle, roundedSquare, hexagon, diamond };

// "Task", "Note", …, "Date"; the kind string itself for any other.
QString entityKindLabel(const QString& kind);
// "Tasks", "People", …; the singular label and "s" for any other.
QString graphKindPluralLabel(const QString& kind);
// The kind's glyph (icon font); U+E380 for any other.
char32_t entityKindIcon(const QString& kind);
// Only the note glyph follows the text direction.
bool entityKindIconMirrored(const QString& kind);
NodeShape nodeShapeForKind(const QString& kind);

enum class RelationshipKind {
    mentionedIn,
    references,
    similarTo,
    worksAt,
    inProject,
    inArea,
    subprojectOf,
    suborgOf,
    subgoalOf,
    linked, // no wire word: whatever does not parse
};

struct RelationshipPresentation {
    QString label;
    QString description;
    RelationshipKind kind = RelationshipKind::linked;
    char32_t icon = 0;
    QColor color;
};

// The wire word ("mentioned_in", …); empty for linked.
QString relationshipWireWord(RelationshipKind kind);
// The kind whose wire word equals the text exactly.
std::optional<RelationshipKind> parseRelationshipKind(const QString& text);
// The relation type decides first, then the link type, else linked.
RelationshipKind relationshipKindOf(const QString& linkType, const std::optional<QString>& relationType);
// One constant record per kind.
const RelationshipPresentation& relationshipPresentation(RelationshipKind kind);
const RelationshipPresentation& relationshipPresentationFor(const QString& linkType,
                                                            const std::optional<QString>& relationType);

// The dark ink #241F1B or white for a glyph on `background`; a tie goes to the dark ink.
QColor contrastInkFor(const QColor& background);

} // namespace korvella
