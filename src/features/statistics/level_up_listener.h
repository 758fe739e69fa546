#pragma once

#include "core/async/timer.h"
#include "core/state/provider.h"
#include "core/state/subscription.h"
#include "data/models/xp_award.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <optional>

class QWidget;

namespace korvella {

class ProviderContainer;
class RouteNavigator;

// The timers of the level-up toasts' pause; tests give ManualTimers.
extern const Provider<TimerFactory*> levelUpTimersProvider;

// Whether awards are announced: the gamification toggle (orvaneEnabledProvider).
extern const Provider<bool> levelUpsAnnouncedProvider;

// The toast text of an award: "Level up! You're now " and the level's name, else the first new achievement's
// name, " — " and its description; none for an award without either.
std::optional<QString> levelUpToastText(const XpAwardResult& award);

// Announces a task completion's award (`pendingXpAwardProvider`): with gamification off it clears the award at
// once; otherwise it waits 1.5 s (a timer per award), then shows the success toast for 5 s with "View" pushing
// "/statistics" and clears the award. Gone first (the window closing), it shows nothing and the award stays
// pending. Draws nothing; a child of the window, placed by the root view above every page.
class LevelUpListener : public QObject {
public:
    LevelUpListener(ProviderContainer& container, RouteNavigator* navigator, QWidget* window);
    ~LevelUpListener() override;

private:
    void schedule(const XpAwardResult& award);
    void fire(quint64 timerId, const XpAwardResult& award);

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    Subscription m_subscription;
    std::map<quint64, std::unique_ptr<Timer>> m_timers;
    quint64 m_nextTimerId = 0;
};

} // namespace korvella
