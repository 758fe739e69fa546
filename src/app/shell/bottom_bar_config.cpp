/*
 * Keeps the ordered list of destinations on the compact bottom bar and carries it between memory,
 * the local preferences store and the server. A build starts from the default list, then load()
 * replaces it with the server's list or, failing that, the local one, unless the user has changed
 * the bar meanwhile. The editing methods work out a new list from the current state and hand it to
 * setOrder(), which checks it, shows and stores it at once, and then sends it to the server.
 * m_accepted is the list that a refused write goes back to.
 */
#include "app/shell/bottom_bar_config.h"

#include "core/async/detached.h"
#include "core/json/json_bridge.h"
#include "core/log/log.h"
#include "core/storage/preferences_store.h"
#include "data/session/session_providers.h"
#include "features/onboarding/onboarding_controller.h"

#include <QSet>

#include <algorithm>

namespace korvella {

namespace {

std::optional<NavDestinationId> destinationNamed(const std::string& name) {
    for (NavDestinationId id : navDestinations::all()) {
        if (name == navDestinations::of(id).name)
            return id;
    }
    return std::nullopt;
}

} // namespace

BottomBarState BottomBarState::first() {
    using D = NavDestinationId;
    return {{D::today, D::inbox, D::notes, D::aiChat, D::settings}};
}

// Lenient on single elements, strict on the total: non-strings, unknown names and repeats are
// skipped. A list holding one known name, the same name again and a number leaves one entry, below
// the minimum of 2, so the caller gets nothing and tries its next source.
std::optional<QList<NavDestinationId>> BottomBarConfig::parseNavDestinations(const Json& list) {
    if (!list.is_array())
        return std::nullopt;
    QList<NavDestinationId> taken;
    for (const Json& element : list) {
        // The limit counts accepted entries, not elements read: three unknown names followed by
        // five known ones still give all five.
        if (taken.size() == BottomBarState::maxItems)
            break;
        if (!element.is_string())
            continue;
        const auto id = destinationNamed(element.get<std::string>());
        if (id && !taken.contains(*id))
            taken.append(*id);
    }
    if (taken.size() < BottomBarState::minItems)
        return std::nullopt;
    return taken;
}

Json BottomBarConfig::namesOf(const QList<NavDestinationId>& order) {
    Json names = Json::array();
    for (NavDestinationId id : order)
        names.push_back(navDestinations::of(id).name);
    return names;
}

BottomBarConfig::BottomBarConfig()
    : SyncedPreference(PreferenceSyncOptions{
          .source = QStringLiteral("BottomBarConfig:"), .serialWrites = true, .signedOutIsSaved = true}) {}

BottomBarState BottomBarConfig::build(Ref& ref) {
    // One user's bar: another user signing in starts from that user's copies.
    followSignedInUser(ref);
    // Taken before load() is scheduled, so a change made between this build and the start of
    // load() already counts as later.
    m_builtAt = loadMark();
    // A write refused before any stored copy has been loaded goes back to this default, not to a
    // list left from an earlier build.
    m_accepted = BottomBarState::first().items;
    afterBuild<BottomBarConfig>(ref,
                                [](BottomBarConfig& self) { detach(self.load(), QStringLiteral("BottomBarConfig:")); });
    return BottomBarState::first();
}

PreferencesStore* BottomBarConfig::store() {
    return ref().container().read(appPreferencesProvider);
}

QCoro::Task<> BottomBarConfig::load() {
    // Holds the notifier alive across the wait below, since members are used after it.
    auto self = shared_from_this();
    if (!mounted())
        co_return;
    // A change the user made before or while this ran is newer than either stored copy.
    const quint64 since = m_builtAt;
    if (changedSince(since))
        co_return;
    const std::optional<QString> user = signedInUser();
    auto fetch = fetchServerCopy();
    const std::optional<Json> preferences = co_await fetch;
    // Everything may have changed during the wait. Comparing the user with the one noted before
    // the fetch stops one user's list from being applied to another.
    if (!mounted() || changedSince(since) || signedInUser() != user)
        co_return;
    if (preferences) {
        const auto config = preferences->find("sidebar_config");
        if (config != preferences->end() && config->is_object()) {
            const auto order = config->find(serverKey);
            if (order != config->end()) {
                if (auto parsed = parseNavDestinations(*order)) {
                    m_accepted = *parsed;
                    setState({*parsed});
                    storeLocally(*parsed);
                    // The server's list wins and has just refreshed the local copy. A failed
                    // fetch, a missing key or a list with too few usable names falls through to
                    // the local copy instead.
                    co_return;
                }
            }
        }
    }
    try {
        PreferencesStore* s = store();
        const auto text = s ? s->getString(QString::fromLatin1(localKey)) : std::nullopt;
        if (!text)
            co_return;
        const std::string utf8 = text->toStdString();
        const Json stored = readJsonText(utf8, [](JsonValue root) { return toJson(root); });
        if (auto parsed = parseNavDestinations(stored)) {
            m_accepted = *parsed;
            setState({*parsed});
        }
    } catch (const std::exception& error) {
        // Any exception while reading the local copy ends here, and the default list from build()
        // stays on the bar.
        logLine(QStringLiteral("BottomBarConfig: local cache parse failed: ") + errorText(error));
    }
}

void BottomBarConfig::storeLocally(const QList<NavDestinationId>& order) {
    PreferencesStore* s = store();
    if (!s)
        return;
    try {
        if (!s->setString(QString::fromLatin1(localKey), QString::fromStdString(namesOf(order).dump())))
            logLine(QStringLiteral("BottomBarConfig: cache write failed: the preferences store refused the write"));
    } catch (const std::exception& error) {
        logLine(QStringLiteral("BottomBarConfig: cache write failed: ") + errorText(error));
    }
}

QCoro::Task<> BottomBarConfig::setOrder(QList<NavDestinationId> order) {
    // The bar never empties, overflows or repeats itself, whoever asks.
    if (order.size() < BottomBarState::minItems || order.size() > BottomBarState::maxItems)
        co_return;
    // A set drops repeats, so a smaller size reveals one: five entries with one repeated make a
    // set of 4, and the order is refused.
    if (QSet<NavDestinationId>(order.begin(), order.end()).size() != order.size())
        co_return;
    auto self = shared_from_this();
    // Marked before the first wait, so a load() still waiting for the server finds the change and
    // drops its copies.
    const PreferenceChange change = markChanged(QString::fromLatin1(serverKey));
    setState({order});
    storeLocally(order);
    Json members = Json::object();
    members[serverKey] = namesOf(order);
    Json body = Json::object();
    body["sidebar_config"] = std::move(members);
    // Earlier writes have all finished by the time this one is refused, so the last accepted list is what the
    // server holds.
    auto writing = write(change, std::move(body), [this] {
        setState({m_accepted});
        storeLocally(m_accepted);
    });
    const PreferenceWriteOutcome outcome = co_await writing;
    // Only a saved write moves the fallback. After any other outcome, such as a write still
    // queued, m_accepted keeps the earlier list.
    if (outcome == PreferenceWriteOutcome::saved)
        m_accepted = order;
}

// Removes a destination that is on the bar, or appends a missing one at the end. At 2 items a
// removal is ignored, and at 5 an addition is.
QCoro::Task<> BottomBarConfig::toggleItem(NavDestinationId destination) {
    QList<NavDestinationId> items = state().items;
    if (items.contains(destination)) {
        if (items.size() <= BottomBarState::minItems)
            co_return;
        items.removeAll(destination);
    } else {
        if (items.size() >= BottomBarState::maxItems)
            co_return;
        items.append(destination);
    }
    co_await setOrder(std::move(items));
}

// Both positions refer to the list before the move. Taking the item out shifts later ones down by
// one, hence to - 1 when moving forward: in A B C D, moving 0 to 2 gives target 1 and B A C D,
// while moving 3 to 1 gives A D B C. A target past the end lands last.
QCoro::Task<> BottomBarConfig::moveItem(int from, int to) {
    QList<NavDestinationId> items = state().items;
    if (from == to || from < 0 || from >= items.size())
        co_return;
    const NavDestinationId moved = items.takeAt(from);
    // Dropped onto another item, it lands just before it.
    const int target = std::clamp(from < to ? to - 1 : to, 0, int(items.size()));
    items.insert(target, moved);
    co_await setOrder(std::move(items));
}

// The index is clamped, so a negative one inserts at the front and one past the end appends. A
// destination already on the bar is not moved.
QCoro::Task<> BottomBarConfig::insertAt(NavDestinationId destination, int index) {
    QList<NavDestinationId> items = state().items;
    if (items.contains(destination) || items.size() >= BottomBarState::maxItems)
        co_return;
    items.insert(std::clamp(index, 0, int(items.size())), destination);
    co_await setOrder(std::move(items));
}

QCoro::Task<> BottomBarConfig::removeItem(NavDestinationId destination) {
    QList<NavDestinationId> items = state().items;
    if (!items.contains(destination) || items.size() <= BottomBarState::minItems)
        co_return;
    items.removeAll(destination);
    co_await setOrder(std::move(items));
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const NotifierProvider<BottomBarConfig> bottomBarConfigProvider = NotifierProvider<BottomBarConfig>();

extern const NotifierProvider<BoolStateNotifier> bottomBarEditModeProvider = NotifierProvider<BoolStateNotifier>();

} // namespace korvella
