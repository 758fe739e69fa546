/*
 * Passes note changes on to the daily note state when that state already exists and holds the note
 * concerned. The functions share one pattern: take a copy of the held note through
 * `heldDailyNote`, compare ids, then reload, edit or read the version. With no state, no loaded
 * note or another id they return without touching the notifier.
 */
#include "features/notes/daily_note_sync.h"

#include "core/async/detached.h"
#include "features/notes/daily_note_notifier.h"

namespace korvella {

namespace {

// The note the daily note state holds, without making the state: none while the container has no such state.
std::optional<Note> heldDailyNote(ProviderContainer& container) {
    // This check has to come before the read, since reading the provider would create the state.
    if (!container.exists(dailyNoteProvider))
        return std::nullopt;
    const AsyncValue<std::optional<Note>>& shown = container.read(dailyNoteProvider);
    // Null while the state has no value, which callers treat like "no daily note".
    const std::optional<Note>* held = shown.valuePtr();
    return held ? *held : std::nullopt;
}

} // namespace

void refreshDailyNoteIfCurrent(ProviderContainer& container, const QString& noteId) {
    const std::optional<Note> held = heldDailyNote(container);
    if (!held || held->id() != noteId)
        return;
    detach(container.read(dailyNoteProvider.notifier()).refresh(), QStringLiteral("[DailyNoteNotifier]"));
}

void applyEditToDailyNote(ProviderContainer& container, const QString& noteId, const UpdateNoteRequest& request,
                          const std::optional<Note>& saved) {
    const std::optional<Note> held = heldDailyNote(container);
    if (!held || held->id() != noteId)
        return;
    // An edit saved as version 7 passes its delta and 7; without a saved note the delta goes in
    // with no version.
    container.read(dailyNoteProvider.notifier())
        .applyLocalEdit(request.contentDelta(), saved ? std::optional<qint64>(saved->version()) : std::nullopt);
}

std::optional<qint64> dailyNoteVersionIfCurrent(ProviderContainer& container, const QString& noteId) {
    const std::optional<Note> held = heldDailyNote(container);
    if (!held || held->id() != noteId)
        return std::nullopt;
    return held->version();
}

} // namespace korvella
