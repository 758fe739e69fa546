#pragma once

#include "core/state/provider.h"
#include "core/state/subscription.h"
#include "data/preferences/synced_preference.h"
#include "shared/components/theme/theme.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace korvella {

enum class ThemePreference { system, light, dark };

// "light" and "dark" read as themselves; anything else, absent included, reads as system.
ThemePreference themePreferenceFromText(const QString& text);
QString themePreferenceText(ThemePreference preference);
// The brightness to paint with: system follows `systemIsDark`.
Brightness resolveBrightness(ThemePreference preference, bool systemIsDark);

// The user's theme choice: the local copy under theme_mode and the server copy of the same name.
// A refused write flips back and offers the save-failed toast, whose "Retry" sends the same choice again.
class ThemeNotifier : public SyncedPreference<ThemePreference> {
public:
    static constexpr const char* preferenceKey = "theme_mode";
    ThemeNotifier();
    ThemePreference build(Ref& ref) override;
    QCoro::Task<> load();
    QCoro::Task<> setThemeMode(ThemePreference preference);
    void writeCache(ThemePreference preference);

protected:
    void showSaveFailed(std::function<void()> retry) override;

private:
    Subscription m_auth;
    bool m_wasSignedIn = false;
};

extern const NotifierProvider<ThemeNotifier> themeModeProvider;

} // namespace korvella
