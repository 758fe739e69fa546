#pragma once

#include "core/state/subscription.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace korvella {

class PageScaffold;
class ProviderContainer;
class RouteNavigator;
class SettingsVersionFooter;

// The page of every preference: the page header "Settings", eight sections of settings cards in one scrolling
// column at most 720 wide, and the version footer. It keeps no state: rows show their owners' providers and
// every change goes through the owner. A section is built again when a provider that decides which of its rows
// show changes (the assistant switch, the daily note, the signed-in user, the device's zone); rows from other
// features come from `settingsScreenHooksProvider`.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    SettingsScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
    ~SettingsScreen() override;

    // Opens one of the application's own addresses (a web page, the support mailbox) through the container's URL
    // launcher. Never fails: a failure is logged as "[SettingsScreen] launchUrl failed: " and the error.
    void openLink(const QString& url);

    QScrollArea* scrollArea() const;
    // The sections shown, top to bottom, named by their titles.
    QList<QWidget*> shownSections() const;
    SettingsVersionFooter* footer() const { return m_footer; }

    // The description of the "MCP access" card for an endpoint address.
    static QString mcpAccessDescription(const QString& endpoint);
    // The "Timezone" row's text of a zone name: every underscore a blank.
    static QString shownZoneName(const QString& zoneName);

private:
    struct Slot;

    void addSlot(const QString& title, char32_t icon, std::function<QList<QWidget*>()> build,
                 std::function<QString()> shapeKey = {});
    void refreshSlot(Slot& slot);
    void buildSlot(Slot& slot);
    void watchShapes();

    QList<QWidget*> accountCards();
    QList<QWidget*> appearanceCards();
    QList<QWidget*> generalCards();
    QList<QWidget*> notificationCards();
    QList<QWidget*> featureCards();
    QList<QWidget*> connectionCards();
    QList<QWidget*> dataCards();
    QList<QWidget*> aboutCards();

    QWidget* aiPrivacyCard();
    QWidget* hookRow(const std::function<QWidget*(ProviderContainer&, RouteNavigator*)>& factory);
    void push(const QString& location);
    void setHabitTracking(bool value);

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    PageScaffold* m_scaffold = nullptr;
    QVBoxLayout* m_column = nullptr;
    SettingsVersionFooter* m_footer = nullptr;
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::vector<Subscription> m_watches; // last: they end before the children go
};

} // namespace korvella
