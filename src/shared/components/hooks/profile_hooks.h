#pragma once

#include "core/state/provider.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace korvella {

class ProviderContainer;

// What other features put into the profile page. Each container has one set: the composition function puts the
// owning feature's views in, tests put fakes in. An empty member builds nothing and the page keeps no room for it.
struct ProfileHooks {
    // The all-time activity card "Your Activity", painted in the page's surface and text colours.
    std::function<QWidget*(ProviderContainer&, QWidget* parent)> activityCard;
};

extern const Provider<std::shared_ptr<ProfileHooks>> profileHooksProvider;

} // namespace korvella
