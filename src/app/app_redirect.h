#pragma once

#include "data/session/auth_state.h"
#include "features/onboarding/onboarding_controller.h"

#include <QString>

#include <optional>

namespace korvella {

// What the global redirect reads at each evaluation.
struct RedirectInputs {
    AuthStatus status = AuthStatus::unknown;
    QString userId;                            // empty without a user
    std::optional<OnboardingState> onboarding; // the last known value, none while nothing was loaded
};

// Sign-in and onboarding rules: the location to go to instead, or nothing to stay.
std::optional<QString> globalRedirect(const RedirectInputs& inputs, const QString& matchedLocation);

// Where a navigation to `location` ends: the global redirect, then the route-level ones, at most
// `maxRedirects` in a row (a longer chain stops where it is and is logged).
QString resolveRedirects(const RedirectInputs& inputs, const QString& location, int maxRedirects = 5);

} // namespace korvella
