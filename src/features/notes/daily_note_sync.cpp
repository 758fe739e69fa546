#include "features/notes/daily_note_sync.h"

namespace korvella {

// Nothing holds a daily note yet; the daily note state fills these in.
void refreshDailyNoteIfCurrent(ProviderContainer&, const QString&) {}

void applyEditToDailyNote(ProviderContainer&, const QString&, const UpdateNoteRequest&, const std::optional<Note>&) {}

std::optional<qint64> dailyNoteVersionIfCurrent(ProviderContainer&, const QString&) {
    return std::nullopt;
}

} // namespace korvella
