#include "features/assistant/panel/ai_chat_width.h"

#include "core/storage/preferences_store.h"

#include <algorithm>

namespace korvella {

double aiChatMaxWidth(double windowWidth) {
    return std::clamp(windowWidth / 2.0, AiChatWidthNotifier::minWidth, AiChatWidthNotifier::maxWidth);
}

double aiChatDockWidth(double width, double windowWidth) {
    return std::min(width, aiChatMaxWidth(windowWidth));
}

AiChatWidthNotifier::~AiChatWidthNotifier() = default;

double AiChatWidthNotifier::build(Ref& ref) {
    ref.keepAlive();
    // The timer is the notifier's own: a save still pending when it goes is dropped with it.
    m_saveTimer = ref.read(assistantTimersProvider)->createTimer([this] { save(); });
    afterBuild<AiChatWidthNotifier>(ref, [](AiChatWidthNotifier& self) { self.load(); });
    return initialWidth;
}

void AiChatWidthNotifier::load() {
    if (!mounted())
        return;
    auto* store = ref().container().read(appPreferencesProvider);
    if (!store)
        return;
    try {
        if (auto stored = store->getDouble(QString::fromLatin1(preferenceKey)))
            setState(std::clamp(*stored, minWidth, maxWidth));
    } catch (const std::exception&) {
        // A value of another type leaves the width as it is.
    }
}

void AiChatWidthNotifier::resize(double proposed, double windowWidth) {
    const double next = std::clamp(proposed, minWidth, aiChatMaxWidth(windowWidth));
    if (next == state())
        return;
    setState(next);
    m_pendingWidth = next;
    if (m_saveTimer)
        m_saveTimer->start(std::chrono::milliseconds(300));
}

void AiChatWidthNotifier::save() {
    if (!mounted())
        return;
    if (auto* store = ref().container().read(appPreferencesProvider))
        store->setDouble(QString::fromLatin1(preferenceKey), m_pendingWidth);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<TimerFactory*> assistantTimersProvider =
    Provider<TimerFactory*>([](Ref&) { return &systemTimers(); });

extern const NotifierProvider<AiChatWidthNotifier> aiChatWidthProvider = NotifierProvider<AiChatWidthNotifier>();

} // namespace korvella
