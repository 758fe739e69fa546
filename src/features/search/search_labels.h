#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace korvella {

class Clock;
class SearchResult;
class TimezoneService;

// How the search names and draws an entity kind (its wire word, compared exactly).

// "Tasks", "Notes", "People", "Organizations", "Projects", "Areas", "Goals", "Habits", "Tags"; "Other" for any
// other kind.
QString entityTypePluralLabel(const QString& kind);
// The badge of a result row: "Task", "Note", "Person", "Org", …; "Link" for any other kind.
QString entityTypeShortLabel(const QString& kind);
// The kind's glyph in the search views; a completed task has a glyph of its own.
char32_t searchResultIcon(const SearchResult& result);

// A task hit's priority in its row: the dot (none for a word outside the table, which keeps the dot's room) and
// the word shown; nothing for "none" or no priority.
struct SearchPriorityLook {
    std::optional<QColor> dot;
    QString word;
};
std::optional<SearchPriorityLook> searchPriorityLook(const std::optional<QString>& priority);

// The line under a task hit's title: the due label and its colour, the priority, "Done". None for other kinds
// and for a task with no due date, no priority and no completion (its subtitle shows instead).
struct SearchMetaLine {
    std::optional<QString> due;
    QColor dueColor;
    std::optional<SearchPriorityLook> priority;
    bool done = false;
};
std::optional<SearchMetaLine> searchResultMetaLine(const SearchResult& result, const QColor& muted, const Clock& clock,
                                                   const TimezoneService& zone);

} // namespace korvella
