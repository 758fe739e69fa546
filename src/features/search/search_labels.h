#pragma once

#include <QString>

namespace korvella {

class SearchResult;

// How the search names and draws an entity kind (its wire word, compared exactly).

// "Tasks", "Notes", "People", "Organizations", "Projects", "Areas", "Goals", "Habits", "Tags"; "Other" for any
// other kind.
QString entityTypePluralLabel(const QString& kind);
// The badge of a result row: "Task", "Note", "Person", "Org", …; "Link" for any other kind.
QString entityTypeShortLabel(const QString& kind);
// The kind's glyph in the search views; a completed task has a glyph of its own.
char32_t searchResultIcon(const SearchResult& result);

} // namespace korvella
