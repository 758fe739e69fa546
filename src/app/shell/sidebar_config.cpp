#include "app/shell/sidebar_config.h"

#include "core/async/detached.h"
#include "core/storage/preferences_store.h"
#include "data/session/session_providers.h"
#include "features/onboarding/onboarding_controller.h"

#include <stdexcept>

namespace korvella {

namespace {

QString itemKey(SidebarItem item) {
    return QString::fromLatin1(sidebarItemName(item));
}
QString sectionKey(SidebarSection section) {
    return QString::fromLatin1(sidebarSectionName(section));
}

} // namespace

SidebarConfig SidebarConfig::defaults() {
    SidebarConfig config;
    for (SidebarItem item : {SidebarItem::tomorrow, SidebarItem::next7Days, SidebarItem::someday,
                             SidebarItem::completed, SidebarItem::savedFilters}) {
        config.items[static_cast<int>(item)] = true;
    }
    return config;
}

Json SidebarConfig::toJson() const {
    Json out = Json::object();
    for (int i = 0; i < sidebarItemCount; ++i)
        out["item_" + itemKey(static_cast<SidebarItem>(i)).toStdString()] = items[i];
    for (int i = 0; i < sidebarSectionCount; ++i)
        out["section_" + sectionKey(static_cast<SidebarSection>(i)).toStdString()] = sections[i];
    return out;
}

SidebarConfig SidebarConfig::fromServer(const Json& object) {
    SidebarConfig config = defaults();
    auto readFlag = [&object](const std::string& key, bool& target) {
        const auto it = object.find(key);
        if (it == object.end())
            return;
        if (!it->is_boolean())
            throw std::invalid_argument("sidebar_config." + key + " is not a bool");
        target = it->get<bool>();
    };
    for (int i = 0; i < sidebarItemCount; ++i)
        readFlag("item_" + itemKey(static_cast<SidebarItem>(i)).toStdString(), config.items[i]);
    for (int i = 0; i < sidebarSectionCount; ++i)
        readFlag("section_" + sectionKey(static_cast<SidebarSection>(i)).toStdString(), config.sections[i]);
    return config;
}

SidebarConfig SidebarConfig::fromLocal(const PreferencesStore& store) {
    SidebarConfig config = defaults();
    for (int i = 0; i < sidebarItemCount; ++i) {
        if (auto v = store.getBool(QStringLiteral("sidebar_item_") + itemKey(static_cast<SidebarItem>(i))))
            config.items[i] = *v;
    }
    for (int i = 0; i < sidebarSectionCount; ++i) {
        if (auto v = store.getBool(QStringLiteral("sidebar_section_") + sectionKey(static_cast<SidebarSection>(i))))
            config.sections[i] = *v;
    }
    return config;
}

void SidebarConfig::writeLocal(PreferencesStore& store) const {
    for (int i = 0; i < sidebarItemCount; ++i) {
        if (!store.setBool(QStringLiteral("sidebar_item_") + itemKey(static_cast<SidebarItem>(i)), items[i]))
            return;
    }
    for (int i = 0; i < sidebarSectionCount; ++i) {
        if (!store.setBool(QStringLiteral("sidebar_section_") + sectionKey(static_cast<SidebarSection>(i)),
                           sections[i]))
            return;
    }
}

// Failures are silent, and a change made while signed out counts as refused.
SidebarConfigNotifier::SidebarConfigNotifier()
    : SyncedPreference(PreferenceSyncOptions{.source = QString(), .serialWrites = true, .signedOutIsSaved = false}) {}

SidebarConfig SidebarConfigNotifier::build(Ref& ref) {
    // One user's layout: another user signing in starts from that user's copies.
    followSignedInUser(ref);
    m_loaded = false;
    afterBuild<SidebarConfigNotifier>(
        ref, [](SidebarConfigNotifier& self) { detach(self.load(), QStringLiteral("SidebarConfig:")); });
    return SidebarConfig::defaults();
}

PreferencesStore* SidebarConfigNotifier::store() {
    return ref().container().read(appPreferencesProvider);
}

QCoro::Task<> SidebarConfigNotifier::load() {
    auto self = shared_from_this();
    if (!mounted())
        co_return;
    const quint64 since = loadMark();
    const std::optional<QString> user = signedInUser();
    std::optional<SidebarConfig> loaded;
    bool fromServer = false;
    auto fetch = fetchServerCopy();
    const std::optional<Json> preferences = co_await fetch;
    if (!mounted() || signedInUser() != user)
        co_return;
    if (preferences) {
        const auto config = preferences->find("sidebar_config");
        if (config != preferences->end() && config->is_object()) {
            try {
                loaded = SidebarConfig::fromServer(*config);
                fromServer = true;
            } catch (const std::exception&) {
                // A member that is not a bool: the local copy instead, silently.
            }
        }
    }
    if (!loaded) {
        if (auto* s = store())
            loaded = SidebarConfig::fromLocal(*s);
    }
    m_loaded = true;
    if (!loaded)
        co_return;
    // A flag changed while the load ran is newer than either copy: it stays.
    const SidebarConfig& current = state();
    for (int i = 0; i < sidebarItemCount; ++i) {
        if (changedSince(since, QStringLiteral("sidebar_item_") + itemKey(static_cast<SidebarItem>(i))))
            loaded->items[i] = current.items[i];
    }
    for (int i = 0; i < sidebarSectionCount; ++i) {
        if (changedSince(since, QStringLiteral("sidebar_section_") + sectionKey(static_cast<SidebarSection>(i))))
            loaded->sections[i] = current.sections[i];
    }
    setState(*loaded);
    if (fromServer)
        if (auto* s = store())
            loaded->writeLocal(*s);
}

QCoro::Task<> SidebarConfigNotifier::change(QString localKey, QString serverKey, bool value, bool previous, int index,
                                            bool isItem) {
    auto self = shared_from_this();
    const PreferenceChange changed = markChanged(localKey);
    update([&](SidebarConfig config) {
        if (isItem)
            config.items[index] = value;
        else
            config.sections[index] = value;
        return config;
    });
    if (auto* s = store())
        s->setBool(localKey, value);
    Json members = Json::object();
    members[serverKey.toStdString()] = value;
    Json body = Json::object();
    body["sidebar_config"] = std::move(members);
    // Undo only this change, and only when nothing later replaced it.
    auto writing = write(changed, std::move(body), [this, previous, index, isItem] {
        update([&](SidebarConfig config) {
            if (isItem)
                config.items[index] = previous;
            else
                config.sections[index] = previous;
            return config;
        });
        if (auto* s = store())
            state().writeLocal(*s);
    });
    co_await writing;
}

QCoro::Task<> SidebarConfigNotifier::toggleItemVisible(SidebarItem item) {
    const int index = static_cast<int>(item);
    const bool previous = state().items[index];
    const QString name = itemKey(item);
    co_await change(QStringLiteral("sidebar_item_") + name, QStringLiteral("item_") + name, !previous, previous, index,
                    true);
}

QCoro::Task<> SidebarConfigNotifier::setSectionVisible(SidebarSection section, bool collapsed) {
    const int index = static_cast<int>(section);
    const bool previous = state().sections[index];
    if (previous == collapsed)
        co_return;
    const QString name = sectionKey(section);
    co_await change(QStringLiteral("sidebar_section_") + name, QStringLiteral("section_") + name, collapsed, previous,
                    index, false);
}

QCoro::Task<> SidebarConfigNotifier::reset() {
    auto self = shared_from_this();
    const SidebarConfig previous = state();
    const PreferenceChange changed = markAllChanged();
    setState(SidebarConfig::defaults());
    if (auto* s = store())
        SidebarConfig::defaults().writeLocal(*s);
    // Signed out, the defaults stay and nothing is sent.
    if (!signedIn())
        co_return;
    Json body = Json::object();
    body["sidebar_config"] = SidebarConfig::defaults().toJson();
    auto writing = write(changed, std::move(body), [this, previous] {
        setState(previous);
        if (auto* s = store())
            previous.writeLocal(*s);
    });
    co_await writing;
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const NotifierProvider<SidebarConfigNotifier> sidebarConfigProvider = NotifierProvider<SidebarConfigNotifier>();

} // namespace korvella
