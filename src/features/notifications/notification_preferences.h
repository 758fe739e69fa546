#pragma once

#include "core/json/json.h"
#include "core/state/provider.h"
#include "core/state/subscription.h"
#include "data/preferences/synced_preference.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace korvella {

class PreferencesStore;

// When and how far ahead task deadlines are announced; stored and shown, nothing is planned from it here.
struct DeadlineReminderSettings {
    bool enabled = true;
    int hour = 9;
    int minute = 0;
    QList<qint64> daysBefore{0, 1};

    // Reads the three members of a preference map; a mistyped enabled or time throws (std::runtime_error).
    static DeadlineReminderSettings fromMap(const Json& map);
    // The three keys in their order.
    Json toMap() const;
    // "07:05:00".
    QString timeText() const;
    // Values 0 to 7, no repeats, ascending, at most 4.
    static QList<qint64> normalisedDays(QList<qint64> days);
    // "7" reads as 07:00, "25:70" as 23:59; a part that does not read is 0.
    static std::pair<int, int> parseTime(const QString& text);
    static QString timeText(int hour, int minute);

    friend bool operator==(const DeadlineReminderSettings&, const DeadlineReminderSettings&) = default;
};

// How one notification preference keeps its server copy (a member of the user's preference map) and its local copy.
template <class T> struct SyncedValueSpec {
    QString localKey;
    T defaultValue;
    // The bracketed prefix of its log lines.
    QString logTag;
    // The value the server's map holds; throws when it is unreadable, which counts as a failed server read.
    std::function<T(const Json& map)> fromServer;
    // The one-entry map a set sends.
    std::function<Json(const T& value)> toServer;
    // The local copy, nothing when absent; throws when it cannot be read.
    std::function<std::optional<T>(const PreferencesStore& store)> readLocal;
    std::function<bool(PreferencesStore& store, const T& value)> writeLocal;
    // After a good server read the local copy is written only when the state changed.
    bool writeLocalOnlyOnChange = false;
};

// A server-synced notification preference: loads when first read and at every sign-in, shows a change at once,
// keeps a change queued offline, and on a refusal puts back the state and the local copy and offers "Retry".
template <class T> class SyncedValueNotifier : public SyncedPreference<T> {
public:
    explicit SyncedValueNotifier(SyncedValueSpec<T> spec);
    T build(Ref& ref) override;
    // Never fails: a failed server read falls back to the local copy, a failed local read keeps the state.
    QCoro::Task<> load();
    // Sends `body` (the spec's one-entry map of `value` when empty); the follow-up runs once it is saved.
    QCoro::Task<> set(T value, std::optional<Json> body = std::nullopt);
    const SyncedValueSpec<T>& spec() const { return m_spec; }

protected:
    // Called with every value the state takes from a load or a set, also an undone one.
    virtual void applied(const T& value) { (void)value; }
    // What a saved change sets off.
    virtual QCoro::Task<> afterSaved(T previous, T value);
    void showSaveFailed(std::function<void()> retry) override;

private:
    void writeLocal(const T& value, const char* failure);

    SyncedValueSpec<T> m_spec;
    Subscription m_auth;
    bool m_wasSignedIn = false;
};

extern template class SyncedValueNotifier<bool>;
extern template class SyncedValueNotifier<QList<qint64>>;
extern template class SyncedValueNotifier<DeadlineReminderSettings>;

// What a change of the notification preferences sets off outside them: the reminder passes and the sound switch.
// The composition function fills it; an empty member does nothing.
struct NotificationPreferenceEffects {
    std::function<QCoro::Task<>(ProviderContainer&)> runTaskReminders;
    std::function<QCoro::Task<>(ProviderContainer&)> cancelTaskReminders;
    std::function<QCoro::Task<>(ProviderContainer&)> forceEventReminders;
    std::function<void(ProviderContainer&, bool)> setSoundsEnabled;
};
extern const Provider<std::shared_ptr<NotificationPreferenceEffects>> notificationPreferenceEffectsProvider;

class TaskReminderNotifications final : public SyncedValueNotifier<bool> {
public:
    TaskReminderNotifications();

protected:
    QCoro::Task<> afterSaved(bool previous, bool value) override;
};

class OverdueTaskAlerts final : public SyncedValueNotifier<bool> {
public:
    OverdueTaskAlerts();
};

class CompletionSounds final : public SyncedValueNotifier<bool> {
public:
    CompletionSounds();

protected:
    void applied(const bool& value) override;
};

class DefaultReminderOffsets final : public SyncedValueNotifier<QList<qint64>> {
public:
    DefaultReminderOffsets();

protected:
    QCoro::Task<> afterSaved(QList<qint64> previous, QList<qint64> value) override;
};

// The notifier of the deadline settings ("[DeadlineReminderSettings]").
class DeadlineReminderSettingsNotifier final : public SyncedValueNotifier<DeadlineReminderSettings> {
public:
    DeadlineReminderSettingsNotifier();
    // Sends `body`, one of the three members of the settings.
    QCoro::Task<> update(DeadlineReminderSettings settings, Json body);
};

// A preference kept only on this device; a change re-runs the event reminder pass, forced.
template <class T> class LocalEventPreference : public Notifier<T> {
public:
    LocalEventPreference(QString localKey, T defaultValue, QString logTag);
    T build(Ref& ref) override;
    QCoro::Task<> load();
    QCoro::Task<> save(T value);

private:
    QString m_localKey;
    T m_default;
    QString m_logTag;
};

extern template class LocalEventPreference<bool>;
extern template class LocalEventPreference<qint64>;

class EventReminderNotifications final : public LocalEventPreference<bool> {
public:
    EventReminderNotifications();
};

class EventReminderOffset final : public LocalEventPreference<qint64> {
public:
    EventReminderOffset();
};

extern const NotifierProvider<TaskReminderNotifications> taskReminderNotificationsProvider;
extern const NotifierProvider<OverdueTaskAlerts> overdueTaskAlertsProvider;
extern const NotifierProvider<CompletionSounds> completionSoundsProvider;
extern const NotifierProvider<DefaultReminderOffsets> defaultReminderOffsetsProvider;
extern const NotifierProvider<DeadlineReminderSettingsNotifier> deadlineReminderSettingsProvider;
extern const NotifierProvider<EventReminderNotifications> eventReminderNotificationsProvider;
extern const NotifierProvider<EventReminderOffset> eventReminderOffsetProvider;

// Adds the overdue-alert and completion-sound preferences to the providers sign-out drops.
void registerNotificationPreferences(ProviderContainer& container);

} // namespace korvella
