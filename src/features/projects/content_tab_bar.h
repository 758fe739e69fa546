#pragma once

#include "core/state/provider.h"
#include "core/state/provider_family.h"
#include "core/state/subscription.h"
#include "shared/components/tabs/content_tab_switch.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

namespace korvella {

class ProviderContainer;

// Screen key → the tab the user chose there; kept in memory for the run, never stored.
extern const StateProvider<QHash<QString, ContentTab>> contentTabChoicesProvider;

// (default tab text, screen key) → the tab the screen shows: the choice made under the key, else notes when the
// default tab is "notes", else tasks.
extern const ProviderFamily<Provider<ContentTab>, std::pair<QString, QString>> contentTabProvider;

// Stores the choice for the screen key.
void selectContentTab(ProviderContainer& container, const QString& screenKey, ContentTab tab);

// The Tasks/Notes tabs of a project or area screen: shows the current tab of its key, stores a tapped one and
// reports a swap of the two tabs as the new default tab ("tasks" or "notes") through onDefaultTabChanged.
class ContentTabBar : public QWidget {
    Q_OBJECT
public:
    struct Config {
        QString screenKey;
        int taskCount = 0;
        int noteCount = 0;
        QString defaultTab = QStringLiteral("tasks");
        std::function<void(const QString&)> onDefaultTabChanged; // may be empty
    };

    ContentTabBar(ProviderContainer& container, Config config, QWidget* parent = nullptr);
    ~ContentTabBar() override;

    // A rebuild with new counts or a new default tab.
    void setConfig(Config config);
    ContentTabSwitch* tabSwitch() const { return m_switch; }
    ContentTab currentTab() const { return m_current; }

private:
    void follow();
    ContentTabSwitch::Config switchConfig() const;

    ProviderContainer& m_container;
    Config m_config;
    ContentTab m_current = ContentTab::tasks;
    ContentTabSwitch* m_switch;
    Subscription m_tab; // last: ends before the children go
};

} // namespace korvella
