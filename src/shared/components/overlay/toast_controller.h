#pragma once

#include "core/state/provider.h"
#include "shared/components/overlay/toast.h"
#include "shared/utils/nullable_state.h"

#include <cstdint>
#include <optional>

namespace korvella {

// The one toast channel: its state is the toast on screen, or nothing.
class ToastController final : public Notifier<std::optional<Toast>> {
public:
    std::optional<Toast> build(Ref&) override { return std::nullopt; }

    // Replaces any toast on screen at once.
    void show(Toast toast) { setState(std::move(toast)); }
    void dismiss() { clearNullableState(*this); }
    // Dismisses only while the toast `id` is the current one: a toast that finishes leaving after it was
    // replaced must not clear its successor.
    void dismissToast(std::uint64_t id) {
        if (state() && state()->id() == id)
            dismiss();
    }
};

extern const NotifierProvider<ToastController> toastProvider;

} // namespace korvella
