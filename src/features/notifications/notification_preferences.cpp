/*
 * Keeps the notification settings in step between memory, the preferences file and, for five of
 * them, the server. A SyncedValueSpec says how one value is read and written on each side, and
 * SyncedValueNotifier runs it: build returns the default and schedules load, which prefers the
 * server copy to the local one, while set changes state and file first and then writes to the
 * server. LocalEventPreference handles two values that stay on the device. Effects that follow a
 * change come from notificationPreferenceEffectsProvider.
 */
#include "features/notifications/notification_preferences.h"

#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/network/user_scoped_providers.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "shared/components/overlay/toast_channel.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace korvella {

namespace {

// A JSON number cut to a whole number; anything else is unreadable.
qint64 wholeNumberOf(const Json& value, const char* what) {
    if (!value.is_number())
        throw std::runtime_error(std::string(what) + " holds a value that is not a number");
    // Whole numbers are read directly, because a double holds them exactly only up to 2 to the
    // power of 53.
    if (value.is_number_integer())
        return value.get<qint64>();
    // Cuts towards zero: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<qint64>(std::trunc(value.get<double>()));
}

// The leading whole number of a time part; 0 when it does not read.
int timePart(const QString& text) {
    bool ok = false;
    // The whole trimmed text has to be a number: " 09" gives 9, while "9am" and an empty text give
    // 0.
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

// Starting from Json::array() makes an empty list come out as [], where a default Json would be
// null.
Json jsonList(const QList<qint64>& values) {
    Json list = Json::array();
    for (const qint64 value : values)
        list.push_back(value);
    return list;
}

// Describes an on/off setting that counts as on until something says otherwise. The keys are
// copied into the lambdas, since these outlive this call.
SyncedValueSpec<bool> booleanSpec(const char* serverKey, const char* localKey, const char* logTag) {
    const std::string key = serverKey;
    const QString local = QString::fromLatin1(localKey);
    return SyncedValueSpec<bool>{
        .localKey = local,
        .defaultValue = true,
        .logTag = QString::fromLatin1(logTag),
        .fromServer =
            [key](const Json& map) {
                const auto it = map.find(key);
                // A server map without the key reads as on. A key with another type throws
                // instead, and load then turns to the local copy.
                if (it == map.end())
                    return true;
                if (!it->is_boolean())
                    throw std::runtime_error(key + " is not a boolean");
                return it->get<bool>();
            },
        .toServer =
            [key](const bool& value) {
                // The nested braces make an object with one member, such as {"completion_sounds":
                // true}, not an array.
                return Json{{key, value}};
            },
        .readLocal = [local](const PreferencesStore& store) -> std::optional<bool> {
            // The result is always filled, so load applies a value even when nothing is stored.
            // The list and deadline specs return nothing in that case and leave the state alone.
            return store.getBool(local).value_or(true);
        },
        .writeLocal = [local](PreferencesStore& store, const bool& value) { return store.setBool(local, value); },
    };
}

// Describes the list of default offsets. The server holds numbers, while the preferences file
// holds them as a list of texts, so reading and writing convert each element.
SyncedValueSpec<QList<qint64>> offsetsSpec() {
    const QString local = QStringLiteral("notif_default_reminder_offsets");
    return SyncedValueSpec<QList<qint64>>{
        .localKey = local,
        .defaultValue = {0},
        .logTag = QStringLiteral("[DefaultReminderOffsets]"),
        .fromServer =
            [](const Json& map) {
                const auto it = map.find("default_reminder_offsets");
                // A missing key or a value that is no list falls back to the single offset 0, but
                // an empty list is kept as empty. One element that is not a number throws and
                // rejects the whole list.
                if (it == map.end() || !it->is_array())
                    return QList<qint64>{0};
                QList<qint64> offsets;
                for (const Json& element : *it)
                    offsets.append(wholeNumberOf(element, "default_reminder_offsets"));
                return offsets;
            },
        .toServer =
            [](const QList<qint64>& value) {
                return Json{{"default_reminder_offsets", jsonList(value)}};
            },
        .readLocal = [local](const PreferencesStore& store) -> std::optional<QList<qint64>> {
            const std::optional<QStringList> texts = store.getStringList(local);
            // Nothing stored is different from an empty stored list: the first keeps the current
            // state, the second replaces it with no offsets.
            if (!texts)
                return std::nullopt;
            QList<qint64> offsets;
            for (const QString& text : *texts) {
                bool ok = false;
                const qint64 value = text.toLongLong(&ok);
                // One unreadable text rejects the whole list, so load logs it and keeps the state
                // rather than taking part of the list.
                if (!ok)
                    throw std::runtime_error("\"" + text.toStdString() + "\" is not a whole number");
                offsets.append(value);
            }
            return offsets;
        },
        .writeLocal =
            [local](PreferencesStore& store, const QList<qint64>& value) {
                QStringList texts;
                for (const qint64 offset : value)
                    texts.append(QString::number(offset));
                return store.setStringList(local, texts);
            },
    };
}

// Describes the deadline settings as one value: the server map and the local text share the format
// of toMap and fromMap, the local one dumped as a JSON string.
SyncedValueSpec<DeadlineReminderSettings> deadlineSpec() {
    const QString local = QStringLiteral("notif_deadline_reminder_settings");
    return SyncedValueSpec<DeadlineReminderSettings>{
        .localKey = local,
        .defaultValue = DeadlineReminderSettings{},
        .logTag = QStringLiteral("[DeadlineReminderSettings]"),
        .fromServer = [](const Json& map) { return DeadlineReminderSettings::fromMap(map); },
        .toServer = [](const DeadlineReminderSettings& value) { return value.toMap(); },
        .readLocal = [local](const PreferencesStore& store) -> std::optional<DeadlineReminderSettings> {
            const std::optional<QString> text = store.getString(local);
            if (!text)
                return std::nullopt;
            // Malformed text makes parse throw; load catches that, logs it and keeps the current
            // state.
            const Json map = Json::parse(text->toStdString());
            // Valid JSON can still be a list or a number. Looking up keys in those finds nothing,
            // so without this check they would pass silently as default settings.
            if (!map.is_object())
                throw std::runtime_error("the stored settings are not an object");
            return DeadlineReminderSettings::fromMap(map);
        },
        .writeLocal =
            [local](PreferencesStore& store, const DeadlineReminderSettings& value) {
                return store.setString(local, QString::fromStdString(value.toMap().dump()));
            },
        .writeLocalOnlyOnChange = true,
    };
}

} // namespace

// ---- DeadlineReminderSettings

std::pair<int, int> DeadlineReminderSettings::parseTime(const QString& text) {
    // "08:30:00" gives 8 and 30, with the seconds ignored; "25:61" is clamped to 23 and 59; "9"
    // gives 9 and 0. An empty text gives midnight.
    const QStringList parts = text.split(QLatin1Char(':'));
    const int hour = std::clamp(timePart(parts.value(0)), 0, 23);
    const int minute = parts.size() > 1 ? std::clamp(timePart(parts.at(1)), 0, 59) : 0;
    return {hour, minute};
}

QString DeadlineReminderSettings::timeText(int hour, int minute) {
    // Pads both numbers to two digits and fixes the seconds at 00: 8 and 5 give "08:05:00", which
    // parseTime reads back as 8 and 5.
    return QStringLiteral("%1:%2:00").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

QString DeadlineReminderSettings::timeText() const {
    return timeText(hour, minute);
}

// Keeps days from 0 to 7, once each, in rising order and at most four. The cut comes after the
// sort, so the smallest days win whatever the input order: 7, 1, 1, 9, 3, 0, 5 becomes 0, 1, 3, 5.
QList<qint64> DeadlineReminderSettings::normalisedDays(QList<qint64> days) {
    QList<qint64> kept;
    for (const qint64 day : days) {
        if (day >= 0 && day <= 7 && !kept.contains(day))
            kept.append(day);
    }
    std::sort(kept.begin(), kept.end());
    return kept.mid(0, 4);
}

// Reads a map in which any key may be absent; an absent key leaves that field at its default. A
// switch or time of the wrong type throws, and so does a day that is not a number, while days that
// are no list are passed over.
DeadlineReminderSettings DeadlineReminderSettings::fromMap(const Json& map) {
    DeadlineReminderSettings settings;
    if (const auto it = map.find("notify_deadline_reminders"); it != map.end()) {
        if (!it->is_boolean())
            throw std::runtime_error("notify_deadline_reminders is not a boolean");
        settings.enabled = it->get<bool>();
    }
    if (const auto it = map.find("deadline_reminder_time"); it != map.end()) {
        if (!it->is_string())
            throw std::runtime_error("deadline_reminder_time is not a text");
        // The tie assigns both halves of the pair at once, already clamped to a valid time of day.
        std::tie(settings.hour, settings.minute) = parseTime(QString::fromStdString(it->get<std::string>()));
    }
    if (const auto it = map.find("deadline_reminder_days_before"); it != map.end() && it->is_array()) {
        QList<qint64> days;
        for (const Json& element : *it)
            days.append(wholeNumberOf(element, "deadline_reminder_days_before"));
        settings.daysBefore = normalisedDays(days);
    }
    return settings;
}

// Uses the same three keys as fromMap, so a map written here can be read there. The days are
// written as they stand; only fromMap normalises them.
Json DeadlineReminderSettings::toMap() const {
    Json map = Json::object();
    map["notify_deadline_reminders"] = enabled;
    map["deadline_reminder_time"] = timeText().toStdString();
    map["deadline_reminder_days_before"] = jsonList(daysBefore);
    return map;
}

// ---- SyncedValueNotifier

template <class T>
SyncedValueNotifier<T>::SyncedValueNotifier(SyncedValueSpec<T> spec)
    : SyncedPreference<T>(PreferenceSyncOptions{.source = spec.logTag,
                                                .fetchFailed = QStringLiteral("Server fetch failed"),
                                                .writeFailed = QStringLiteral("Server sync failed"),
                                                .serialWrites = true,
                                                .signedOutIsSaved = true})
    , m_spec(std::move(spec)) {}

template <class T> T SyncedValueNotifier<T>::build(Ref& ref) {
    ProviderContainer& container = ref.container();
    // The callbacks below hold the notifier weakly, so neither the subscription nor the timer
    // keeps it alive.
    std::weak_ptr<detail::NotifierBase<T>> weak = this->shared_from_this();
    auto self = [weak] { return std::static_pointer_cast<SyncedValueNotifier<T>>(weak.lock()); };
    // Remembers the last sign-in state so the listener can tell a real sign-in from another auth
    // change. Only going from signed out to signed in loads again.
    m_wasSignedIn = container.read(authStateProvider).isSignedIn();
    m_auth = container.listen(authStateProvider, [this, self](const AuthState& auth) {
        const bool becameSignedIn = auth.isSignedIn() && !m_wasSignedIn;
        m_wasSignedIn = auth.isSignedIn();
        if (auto s = self(); s && becameSignedIn)
            detach(s->load(), s->m_spec.logTag);
    });
    // The first load waits for the next turn of the event loop, when build has returned and the
    // default is in place as the state load compares with. With the container as context, Qt drops
    // the timer if the container is destroyed first.
    QTimer::singleShot(0, &container, [self] {
        if (auto s = self())
            detach(s->load(), s->m_spec.logTag);
    });
    return m_spec.defaultValue;
}

// A missing store and a failed write end in the same log line. Neither throws, so the value in
// memory stays in use.
template <class T> void SyncedValueNotifier<T>::writeLocal(const T& value, const char* failure) {
    if (!this->mounted())
        return;
    auto* store = this->ref().container().read(appPreferencesProvider);
    if (store && m_spec.writeLocal(*store, value))
        return;
    logLine(m_spec.logTag + QLatin1Char(' ') + QLatin1String(failure) +
            QStringLiteral(": the preferences file could not be written"));
}

template <class T> QCoro::Task<> SyncedValueNotifier<T>::load() {
    // Not read again: this reference keeps the notifier alive while the coroutine is suspended.
    auto self = this->shared_from_this();
    if (!this->mounted())
        co_return;
    // The mark has to be taken before the request starts, or a change made during the wait would
    // go unnoticed and be overwritten by the older server copy.
    const quint64 since = this->loadMark();
    auto fetch = this->fetchServerCopy();
    const std::optional<Json> server = co_await fetch;
    // The notifier may have been unmounted during the wait, and state must not be touched after
    // that.
    if (!this->mounted())
        co_return;
    // A change made while the load ran is newer than either copy.
    if (this->changedSince(since))
        co_return;
    if (server) {
        std::optional<T> value;
        try {
            value = m_spec.fromServer(*server);
        } catch (const std::exception& error) {
            // An unreadable server value is only logged. The optional stays empty, so control goes
            // on to the local copy below, just as when the server gave nothing.
            logLine(m_spec.logTag + QStringLiteral(" Server fetch failed: ") + errorText(error));
        }
        if (value) {
            // Setting the state only on a difference spares listeners a change that is none.
            const bool changed = !(*value == this->state());
            if (changed)
                this->setState(*value);
            // Runs even without a change: if the server copy equals the default, the effect behind
            // it, such as the sound switch, still has to be set once.
            applied(*value);
            // An unchanged state does not mean the file agrees: default and server may both be
            // true while the file holds false. Most specs therefore write here anyway; the
            // deadline spec sets the flag that skips it.
            if (changed || !m_spec.writeLocalOnlyOnChange)
                writeLocal(*value, "Cache write failed");
            co_return;
        }
    }
    try {
        auto* store = this->ref().container().read(appPreferencesProvider);
        if (!store)
            throw std::runtime_error("no preferences store");
        // With nothing stored the state stays as it is and applied is not called.
        if (const std::optional<T> value = m_spec.readLocal(*store)) {
            if (!(*value == this->state()))
                this->setState(*value);
            applied(*value);
        }
    } catch (const std::exception& error) {
        logLine(m_spec.logTag + QStringLiteral(" Cache read failed: ") + errorText(error));
    }
}

// Shows the new value at once and undoes it if the write calls for that. State, effect and file
// change before the first wait; only the server write and afterSaved come later.
template <class T> QCoro::Task<> SyncedValueNotifier<T>::set(T value, std::optional<Json> body) {
    auto self = this->shared_from_this();
    if (!this->mounted())
        co_return;
    // Taken before the state changes, for the undo below and for afterSaved to compare with.
    const T previous = this->state();
    // Marking comes before the new state so that a load still under way sees a newer change and
    // gives up its result.
    const PreferenceChange change = this->markChanged(m_spec.localKey);
    this->setState(value);
    applied(value);
    writeLocal(value, "Cache write failed");
    // A caller may supply the exact body to send; otherwise the spec builds it from the value.
    Json sent = body ? *body : m_spec.toServer(value);
    std::weak_ptr<detail::NotifierBase<T>> weak = self;
    // The first callback puts state, effect and file back to the previous value. The second
    // repeats the change with the same body, and does nothing if the notifier is gone by then.
    auto writing = this->write(
        change, sent,
        [this, previous] {
            this->setState(previous);
            applied(previous);
            writeLocal(previous, "Cache write failed");
        },
        [weak, value, sent] {
            if (auto notifier = std::static_pointer_cast<SyncedValueNotifier<T>>(weak.lock()))
                detach(notifier->set(value, sent), notifier->m_spec.logTag);
        });
    const PreferenceWriteOutcome outcome = co_await writing;
    // Work that builds on the new value runs only after a saved outcome, so an undone change does
    // not reach afterSaved.
    if (outcome != PreferenceWriteOutcome::saved || !this->mounted())
        co_return;
    auto following = afterSaved(previous, value);
    co_await following;
}

// The default does nothing; a preference whose change must act on reminders overrides it.
template <class T> QCoro::Task<> SyncedValueNotifier<T>::afterSaved(T previous, T value) {
    (void)previous;
    (void)value;
    co_return;
}

template <class T> void SyncedValueNotifier<T>::showSaveFailed(std::function<void()> retry) {
    showPreferenceSaveFailedSnackBar(this->ref(), std::move(retry));
}

// The member templates are defined in this source file, so other files can link only to the types
// instantiated here. A preference with a new value type needs its own line.
template class SyncedValueNotifier<bool>;
template class SyncedValueNotifier<QList<qint64>>;
template class SyncedValueNotifier<DeadlineReminderSettings>;

// ---- the five synced preferences

namespace {

// Runs one effect with the container, when the composition gave it.
QCoro::Task<> runPreferenceEffect(std::function<QCoro::Task<>(ProviderContainer&)> effect,
                                  QPointer<ProviderContainer> container) {
    // An effect that was not supplied or a container already destroyed means there is nothing to
    // run. The function is taken by value so that its closure stays in this coroutine's frame
    // until the effect ends; a lambda coroutine reads its captures from there.
    if (!effect || !container)
        co_return;
    auto running = effect(*container);
    co_await running;
}

} // namespace

TaskReminderNotifications::TaskReminderNotifications()
    : SyncedValueNotifier<bool>(
          booleanSpec("notify_task_reminders", "notif_task_reminders", "[TaskReminderNotifications]")) {}

QCoro::Task<> TaskReminderNotifications::afterSaved(bool previous, bool value) {
    // Saving the same value again leaves the reminders alone.
    if (previous == value)
        co_return;
    ProviderContainer& container = ref().container();
    const auto effects = container.read(notificationPreferenceEffectsProvider);
    // Switching on runs the task reminder effect and switching off runs the cancelling one.
    auto running = runPreferenceEffect(value ? effects->runTaskReminders : effects->cancelTaskReminders,
                                       QPointer<ProviderContainer>(&container));
    co_await running;
}

OverdueTaskAlerts::OverdueTaskAlerts()
    : SyncedValueNotifier<bool>(booleanSpec("notify_overdue_alerts", "notif_overdue_alerts", "[OverdueTaskAlerts]")) {}

CompletionSounds::CompletionSounds()
    : SyncedValueNotifier<bool>(booleanSpec("completion_sounds", "notif_completion_sounds", "[CompletionSounds]")) {}

// Called by load, by set and by the undo in set, so the sound switch follows the shown value at
// once, without waiting for the server, and goes back when a change is undone.
void CompletionSounds::applied(const bool& value) {
    if (!mounted())
        return;
    ProviderContainer& container = ref().container();
    // The effect is optional, and calling an empty std::function would throw.
    if (const auto effects = container.read(notificationPreferenceEffectsProvider); effects->setSoundsEnabled)
        effects->setSoundsEnabled(container, value);
}

DefaultReminderOffsets::DefaultReminderOffsets()
    : SyncedValueNotifier<QList<qint64>>(offsetsSpec()) {}

QCoro::Task<> DefaultReminderOffsets::afterSaved(QList<qint64> previous, QList<qint64> value) {
    // The lists are compared in order, so 0, 10 and 10, 0 count as different and run the effect.
    if (previous == value)
        co_return;
    ProviderContainer& container = ref().container();
    const auto effects = container.read(notificationPreferenceEffectsProvider);
    // New offsets run the same effect as switching task reminders on.
    auto running = runPreferenceEffect(effects->runTaskReminders, QPointer<ProviderContainer>(&container));
    co_await running;
}

DeadlineReminderSettingsNotifier::DeadlineReminderSettingsNotifier()
    : SyncedValueNotifier<DeadlineReminderSettings>(deadlineSpec()) {}

// Lets the caller choose the body that goes to the server while the full settings go to state and
// file. A retry from set sends this same body again.
QCoro::Task<> DeadlineReminderSettingsNotifier::update(DeadlineReminderSettings settings, Json body) {
    auto setting = set(std::move(settings), std::move(body));
    co_await setting;
}

// ---- the two local event preferences

template <class T>
LocalEventPreference<T>::LocalEventPreference(QString localKey, T defaultValue, QString logTag)
    : m_localKey(std::move(localKey))
    , m_default(defaultValue)
    , m_logTag(std::move(logTag)) {}

namespace {

// The unnamed last parameter only picks the overload: the template passes its default, so a bool
// preference reads with getBool and a qint64 one with getInt.
std::optional<bool> readLocalEventValue(const PreferencesStore& store, const QString& key, bool) {
    return store.getBool(key);
}
std::optional<qint64> readLocalEventValue(const PreferencesStore& store, const QString& key, qint64) {
    return store.getInt(key);
}
bool writeLocalEventValue(PreferencesStore& store, const QString& key, bool value) {
    return store.setBool(key, value);
}
bool writeLocalEventValue(PreferencesStore& store, const QString& key, qint64 value) {
    return store.setInt(key, value);
}

} // namespace

template <class T> T LocalEventPreference<T>::build(Ref& ref) {
    // Read at once: nothing to wait for on this device.
    try {
        // A missing store, a missing key and a failed read all end in the default, so build always
        // has a value to return.
        if (auto* store = ref.container().read(appPreferencesProvider))
            return readLocalEventValue(*store, m_localKey, m_default).value_or(m_default);
    } catch (const std::exception& error) {
        logLine(m_logTag + QStringLiteral(" Cache read failed: ") + errorText(error));
    }
    return m_default;
}

// Reads the file again, for instance after it changed elsewhere. A missing key brings the state
// back to the default, while a missing store or a failed read is logged and leaves the state
// alone.
template <class T> QCoro::Task<> LocalEventPreference<T>::load() {
    if (!this->mounted())
        co_return;
    try {
        auto* store = this->ref().container().read(appPreferencesProvider);
        if (!store)
            throw std::runtime_error("no preferences store");
        const T value = readLocalEventValue(*store, m_localKey, m_default).value_or(m_default);
        if (value != this->state())
            this->setState(value);
    } catch (const std::exception& error) {
        logLine(m_logTag + QStringLiteral(" Cache read failed: ") + errorText(error));
    }
}

// Changes the state, then the file, then runs the event reminder effect. There is no undo: if the
// file cannot be written, the new value stays in memory and the effect still runs.
template <class T> QCoro::Task<> LocalEventPreference<T>::save(T value) {
    auto self = this->shared_from_this();
    if (!this->mounted())
        co_return;
    const T previous = this->state();
    this->setState(value);
    ProviderContainer& container = this->ref().container();
    auto* store = container.read(appPreferencesProvider);
    if (!store || !writeLocalEventValue(*store, m_localKey, value))
        logLine(m_logTag + QStringLiteral(" Cache write failed: the preferences file could not be written"));
    // The file has been written by now even for an equal value; only the effect is skipped.
    if (previous == value)
        co_return;
    const auto effects = container.read(notificationPreferenceEffectsProvider);
    auto running = runPreferenceEffect(effects->forceEventReminders, QPointer<ProviderContainer>(&container));
    co_await running;
}

// As with the synced preferences, other files can link only to these two types. A further type
// also needs its own pair of read and write overloads.
template class LocalEventPreference<bool>;
template class LocalEventPreference<qint64>;

// Off until the user turns it on, unlike the synced switches, which start as on.
EventReminderNotifications::EventReminderNotifications()
    : LocalEventPreference<bool>(QStringLiteral("notif_event_reminders"), false,
                                 QStringLiteral("[EventReminderNotifications]")) {}

// Stands at 10 as long as the file holds no value for its key.
EventReminderOffset::EventReminderOffset()
    : LocalEventPreference<qint64>(QStringLiteral("notif_event_reminder_offset"), 10,
                                   QStringLiteral("[EventReminderOffset]")) {}

// The container has to supply the user-scoped registry already, since the result is dereferenced
// without a check.
void registerNotificationPreferences(ProviderContainer& container) {
    UserScopedProviders& providers = *container.read(userScopedProvidersProvider);
    providers.add(overdueTaskAlertsProvider, QStringLiteral("overdueTaskAlertsProvider"));
    providers.add(completionSoundsProvider, QStringLiteral("completionSoundsProvider"));
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// The effects object starts out built without arguments. Code that uses an effect checks it first,
// so one left empty is skipped. The extern gives these constants external linkage, which const
// alone would not.
extern const Provider<std::shared_ptr<NotificationPreferenceEffects>> notificationPreferenceEffectsProvider =
    Provider<std::shared_ptr<NotificationPreferenceEffects>>(
        [](Ref&) { return std::make_shared<NotificationPreferenceEffects>(); },
        {.name = "notificationPreferenceEffectsProvider"});

extern const NotifierProvider<TaskReminderNotifications> taskReminderNotificationsProvider =
    NotifierProvider<TaskReminderNotifications>();
extern const NotifierProvider<OverdueTaskAlerts> overdueTaskAlertsProvider = NotifierProvider<OverdueTaskAlerts>();
extern const NotifierProvider<CompletionSounds> completionSoundsProvider = NotifierProvider<CompletionSounds>();
extern const NotifierProvider<DefaultReminderOffsets> defaultReminderOffsetsProvider =
    NotifierProvider<DefaultReminderOffsets>();
extern const NotifierProvider<DeadlineReminderSettingsNotifier> deadlineReminderSettingsProvider =
    NotifierProvider<DeadlineReminderSettingsNotifier>();
extern const NotifierProvider<EventReminderNotifications> eventReminderNotificationsProvider =
    NotifierProvider<EventReminderNotifications>();
extern const NotifierProvider<EventReminderOffset> eventReminderOffsetProvider =
    NotifierProvider<EventReminderOffset>();

} // namespace korvella
