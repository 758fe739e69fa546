/*
 * Turns a search hit's kind, priority and dates into the words, glyphs and colours that a result
 * row draws. One constant table answers the kind lookups: the plural label, the short label and
 * the icon go through the same linear search, and each has its own fallback for a word the table
 * lacks. The functions keep no state; the clock, the zone and the muted colour come from the
 * caller, so a meta line has to be computed again when one of them changes.
 */
#include "features/search/search_labels.h"

#include "data/models/search_result.h"
#include "features/tasks/due_labels.h"
#include "shared/utils/color_utils.h"

#include <array>

namespace korvella {

namespace {

// The strings are read as Latin-1 by the functions below, so text added to the table must stay
// within that set.
struct SearchKindEntry {
    const char* kind;
    const char* plural;
    const char* shortLabel;
    char32_t icon;
};

// clang-format off
constexpr std::array<SearchKindEntry, 9> kSearchKinds{{
    {"task",         "Tasks",         "Task",    0xF634},
    {"note",         "Notes",         "Note",    0xEFAE},
    {"person",       "People",        "Person",  0xF006C},
    {"organization", "Organizations", "Org",     0xEF0B},
    {"project",      "Projects",      "Project", 0xF091},
    {"area",         "Areas",         "Area",    0xEF37},
    {"goal",         "Goals",         "Goal",    0xF07B},
    {"habit",        "Habits",        "Habit",   0xF00F7},
    {"tag",          "Tags",          "Tag",     0xF83C},
}};
// clang-format on

constexpr char32_t kCompletedTaskGlyph = 0xF635;
constexpr char32_t kOtherKindGlyph = 0xF85A;

// The comparison is case-sensitive, so "Task" finds nothing. The pointer leads into the constant
// table and needs no freeing, but it is null for an unknown kind.
const SearchKindEntry* findSearchKind(const QString& kind) {
    for (const SearchKindEntry& entry : kSearchKinds) {
        if (kind == QLatin1String(entry.kind))
            return &entry;
    }
    return nullptr;
}

} // namespace

QString entityTypePluralLabel(const QString& kind) {
    const SearchKindEntry* entry = findSearchKind(kind);
    return entry ? QString::fromLatin1(entry->plural) : QStringLiteral("Other");
}

QString entityTypeShortLabel(const QString& kind) {
    const SearchKindEntry* entry = findSearchKind(kind);
    return entry ? QString::fromLatin1(entry->shortLabel) : QStringLiteral("Link");
}

char32_t searchResultIcon(const SearchResult& result) {
    // This test comes before the lookup because the table holds one glyph per kind. A completed
    // hit of another kind keeps its ordinary glyph.
    if (result.entityType() == QLatin1String("task") && result.completedAt())
        return kCompletedTaskGlyph;
    const SearchKindEntry* entry = findSearchKind(result.entityType());
    return entry ? entry->icon : kOtherKindGlyph;
}

std::optional<SearchPriorityLook> searchPriorityLook(const std::optional<QString>& priority) {
    if (!priority || priority->isEmpty() || *priority == QLatin1String("none"))
        return std::nullopt;
    if (*priority == QLatin1String("high"))
        return SearchPriorityLook{QColor(0xB0, 0x43, 0x2A), QStringLiteral("High")};
    if (*priority == QLatin1String("medium"))
        return SearchPriorityLook{QColor(0xD9, 0x9C, 0x3B), QStringLiteral("Medium")};
    if (*priority == QLatin1String("low"))
        return SearchPriorityLook{QColor(0x3E, 0x57, 0x66), QStringLiteral("Low")};
    // An unknown word keeps its spelling apart from a raised first letter: "urgent" becomes
    // "Urgent".
    return SearchPriorityLook{std::nullopt, priority->left(1).toUpper() + priority->mid(1)};
}

std::optional<SearchMetaLine> searchResultMetaLine(const SearchResult& result, const QColor& muted, const Clock& clock,
                                                   const TimezoneService& zone) {
    if (result.entityType() != QLatin1String("task"))
        return std::nullopt;
    SearchMetaLine line;
    line.priority = searchPriorityLook(result.priority());
    line.done = result.completedAt().has_value();
    if (const std::optional<DateTime>& due = result.dueDate()) {
        line.due = formatDueLabel(*due, result.hasDueTime(), clock, zone);
        // Completion decides first: a done task gets the faded muted colour and dueChipColor is
        // not asked. Without a due date dueColor stays an invalid QColor, so read it together with
        // due.
        line.dueColor = line.done ? withOpacity(muted, 0.4)
                                  : dueChipColor(*due, result.hasDueTime(), withOpacity(muted, 0.7), clock, zone);
    }
    if (!line.due && !line.priority && !line.done)
        return std::nullopt;
    return line;
}

} // namespace korvella
