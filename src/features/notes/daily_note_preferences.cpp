/*
 * Gives the daily note's settings their starting values, loads what was stored, and writes changes
 * back. The destination and the collapsed state both start from a fixed default in build and queue
 * a load for the next turn of the event loop, so readers have a value at once and may see it
 * change shortly after. For the destination the server's copy comes first and the local copy is
 * the fallback. A change is shown and stored locally before the server is asked, with an undo and
 * a retry handed along. The collapsed state never leaves the device.
 */
#include "features/notes/daily_note_preferences.h"

#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "data/session/session_providers.h"
#include "shared/components/overlay/toast_channel.h"

#include <QTimer>

namespace korvella {

namespace {

const QString kDailyNoteDestinationTag = QStringLiteral("[DailyNoteDestination]");
const QString kDailyNoteCollapsedTag = QStringLiteral("[DailyNoteCollapsed]");

SyncedToggleSpec dailyNoteEnabledSpec() {
    SyncedToggleSpec spec = SyncedToggleSpec::preference("daily_note_enabled", true, "[DailyNoteEnabled]");
    // Only the server's copy counts as saved: a switch flipped while signed out flips back.
    spec.signedOutIsSaved = false;
    return spec;
}

} // namespace

DailyNoteEnabled::DailyNoteEnabled()
    : SyncedToggleNotifier(dailyNoteEnabledSpec()) {}

DailyNoteDestination::DailyNoteDestination()
    : SyncedPreference(PreferenceSyncOptions{.source = kDailyNoteDestinationTag,
                                             .fetchFailed = QStringLiteral("Server fetch failed"),
                                             .writeFailed = QStringLiteral("Server sync failed, reverting"),
                                             .serialWrites = true,
                                             .signedOutIsSaved = false}) {}

// Returns the default straight away; the stored value arrives later through load, from the timer
// below or from a sign-in.
QString DailyNoteDestination::build(Ref& ref) {
    ProviderContainer& container = ref.container();
    // The callbacks hold the notifier weakly. A strong pointer in the auth listener would let the
    // notifier's own subscription keep it alive.
    std::weak_ptr<detail::NotifierBase<QString>> weak = shared_from_this();
    auto self = [weak] { return std::static_pointer_cast<DailyNoteDestination>(weak.lock()); };
    // Read before listening, so the first report is compared with the real starting state. Left at
    // false, a later report from a user already signed in would pass for a new sign-in.
    m_wasSignedIn = container.read(authStateProvider).isSignedIn();
    m_auth = container.listen(authStateProvider, [this, self](const AuthState& auth) {
        const bool signedIn = auth.isSignedIn();
        // Just the step from signed out to signed in loads again; a report that goes from signed
        // in to signed in does nothing.
        const bool becameSignedIn = signedIn && !m_wasSignedIn;
        m_wasSignedIn = signedIn;
        if (auto s = self(); s && becameSignedIn)
            detach(s->load(), kDailyNoteDestinationTag);
    });
    // The delay lets build return first, since load compares with the state and may set it. With
    // the container as context, the timer is dropped if the container goes first.
    QTimer::singleShot(0, &container, [self] {
        if (auto s = self())
            detach(s->load(), kDailyNoteDestinationTag);
    });
    return QString::fromLatin1(defaultValue);
}

// True means the store took the value. A missing store counts as a failed write; an unmounted
// notifier gives false without a log line.
bool DailyNoteDestination::writeLocal(const QString& value, const QString& failure) {
    if (!mounted())
        return false;
    auto* store = ref().container().read(appPreferencesProvider);
    if (store && store->setString(QString::fromLatin1(localKey), value))
        return true;
    if (!failure.isEmpty())
        logLine(kDailyNoteDestinationTag + QLatin1Char(' ') + failure +
                QStringLiteral(": the preferences file could not be written"));
    return false;
}

// Tries the server copy, then the local one. The shared pointer keeps the object alive across the
// wait, but it can be unmounted meanwhile, hence the second mounted check.
QCoro::Task<> DailyNoteDestination::load() {
    auto self = shared_from_this();
    if (!mounted())
        co_return;
    // Taken before the request starts, so that a choice made while waiting is noticed. If the user
    // picks "area:7" before the server answers "inbox", the answer is dropped.
    const quint64 since = loadMark();
    auto fetch = fetchServerCopy();
    const std::optional<Json> server = co_await fetch;
    if (!mounted())
        co_return;
    // A choice made while the load ran is newer than either copy.
    if (changedSince(since))
        co_return;
    if (server) {
        const auto it = server->find(std::string(serverKey));
        // A missing key counts as the default and overrides the local copy: with "area:7" stored
        // locally and no key on the server, the state and the local copy both become "inbox".
        if (it == server->end() || it->is_string()) {
            const QString value = it == server->end() ? QString::fromLatin1(defaultValue)
                                                      : QString::fromStdString(it->get<std::string>());
            if (value != state())
                setState(value);
            // The empty text keeps a failed write out of the log here.
            if (writeLocal(value, QString()))
                co_return;
        }
        // A value of another type, or a local copy that cannot be written: the local copy decides.
    }
    try {
        auto* store = ref().container().read(appPreferencesProvider);
        if (!store)
            co_return;
        const QString value =
            store->getString(QString::fromLatin1(localKey)).value_or(QString::fromLatin1(defaultValue));
        if (value != state())
            setState(value);
    } catch (const std::exception&) {
        // An unreadable local copy leaves the state as it is.
    }
}

// The previous value is read before the state changes, or the undo would restore the new one. The
// change is marked before it is shown, so a load still waiting sees it and gives way.
QCoro::Task<> DailyNoteDestination::set(QString value) {
    auto self = shared_from_this();
    if (!mounted())
        co_return;
    const QString previous = state();
    const PreferenceChange change = markChanged(QString::fromLatin1(localKey));
    setState(value);
    // The result is not checked: when the local write fails, the choice still goes to the server.
    writeLocal(value, QStringLiteral("Cache write failed"));
    Json body = Json::object();
    body[serverKey] = value.toStdString();
    std::weak_ptr<detail::NotifierBase<QString>> weak = self;
    // Restores both the shown value and the local copy, so the two agree again after a refused
    // change.
    std::function<void()> undo = [this, previous] {
        setState(previous);
        writeLocal(previous, QStringLiteral("Cache revert failed"));
    };
    // A retry can be pressed long after this call ended, so it holds the notifier weakly and does
    // nothing once that is gone. It runs set from the start, with a new mark and a new previous
    // value.
    std::function<void()> retry = [weak, value] {
        if (auto notifier = std::static_pointer_cast<DailyNoteDestination>(weak.lock()))
            detach(notifier->set(value), kDailyNoteDestinationTag);
    };
    auto writing = write(change, std::move(body), std::move(undo), std::move(retry));
    co_await writing;
}

void DailyNoteDestination::showSaveFailed(std::function<void()> retry) {
    showPreferenceSaveFailedSnackBar(ref(), std::move(retry));
}

bool DailyNoteCollapsed::build(Ref& ref) {
    std::weak_ptr<detail::NotifierBase<bool>> weak = shared_from_this();
    QTimer::singleShot(0, &ref.container(), [weak] {
        if (auto self = std::static_pointer_cast<DailyNoteCollapsed>(weak.lock()))
            self->load();
    });
    return false;
}

void DailyNoteCollapsed::load() {
    if (!mounted())
        return;
    auto* store = ref().container().read(appPreferencesProvider);
    if (!store)
        return;
    // A missing value leaves the state at false; a read that throws is logged and leaves it too.
    try {
        const std::optional<bool> stored = store->getBool(QString::fromLatin1(localKey));
        if (stored && *stored != state())
            setState(*stored);
    } catch (const std::exception& error) {
        logError(kDailyNoteCollapsedTag, QStringLiteral("Failed to read preference"), error);
    }
}

// Nothing is undone after a failed write, so the next build loads whatever the store still holds.
void DailyNoteCollapsed::set(bool value) {
    if (!mounted())
        return;
    setState(value);
    auto* store = ref().container().read(appPreferencesProvider);
    if (!store || !store->setBool(QString::fromLatin1(localKey), value))
        logLine(kDailyNoteCollapsedTag +
                QStringLiteral(" Failed to write preference: the preferences file could not be written"));
}

SettingsToggleHook dailyNoteSettingsToggle() {
    SettingsToggleHook hook;
    hook.value = [](ProviderContainer& c) { return c.read(dailyNoteEnabledProvider); };
    hook.set = [](ProviderContainer& c, bool on) {
        detach(c.read(dailyNoteEnabledProvider.notifier()).set(on), QStringLiteral("[DailyNoteEnabled]"));
    };
    // The callback carries no value, so the listener has to read the current one through the
    // hook's value function.
    hook.follow = [](ProviderContainer& c, std::function<void()> changed) {
        return c.listen(dailyNoteEnabledProvider, [changed = std::move(changed)](bool) { changed(); });
    };
    return hook;
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// A const object at namespace scope has internal linkage unless it is declared extern, and other
// files reach these through the header.
extern const NotifierProvider<DailyNoteEnabled> dailyNoteEnabledProvider =
    NotifierProvider<DailyNoteEnabled>(ProviderOptions{.name = "dailyNoteEnabledProvider"});

extern const NotifierProvider<DailyNoteDestination> dailyNoteSaveDestinationProvider =
    NotifierProvider<DailyNoteDestination>(ProviderOptions{.name = "dailyNoteSaveDestinationProvider"});

extern const NotifierProvider<DailyNoteCollapsed> dailyNoteCollapsedProvider =
    NotifierProvider<DailyNoteCollapsed>(ProviderOptions{.name = "dailyNoteCollapsedProvider"});

extern const NotifierProvider<BoolStateNotifier> dailyNotePanelEditingProvider =
    NotifierProvider<BoolStateNotifier>(ProviderOptions{.name = "dailyNotePanelEditingProvider"});

} // namespace korvella
