#pragma once

#include "data/models/note.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvella {

// How a list of notes is sorted, stored by these names.
enum class NoteSortOption {
    manual,
    alphabetical,
    alphabeticalDesc,
    dateModified,
    dateModifiedAsc,
    dateCreated,
    dateCreatedAsc
};

// Every option in the order the sort menu lists them: manual | modified | alphabetical | created (the menu puts a
// divider between the groups, `noteSortGroup`).
QList<NoteSortOption> noteSortMenuOrder();
int noteSortGroup(NoteSortOption option);

QString noteSortOptionName(NoteSortOption option);
// None for a text that names no option.
std::optional<NoteSortOption> noteSortOptionFromName(const QString& name);

// What the sort menu shows of an option: its label, one line on what it does, and its icon.
QString noteSortLabel(NoteSortOption option);
QString noteSortDescription(NoteSortOption option);
char32_t noteSortIcon(NoteSortOption option);

// A sorted copy (stable): the option's key first, then sortOrder ascending. Titles compare lower-cased, code
// unit by code unit, the stored title (so untitled notes come first), not the shown one.
QList<Note> sortNotes(const QList<Note>& notes, NoteSortOption option);

} // namespace korvella
