#include "app/shell/bottom_bar_config.h"

#include "core/async/detached.h"
#include "core/json/json_bridge.h"
#include "core/log/log.h"
#include "core/network/app_failure.h"
#include "core/storage/preferences_store.h"
#include "data/session/session_providers.h"
#include "features/onboarding/onboarding_controller.h"

#include <QSet>

#include <algorithm>

namespace korvella {

namespace {

std::optional<NavDestinationId> destinationNamed(const std::string& name) {
    for (NavDestinationId id : navDestinations::all()) {
        if (name == navDestinations::of(id).name) return id;
    }
    return std::nullopt;
}

} // namespace

BottomBarState BottomBarState::first() {
    using D = NavDestinationId;
    return {{D::today, D::inbox, D::notes, D::aiChat, D::settings}};
}

std::optional<QList<NavDestinationId>> BottomBarConfig::parseNavDestinations(const Json& list) {
    if (!list.is_array()) return std::nullopt;
    QList<NavDestinationId> taken;
    for (const Json& element : list) {
        if (taken.size() == BottomBarState::maxItems) break;
        if (!element.is_string()) continue;
        const auto id = destinationNamed(element.get<std::string>());
        if (id && !taken.contains(*id)) taken.append(*id);
    }
    if (taken.size() < BottomBarState::minItems) return std::nullopt;
    return taken;
}

Json BottomBarConfig::namesOf(const QList<NavDestinationId>& order) {
    Json names = Json::array();
    for (NavDestinationId id : order) names.push_back(navDestinations::of(id).name);
    return names;
}

BottomBarState BottomBarConfig::build(Ref& ref) {
    m_accepted = BottomBarState::first().items;
    afterBuild<BottomBarConfig>(ref, [](BottomBarConfig& self) { detach(self.load(), QStringLiteral("BottomBarConfig:")); });
    return BottomBarState::first();
}

PreferencesStore* BottomBarConfig::store() { return ref().container().read(appPreferencesProvider); }

bool BottomBarConfig::signedIn() { return ref().container().read(authStateProvider).isSignedIn(); }

QCoro::Task<> BottomBarConfig::load() {
    auto self = shared_from_this();
    if (!mounted()) co_return;
    // A change the user made before or while this ran is newer than either stored copy.
    const quint64 changes = m_changes;
    if (changes != 0) co_return;
    if (signedIn()) {
        try {
            const auto repository = ref().container().read(userRepositoryProvider);
            const Json preferences = co_await repository->getPreferences();
            if (!mounted()) co_return;
            const auto config = preferences.find("sidebar_config");
            if (config != preferences.end() && config->is_object()) {
                const auto order = config->find(serverKey);
                if (order != config->end()) {
                    if (auto parsed = parseNavDestinations(*order)) {
                        if (changes != m_changes) co_return;
                        m_accepted = *parsed;
                        setState({*parsed});
                        storeLocally(*parsed);
                        co_return;
                    }
                }
            }
        } catch (const std::exception& error) {
            logLine(QStringLiteral("BottomBarConfig: server fetch failed: ") + errorText(error));
        }
        if (!mounted()) co_return;
    }
    if (changes != m_changes) co_return;
    try {
        PreferencesStore* s = store();
        const auto text = s ? s->getString(QString::fromLatin1(localKey)) : std::nullopt;
        if (!text) co_return;
        const std::string utf8 = text->toStdString();
        const Json stored = readJsonText(utf8, [](JsonValue root) { return toJson(root); });
        if (auto parsed = parseNavDestinations(stored)) {
            m_accepted = *parsed;
            setState({*parsed});
        }
    } catch (const std::exception& error) {
        logLine(QStringLiteral("BottomBarConfig: local cache parse failed: ") + errorText(error));
    }
}

void BottomBarConfig::storeLocally(const QList<NavDestinationId>& order) {
    PreferencesStore* s = store();
    if (!s) return;
    try {
        if (!s->setString(QString::fromLatin1(localKey), QString::fromStdString(namesOf(order).dump())))
            logLine(QStringLiteral("BottomBarConfig: cache write failed: the preferences store refused the write"));
    } catch (const std::exception& error) {
        logLine(QStringLiteral("BottomBarConfig: cache write failed: ") + errorText(error));
    }
}

QCoro::Task<BottomBarConfig::SyncOutcome> BottomBarConfig::syncToServer(QList<NavDestinationId> order) {
    if (!signedIn()) co_return SyncOutcome::sent;
    try {
        const auto repository = ref().container().read(userRepositoryProvider);
        Json members = Json::object();
        members[serverKey] = namesOf(order);
        Json body = Json::object();
        body["sidebar_config"] = std::move(members);
        co_await repository->updatePreferences(std::move(body));
        co_return SyncOutcome::sent;
    } catch (...) {
        // Queued offline: the replay delivers it, so undoing it here would leave the server and the bar apart.
        const std::exception_ptr error = std::current_exception();
        if (isOfflineQueuedError(error)) co_return SyncOutcome::queued;
        logLine(QStringLiteral("BottomBarConfig: server sync failed: ") + errorText(error));
        co_return SyncOutcome::failed;
    }
}

QCoro::Task<> BottomBarConfig::setOrder(QList<NavDestinationId> order) {
    // The bar never empties, overflows or repeats itself, whoever asks.
    if (order.size() < BottomBarState::minItems || order.size() > BottomBarState::maxItems) co_return;
    if (QSet<NavDestinationId>(order.begin(), order.end()).size() != order.size()) co_return;
    auto self = shared_from_this();
    const quint64 change = ++m_changes;
    setState({order});
    storeLocally(order);
    SerialGate::Turn turn = co_await m_writes.acquire();
    if (!mounted()) co_return;
    const SyncOutcome outcome = co_await syncToServer(order);
    if (!mounted()) co_return;
    if (outcome != SyncOutcome::failed) {
        m_accepted = order;
        co_return;
    }
    // Earlier writes have all finished by now, so the last accepted list is what the server holds.
    if (change != m_changes) co_return;
    setState({m_accepted});
    storeLocally(m_accepted);
}

QCoro::Task<> BottomBarConfig::toggleItem(NavDestinationId destination) {
    QList<NavDestinationId> items = state().items;
    if (items.contains(destination)) {
        if (items.size() <= BottomBarState::minItems) co_return;
        items.removeAll(destination);
    } else {
        if (items.size() >= BottomBarState::maxItems) co_return;
        items.append(destination);
    }
    co_await setOrder(std::move(items));
}

QCoro::Task<> BottomBarConfig::moveItem(int from, int to) {
    QList<NavDestinationId> items = state().items;
    if (from == to || from < 0 || from >= items.size()) co_return;
    const NavDestinationId moved = items.takeAt(from);
    // Dropped onto another item, it lands just before it.
    const int target = std::clamp(from < to ? to - 1 : to, 0, int(items.size()));
    items.insert(target, moved);
    co_await setOrder(std::move(items));
}

QCoro::Task<> BottomBarConfig::insertAt(NavDestinationId destination, int index) {
    QList<NavDestinationId> items = state().items;
    if (items.contains(destination) || items.size() >= BottomBarState::maxItems) co_return;
    items.insert(std::clamp(index, 0, int(items.size())), destination);
    co_await setOrder(std::move(items));
}

QCoro::Task<> BottomBarConfig::removeItem(NavDestinationId destination) {
    QList<NavDestinationId> items = state().items;
    if (!items.contains(destination) || items.size() <= BottomBarState::minItems) co_return;
    items.removeAll(destination);
    co_await setOrder(std::move(items));
}

} // namespace korvella
