#include "shared/utils/ai_panel_state.h"

// Providers declared in the header, defined once here.
namespace korvella {

extern const NotifierProvider<BoolStateNotifier> aiPanelProvider = NotifierProvider<BoolStateNotifier>();

} // namespace korvella
