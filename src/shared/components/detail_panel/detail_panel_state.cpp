#include "shared/components/detail_panel/detail_panel_state.h"

#include "core/state/provider_container.h"

namespace korvella {

namespace DetailPanel {

void openTask(ProviderContainer& container, const QString& taskId) {
    container.read(detailPanelVisibleProvider.notifier()).setTrue();
    container.read(detailPanelContentProvider.notifier()).setState(DetailPanelContent::task(taskId));
}

void openNote(ProviderContainer& container, const QString& noteId) {
    container.read(detailPanelVisibleProvider.notifier()).setTrue();
    container.read(detailPanelContentProvider.notifier()).setState(DetailPanelContent::note(noteId));
}

void clear(ProviderContainer& container) {
    container.read(detailPanelContentProvider.notifier()).setState(DetailPanelContent::todayNote());
}

} // namespace DetailPanel

bool isDetailPanelDocked(ProviderContainer& container) {
    return container.read(detailPanelDockedProvider);
}

} // namespace korvella
