#pragma once

#include "core/async/request_scope.h"
#include "core/state/provider_element.h"
#include "core/state/provider_handle.h"
#include "core/state/subscription.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace korvella {

class ProviderContainer;
class Ref;

// Holds a provider alive though nobody listens, until closed or the provider rebuilds.
class KeepAliveLink {
public:
    KeepAliveLink() = default;
    KeepAliveLink(std::weak_ptr<Ref> ref, std::uint64_t build)
        : m_ref(std::move(ref))
        , m_build(build) {}
    void close();

private:
    std::weak_ptr<Ref> m_ref;
    std::uint64_t m_build = 0; // a link of an earlier build must not release a later one
    bool m_closed = false;
};

// What a provider's build (and a notifier) uses to reach the container. Once the
// provider rebuilds or is disposed the Ref of that build is no longer mounted.
// Code that runs after the build returns (a timer, a callback) holds
// `auto self = ref.shared_from_this();` and checks `self->mounted()`; asynchronous
// builds get this for free. A build's requests carry `cancelToken()`, so they are
// aborted when the build goes stale, the provider is disposed or the container goes.
class Ref : public std::enable_shared_from_this<Ref> {
public:
    Ref(ProviderContainer* container, detail::ElementBase* element)
        : m_container(container)
        , m_element(element) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    // The provider's value, rebuilding this provider whenever it changes.
    template <detail::ProviderLike P> const typename P::State& watch(const P& provider);
    // The selected part, rebuilding this provider only when that part changes.
    template <detail::SelectionLike P> typename P::Selected watch(const P& selection);
    // Depends on an asynchronous provider and awaits its settled data
    // (ProviderContainer::future).
    template <detail::ProviderLike P> auto watchFuture(const P& provider);
    // The provider's value, without depending on it. Also `read(p.notifier())`.
    template <class P> decltype(auto) read(const P& provider);
    // Calls `callback` on each change while this build is current.
    template <class P, class F> void listen(const P& provider, F&& callback);
    template <class P> void invalidate(const P& provider);
    // Marks this provider stale; it rebuilds on the next read.
    void invalidateSelf();
    // Runs when this build goes stale (invalidated, rebuilt) or the provider is
    // disposed; the place to abort the work it started. Runs at once when the
    // build is already stale.
    void onDispose(std::function<void()> callback);
    // Keeps an auto-dispose provider alive while nobody listens (until it rebuilds).
    KeepAliveLink keepAlive();
    // False once this build went stale or the provider was disposed.
    bool mounted() const { return m_element != nullptr; }
    // The token for this build's requests (RequestOptions::cancelToken): cancelled,
    // after the build is unmounted, when it goes stale or the provider is disposed.
    // Already cancelled when asked for after that.
    std::shared_ptr<CancelToken> cancelToken();

    // Throws once the container is gone.
    ProviderContainer& container() const;

    // Container internals.
    // Unmounts this build, runs its dispose callbacks and cancels its requests.
    void retire();
    // The two halves of retire(), for a container that unmounts everything before
    // it cancels anything.
    void unmount();
    void cancelRequests();
    void containerGone() { m_container = nullptr; }
    void revive(detail::ElementBase* element) {
        m_element = element;
        ++m_build;
    }
    int keepAliveCount() const { return m_keepAlive; }
    void releaseKeepAlive(std::uint64_t build);

private:
    detail::ElementBase* checkedElement() const;

    ProviderContainer* m_container;
    detail::ElementBase* m_element;
    std::vector<std::function<void()>> m_onDispose;
    std::unique_ptr<RequestScope> m_requests; // made by the first cancelToken() of a build
    std::vector<Subscription> m_subscriptions;
    int m_keepAlive = 0;
    std::uint64_t m_build = 0;
};

} // namespace korvella
