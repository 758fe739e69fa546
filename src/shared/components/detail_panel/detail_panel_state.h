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

inline const auto detailPanelContentProvider =
    StateProvider<DetailPanelContent>([](Ref&) { return DetailPanelContent::todayNote(); });

// Whether the panel is shown; the shell's toggle and opening an item change it.
inline const auto detailPanelVisibleProvider =
    NotifierProvider<BoolStateNotifier>([] { return std::make_shared<BoolStateNotifier>(true); });

// Whether the host really docks the panel beside the page; published by the host from the width it
// measures, so callers and host never disagree (no host: false).
inline const auto detailPanelDockedProvider = StateProvider<bool>([](Ref&) { return false; });

// The task shown in a visible panel, or nothing.
inline const auto activeDetailPanelTaskIdProvider =
    Provider<std::optional<QString>>([](Ref& ref) -> std::optional<QString> {
        const DetailPanelContent& content = ref.watch(detailPanelContentProvider);
        if (!ref.watch(detailPanelVisibleProvider) || content.kind != DetailPanelContent::Kind::task)
            return std::nullopt;
        return content.id;
    });

namespace DetailPanel {
void openTask(ProviderContainer& container, const QString& taskId);
void openNote(ProviderContainer& container, const QString& noteId);
void clear(ProviderContainer& container);
} // namespace DetailPanel

// Callers open an item in the panel when this holds and navigate to its page otherwise.
bool isDetailPanelDocked(ProviderContainer& container);

} // namespace korvella
