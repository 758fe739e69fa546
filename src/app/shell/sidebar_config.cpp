#include "app/shell/sidebar_config.h"

#include "core/async/detached.h"
#include "core/network/app_failure.h"
#include "core/storage/preferences_store.h"
#include "data/session/session_providers.h"
#include "features/onboarding/onboarding_controller.h"


#include <stdexcept>

namespace korvella {

namespace {

QString itemKey(SidebarItem item) { return QString::fromLatin1(sidebarItemName(item)); }
QString sectionKey(SidebarSection section) { return QString::fromLatin1(sidebarSectionName(section)); }

} // namespace

SidebarConfig SidebarConfig::defaults() {
    SidebarConfig config;
    for (SidebarItem item : {SidebarItem::tomorrow, SidebarItem::next7Days, SidebarItem::someday, SidebarItem::completed,
                             SidebarItem::savedFilters}) {
        config.items[static_cast<int>(item)] = true;
    }
    return config;
}

Json SidebarConfig::toJson() const {
    Json out = Json::object();
    for (int i = 0; i < sidebarItemCount; ++i) out["item_" + itemKey(static_cast<SidebarItem>(i)).toStdString()] = items[i];
    for (int i = 0; i < sidebarSectionCount; ++i)
        out["section_" + sectionKey(static_cast<SidebarSection>(i)).toStdString()] = sections[i];
    return out;
}

SidebarConfig SidebarConfig::fromServer(const Json& object) {
    SidebarConfig config = defaults();
    auto readFlag = [&object](const std::string& key, bool& target) {
        const auto it = object.find(key);
        if (it == object.end()) return;
        if (!it->is_boolean()) throw std::invalid_argument("sidebar_config." + key + " is not a bool");
        target = it->get<bool>();
    };
    for (int i = 0; i < sidebarItemCount; ++i) readFlag("item_" + itemKey(static_cast<SidebarItem>(i)).toStdString(), config.items[i]);
    for (int i = 0; i < sidebarSectionCount; ++i)
        readFlag("section_" + sectionKey(static_cast<SidebarSection>(i)).toStdString(), config.sections[i]);
    return config;
}

SidebarConfig SidebarConfig::fromLocal(const PreferencesStore& store) {
    SidebarConfig config = defaults();
    for (int i = 0; i < sidebarItemCount; ++i) {
        if (auto v = store.getBool(QStringLiteral("sidebar_item_") + itemKey(static_cast<SidebarItem>(i)))) config.items[i] = *v;
    }
    for (int i = 0; i < sidebarSectionCount; ++i) {
        if (auto v = store.getBool(QStringLiteral("sidebar_section_") + sectionKey(static_cast<SidebarSection>(i))))
            config.sections[i] = *v;
    }
    return config;
}

void SidebarConfig::writeLocal(PreferencesStore& store) const {
    for (int i = 0; i < sidebarItemCount; ++i) {
        if (!store.setBool(QStringLiteral("sidebar_item_") + itemKey(static_cast<SidebarItem>(i)), items[i])) return;
    }
    for (int i = 0; i < sidebarSectionCount; ++i) {
        if (!store.setBool(QStringLiteral("sidebar_section_") + sectionKey(static_cast<SidebarSection>(i)), sections[i])) return;
    }
}

SidebarConfig SidebarConfigNotifier::build(Ref& ref) {
    afterBuild<SidebarConfigNotifier>(ref, [](SidebarConfigNotifier& self) { detach(self.load(), QStringLiteral("SidebarConfig:")); });
    return SidebarConfig::defaults();
}

PreferencesStore* SidebarConfigNotifier::store() { return ref().container().read(appPreferencesProvider); }

QCoro::Task<> SidebarConfigNotifier::load() {
    auto self = shared_from_this();
    if (!mounted()) co_return;
    const bool signedIn = ref().container().read(authStateProvider).isSignedIn();
    if (signedIn) {
        try {
            const auto repository = ref().container().read(userRepositoryProvider);
            const Json preferences = co_await repository->getPreferences();
            if (!mounted()) co_return;
            const auto config = preferences.find("sidebar_config");
            if (config != preferences.end() && config->is_object()) {
                const SidebarConfig loaded = SidebarConfig::fromServer(*config);
                m_loaded = true;
                setState(loaded);
                if (auto* s = store()) loaded.writeLocal(*s);
                co_return;
            }
        } catch (const std::exception&) {
            // Falls back to the local copy, silently.
        }
        if (!mounted()) co_return;
    }
    m_loaded = true;
    try {
        if (auto* s = store()) setState(SidebarConfig::fromLocal(*s));
    } catch (const std::exception&) {
        // A stored value of another type leaves the state as it is.
    }
}

QCoro::Task<SidebarConfigNotifier::SyncOutcome> SidebarConfigNotifier::syncToServer(Json members) {
    if (!mounted() || !ref().container().read(authStateProvider).isSignedIn()) co_return SyncOutcome::failed;
    try {
        const auto repository = ref().container().read(userRepositoryProvider);
        Json body = Json::object();
        body["sidebar_config"] = std::move(members);
        co_await repository->updatePreferences(std::move(body));
        co_return SyncOutcome::sent;
    } catch (...) {
        // Queued offline: the replay delivers it, so the change stands.
        co_return isOfflineQueuedError(std::current_exception()) ? SyncOutcome::queued : SyncOutcome::failed;
    }
}

QCoro::Task<> SidebarConfigNotifier::change(QString localKey, QString serverKey, bool value, bool previous, int index, bool isItem) {
    auto self = shared_from_this();
    const quint64 generation = ++m_generations[localKey];
    const quint64 resetGeneration = m_resetGeneration;
    update([&](SidebarConfig config) {
        if (isItem) config.items[index] = value;
        else config.sections[index] = value;
        return config;
    });
    if (auto* s = store()) s->setBool(localKey, value);
    SerialGate::Turn turn = co_await m_writes.acquire();
    if (!mounted()) co_return;
    Json members = Json::object();
    members[serverKey.toStdString()] = value;
    const SyncOutcome outcome = co_await syncToServer(std::move(members));
    if (!mounted() || outcome != SyncOutcome::failed) co_return;
    // Undo only this change, and only when nothing later replaced it.
    if (m_generations.value(localKey) != generation || m_resetGeneration != resetGeneration) co_return;
    update([&](SidebarConfig config) {
        if (isItem) config.items[index] = previous;
        else config.sections[index] = previous;
        return config;
    });
    if (auto* s = store()) state().writeLocal(*s);
}

QCoro::Task<> SidebarConfigNotifier::toggleItemVisible(SidebarItem item) {
    const int index = static_cast<int>(item);
    const bool previous = state().items[index];
    const QString name = itemKey(item);
    co_await change(QStringLiteral("sidebar_item_") + name, QStringLiteral("item_") + name, !previous, previous, index, true);
}

QCoro::Task<> SidebarConfigNotifier::setSectionVisible(SidebarSection section, bool collapsed) {
    const int index = static_cast<int>(section);
    const bool previous = state().sections[index];
    if (previous == collapsed) co_return;
    const QString name = sectionKey(section);
    co_await change(QStringLiteral("sidebar_section_") + name, QStringLiteral("section_") + name, collapsed, previous, index,
                    false);
}

QCoro::Task<> SidebarConfigNotifier::reset() {
    auto self = shared_from_this();
    const SidebarConfig previous = state();
    const quint64 generation = ++m_resetGeneration;
    m_generations.clear();
    setState(SidebarConfig::defaults());
    if (auto* s = store()) SidebarConfig::defaults().writeLocal(*s);
    if (!ref().container().read(authStateProvider).isSignedIn()) co_return;
    SerialGate::Turn turn = co_await m_writes.acquire();
    if (!mounted()) co_return;
    const SyncOutcome outcome = co_await syncToServer(SidebarConfig::defaults().toJson());
    if (!mounted() || outcome != SyncOutcome::failed || generation != m_resetGeneration || !m_generations.isEmpty()) co_return;
    setState(previous);
    if (auto* s = store()) previous.writeLocal(*s);
}

} // namespace korvella
