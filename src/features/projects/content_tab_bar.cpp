/*
 * Remembers which tab was chosen under a screen key and keeps the tab switch in step with it. A
 * tap goes from the switch's onSelect to selectContentTab, which stores it in the choices map.
 * contentTabProvider derives the tab from that map, and the bar's watch then updates m_current and
 * configures the switch again.
 */
#include "features/projects/content_tab_bar.h"

#include "core/state/provider_container.h"
#include "core/state/watch.h"

#include <QVBoxLayout>

namespace korvella {

extern const StateProvider<QHash<QString, ContentTab>> contentTabChoicesProvider =
    StateProvider<QHash<QString, ContentTab>>([](Ref&) { return QHash<QString, ContentTab>(); });

extern const ProviderFamily<Provider<ContentTab>, std::pair<QString, QString>> contentTabProvider =
    Provider<ContentTab>::family<std::pair<QString, QString>>([](Ref& ref, const std::pair<QString, QString>& key) {
        // Watched, so a stored choice recomputes the tab. For ("notes", "p1") the result is notes
        // until tasks is chosen under "p1"; from then on the choice wins over the default.
        const QHash<QString, ContentTab>& choices = ref.watch(contentTabChoicesProvider);
        const auto chosen = choices.constFind(key.second);
        if (chosen != choices.constEnd())
            return *chosen;
        return key.first == QLatin1String("notes") ? ContentTab::notes : ContentTab::tasks;
    });

void selectContentTab(ProviderContainer& container, const QString& screenKey, ContentTab tab) {
    QHash<QString, ContentTab> choices = container.read(contentTabChoicesProvider);
    // The fallback value stands for no entry, and contains() keeps it from passing as a stored
    // choice. A first choice is therefore stored even if it equals the default tab.
    if (choices.value(screenKey, ContentTab(-1)) == tab && choices.contains(screenKey))
        return;
    choices.insert(screenKey, tab);
    container.read(contentTabChoicesProvider.notifier()).setState(std::move(choices));
}

ContentTabBar::ContentTabBar(ProviderContainer& container, Config config, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_config(std::move(config)) {
    // Read before the switch is built, because switchConfig() takes the selected tab from
    // m_current.
    m_current = container.read(contentTabProvider({m_config.defaultTab, m_config.screenKey}));
    m_switch = new ContentTabSwitch(switchConfig(), this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_switch);
    follow();
}

ContentTabBar::~ContentTabBar() {
    m_tab.close();
}

void ContentTabBar::setConfig(Config config) {
    // Compared before the move below empties `config`. With the same key and default the running
    // watch stays, and new counts just reach the switch.
    const bool sameKey = config.screenKey == m_config.screenKey && config.defaultTab == m_config.defaultTab;
    m_config = std::move(config);
    if (!sameKey) {
        m_current = m_container.read(contentTabProvider({m_config.defaultTab, m_config.screenKey}));
        follow();
    }
    m_switch->setConfig(switchConfig());
}

void ContentTabBar::follow() {
    m_tab =
        watch(m_container, contentTabProvider({m_config.defaultTab, m_config.screenKey}), this, [this](ContentTab tab) {
            if (tab == m_current)
                return;
            // Set before the switch is configured: switchConfig() reads it, and if the switch
            // reports this tab back, onSelect finds it equal and stores nothing.
            m_current = tab;
            m_switch->setConfig(switchConfig());
        });
}

// Counts and tabs are copied as they are now, while the callbacks read m_config and m_current when
// called.
ContentTabSwitch::Config ContentTabBar::switchConfig() const {
    ContentTabSwitch::Config c;
    c.selectedTab = m_current;
    c.defaultTab = m_config.defaultTab;
    c.taskCount = m_config.taskCount;
    c.noteCount = m_config.noteCount;
    c.onSelect = [this](ContentTab tab) {
        // The switch reports the tab it settled on, also one the screen set itself.
        if (tab != m_current)
            selectContentTab(m_container, m_config.screenKey, tab);
    };
    c.onDefaultTabChange = [this](const QString& tab) {
        if (m_config.onDefaultTabChanged)
            m_config.onDefaultTabChanged(tab);
    };
    return c;
}

} // namespace korvella
