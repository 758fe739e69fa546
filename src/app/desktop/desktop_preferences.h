#pragma once

#include "core/platform/launch_at_startup.h"
#include "core/services/hotkey_preset.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "data/preferences/synced_preference.h"
#include "features/settings/synced_toggles.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace korvella {

class PreferencesStore;

// The stored choice of a shortcut preset, local only.
struct DesktopProviders {
    // The index under `key`: absent, out of 0 … count - 1 or unreadable gives 0 (the last logged). Never fails.
    static int loadPresetIndex(PreferencesStore* store, const QString& key, int count);
    // Stores the index; a failure is logged. Never fails.
    static void savePresetIndex(PreferencesStore* store, const QString& key, int index);
};

// One shortcut's chosen preset: loads the stored index when made; a choice is stored and re-registered at once.
// Not one user's data: sign-out leaves it.
class HotkeyBindingNotifier : public Notifier<HotkeyPreset> {
public:
    enum class Shortcut { createTask, scratchPad };
    explicit HotkeyBindingNotifier(Shortcut shortcut);
    HotkeyPreset build(Ref& ref) override;
    void load();
    // Nothing for a preset outside this shortcut's list.
    void select(const HotkeyPreset& preset);
    const QList<HotkeyPreset>& presets() const;
    QString preferenceKey() const;

private:
    Shortcut m_shortcut;
};

class CreateTaskBindingNotifier final : public HotkeyBindingNotifier {
public:
    CreateTaskBindingNotifier()
        : HotkeyBindingNotifier(Shortcut::createTask) {}
};

class ScratchPadBindingNotifier final : public HotkeyBindingNotifier {
public:
    ScratchPadBindingNotifier()
        : HotkeyBindingNotifier(Shortcut::scratchPad) {}
};

extern const NotifierProvider<CreateTaskBindingNotifier> createTaskBindingProvider;
extern const NotifierProvider<ScratchPadBindingNotifier> scratchPadBindingProvider;

// Whether Korvella keeps a tray icon (and so hides to it on close); synced with the user's preferences.
// Not one user's data: sign-out leaves it, the next sign-in loads it again.
class SystemTray final : public SyncedToggleNotifier {
public:
    SystemTray();
    QCoro::Task<> toggle(bool value) { return set(value); }
};

extern const NotifierProvider<SystemTray> systemTrayEnabledProvider;

// The start-at-login registration of this executable ("Korvella", "<executable> --autostart").
extern const Provider<std::shared_ptr<LaunchAtStartup>> launchAtStartupRegistrationProvider;

// Whether Korvella starts at login: the registration on this device comes first, then the server copy, then the
// local one. A refused registration is undone and says so; a refused server write keeps the device's choice.
class LaunchAtStartupNotifier final : public SyncedPreference<bool> {
public:
    LaunchAtStartupNotifier();
    bool build(Ref& ref) override;
    QCoro::Task<> load();
    QCoro::Task<> toggle(bool value);

protected:
    void showSaveFailed(std::function<void()> retry) override;

private:
    void cache(bool value);

    Subscription m_auth;
    bool m_wasSignedIn = false;
};

extern const NotifierProvider<LaunchAtStartupNotifier> launchAtStartupProvider;

} // namespace korvella
