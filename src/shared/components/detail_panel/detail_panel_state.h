#pragma once

#include "core/state/provider.h"
#include "shared/utils/bool_state_notifier.h"

#include <QString>

#include <optional>

namespace korvella {

class ProviderContainer;

// What the detail panel shows: today's note, a task or a note.
struct DetailPanelContent {
    enum class Kind { todayNote, task, note };
    Kind kind = Kind::todayNote;
    QString id;
    static DetailPanelContent todayNote() { return {}; }
    static DetailPanelContent task(QString id) { return {Kind::task, std::move(id)}; }
    static DetailPanelContent note(QString id) { return {Kind::note, std::move(id)}; }
    friend bool operator==(const DetailPanelContent&, const DetailPanelContent&) = default;
};

extern const StateProvider<DetailPanelContent> detailPanelContentProvider;

// Whether the panel is shown; the shell's toggle and opening an item change it.
extern const NotifierProvider<BoolStateNotifier> detailPanelVisibleProvider;

// Whether the host really docks the panel beside the page; published by the host from the width it
// measures, so callers and host never disagree (no host: false).
extern const StateProvider<bool> detailPanelDockedProvider;

// The task shown in a visible panel, or nothing.
extern const Provider<std::optional<QString>> activeDetailPanelTaskIdProvider;

namespace DetailPanel {
void openTask(ProviderContainer& container, const QString& taskId);
void openNote(ProviderContainer& container, const QString& noteId);
void clear(ProviderContainer& container);
} // namespace DetailPanel

// Callers open an item in the panel when this holds and navigate to its page otherwise.
bool isDetailPanelDocked(ProviderContainer& container);
// The panel is docked and not hidden: what it shows is on screen beside the page (today's note, so the lists
// leave their own card out). Lists watch detailPanelDockedProvider and detailPanelVisibleProvider for it.
bool isDetailPanelShownBeside(ProviderContainer& container);

} // namespace korvella
