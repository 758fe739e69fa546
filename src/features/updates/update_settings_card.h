#pragma once

#include "core/state/subscription.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

namespace korvella {

class ProviderContainer;

// The "Updates" card of the settings: "Automatic updates" (unless the build sends users to a store) and
// "Check for updates", which says "Checking…" while a check it started runs. A check that could not reach an
// answer says so; one that found nothing new says "You're on the latest version.".
class UpdateSettingsCard final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* checkFailedMessage =
        "Couldn't check for updates. Check your connection and try again.";
    static constexpr const char* upToDateMessage = "You're on the latest version.";

    explicit UpdateSettingsCard(ProviderContainer& container, QWidget* parent = nullptr);
    bool checking() const { return m_checking; }
    // What "Check for updates" does; a tap while checking does nothing.
    void checkNow();

private:
    void rebuild();
    static QCoro::Task<> runCheck(QPointer<UpdateSettingsCard> self, ProviderContainer* container);

    ProviderContainer& m_container;
    QWidget* m_card = nullptr;
    bool m_checking = false;
    Subscription m_autoUpdate;
};

// The card for SettingsScreenHooks::updateCard: nothing when the build has no update mechanism.
QWidget* makeUpdateSettingsCard(ProviderContainer& container);

} // namespace korvella
