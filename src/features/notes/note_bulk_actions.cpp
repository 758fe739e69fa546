/*
 * Builds the actions of the notes' multi-select bar and runs each as a coroutine over the selected
 * ids. Every action carries its own copy of `NoteBulkWhere` and asks `live()` for the container
 * again after a wait for the user, since the view may have gone meanwhile. Pin, move and archive
 * collect their writes and hand them to `settleNoteBulkWrites`, which deals with errors and the
 * selection. Delete takes another path: it asks first, starts undoable deletes and clears the
 * selection itself.
 */
#include "features/notes/note_bulk_actions.h"

#include "core/async/await_all.h"
#include "core/async/cancelled_error.h"
#include "core/async/failure_of.h"
#include "core/state/provider_container.h"
#include "features/notes/note_mutations.h"
#include "features/tasks/task_bulk_action_items.h"
#include "shared/components/hooks/scheduling_hooks.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/theme/app_colors.h"

#include <QCoroSignal>
#include <QPointer>

#include <memory>
#include <vector>

namespace korvella {
namespace {

constexpr char32_t kNoteBulkPinGlyph = 0xE4F4; // push_pin
constexpr char32_t kNoteBulkMoveGlyph = 0xE2C7;
constexpr char32_t kNoteBulkArchiveGlyph = 0xEE82; // archive
constexpr char32_t kNoteBulkDeleteGlyph = 0xE1BB;

// What an action needs of the list it runs for. The view never outlives its container, so the container is there
// while the view is; an action checks `live()` after every wait.
struct NoteBulkWhere {
    // Becomes null when the view is destroyed, and thereby guards the raw container pointer below,
    // which nothing else clears.
    QPointer<QWidget> view;
    ProviderContainer* container = nullptr;
    QString listKey;

    ProviderContainer* live() const { return view ? container : nullptr; }
};

// An `exception_ptr` does not reveal its type, so it is rethrown here and caught by type.
bool isNoteBulkCancellation(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const CancelledError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Awaits every write; the first failure becomes an error toast while the view is shown and is passed on, so the
// selection stays. Ends the selection after success when asked.
QCoro::Task<> settleNoteBulkWrites(NoteBulkWhere where, std::vector<QCoro::Task<>> writes, bool endSelection) {
    // The failure is taken as a value instead of being thrown through, so the toast can be shown
    // before it is passed on.
    const Settled settled = co_await failureOf([&writes] { return awaitAll(std::move(writes)); });
    if (settled.failure) {
        // A cancelled write gives no toast but is still rethrown below, so it does not count as
        // success and the selection is not cleared.
        if (!isNoteBulkCancellation(settled.failure) && where.live())
            showMutationErrorToast(where.view, settled.failure);
        std::rethrow_exception(settled.failure);
    }
    // The view may have closed during the writes; they are done either way, and only the selection
    // is left alone.
    ProviderContainer* c = where.live();
    if (c && endSelection)
        c->read(listSelectionsProvider.notifier()).clearSelection(where.listKey);
}

QCoro::Task<> toggleNotePins(NoteBulkWhere where, QStringList ids) {
    ProviderContainer* c = where.live();
    if (!c)
        co_return;
    auto& mutations = c->read(noteMutationsProvider.notifier());
    std::vector<QCoro::Task<>> writes;
    for (const QString& id : ids)
        writes.push_back(mutations.togglePin(id));
    // False keeps the selection, so the same notes can be toggled back or given another action.
    auto settling = settleNoteBulkWrites(where, std::move(writes), false);
    co_await settling;
}

QCoro::Task<> moveNotes(NoteBulkWhere where, QStringList ids) {
    ProviderContainer* c = where.live();
    if (!c)
        co_return;
    auto picking = showMoveToPicker(*c, where.view);
    const std::optional<LocationChoice> location = co_await picking;
    // The picker can stay open for any length of time, so the pointer from before the wait must
    // not be used again.
    c = where.live();
    if (!c || !location)
        co_return; // dismissed: the selection stays
    auto& mutations = c->read(noteMutationsProvider.notifier());
    // Read after the picker closes, so the moves start from the notes as they are now and not as
    // they were when it opened.
    const QList<Note> loaded = c->read(notesProvider.notifier()).currentList();
    std::vector<QCoro::Task<>> writes;
    for (const QString& id : ids) {
        // A note a refresh took away while the picker was open is left alone.
        const auto found = std::find_if(loaded.cbegin(), loaded.cend(), [&id](const Note& n) { return n.id() == id; });
        if (found == loaded.cend())
            continue;
        // A project wins over an area: area "a1" with project "p1" moves to "p1", area "a1" alone
        // moves to the area, and neither calls `moveToProject` with no project.
        if (location->areaId && !location->projectId)
            writes.push_back(mutations.moveToArea(*found, *location->areaId));
        else
            writes.push_back(mutations.moveToProject(*found, location->projectId)); // none: the Inbox
    }
    auto settling = settleNoteBulkWrites(where, std::move(writes), true);
    co_await settling;
}

QCoro::Task<> archiveNotes(NoteBulkWhere where, QStringList ids) {
    ProviderContainer* c = where.live();
    if (!c)
        co_return;
    auto& mutations = c->read(noteMutationsProvider.notifier());
    std::vector<QCoro::Task<>> writes;
    for (const QString& id : ids)
        writes.push_back(mutations.archiveNote(id));
    auto settling = settleNoteBulkWrites(where, std::move(writes), true);
    co_await settling;
}

QCoro::Task<> deleteNotes(NoteBulkWhere where, QStringList ids) {
    if (!where.live())
        co_return;
    // Shared between this coroutine and the dialog's callback, so neither depends on the other's
    // lifetime. It starts as false, so closing the question without an answer deletes nothing.
    auto answer = std::make_shared<bool>(false);
    Overlay* question =
        confirmBulkDelete(where.view, int(ids.size()), QStringLiteral("note"), [answer](bool yes) { *answer = yes; });
    // Waits for the overlay to finish, not for the callback, so a dismissal also resumes the
    // coroutine.
    co_await qCoro(question, &Overlay::finished);
    ProviderContainer* c = where.live();
    if (!c || !*answer)
        co_return;
    auto& mutations = c->read(noteMutationsProvider.notifier());
    // These calls are not awaited: the selection is cleared and the toast shown right after them,
    // without `settleNoteBulkWrites`.
    for (const QString& id : ids)
        mutations.deleteNoteWithUndo(id);
    c->read(listSelectionsProvider.notifier()).clearSelection(where.listKey);
    // Undo puts the very notes back while their deletes wait. The toast can outlive the container, so it holds
    // the notifier weakly.
    std::weak_ptr<NoteMutations> weak = std::static_pointer_cast<NoteMutations>(mutations.shared_from_this());
    // Undo does nothing once the notifier is gone or no longer mounted. The ids are captured by
    // value, so it covers exactly the notes of this delete even if another selection has begun.
    showDestructiveToast(*c, noteBulkDeletedMessage(int(ids.size())), [weak, ids] {
        if (auto me = weak.lock(); me && me->mounted())
            me->undoDeletes(ids);
    });
}

} // namespace

QString noteBulkDeletedMessage(int count) {
    // Only exactly 1 takes the singular; 0 would read "0 notes deleted".
    return QString::number(count) + (count == 1 ? QStringLiteral(" note deleted") : QStringLiteral(" notes deleted"));
}

QList<BulkAction> buildNoteBulkActions(ProviderContainer& container, QWidget* view, QString listKey) {
    // Copied into each action below, so the actions stay valid after this function returns.
    const NoteBulkWhere where{view, &container, std::move(listKey)};
    QList<BulkAction> actions;
    actions.append({kNoteBulkPinGlyph, QStringLiteral("Toggle pin"), std::nullopt,
                    [where](QStringList ids) { return toggleNotePins(where, std::move(ids)); }});
    actions.append({kNoteBulkMoveGlyph, QStringLiteral("Move"), std::nullopt,
                    [where](QStringList ids) { return moveNotes(where, std::move(ids)); }});
    actions.append({kNoteBulkArchiveGlyph, QStringLiteral("Archive"), std::nullopt,
                    [where](QStringList ids) { return archiveNotes(where, std::move(ids)); }});
    actions.append({kNoteBulkDeleteGlyph, QStringLiteral("Delete"), warningRed,
                    [where](QStringList ids) { return deleteNotes(where, std::move(ids)); }});
    return actions;
}

} // namespace korvella
