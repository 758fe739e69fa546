#pragma once

#include "data/models/note.h"
#include "shared/components/menus/context_menu.h"

#include <QCoroTask>
#include <QList>

#include <functional>

namespace korvella {

class NoteListItem;
class ProviderContainer;

// What a note row's sheet and keys do. Every flow that waits (a sheet, a dialog, a menu) acts afterwards only
// while its row is still there and still shows the same note; writes that have started run to their end and a
// failure becomes the error toast.
namespace NoteRowActions {

// The sheet's items in order: "Pin to top" or "Unpin" ("pin"), "Move to…" ("move"), "Tags" ("tags", unless
// `canEditTags` is false), "Archive" ("archive") and "Delete" in red ("delete").
QList<ContextMenuEntry> noteRowSheetEntries(const Note& note, bool canEditTags = true);

// Opens the sheet (with the tick of a long press) and performs the choice.
void showMenu(NoteListItem* row, ProviderContainer& container, const Note& note);
// Carries out one of the sheet's keys.
void perform(NoteListItem* row, ProviderContainer& container, const Note& note, const QString& choice);
// "Delete note" asked first; then the note leaves the lists at once and "Note deleted" offers Undo, which brings
// the very same note back.
void deleteNote(NoteListItem* row, ProviderContainer& container, const Note& note);
// The note variant of the tag picker over the note's tags; "Done" with another set saves it (PUT /tags/note/<id>),
// so the row's chips show it at once. A failed load or save is logged and shown as the error toast.
void editTags(NoteListItem* row, ProviderContainer& container, const Note& note);
// The Inbox, area and project menu at the middle of the row's top edge; a choice moves the note there.
void showMoveMenu(NoteListItem* row, ProviderContainer& container, const Note& note);
// Runs the write without waiting; its failure (already put back by the note writes) shows its error toast, without
// Retry, while the row is still there.
void runGuarded(NoteListItem* row, std::function<QCoro::Task<>()> action);

} // namespace NoteRowActions

} // namespace korvella
