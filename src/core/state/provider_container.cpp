/*
 * Runs a lazily evaluated graph of state elements, building each on demand and recording what it
 * watches while it builds. A change marks plain dependents Dirty, and selecting or more distant
 * ones Check; ensureFresh later settles those marks by rebuilding only where needed. Marking
 * merely fills queues: synchronous listeners run from afterExternalChange, ordinary ones from a
 * zero-delay timer turn that flushes first and disposes afterwards. Taking an element down follows
 * a fixed order: make running work stale, unmount its Ref, cancel its requests, and only then free
 * it.
 */
#include "core/state/provider_container.h"

#include <QDebug>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace korvella {

namespace detail {

// A null name counts as empty, and the argument's text follows without a separator: name "note"
// with argument text "7" gives "note7".
std::string providerDiagnosticName(const char* name, const ProviderId& id) {
    std::string out = name ? name : "";
    if (id.arg)
        out += id.arg->text();
    return out;
}

void logStateFailure(const char* what, const char* providerName, std::exception_ptr error) {
    QString text = QStringLiteral("unknown error");
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
    }
    qWarning().noquote() << QStringLiteral("[State] %1 (%2): %3")
                                .arg(QString::fromUtf8(what),
                                     providerName && *providerName ? QString::fromUtf8(providerName)
                                                                   : QStringLiteral("provider"),
                                     text);
}

void ElementBase::changed() {
    ++m_version;
    onChanged();
    if (m_container)
        m_container->elementChanged(this);
}

// A synchronous listener is counted in both totals, so m_listenerCount == 0 alone means that
// nobody listens.
void ElementBase::listenerAdded(bool synchronous) {
    ++m_listenerCount;
    if (synchronous)
        ++m_syncListenerCount;
}

void ElementBase::listenerGone(bool synchronous) {
    --m_listenerCount;
    if (synchronous)
        --m_syncListenerCount;
    if (m_container)
        m_container->listenerCountChanged(this);
}

void ListenerBase::close() {
    if (!m_element)
        return;
    if (m_contextConnection)
        QObject::disconnect(m_contextConnection);
    m_element->removeListener(this);
}

} // namespace detail

using detail::ElementBase;
using Freshness = detail::ElementBase::Freshness;

// ---- Ref ----

detail::ElementBase* Ref::checkedElement() const {
    if (!m_element)
        throw std::logic_error("Ref used after its provider rebuilt or was disposed");
    return m_element;
}

ProviderContainer& Ref::container() const {
    if (!m_container)
        throw std::logic_error("Ref used after its container was destroyed");
    return *m_container;
}

// A retired Ref hands out a token that is already cancelled, so late work is told to stop instead
// of getting an exception. Otherwise the scope is created on first use and shared by later calls.
std::shared_ptr<CancelToken> Ref::cancelToken() {
    if (!m_element) {
        auto token = CancelToken::create();
        token->cancel(QStringLiteral("the provider rebuilt or was disposed"));
        return token;
    }
    if (!m_requests)
        m_requests = std::make_unique<RequestScope>(QStringLiteral("the provider rebuilt or was disposed"));
    return m_requests->token();
}

void Ref::invalidateSelf() {
    m_container->invalidateElement(checkedElement());
}

// On an unmounted Ref the callback runs at once, since unmount() has already been through the
// list; cleanup registered late is not lost.
void Ref::onDispose(std::function<void()> callback) {
    if (!m_element) {
        callback();
        return;
    }
    m_onDispose.push_back(std::move(callback));
}

// The link holds only a weak pointer and the current build number, so it neither keeps the Ref
// alive nor releases a hold that belongs to another build.
KeepAliveLink Ref::keepAlive() {
    checkedElement();
    ++m_keepAlive;
    return KeepAliveLink(weak_from_this(), m_build);
}

void Ref::retire() {
    // Unmounting comes first, so code resumed by a cancellation finds no element and cannot watch
    // anything through this Ref.
    unmount();
    cancelRequests();
}

void Ref::cancelRequests() {
    // The scope stays until this Ref goes: a resumed build may still be unwinding inside it.
    if (m_requests)
        m_requests->cancelAll();
}

void Ref::unmount() {
    m_element = nullptr;
    m_keepAlive = 0;
    m_subscriptions.clear();
    // Callbacks may register more (or touch the container); run until none is left.
    while (!m_onDispose.empty()) {
        // The batch is moved out before it runs, so a callback that reaches this Ref cannot
        // disturb the iteration. Each call has its own try, so one failure does not skip the rest.
        auto callbacks = std::move(m_onDispose);
        m_onDispose.clear();
        for (auto& callback : callbacks) {
            try {
                callback();
            } catch (...) {
                detail::logStateFailure("dispose callback failed", nullptr, std::current_exception());
            }
        }
    }
}

void Ref::releaseKeepAlive(std::uint64_t build) {
    if (build != m_build || m_keepAlive == 0 || !m_element)
        return;
    // With two links open, closing one takes the count from 2 to 1 and changes nothing; closing
    // the second reaches 0 and makes the element a candidate for disposal.
    if (--m_keepAlive == 0)
        m_container->maybeDispose(m_element);
}

void KeepAliveLink::close() {
    if (m_closed)
        return;
    m_closed = true;
    if (auto ref = m_ref.lock())
        ref->releaseKeepAlive(m_build);
}

// ---- ProviderContainer ----

ProviderContainer::ProviderContainer(std::vector<ProviderOverride> overrides, QObject* parent)
    : QObject(parent) {
    for (auto& o : overrides)
        m_overrides[o.id] = std::move(o.core);
}

ProviderContainer::~ProviderContainer() {
    // From here on obtain() refuses to create elements, and no disposal or turn is queued, so the
    // loops below walk a map that does not change.
    m_destroying = true;
    // Unmount every build and notifier first, so whatever a cancellation resumes sees
    // nothing mounted; then cancel every build's and notifier's requests, while all
    // elements still exist; only then free them.
    for (auto& [id, e] : m_elements) {
        e->invalidated(); // an abort that answers at once is already stale
        if (e->m_ref)
            e->m_ref->unmount();
        e->disposing();
    }
    for (auto& [id, e] : m_elements) {
        if (e->m_ref)
            e->m_ref->cancelRequests();
        e->cancelRequests();
    }
    for (auto& [id, e] : m_elements) {
        e->detachListeners();
        if (e->m_ref)
            e->m_ref->containerGone();
        // Without a container pointer, changed() and listenerGone() stop at the element and no
        // longer call into the container.
        e->m_container = nullptr;
    }
    m_elements.clear();
}

detail::ElementBase* ProviderContainer::find(const detail::ProviderId& id) const {
    auto it = m_elements.find(id);
    return it == m_elements.end() ? nullptr : it->second.get();
}

detail::ElementBase* ProviderContainer::obtain(const detail::ProviderId& id, const detail::ProviderCore& core) {
    if (auto it = m_elements.find(id); it != m_elements.end())
        return it->second.get();
    if (m_destroying)
        throw std::logic_error("provider read while its container is being destroyed");
    // The most specific override wins: first one for this exact id, then one for the whole family
    // (same origin, no argument), and last the provider's own core.
    const detail::ProviderCore* maker = &core;
    if (!m_overrides.empty()) {
        if (auto o = m_overrides.find(id); o != m_overrides.end()) {
            maker = o->second.get();
        } else if (id.arg) {
            if (auto f = m_overrides.find(detail::ProviderId(id.origin, nullptr)); f != m_overrides.end())
                maker = f->second.get();
        }
    }
    std::unique_ptr<ElementBase> created = maker->create(id);
    // The raw pointer stays valid when ownership moves into the map and when the map rehashes,
    // which is why edges and queues can hold plain pointers.
    ElementBase* e = created.get();
    e->m_container = this;
    e->m_id = id;
    e->m_name = maker->options.name ? maker->options.name : core.options.name;
    m_elements.emplace(id, std::move(created));
    // A read without a listener must not keep an auto-dispose provider forever.
    maybeDispose(e);
    return e;
}

// Clean returns at once, Dirty rebuilds, and Check first brings the dependencies up to date. Say C
// watches B and B watches A: a change of A leaves B Dirty and C Check. Reading C rebuilds B; if B
// reports a change, C turns Dirty and rebuilds too, otherwise C goes back to Clean without
// building.
void ProviderContainer::ensureFresh(ElementBase* e) {
    if (e->m_building)
        throw std::logic_error("circular dependency between providers");
    if (e->m_freshness == Freshness::Clean)
        return;
    if (e->m_freshness == Freshness::Check) {
        // Only rebuild when a dependency really changed.
        for (std::size_t i = 0; i < e->m_deps.size(); ++i) {
            ensureFresh(e->m_deps[i].dep);
            if (e->m_freshness == Freshness::Dirty)
                break;
            auto& edge = e->m_deps[i];
            // A plain edge needs no test here, because a changed dependency has already marked
            // this element Dirty through elementChanged. A selecting edge only got Check, so its
            // part is compared now.
            if (edge.selector && edge.selector->changed(*edge.dep)) {
                e->m_freshness = Freshness::Dirty;
                break;
            }
        }
        if (e->m_freshness == Freshness::Check) {
            e->m_freshness = Freshness::Clean;
            return;
        }
    }
    rebuild(e);
}

void ProviderContainer::rebuild(ElementBase* e) {
    auto& ref = e->m_ref;
    if (ref) {
        // The earlier build is stale before its cancelled request resumes it, so its outcome is dropped.
        e->invalidated();
        ref->retire();
    }
    // Nobody else holds the previous Ref: reuse it instead of allocating.
    if (ref && ref.use_count() == 1)
        ref->revive(e);
    else
        ref = std::make_shared<Ref>(this, e);
    // The counter is shared by the whole container, so no two builds have the same epoch. Edges
    // watched in this build are stamped with it, and those with an older stamp are dropped at the
    // end.
    e->m_buildEpoch = ++m_epochCounter;
    e->m_depCursor = 0;
    e->m_selectsInBuild = false;
    e->m_freshness = Freshness::Clean;
    e->m_building = true;
    ++m_buildDepth;
    const auto keepRef = ref;
    try {
        e->build(*keepRef);
    } catch (...) {
        // A throwing build is handed to the element instead of the caller, so the depth, the
        // building flag and the edges are still put in order below.
        e->fail(std::current_exception());
    }
    --m_buildDepth;
    e->m_building = false;
    // Drop the dependencies this build no longer watched.
    for (std::size_t i = e->m_deps.size(); i-- > 0;) {
        // Walking backwards suits the swap-remove: the edge moved into the gap has already been
        // checked. With [a, b, c] and b stale, c is kept, b is removed and c takes index 1, then a
        // is checked.
        if (e->m_deps[i].epoch != e->m_buildEpoch)
            removeDependency(e, i);
    }
}

void ProviderContainer::addDependency(ElementBase* dependent, ElementBase* dep,
                                      std::shared_ptr<detail::SelectorBase> selector) {
    const std::uint64_t epoch = dependent->m_buildEpoch;
    const bool again = dep->m_markEpoch == epoch;
    // Watched plainly again in this build, with no selection anywhere: nothing to do.
    if (again && !selector && !dependent->m_selectsInBuild)
        return;
    dep->m_markEpoch = epoch;
    if (selector)
        dependent->m_selectsInBuild = true;
    auto& deps = dependent->m_deps;
    std::size_t& cursor = dependent->m_depCursor;
    ElementBase::Edge* edge = nullptr;
    // Edges of the last build are still here, so watching the same providers in the same order
    // matches at the cursor without a search. If the old list is [a, b, c] and the build watches a
    // and c, a matches at 0, c is found by the scan, and b keeps its old epoch and is dropped.
    if (cursor < deps.size() && deps[cursor].dep == dep) {
        edge = &deps[cursor++];
    } else {
        for (auto& candidate : deps) {
            if (candidate.dep == dep) {
                edge = &candidate;
                break;
            }
        }
    }
    if (!edge) {
        // Both sides store each other's index, taken before either push. If dep has 2 dependents
        // and this element 3 dependencies, the edge gets slot 2 and the back entry gets edge 3.
        const auto slot = static_cast<std::uint32_t>(dep->m_dependents.size());
        dep->m_dependents.push_back({dependent, static_cast<std::uint32_t>(deps.size())});
        deps.push_back({dep, slot, epoch, std::move(selector)});
        return;
    }
    edge->epoch = epoch;
    // Watched twice in one build: any change of it must rebuild.
    edge->selector = again ? nullptr : std::move(selector);
}

void ProviderContainer::removeDependency(ElementBase* e, std::size_t index) {
    ElementBase* dep = e->m_deps[index].dep;
    const std::uint32_t slot = e->m_deps[index].slot;
    // Swap-remove on both sides, fixing the back-indices of what moved.
    auto& back = dep->m_dependents;
    // With dependents [x, y, z], removing y at slot 1 moves z there, and z's own edge must then
    // say slot 1 instead of 2. The last entry needs no move.
    if (slot + 1 != back.size()) {
        back[slot] = back.back();
        back[slot].dependent->m_deps[back[slot].edge].slot = slot;
    }
    back.pop_back();
    auto& deps = e->m_deps;
    if (index + 1 != deps.size()) {
        deps[index] = deps.back();
        deps[index].dep->m_dependents[deps[index].slot].edge = static_cast<std::uint32_t>(index);
    }
    deps.pop_back();
    // This only queues dep, so callers can go on using it until the disposal pass.
    maybeDispose(dep);
}

void ProviderContainer::elementChanged(ElementBase* e) {
    for (const auto& back : e->m_dependents) {
        // A selecting dependent decides in ensureFresh whether its part changed.
        if (back.dependent->m_deps[back.edge].selector)
            markCheck(back.dependent);
        else
            markDirty(back.dependent);
    }
    if (e->m_listenerCount > 0)
        queueFlush(e);
    if (e->m_syncListenerCount > 0)
        queueSync(e);
}

void ProviderContainer::markDirty(ElementBase* e) {
    // An element being built sees its dependencies' new values already.
    if (e->m_building || e->m_freshness == Freshness::Dirty)
        return;
    // An element in Check has already passed the mark to its dependents, so only a Clean one needs
    // to. They get Check, not Dirty, because this element may rebuild without reporting a change.
    const bool wasClean = e->m_freshness == Freshness::Clean;
    e->m_freshness = Freshness::Dirty;
    if (e->m_listenerCount > 0)
        queueFlush(e);
    if (e->m_syncListenerCount > 0)
        queueSync(e);
    if (wasClean)
        for (const auto& back : e->m_dependents)
            markCheck(back.dependent);
}

void ProviderContainer::markCheck(ElementBase* e) {
    // Stopping at anything not Clean visits shared paths once: if b and c both watch a, and d
    // watches both, d is marked through b and skipped through c.
    if (e->m_building || e->m_freshness != Freshness::Clean)
        return;
    e->m_freshness = Freshness::Check;
    if (e->m_listenerCount > 0)
        queueFlush(e);
    if (e->m_syncListenerCount > 0)
        queueSync(e);
    for (const auto& back : e->m_dependents)
        markCheck(back.dependent);
}

void ProviderContainer::queueFlush(ElementBase* e) {
    if (e->m_queued)
        return;
    e->m_queued = true;
    m_flushQueue.push_back(e);
    scheduleTurn();
}

void ProviderContainer::queueSync(ElementBase* e) {
    if (e->m_syncQueued)
        return;
    // Nothing is scheduled here; the queue is drained by the next afterExternalChange() that runs
    // outside a build.
    e->m_syncQueued = true;
    m_syncQueue.push_back(e);
}

void ProviderContainer::invalidateElement(ElementBase* e) {
    // Work is made stale before retire() cancels it, so a request that answers during the
    // cancellation cannot deliver its result.
    e->invalidated();
    if (e->m_ref)
        e->m_ref->retire();
    if (!e->m_building)
        markDirty(e);
    maybeDispose(e); // an invalidated keep-alive provider nobody listens to goes
    afterExternalChange();
}

void ProviderContainer::invalidateOrigin(const void* origin) {
    // Members are collected first because invalidating runs dispose callbacks and synchronous
    // listeners, which may read new providers and rehash the map.
    std::vector<ElementBase*> members;
    for (auto& [id, e] : m_elements)
        if (id.origin == origin)
            members.push_back(e.get());
    for (auto* e : members)
        invalidateElement(e);
}

void ProviderContainer::afterExternalChange() {
    Q_ASSERT_X(QThread::currentThread() == thread(), "ProviderContainer", "state changed off the UI thread");
    // During a build the queue waits for a later call. During a drain the outer loop picks up
    // whatever a listener has just queued, so listeners do not nest.
    if (m_buildDepth > 0 || m_draining)
        return;
    m_draining = true;
    while (!m_syncQueue.empty()) {
        auto queue = std::move(m_syncQueue);
        m_syncQueue.clear();
        for (auto* e : queue) {
            if (!e)
                continue;
            // Cleared before the callbacks run, so a listener that changes this element again
            // queues it for another round.
            e->m_syncQueued = false;
            try {
                ensureFresh(e);
            } catch (...) {
                detail::logStateFailure("rebuild failed", detail::providerDiagnosticName(e->m_name, e->m_id).c_str(),
                                        std::current_exception());
            }
            e->notify(true);
        }
    }
    m_draining = false;
}

void ProviderContainer::scheduleTurn() {
    if (m_turnScheduled || m_destroying)
        return;
    m_turnScheduled = true;
    // Passing this as context drops the timer if the container is destroyed first. The flag above
    // merges all requests made before the turn into one timer.
    QTimer::singleShot(0, this, [this] { runTurn(); });
}

void ProviderContainer::runTurn() {
    // Cleared first, so work queued by listeners or disposals during this turn gets a turn of its
    // own.
    m_turnScheduled = false;
    flush();
    processDisposals();
}

void ProviderContainer::flush() {
    if (m_flushing)
        return;
    m_flushing = true;
    auto queue = std::move(m_flushQueue);
    m_flushQueue.clear();
    // Phase 1: bring every listened element up to date, so no listener sees a stale neighbour.
    for (auto* e : queue) {
        if (!e)
            continue;
        try {
            // m_queued is still set here, so a change reported by this rebuild does not queue the
            // element a second time.
            ensureFresh(e);
        } catch (...) {
            detail::logStateFailure("rebuild failed", detail::providerDiagnosticName(e->m_name, e->m_id).c_str(),
                                    std::current_exception());
        }
    }
    // Phase 2: each listener once.
    for (std::size_t i = 0; i < queue.size(); ++i) {
        auto* e = queue[i];
        if (!e)
            continue;
        e->m_queued = false;
        if (e->m_freshness != Freshness::Clean) {
            queueFlush(e); // a listener changed it again: next turn
            continue;
        }
        e->notify(false);
    }
    m_flushing = false;
}

void ProviderContainer::listenerCountChanged(ElementBase* e) {
    if (e->m_listenerCount == 0)
        maybeDispose(e);
}

bool ProviderContainer::canDispose(const ElementBase* e) const {
    return e->m_autoDispose && e->m_listenerCount == 0 && e->m_dependents.empty() && !e->m_building &&
           !(e->m_ref && e->m_ref->keepAliveCount() > 0);
}

// Only queues a candidate; canDispose is asked again at the end of the turn. A provider that is
// read and then listened to in the same turn therefore survives.
void ProviderContainer::maybeDispose(ElementBase* e) {
    if (m_destroying || e->m_disposeQueued || !canDispose(e))
        return;
    e->m_disposeQueued = true;
    m_disposeQueue.push_back(e);
    scheduleTurn();
}

void ProviderContainer::processDisposals() {
    auto queue = std::move(m_disposeQueue);
    m_disposeQueue.clear();
    // Upstream elements orphaned by a disposal join the same pass.
    for (std::size_t i = 0; i < queue.size(); ++i) {
        ElementBase* e = queue[i];
        e->m_disposeQueued = false;
        if (!canDispose(e))
            continue;
        dispose(e);
        // Indexing lets the list grow while it is walked. If c watches b and b watches a, all
        // auto-dispose and otherwise unused, disposing c appends b, and disposing b appends a.
        for (auto* next : m_disposeQueue)
            queue.push_back(next);
        m_disposeQueue.clear();
    }
}

void ProviderContainer::dispose(ElementBase* e) {
    e->invalidated();
    if (e->m_ref)
        e->m_ref->unmount();
    e->disposing();
    if (e->m_ref)
        e->m_ref->cancelRequests();
    e->cancelRequests();
    // Removing the edges queues newly orphaned dependencies in m_disposeQueue.
    while (!e->m_deps.empty())
        removeDependency(e, e->m_deps.size() - 1);
    // Queue entries are replaced by null instead of erased, so the other positions hold; the drain
    // loops skip nulls.
    if (e->m_queued)
        std::replace(m_flushQueue.begin(), m_flushQueue.end(), e, static_cast<ElementBase*>(nullptr));
    if (e->m_syncQueued)
        std::replace(m_syncQueue.begin(), m_syncQueue.end(), e, static_cast<ElementBase*>(nullptr));
    e->detachListeners();
    // The id is copied because erase() would otherwise take a key that lives inside the element it
    // is destroying.
    const detail::ProviderId id = e->m_id;
    m_elements.erase(id);
}

} // namespace korvella
