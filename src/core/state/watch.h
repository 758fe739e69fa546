#pragma once

#include "core/state/provider_container.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <utility>

namespace korvella {

// A view's subscription: calls `callback(value)` at once with the current value
// and then after each change, until the handle goes or `context` is destroyed.
// Hold the handle as the widget's last member so it ends before the children go.
// Also takes `provider.select(fn)`.
template <class P, class F>
requires detail::ProviderLike<P> || detail::SelectionLike<P>
[[nodiscard]] Subscription watch(ProviderContainer& container, const P& provider, QObject* context, F callback) {
    QPointer<QObject> guard(context);
    Subscription subscription = container.listen(
        provider,
        [guard, cb = std::move(callback)](const auto& value) {
            if (guard)
                cb(value);
        },
        ListenOptions{.fireImmediately = true});
    if (auto listener = subscription.listener().lock(); listener && context) {
        std::weak_ptr<detail::ListenerBase> weak = listener;
        listener->m_contextConnection = QObject::connect(context, &QObject::destroyed, &container, [weak] {
            if (auto l = weak.lock())
                l->close();
        });
    }
    return subscription;
}

} // namespace korvella
