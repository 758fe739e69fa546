/*
 * Keeps the desktop settings that the user can change: the two shortcuts, the tray switch and
 * start at login. The notifiers begin with a default and load the stored value shortly after, so a
 * reader must expect one change soon after the first read. A shortcut is stored on this device as
 * a position in its preset list. Start at login has three sources, asked in the order
 * registration, server, local copy, and a change is written to them in an order that keeps the
 * device's own registration decisive.
 */
#include "app/desktop/desktop_preferences.h"

#include "app/hotkey_presets.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/services/quick_capture_service.h"
#include "core/state/provider_container.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "shared/components/overlay/toast_channel.h"

#include <QCoreApplication>
#include <QTimer>

namespace korvella {

// Returns a position that is valid for a list of `count` presets, falling back to 0, the default.
// With three presets a stored 2 gives 2, while 3, -1 or nothing stored gives 0. `count` must be at
// least 1 for that 0 to be usable.
int DesktopProviders::loadPresetIndex(PreferencesStore* store, const QString& key, int count) {
    try {
        if (!store)
            throw std::runtime_error("no preferences store");
        const auto index = store->getInt(key);
        // The range is checked before the cast, so a huge stored number is rejected and not cut
        // down to a wrong but valid position.
        if (!index || *index < 0 || *index >= count)
            return 0;
        return static_cast<int>(*index);
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[DesktopProviders] Failed to load preset index for ") + key + QStringLiteral(": ") +
                errorText(error));
        return 0;
    }
}

// A failed save is only logged, so the caller's choice holds for this run and the earlier one
// returns at the next start.
void DesktopProviders::savePresetIndex(PreferencesStore* store, const QString& key, int index) {
    try {
        if (!store)
            throw std::runtime_error("no preferences store");
        if (!store->setInt(key, index))
            throw std::runtime_error("the preferences file could not be written");
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[DesktopProviders] Failed to save preset index for ") + key + QStringLiteral(": ") +
                errorText(error));
    }
}

HotkeyBindingNotifier::HotkeyBindingNotifier(Shortcut shortcut)
    : m_shortcut(shortcut) {}

// The order of these lists is part of the stored format, since only a position is saved. Moving or
// inserting a preset changes what existing users' shortcuts mean; adding at the end does not.
const QList<HotkeyPreset>& HotkeyBindingNotifier::presets() const {
    return m_shortcut == Shortcut::createTask ? createTaskHotkeyPresets() : scratchPadHotkeyPresets();
}

// bootMainWindow reads the same two keys to choose the shortcuts for the window set-up, so a
// changed name must change there too.
QString HotkeyBindingNotifier::preferenceKey() const {
    return m_shortcut == Shortcut::createTask ? QStringLiteral("create_task_hotkey_preset")
                                              : QStringLiteral("scratch_pad_hotkey_preset");
}

// Gives the first preset at once and leaves the stored one to load(), which compares with state()
// and so needs the build to be finished.
HotkeyPreset HotkeyBindingNotifier::build(Ref& ref) {
    afterBuild<HotkeyBindingNotifier>(ref, [](HotkeyBindingNotifier& self) { self.load(); });
    return presets().first();
}

// Changes the state only, without saving or rebinding. The comparison spares listeners a notice
// when the stored preset is the default.
void HotkeyBindingNotifier::load() {
    if (!mounted())
        return;
    const int index = DesktopProviders::loadPresetIndex(ref().container().read(appPreferencesProvider), preferenceKey(),
                                                        int(presets().size()));
    if (!(presets().at(index) == state()))
        setState(presets().at(index));
}

// Takes only presets from this shortcut's own list; for another one indexOf gives -1 and nothing
// happens. Choosing the third preset stores 2, which load() turns back into the same preset. A
// failed save does not stop the rebinding, so the chosen keys work at least for this run.
void HotkeyBindingNotifier::select(const HotkeyPreset& preset) {
    const int index = int(presets().indexOf(preset));
    if (index < 0 || !mounted())
        return;
    setState(presets().at(index));
    ProviderContainer& container = ref().container();
    DesktopProviders::savePresetIndex(container.read(appPreferencesProvider), preferenceKey(), index);
    const auto quickCapture = container.read(quickCaptureServiceProvider);
    if (!quickCapture)
        return;
    if (m_shortcut == Shortcut::createTask)
        quickCapture->rebindCreateTask(presets().at(index));
    else
        quickCapture->rebindScratchPad(presets().at(index));
}

namespace {
SyncedToggleSpec systemTraySpec() {
    SyncedToggleSpec spec;
    spec.serverKey = QStringLiteral("desktop_system_tray_enabled");
    spec.localKey = QStringLiteral("system_tray_enabled");
    // The default and the local key match what bootMainWindow uses, so the start and this switch
    // agree when nothing is stored.
    spec.defaultValue = true;
    spec.logTag = QStringLiteral("[SystemTray]");
    // A good server read stands even when the local copy cannot be written.
    spec.cacheWriteFailureFallsBack = false;
    return spec;
}

const QString launchServerKey = QStringLiteral("desktop_launch_at_startup");
// Also written by the installer marker step at start-up, so the two names must stay equal.
const QString launchLocalKey = QStringLiteral("launch_at_startup_enabled");
const QString launchTag = QStringLiteral("[LaunchAtStartup]");
} // namespace

SystemTray::SystemTray()
    : SyncedToggleNotifier(systemTraySpec()) {}

LaunchAtStartupNotifier::LaunchAtStartupNotifier()
    : SyncedPreference(PreferenceSyncOptions{.source = launchTag,
                                             .fetchFailed = QStringLiteral("Server fetch failed"),
                                             .writeFailed = QStringLiteral("Server sync failed"),
                                             .serialWrites = true,
                                             .signedOutIsSaved = true,
                                             .endpoint = PreferenceEndpoint::preferenceMap}) {}

// Reports false until load() has looked at the device. The listener and the timer reach the
// notifier through a weak pointer, so neither keeps it alive, and a late call finds nothing to do.
bool LaunchAtStartupNotifier::build(Ref& ref) {
    ProviderContainer& container = ref.container();
    std::weak_ptr<detail::NotifierBase<bool>> weak = shared_from_this();
    auto self = [weak] { return std::static_pointer_cast<LaunchAtStartupNotifier>(weak.lock()); };
    m_wasSignedIn = container.read(authStateProvider).isSignedIn();
    m_auth = container.listen(authStateProvider, [this, self](const AuthState& auth) {
        // Signing in loads again, because a server copy that could not be fetched while signed out
        // may be available now.
        const bool became = auth.isSignedIn() && !m_wasSignedIn;
        m_wasSignedIn = auth.isSignedIn();
        if (auto s = self(); s && became)
            detach(s->load(), launchTag);
    });
    // Waits for the next turn of the event loop, since load() reads and sets a state that exists
    // only after this function has returned. With the container as context, the timer is dropped
    // if the container goes first.
    QTimer::singleShot(0, &container, [self] {
        if (auto s = self())
            detach(s->load(), launchTag);
    });
    return false;
}

// A notifier that is no longer mounted is treated like a missing store: the value is not kept and
// a line is logged.
void LaunchAtStartupNotifier::cache(bool value) {
    auto* store = mounted() ? ref().container().read(appPreferencesProvider) : nullptr;
    if (!store || !store->setBool(launchLocalKey, value))
        logLine(launchTag + QStringLiteral(" Cache write failed: the preferences file could not be written"));
}

// Stops at the first source that answers. Holding `self` keeps the object alive over the await,
// but it can still be unmounted meanwhile, which is why mounted() is asked again afterwards.
QCoro::Task<> LaunchAtStartupNotifier::load() {
    auto self = shared_from_this();
    if (!mounted())
        co_return;
    // Taken before any waiting. If the user flips the switch while the server is being asked, the
    // answer is older than that choice and is dropped.
    const quint64 since = loadMark();
    try {
        const auto registration = ref().container().read(launchAtStartupRegistrationProvider);
        if (!registration)
            throw std::runtime_error("no start-at-login registration on this platform");
        // The registration on this device is the truth; neither stored copy is consulted.
        const bool enabled = registration->isEnabled();
        if (enabled != state())
            setState(enabled);
        // Written even when the state did not change, so the local copy is brought into line with
        // an entry that was altered outside the application.
        cache(enabled);
        co_return;
    } catch (const std::exception& error) {
        logLine(launchTag + QStringLiteral(" OS state read failed: ") + errorText(error));
    }
    auto fetch = fetchServerCopy();
    const std::optional<Json> server = co_await fetch;
    if (!mounted() || changedSince(since))
        co_return;
    if (server) {
        const auto it = server->find(launchServerKey.toStdString());
        // A server copy without the key is a valid answer meaning off: an empty object sets false
        // and caches it. Only a value of another type, such as a string, falls through to the
        // local copy.
        if (it == server->end() || it->is_boolean()) {
            const bool value = it != server->end() && it->get<bool>();
            if (value != state())
                setState(value);
            cache(value);
            co_return;
        }
        logLine(launchTag + QStringLiteral(" Server fetch failed: ") + launchServerKey +
                QStringLiteral(" is not a boolean"));
    }
    // Last resort, with false when nothing is stored. Nothing is written back, as the value came
    // from there.
    try {
        auto* store = ref().container().read(appPreferencesProvider);
        if (!store)
            throw std::runtime_error("no preferences store");
        const bool value = store->getBool(launchLocalKey).value_or(false);
        if (value != state())
            setState(value);
    } catch (const std::exception& error) {
        logLine(launchTag + QStringLiteral(" Cache read failed: ") + errorText(error));
    }
}

// Shows the new value at once, then registers it on the device, then caches it, then sends it to
// the server. A failure on the device undoes the switch and ends here, so neither copy records a
// choice that was not carried out.
QCoro::Task<> LaunchAtStartupNotifier::toggle(bool value) {
    auto self = shared_from_this();
    if (!mounted())
        co_return;
    const bool previous = state();
    const PreferenceChange change = markChanged(launchLocalKey);
    setState(value);
    std::weak_ptr<detail::NotifierBase<bool>> weak = self;
    // The snack bar may outlast the notifier, so the retry holds it weakly. It repeats the same
    // value and does not flip whatever is current by then.
    auto retry = [weak, value] {
        if (auto notifier = std::static_pointer_cast<LaunchAtStartupNotifier>(weak.lock()))
            detach(notifier->toggle(value), launchTag);
    };
    try {
        const auto registration = ref().container().read(launchAtStartupRegistrationProvider);
        if (!registration)
            throw std::runtime_error("no start-at-login registration on this platform");
        if (!(value ? registration->enable() : registration->disable()))
            throw std::runtime_error(("the autostart entry " + registration->entryPath() + " could not be " +
                                      (value ? "written" : "removed"))
                                         .toStdString());
    } catch (const std::exception& error) {
        logLine(launchTag + QStringLiteral(" OS registration failed: ") + errorText(error));
        // There is no await since `previous` was read, so no other coroutine's change is waiting
        // to be overwritten here.
        setState(previous);
        showPreferenceSaveFailedSnackBar(ref(), retry,
                                         QStringLiteral("Couldn't change launch-at-startup on this device."));
        co_return;
    }
    cache(value);
    // Turning the setting on sends an object with the one key desktop_launch_at_startup set to
    // true.
    Json body = Json::object();
    body[launchServerKey.toStdString()] = value;
    // A refused server write keeps the device's own choice: the state, the local copy and the registration stand.
    auto writing = write(change, std::move(body), {}, {});
    const PreferenceWriteOutcome outcome = co_await writing;
    // Only a refusal is shown to the user, and only while mounted, since showSaveFailed uses
    // ref().
    if (outcome == PreferenceWriteOutcome::refused && mounted())
        showSaveFailed(retry);
}

// Leaves the message to the snack bar's default; the text about this device is kept for a failed
// registration.
void LaunchAtStartupNotifier::showSaveFailed(std::function<void()> retry) {
    showPreferenceSaveFailedSnackBar(ref(), std::move(retry));
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// A const object at namespace scope is private to its source file unless marked extern, so the
// word is needed for other files to link to these providers.
extern const NotifierProvider<CreateTaskBindingNotifier> createTaskBindingProvider =
    NotifierProvider<CreateTaskBindingNotifier>();
extern const NotifierProvider<ScratchPadBindingNotifier> scratchPadBindingProvider =
    NotifierProvider<ScratchPadBindingNotifier>();
extern const NotifierProvider<SystemTray> systemTrayEnabledProvider = NotifierProvider<SystemTray>();
extern const NotifierProvider<LaunchAtStartupNotifier> launchAtStartupProvider =
    NotifierProvider<LaunchAtStartupNotifier>();

// The name and the argument must match those bootMainWindow registers, or the two would describe
// different entries and a start at login would not be recognised. The path is read inside the
// function, when the provider is first used, because applicationFilePath() needs the application
// object, which does not exist yet while globals are initialised.
extern const Provider<std::shared_ptr<LaunchAtStartup>> launchAtStartupRegistrationProvider =
    Provider<std::shared_ptr<LaunchAtStartup>>([](Ref&) {
        auto registration = std::make_shared<LaunchAtStartup>();
        registration->setup(QStringLiteral("Korvella"), QCoreApplication::applicationFilePath(),
                            {QStringLiteral("--autostart")});
        return registration;
    });

} // namespace korvella
