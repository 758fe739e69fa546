/*
 * Sorts lists of notes and answers the sort menu's questions from one table with a row per option.
 * The lookups for group, name, label, description and icon scan that table, and the menu order is
 * simply its row order. sortNotes works on a copy and takes one of two paths: the title options
 * sort on lower-cased keys made beforehand, the others go through compareNotesByKey. Both paths
 * break ties by ascending sortOrder.
 */
#include "features/notes/note_sort.h"

#include <algorithm>
#include <array>

namespace korvella {
namespace {

// The name is the stored text and must match exactly to be read back, so renaming one orphans the
// choices saved under it. Label, description and icon are for display, and both directions of a
// key share a label, icon and group.
struct NoteSortRow {
    NoteSortOption option;
    const char* name;
    const char* label;
    const char* description;
    char32_t icon;
    int group;
};

constexpr char32_t kNoteSortManualGlyph = 0xE207;
constexpr char32_t kNoteSortModifiedGlyph = 0xF00D;
constexpr char32_t kNoteSortTitleGlyph = 0xE5D3;
constexpr char32_t kNoteSortCreatedGlyph = 0xE556;

// In menu order.
constexpr std::array<NoteSortRow, 7> kNoteSortRows{{
    {NoteSortOption::manual, "manual", "Manual", "Your own order", kNoteSortManualGlyph, 0},
    {NoteSortOption::dateModified, "dateModified", "Date Modified", "Recently edited first", kNoteSortModifiedGlyph, 1},
    {NoteSortOption::dateModifiedAsc, "dateModifiedAsc", "Date Modified", "Least recently edited first",
     kNoteSortModifiedGlyph, 1},
    {NoteSortOption::alphabetical, "alphabetical", "Title", "A to Z", kNoteSortTitleGlyph, 2},
    {NoteSortOption::alphabeticalDesc, "alphabeticalDesc", "Title", "Z to A", kNoteSortTitleGlyph, 2},
    {NoteSortOption::dateCreated, "dateCreated", "Date Created", "Newest first", kNoteSortCreatedGlyph, 3},
    {NoteSortOption::dateCreatedAsc, "dateCreatedAsc", "Date Created", "Oldest first", kNoteSortCreatedGlyph, 3},
}};

const NoteSortRow& noteSortRowOf(NoteSortOption option) {
    for (const NoteSortRow& row : kNoteSortRows)
        if (row.option == option)
            return row;
    // Reached only by a value without a row, which then passes for manual; a new option therefore
    // needs its row as well as its enum entry.
    return kNoteSortRows[0];
}

int compareNoteInstants(const DateTime& a, const DateTime& b) {
    return a.compareInstant(b);
}

// Negative when a goes first, by the option's own key only.
int compareNotesByKey(const Note& a, const Note& b, NoteSortOption option) {
    switch (option) {
    case NoteSortOption::manual:
        // A tie for each pair, which leaves the order to sortOrder in sortNotes.
        return 0;
    case NoteSortOption::alphabetical:
        return a.title().toLower().compare(b.title().toLower(), Qt::CaseSensitive);
    case NoteSortOption::alphabeticalDesc:
        return b.title().toLower().compare(a.title().toLower(), Qt::CaseSensitive);
    case NoteSortOption::dateModified:
        // Newest first comes from swapping the operands: with a edited at 10:00 and b at 09:00,
        // b's instant is compared to a's, the result is negative and a goes first.
        return compareNoteInstants(b.updatedAt(), a.updatedAt());
    case NoteSortOption::dateModifiedAsc:
        return compareNoteInstants(a.updatedAt(), b.updatedAt());
    case NoteSortOption::dateCreated:
        return compareNoteInstants(b.createdAt(), a.createdAt());
    case NoteSortOption::dateCreatedAsc:
        return compareNoteInstants(a.createdAt(), b.createdAt());
    }
    return 0;
}

} // namespace

QList<NoteSortOption> noteSortMenuOrder() {
    QList<NoteSortOption> out;
    for (const NoteSortRow& row : kNoteSortRows)
        out.append(row.option);
    return out;
}

int noteSortGroup(NoteSortOption option) {
    return noteSortRowOf(option).group;
}

QString noteSortOptionName(NoteSortOption option) {
    return QLatin1String(noteSortRowOf(option).name);
}

std::optional<NoteSortOption> noteSortOptionFromName(const QString& name) {
    for (const NoteSortRow& row : kNoteSortRows)
        if (name == QLatin1String(row.name))
            return row.option;
    return std::nullopt;
}

QString noteSortLabel(NoteSortOption option) {
    return QString::fromUtf8(noteSortRowOf(option).label);
}

QString noteSortDescription(NoteSortOption option) {
    return QString::fromUtf8(noteSortRowOf(option).description);
}

char32_t noteSortIcon(NoteSortOption option) {
    return noteSortRowOf(option).icon;
}

QList<Note> sortNotes(const QList<Note>& notes, NoteSortOption option) {
    QList<Note> sorted = notes;
    if (option == NoteSortOption::alphabetical || option == NoteSortOption::alphabeticalDesc) {
        // Lower-cased once per note, not once per comparison.
        QList<std::pair<QString, Note>> keyed;
        keyed.reserve(sorted.size());
        for (const Note& note : sorted)
            keyed.append({note.title().toLower(), note});
        const bool descending = option == NoteSortOption::alphabeticalDesc;
        std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto& a, const auto& b) {
            const int c = descending ? b.first.compare(a.first) : a.first.compare(b.first);
            // Only the titles change sides when descending. Two notes titled "Plan" with sortOrder
            // 1 and 2 stay in that order both ways, and a full tie keeps the incoming order
            // because the sort is stable.
            return c != 0 ? c < 0 : a.second.sortOrder() < b.second.sortOrder();
        });
        for (qsizetype i = 0; i < keyed.size(); ++i)
            sorted[i] = keyed[i].second;
        return sorted;
    }
    std::stable_sort(sorted.begin(), sorted.end(), [option](const Note& a, const Note& b) {
        const int c = compareNotesByKey(a, b, option);
        return c != 0 ? c < 0 : a.sortOrder() < b.sortOrder();
    });
    return sorted;
}

} // namespace korvella
