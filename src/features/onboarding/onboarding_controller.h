#pragma once

#include "core/json/json.h"
#include "core/state/future_provider.h"
#include "core/state/provider.h"
#include "core/storage/storage_providers.h"

#include <QString>

namespace korvella {

class PreferencesStore;

struct OnboardingState {
    bool completed = false;
    QString forUserId; // empty when no user was signed in
    QString toString() const;
    friend bool operator==(const OnboardingState&, const OnboardingState&) = default;
};

// The per-user mirror of the onboarding flag in the local preferences.
class OnboardingLocalFlags {
public:
    explicit OnboardingLocalFlags(PreferencesStore* store)
        : m_store(store) {}
    static QString keyFor(const QString& userId);
    bool isCompleted(const QString& userId) const;
    void markCompleted(const QString& userId) const;
    // False when the preferences file could not be written.
    bool clear(const QString& userId) const;

private:
    PreferencesStore* m_store;
};

extern const Provider<OnboardingLocalFlags> onboardingLocalFlagProvider;

// Whether the signed-in user has passed the welcome page: mirror first, then the server copy.
class OnboardingController : public AsyncNotifier<OnboardingState> {
public:
    QCoro::Task<OnboardingState> build(Ref& ref) override;
    QCoro::Task<> complete();
};

extern const AsyncNotifierProvider<OnboardingController> onboardingControllerProvider;

// Whether a `sidebar_config` object in a preferences answer marks onboarding completed.
bool onboardingCompletedIn(const Json& preferences);

} // namespace korvella
