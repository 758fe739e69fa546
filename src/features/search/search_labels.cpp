#include "features/search/search_labels.h"

#include "data/models/search_result.h"

#include <array>

namespace korvella {

namespace {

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
    if (result.entityType() == QLatin1String("task") && result.completedAt())
        return kCompletedTaskGlyph;
    const SearchKindEntry* entry = findSearchKind(result.entityType());
    return entry ? entry->icon : kOtherKindGlyph;
}

} // namespace korvella
