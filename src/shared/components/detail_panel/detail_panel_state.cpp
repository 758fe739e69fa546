/*
 * Holds the detail panel's shared state in providers and offers functions that read or change it
 * through a ProviderContainer. Opening an item writes visibility and content, and the active task
 * id is derived from those two. The docked flag is only read by the functions here.
 */
#include "shared/components/detail_panel/detail_panel_state.h"

#include "core/state/provider_container.h"

namespace korvella {

namespace DetailPanel {

// Turns visibility on too, so opening a task also brings back a hidden panel.
void openTask(ProviderContainer& container, const QString& taskId) {
    container.read(detailPanelVisibleProvider.notifier()).setTrue();
    container.read(detailPanelContentProvider.notifier()).setState(DetailPanelContent::task(taskId));
}

void openNote(ProviderContainer& container, const QString& noteId) {
    container.read(detailPanelVisibleProvider.notifier()).setTrue();
    container.read(detailPanelContentProvider.notifier()).setState(DetailPanelContent::note(noteId));
}

// Goes back to today's note and leaves visibility alone: a hidden panel stays hidden.
void clear(ProviderContainer& container) {
    container.read(detailPanelContentProvider.notifier()).setState(DetailPanelContent::todayNote());
}

} // namespace DetailPanel

bool isDetailPanelDocked(ProviderContainer& container) {
    return container.read(detailPanelDockedProvider);
}

bool isDetailPanelShownBeside(ProviderContainer& container) {
    return container.read(detailPanelDockedProvider) && container.read(detailPanelVisibleProvider);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const StateProvider<DetailPanelContent> detailPanelContentProvider =
    StateProvider<DetailPanelContent>([](Ref&) { return DetailPanelContent::todayNote(); });

extern const NotifierProvider<BoolStateNotifier> detailPanelVisibleProvider =
    NotifierProvider<BoolStateNotifier>([] { return std::make_shared<BoolStateNotifier>(true); });

extern const StateProvider<bool> detailPanelDockedProvider = StateProvider<bool>([](Ref&) { return false; });

extern const Provider<std::optional<QString>> activeDetailPanelTaskIdProvider =
    Provider<std::optional<QString>>([](Ref& ref) -> std::optional<QString> {
        // Content is watched before the visibility test, so both values are watched on every run,
        // even while the panel is hidden.
        const DetailPanelContent& content = ref.watch(detailPanelContentProvider);
        // A note, or today's note, gives no id even in a visible panel.
        if (!ref.watch(detailPanelVisibleProvider) || content.kind != DetailPanelContent::Kind::task)
            return std::nullopt;
        return content.id;
    });

} // namespace korvella
