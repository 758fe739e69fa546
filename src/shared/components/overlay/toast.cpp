#include "shared/components/overlay/toast.h"

#include <atomic>

namespace korvella {

namespace {
std::atomic<std::uint64_t> nextToastId{1};
}

const ToastAction& ToastAction::none() {
    static const ToastAction shared(Kind::none, {}, {});
    return shared;
}

Toast::Toast(QString message, ToastTone tone, ToastAction action, std::chrono::milliseconds duration)
    : m_message(std::move(message))
    , m_tone(tone)
    , m_action(std::move(action))
    , m_duration(duration)
    , m_id(nextToastId.fetch_add(1)) {}

} // namespace korvella
