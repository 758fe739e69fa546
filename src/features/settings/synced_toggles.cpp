/*
 * Keeps boolean settings of a signed-in user in step between the server, a local preferences file
 * and the state the interface reads. A toggle starts at its default, then load() takes the
 * server's value and stores it locally, or falls back to the local copy. set() works the other
 * way: state first, then the local copy, then the server, with callbacks to undo or repeat the
 * change. A SyncedToggleSpec carries the keys, the default and how failures are treated. The local
 * copies belong to one user, so a provider listening to the session removes them at sign-out.
 */
#include "features/settings/synced_toggles.h"

#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/network/user_scoped_providers.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "data/session/session_providers.h"
#include "shared/components/overlay/toast_channel.h"

#include <QTimer>

namespace korvella {

// One key serves both the server and the local file; the fields not set here keep the defaults of
// the spec.
SyncedToggleSpec SyncedToggleSpec::preference(const char* key, bool defaultValue, const char* logTag) {
    SyncedToggleSpec spec;
    spec.serverKey = QString::fromLatin1(key);
    spec.localKey = spec.serverKey;
    spec.defaultValue = defaultValue;
    spec.logTag = QString::fromLatin1(logTag);
    return spec;
}

// The server and the file use different keys here: "include_tasks" on the server is
// "ai_include_tasks" locally, and the log tag becomes "[PrivacyToggle:include_tasks]".
SyncedToggleSpec SyncedToggleSpec::privacy(const PrivacyToggleSpec& toggle) {
    SyncedToggleSpec spec;
    spec.serverKey = QString::fromLatin1(toggle.serverKey);
    spec.localKey = QString::fromLatin1(toggle.localKey);
    spec.defaultValue = toggle.defaultValue;
    spec.logTag = QStringLiteral("[PrivacyToggle:") + spec.serverKey + QLatin1Char(']');
    spec.endpoint = PreferenceEndpoint::privacySettings;
    // The local copy keeps a refused value: the server applies its own copy, and the next good read corrects it.
    spec.revertLocalCopy = false;
    // When the server's value cannot be stored locally, load() keeps it and stops, instead of
    // going on to the older local copy.
    spec.cacheWriteFailureFallsBack = false;
    // When the local copy cannot be read either, the toggle returns to its default rather than
    // keeping what it showed.
    spec.failedReadKeepsState = false;
    spec.writeFailed = QStringLiteral("Server save failed");
    return spec;
}

// The base class is initialised before m_spec, so its options are copied from the spec before the
// spec is moved away.
SyncedToggleNotifier::SyncedToggleNotifier(SyncedToggleSpec spec)
    : SyncedPreference(PreferenceSyncOptions{.source = spec.logTag,
                                             .fetchFailed = QStringLiteral("Server fetch failed"),
                                             .writeFailed = spec.writeFailed,
                                             .serialWrites = true,
                                             .signedOutIsSaved = spec.signedOutIsSaved,
                                             .endpoint = spec.endpoint})
    , m_spec(std::move(spec)) {}

// Returns the default at once and leaves the real value to load(), which the timer starts from the
// event loop after build() has returned. The timer is bound to the container and does not fire
// once that is gone. The listener loads again when the user signs in, since the earlier load may
// have run without a session.
bool SyncedToggleNotifier::build(Ref& ref) {
    ProviderContainer& container = ref.container();
    // A weak pointer, so that neither the listener nor the pending timer keeps a discarded
    // notifier alive.
    std::weak_ptr<detail::NotifierBase<bool>> weak = shared_from_this();
    auto self = [weak] { return std::static_pointer_cast<SyncedToggleNotifier>(weak.lock()); };
    m_wasSignedIn = container.read(authStateProvider).isSignedIn();
    m_auth = container.listen(authStateProvider, [this, self](const AuthState& auth) {
        const bool signedIn = auth.isSignedIn();
        // Only the step from signed out to signed in counts; further session changes while signed
        // in start no new load.
        const bool becameSignedIn = signedIn && !m_wasSignedIn;
        m_wasSignedIn = signedIn;
        if (auto s = self(); s && becameSignedIn)
            detach(s->load(), s->m_spec.logTag);
    });
    QTimer::singleShot(0, &container, [self] {
        if (auto s = self())
            detach(s->load(), s->m_spec.logTag);
    });
    return m_spec.defaultValue;
}

// Returns true only when the value was stored. A missing store and a refused write share one log
// line, such as "[AiEnabled] Cache write failed: the preferences file could not be written"; an
// unmounted notifier returns false without logging.
bool SyncedToggleNotifier::writeLocal(bool value, const QString& failure) {
    if (!mounted())
        return false;
    auto* store = ref().container().read(appPreferencesProvider);
    if (store && store->setBool(m_spec.localKey, value))
        return true;
    logLine(m_spec.logTag + QLatin1Char(' ') + failure + QStringLiteral(": the preferences file could not be written"));
    return false;
}

QCoro::Task<> SyncedToggleNotifier::load() {
    // Held by the coroutine so that the notifier outlives the wait; mounted() is asked again
    // afterwards, as being alive does not mean still being in use.
    auto self = shared_from_this();
    if (!mounted())
        co_return;
    // Taken before the fetch starts, so that a change made at any point during the wait is
    // noticed.
    const quint64 since = loadMark();
    auto fetch = fetchServerCopy();
    const std::optional<Json> server = co_await fetch;
    if (!mounted())
        co_return;
    // A change made while the load ran is newer than either copy.
    if (changedSince(since))
        co_return;
    // No server copy means going straight to the local one below.
    if (server) {
        const auto it = server->find(m_spec.serverKey.toStdString());
        // A key the server does not have means the default, and that default is stored locally as
        // well. Any other type, null included, is logged and leads to the local copy.
        if (it == server->end() || it->is_boolean()) {
            const bool value = it == server->end() ? m_spec.defaultValue : it->get<bool>();
            if (value != state())
                setState(value);
            const QString writeFailure = m_spec.cacheWriteFailureFallsBack ? QStringLiteral("Server fetch failed")
                                                                           : QStringLiteral("Cache write failed");
            // Ends here when the value was stored, or when the spec lets the server's value stand
            // without a copy. Otherwise the local read below follows, and its value replaces the
            // one just set.
            if (writeLocal(value, writeFailure) || !m_spec.cacheWriteFailureFallsBack)
                co_return;
        } else {
            logLine(m_spec.logTag + QStringLiteral(" Server fetch failed: ") + m_spec.serverKey +
                    QStringLiteral(" is not a boolean"));
        }
    }
    try {
        auto* store = ref().container().read(appPreferencesProvider);
        // Thrown so that a missing store is handled like a failed read.
        if (!store)
            throw std::runtime_error("no preferences store");
        // No stored value is not a failure: the default is used.
        const bool value = store->getBool(m_spec.localKey).value_or(m_spec.defaultValue);
        if (value != state())
            setState(value);
    } catch (const std::exception& error) {
        logLine(m_spec.logTag + QStringLiteral(" Cache read failed: ") + errorText(error));
        // With failedReadKeepsState the toggle goes on showing its present value; without it, it
        // returns to the default.
        if (!m_spec.failedReadKeepsState && state() != m_spec.defaultValue)
            setState(m_spec.defaultValue);
    }
}

// The new value is shown before anything is saved, so the switch reacts at once. The result of the
// local write is ignored: a failure is logged there and the server is still asked.
QCoro::Task<> SyncedToggleNotifier::set(bool value) {
    auto self = shared_from_this();
    if (!mounted())
        co_return;
    // Read before setState replaces it, because the undo callback below needs it.
    const bool previous = state();
    const PreferenceChange change = markChanged(m_spec.localKey);
    setState(value);
    writeLocal(value, QStringLiteral("Cache write failed"));
    Json body = Json::object();
    body[m_spec.serverKey.toStdString()] = value;
    std::weak_ptr<detail::NotifierBase<bool>> weak = self;
    // The first callback undoes the change, the second repeats it. The first may use this, as self
    // keeps the notifier alive until the write has been awaited. The second can be kept for
    // longer, so it holds a weak pointer and does nothing once the notifier is gone.
    auto writing = write(
        change, std::move(body),
        [this, previous] {
            setState(previous);
            if (m_spec.revertLocalCopy)
                writeLocal(previous, QStringLiteral("Cache revert failed"));
        },
        [weak, value] {
            // Runs the whole of set() again, with the value shown at that moment as the new one to
            // return to.
            if (auto notifier = std::static_pointer_cast<SyncedToggleNotifier>(weak.lock()))
                detach(notifier->set(value), notifier->m_spec.logTag);
        });
    co_await writing;
}

void SyncedToggleNotifier::showSaveFailed(std::function<void()> retry) {
    showPreferenceSaveFailedSnackBar(ref(), std::move(retry));
}

AiEnabledNotifier::AiEnabledNotifier()
    : SyncedToggleNotifier(SyncedToggleSpec::preference("ai_enabled", false, "[AiEnabled]")) {}

HabitTrackingNotifier::HabitTrackingNotifier()
    : SyncedToggleNotifier(SyncedToggleSpec::preference("habit_tracking_enabled", false, "[HabitTracking]")) {}

// Stored under "gamification_enabled" and on by default, unlike the two toggles above.
OrvaneNotifier::OrvaneNotifier()
    : SyncedToggleNotifier(SyncedToggleSpec::preference("gamification_enabled", true, "[Orvane]")) {}

PrivacyToggleNotifier::PrivacyToggleNotifier(const PrivacyToggleSpec& toggle)
    : SyncedToggleNotifier(SyncedToggleSpec::privacy(toggle)) {}

// Lists the local keys erased at sign-out, ten in total. A new toggle whose value belongs to one
// user needs its key here, or the next user of the device would start from that copy.
QStringList userToggleLocalKeys() {
    // The daily note's and Looking Back's switches (features/notes, features/memories) are one user's too.
    QStringList keys{QStringLiteral("ai_enabled"), QStringLiteral("habit_tracking_enabled"),
                     QStringLiteral("gamification_enabled"), QStringLiteral("daily_note_enabled"),
                     QStringLiteral("memory_enabled")};
    for (const PrivacyToggleSpec* toggle : {&aiIncludeTasksToggle, &aiIncludeNotesToggle, &aiIncludeKnowledgeToggle,
                                            &aiIncludePeopleToggle, &aiIncludeCalendarToggle})
        keys.append(QString::fromLatin1(toggle->localKey));
    return keys;
}

// Hands the toggles to the user-scoped providers under their names. The cleanup provider is read
// for its effect and the value thrown away: reading it runs the function that starts listening for
// sign-out.
void registerUserToggles(ProviderContainer& container) {
    UserScopedProviders& providers = *container.read(userScopedProvidersProvider);
    providers.add(aiEnabledProvider, QStringLiteral("aiEnabledProvider"));
    providers.add(habitTrackingProvider, QStringLiteral("habitTrackingProvider"));
    providers.add(orvaneEnabledProvider, QStringLiteral("orvaneEnabledProvider"));
    providers.add(aiIncludeTasksProvider, QStringLiteral("aiIncludeTasksProvider"));
    providers.add(aiIncludeNotesProvider, QStringLiteral("aiIncludeNotesProvider"));
    providers.add(aiIncludeKnowledgeProvider, QStringLiteral("aiIncludeKnowledgeProvider"));
    providers.add(aiIncludePeopleProvider, QStringLiteral("aiIncludePeopleProvider"));
    providers.add(aiIncludeCalendarProvider, QStringLiteral("aiIncludeCalendarProvider"));
    (void)container.read(userToggleCopiesCleanupProvider);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// A const at namespace scope is private to its source file by default; extern makes these
// definitions the ones the header declares.
extern const NotifierProvider<AiEnabledNotifier> aiEnabledProvider = NotifierProvider<AiEnabledNotifier>();
extern const NotifierProvider<HabitTrackingNotifier> habitTrackingProvider = NotifierProvider<HabitTrackingNotifier>();
extern const NotifierProvider<OrvaneNotifier> orvaneEnabledProvider = NotifierProvider<OrvaneNotifier>();

extern const PrivacyToggleSpec aiIncludeTasksToggle{"include_tasks", "ai_include_tasks", true};
extern const PrivacyToggleSpec aiIncludeNotesToggle{"include_notes", "ai_include_notes", true};
extern const PrivacyToggleSpec aiIncludeKnowledgeToggle{"include_knowledge", "ai_include_knowledge", true};
// The one privacy toggle that is off until the user turns it on.
extern const PrivacyToggleSpec aiIncludePeopleToggle{"include_people", "ai_include_people", false};
extern const PrivacyToggleSpec aiIncludeCalendarToggle{"include_calendar", "ai_include_calendar", true};

// The factory passes in the toggle that sets this provider's keys and default; the first three
// providers need none, as their notifiers have fixed specs. The toggle is read when the factory
// runs, not while the provider is being defined.
extern const NotifierProvider<PrivacyToggleNotifier> aiIncludeTasksProvider = NotifierProvider<PrivacyToggleNotifier>(
    [] { return std::make_shared<PrivacyToggleNotifier>(aiIncludeTasksToggle); });
extern const NotifierProvider<PrivacyToggleNotifier> aiIncludeNotesProvider = NotifierProvider<PrivacyToggleNotifier>(
    [] { return std::make_shared<PrivacyToggleNotifier>(aiIncludeNotesToggle); });
extern const NotifierProvider<PrivacyToggleNotifier> aiIncludeKnowledgeProvider =
    NotifierProvider<PrivacyToggleNotifier>(
        [] { return std::make_shared<PrivacyToggleNotifier>(aiIncludeKnowledgeToggle); });
extern const NotifierProvider<PrivacyToggleNotifier> aiIncludePeopleProvider = NotifierProvider<PrivacyToggleNotifier>(
    [] { return std::make_shared<PrivacyToggleNotifier>(aiIncludePeopleToggle); });
extern const NotifierProvider<PrivacyToggleNotifier> aiIncludeCalendarProvider =
    NotifierProvider<PrivacyToggleNotifier>(
        [] { return std::make_shared<PrivacyToggleNotifier>(aiIncludeCalendarToggle); });

// Signing out (from signed in to signed out, not a start-up without a session) removes one user's copies at once,
// before the fresh toggles sign-out leaves behind read them.
extern const Provider<bool> userToggleCopiesCleanupProvider = Provider<bool>(
    [](Ref& ref) {
        ProviderContainer& container = ref.container();
        // Shared, because the listener has to change the mark after this function has returned.
        auto wasSignedIn = std::make_shared<bool>(container.read(authStateProvider).isSignedIn());
        auto subscription = std::make_shared<Subscription>();
        *subscription = container.listenSync(authStateProvider, [&container, wasSignedIn](const AuthState& auth) {
            // Worked out before the mark moves below. Authenticated, refreshing, unauthenticated
            // leaves the mark true until the last step, so the copies go; starting up
            // unauthenticated finds it false and removes nothing.
            const bool signedOut = *wasSignedIn && auth.status == AuthStatus::unauthenticated;
            // A refresh in between keeps the user signed in; only a final state moves the mark.
            if (auth.status == AuthStatus::authenticated)
                *wasSignedIn = true;
            else if (auth.status == AuthStatus::unauthenticated)
                *wasSignedIn = false;
            if (!signedOut)
                return;
            auto* store = container.read(appPreferencesProvider);
            if (!store)
                return;
            for (const QString& key : userToggleLocalKeys())
                store->remove(key);
        });
        // The listener has to outlast this function, so its subscription is kept here and replaced
        // by an empty one on disposal.
        ref.onDispose([subscription] { *subscription = Subscription(); });
        // The value carries no meaning; the provider exists for its listener.
        return true;
    },
    {.name = "userToggleCopiesCleanupProvider"});

} // namespace korvella
