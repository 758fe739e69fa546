/*
 * Carries the choices made on a note row through to the note and tag writes. A key picked in the
 * bottom sheet reaches perform(), which hands pin and archive straight to the row's guarded runner
 * and sends move, tags and delete into flows that first ask the user something. Those flows hold
 * the row by QPointer and the note by id or copy, and ask rowShows() once the answer is in,
 * because a recycled row may by then show another note. The writes own their notifier, so one that
 * has started does not depend on the row.
 */
#include "features/notes/note_list_item_actions.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "features/notes/note_list_item.h"
#include "features/notes/note_mutations.h"
#include "features/projects/location_picker.h"
#include "features/tags/tag_mutations.h"
#include "features/tags/tag_picker_sheet.h"
#include "shared/components/frames/sheet_frame.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/motion_settings.h"

#include <QPointer>

#include <memory>

namespace korvella::NoteRowActions {

namespace {

const QString kNoteRowActionsTag = QStringLiteral("[NoteListItem]");
constexpr char32_t kNoteSheetPinGlyph = 0xE4F4;
constexpr char32_t kNoteSheetMoveGlyph = 0xF2AC;
constexpr char32_t kNoteSheetTagsGlyph = 0xE54E;
constexpr char32_t kNoteSheetArchiveGlyph = 0xEE82;
constexpr char32_t kNoteSheetDeleteGlyph = 0xE1BB;

// read() gives only a reference; the owning pointer made from it goes into the write lambdas,
// which may run after the caller has returned.
std::shared_ptr<NoteMutations> noteRowMutations(ProviderContainer& container) {
    return std::static_pointer_cast<NoteMutations>(container.read(noteMutationsProvider.notifier()).shared_from_this());
}

// The row is still there and still shows the note the flow began with.
bool rowShows(const QPointer<NoteListItem>& row, const QString& noteId) {
    // The pointer is tested first, as QPointer turns null with the row, and the note is read only
    // from a bound row.
    return row && row->isBound() && row->note().id() == noteId;
}

// The arguments come by value so that they live in the coroutine's frame across the wait. A choice
// of area a1 alone goes to moveToArea(); a1 with project p1 goes to moveToProject(p1), and a
// choice with neither goes there with no project.
QCoro::Task<> moveNoteTo(std::shared_ptr<NoteMutations> mutations, Note note, LocationChoice place) {
    // An area alone files the note under the area; otherwise the project decides, none being the Inbox.
    if (place.areaId && !place.projectId) {
        auto filing = mutations->moveToArea(std::move(note), *place.areaId);
        co_await filing;
        co_return;
    }
    auto moving = mutations->moveToProject(std::move(note), place.projectId);
    co_await moving;
}

// A row never outlives its container, so `container` is there for as long as `row` is: checked after the wait.
QCoro::Task<> runNoteMove(QPointer<NoteListItem> row, ProviderContainer* container, Note note) {
    if (!row)
        co_return;
    // The anchor is worked out before the wait, while the row is known to be there: a row 320 px
    // wide gives the point (160, 0), mapped to the screen.
    const QPoint anchor = row->mapToGlobal(QPoint(row->width() / 2, 0));
    auto picking = showAreaProjectMenu(*container, row, anchor, note.areaId(), note.projectId());
    const std::optional<LocationChoice> place = co_await picking;
    // An empty result ends the flow, but a choice that holds neither id is a real one, the Inbox,
    // and goes on.
    if (!place || !rowShows(row, note.id()))
        co_return;
    // The note as the row shows it by now (an edit that came in meanwhile is kept).
    const Note current = row->note();
    std::shared_ptr<NoteMutations> mutations = noteRowMutations(*container);
    // The write is handed over as a function with its own copies, not awaited here, so this flow
    // can end while the write goes on.
    std::function<QCoro::Task<>()> move = [mutations, current, where = *place] {
        return moveNoteTo(mutations, current, where);
    };
    row->runGuarded(std::move(move));
}

// Saves the tags the picker gave; a failure (already put back by the tag writes) is logged and goes on to the
// row's error toast.
QCoro::Task<> saveNoteTags(std::shared_ptr<TagMutationsNotifier> tags, QString noteId, QStringList ids) {
    try {
        auto saving = tags->setNoteTags(std::move(noteId), std::move(ids));
        // Cancellation is caught ahead of the general clause so that it passes on without being
        // logged as a failed save.
        co_await saving;
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        logError(kNoteRowActionsTag, QStringLiteral("Saving the note's tags failed"), error);
        throw;
    }
}

// The picker opens on the note's tags as the server holds them (loaded first when no list brought them), so
// "Done" never sends a set that drops a tag unseen.
QCoro::Task<> runNoteTagEdit(QPointer<NoteListItem> row, ProviderContainer* container, Note note) {
    if (!row)
        co_return;
    // Taken before the first wait and owned from here on, since the picker's callback uses it long
    // after this coroutine has ended.
    auto tags = std::static_pointer_cast<TagMutationsNotifier>(
        container->read(tagMutationsProvider.notifier()).shared_from_this());
    QStringList current;
    try {
        auto loading = tags->ensureNoteTagIdsLoaded(note.id());
        current = co_await loading;
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        logError(kNoteRowActionsTag, QStringLiteral("Loading the note's tags failed"), error);
        throw;
    }
    // The row may have been given another note while the ids loaded; the picker would then open
    // over the wrong one.
    if (!rowShows(row, note.id()))
        co_return;
    const QString id = note.id();
    showTagPickerSheet(row, *container, TagPickerVariant::note, current,
                       [row, tags, id, current](std::optional<QStringList> chosen) {
                           // No result, an unchanged set or a row that has moved on to another
                           // note all end without a write. The comparison includes the order: "a,
                           // b" against "b, a" counts as a change and is saved.
                           if (!chosen || *chosen == current || !rowShows(row, id))
                               return;
                           row->runGuarded([tags, id, ids = *chosen] { return saveNoteTags(tags, id, ids); });
                       });
}

} // namespace

// The third argument of each entry is the key that perform() compares with. A key changed here but
// not there would match no branch, and the entry would do nothing.
QList<ContextMenuEntry> noteRowSheetEntries(const Note& note, bool canEditTags) {
    QList<ContextMenuEntry> entries;
    if (note.isPinned())
        entries << contextMenuItem(kNoteSheetPinGlyph, QStringLiteral("Unpin"), QStringLiteral("pin"), std::nullopt,
                                   accentColor);
    else
        entries << contextMenuItem(kNoteSheetPinGlyph, QStringLiteral("Pin to top"), QStringLiteral("pin"));
    entries << contextMenuItem(kNoteSheetMoveGlyph, QStringLiteral("Move to…"), QStringLiteral("move"));
    if (canEditTags)
        entries << contextMenuItem(kNoteSheetTagsGlyph, QStringLiteral("Tags"), QStringLiteral("tags"));
    entries << contextMenuItem(kNoteSheetArchiveGlyph, QStringLiteral("Archive"), QStringLiteral("archive"));
    entries << contextMenuItem(kNoteSheetDeleteGlyph, QStringLiteral("Delete"), QStringLiteral("delete"), warningRed,
                               warningRed);
    return entries;
}

void showMenu(NoteListItem* row, ProviderContainer& container, const Note& note) {
    if (!row)
        return;
    selectionFeedback();
    // The menu needs its callback before the overlay exists, so the callback reaches the overlay
    // through this shared slot, filled once the sheet is up. Its QPointer turns null when the
    // overlay is destroyed.
    auto overlayRef = std::make_shared<QPointer<Overlay>>();
    auto* sheet = new ContextMenu(noteRowSheetEntries(note), [overlayRef](const QString& value) {
        if (*overlayRef && (*overlayRef)->isOpen())
            (*overlayRef)->close(value);
    });
    sheet->setObjectName(QStringLiteral("noteRowSheet"));
    sheet->setAccessibleName(QStringLiteral("Note actions"));
    Overlay* overlay = showAppBottomSheet(row, new SheetFrame(sheet, QMargins(0, 12, 0, 12)));
    if (!overlay)
        return;
    *overlayRef = overlay;
    QPointer<NoteListItem> guard = row;
    ProviderContainer* c = &container;
    const QString id = note.id();
    // With the row as context object, Qt drops this connection when the row is destroyed; the id
    // check covers a row that lives on with another note. perform() gets the note as the row holds
    // it now, not as it was when the sheet opened.
    QObject::connect(overlay, &Overlay::finished, row, [guard, c, id](const QVariant& result, bool dismissed) {
        if (dismissed || !result.isValid() || !rowShows(guard, id))
            return;
        perform(guard, *c, guard->note(), result.toString());
    });
}

// A key that matches no branch does nothing. "pin" stands for both labels: togglePin() picks the
// direction from the loaded list when it runs, not from the label the sheet showed.
void perform(NoteListItem* row, ProviderContainer& container, const Note& note, const QString& choice) {
    if (!row)
        return;
    const QString id = note.id();
    std::shared_ptr<NoteMutations> mutations = noteRowMutations(container);
    if (choice == QLatin1String("pin"))
        row->runGuarded([mutations, id] { return mutations->togglePin(id); });
    else if (choice == QLatin1String("archive"))
        row->runGuarded([mutations, id] { return mutations->archiveNote(id); });
    else if (choice == QLatin1String("move"))
        showMoveMenu(row, container, note);
    else if (choice == QLatin1String("tags"))
        editTags(row, container, note);
    else if (choice == QLatin1String("delete"))
        deleteNote(row, container, note);
}

void deleteNote(NoteListItem* row, ProviderContainer& container, const Note& note) {
    if (!row)
        return;
    QPointer<NoteListItem> guard = row;
    ProviderContainer* c = &container;
    const QString id = note.id();
    askChoice(row, QStringLiteral("Delete note"), QStringLiteral("Are you sure you want to delete this note?"),
              {DialogChoice{QStringLiteral("Cancel"), QStringLiteral("cancel")},
               DialogChoice{QStringLiteral("Delete"), QStringLiteral("delete"), warningRed, true}},
              [guard, c, id](std::optional<QString> answer) {
                  // An empty answer compares unequal to "delete", so a dialog that gives no answer
                  // ends like Cancel.
                  if (answer != QStringLiteral("delete") || !rowShows(guard, id))
                      return;
                  selectionFeedback();
                  // The note leaves at once and the server hears of it once the toast's Undo has passed; a
                  // refusal then puts it back and says so, and no "Note deleted" follows it.
                  deleteNoteShowingUndo(*c, id);
              });
}

void editTags(NoteListItem* row, ProviderContainer& container, const Note& note) {
    if (!row)
        return;
    QPointer<NoteListItem> guard = row;
    ProviderContainer* c = &container;
    // The note is captured by copy, because the caller's reference may be the row's own note,
    // which changes when the row is bound again.
    detach(runWithErrorToast(row, [guard, c, note] { return runNoteTagEdit(guard, c, note); }), kNoteRowActionsTag);
}

void showMoveMenu(NoteListItem* row, ProviderContainer& container, const Note& note) {
    if (!row)
        return;
    // The menu runs outside the toast wrapper; the write that follows it goes through the row's
    // runGuarded().
    detach(runNoteMove(row, &container, note), kNoteRowActionsTag);
}

// An empty function is turned away here, since calling one throws std::bad_function_call.
void runGuarded(NoteListItem* row, std::function<QCoro::Task<>()> action) {
    if (!row || !action)
        return;
    detach(runWithErrorToast(row, std::move(action)), kNoteRowActionsTag);
}

} // namespace korvella::NoteRowActions
