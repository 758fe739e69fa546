#include "features/assistant/assistant_providers.h"

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<const Clock*> previewClockProvider =
    Provider<const Clock*>([](Ref&) { return &Clock::system(); });

} // namespace korvella
