#pragma once

#include "core/state/provider.h"
#include "core/state/subscription.h"
#include "data/preferences/synced_preference.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace korvella {

// One of the assistant's data-access switches: its member of the server's privacy settings, its key in the
// preferences store and the value used when neither copy holds one.
struct PrivacyToggleSpec {
    const char* serverKey;
    const char* localKey;
    bool defaultValue;
};

// How a boolean preference keeps its two copies in step.
struct SyncedToggleSpec {
    QString serverKey;
    QString localKey;
    bool defaultValue = false;
    // The bracketed prefix of its log lines, "[AiEnabled]".
    QString logTag;
    PreferenceEndpoint endpoint = PreferenceEndpoint::preferenceMap;
    // A refused write also puts the previous value back into the local copy.
    bool revertLocalCopy = true;
    // After a good server read, a failed local write turns the read into a fallback to the local copy.
    bool cacheWriteFailureFallsBack = true;
    // A failed local read keeps the state as it is (false: the default).
    bool failedReadKeepsState = true;
    // A change made while signed out stands in the local copy (false: it is undone and "Retry" offered).
    bool signedOutIsSaved = true;
    // The log text of a refused write.
    QString writeFailed = QStringLiteral("Server sync failed, reverting");

    static SyncedToggleSpec preference(const char* key, bool defaultValue, const char* logTag);
    static SyncedToggleSpec privacy(const PrivacyToggleSpec& toggle);
};

// A boolean preference with a server copy and a local copy: loads when first read and at every sign-in, shows a
// change at once, keeps a change queued offline, and on a refusal flips back and offers "Retry".
class SyncedToggleNotifier : public SyncedPreference<bool> {
public:
    explicit SyncedToggleNotifier(SyncedToggleSpec spec);
    bool build(Ref& ref) override;
    // Never fails: a failed read falls back from the server copy to the local copy to the default.
    QCoro::Task<> load();
    // Sends the value even when it equals the state; completes once the server answered or the change was undone.
    QCoro::Task<> set(bool value);
    const SyncedToggleSpec& spec() const { return m_spec; }

protected:
    void showSaveFailed(std::function<void()> retry) override;

private:
    bool writeLocal(bool value, const QString& failure);

    SyncedToggleSpec m_spec;
    Subscription m_auth;
    bool m_wasSignedIn = false;
};

class AiEnabledNotifier final : public SyncedToggleNotifier {
public:
    AiEnabledNotifier();
};

class HabitTrackingNotifier final : public SyncedToggleNotifier {
public:
    HabitTrackingNotifier();
};

class OrvaneNotifier final : public SyncedToggleNotifier {
public:
    OrvaneNotifier();
};

class PrivacyToggleNotifier final : public SyncedToggleNotifier {
public:
    explicit PrivacyToggleNotifier(const PrivacyToggleSpec& toggle);
};

extern const NotifierProvider<AiEnabledNotifier> aiEnabledProvider;
extern const NotifierProvider<HabitTrackingNotifier> habitTrackingProvider;
extern const NotifierProvider<OrvaneNotifier> orvaneEnabledProvider;

extern const PrivacyToggleSpec aiIncludeTasksToggle;
extern const PrivacyToggleSpec aiIncludeNotesToggle;
extern const PrivacyToggleSpec aiIncludeKnowledgeToggle;
extern const PrivacyToggleSpec aiIncludePeopleToggle;
extern const PrivacyToggleSpec aiIncludeCalendarToggle;

extern const NotifierProvider<PrivacyToggleNotifier> aiIncludeTasksProvider;
extern const NotifierProvider<PrivacyToggleNotifier> aiIncludeNotesProvider;
extern const NotifierProvider<PrivacyToggleNotifier> aiIncludeKnowledgeProvider;
extern const NotifierProvider<PrivacyToggleNotifier> aiIncludePeopleProvider;
extern const NotifierProvider<PrivacyToggleNotifier> aiIncludeCalendarProvider;

// The local keys of every toggle above: one user's copies, which sign-out removes.
QStringList userToggleLocalKeys();

// Read once per container: from then on, signing out removes the local copies of the user's toggles, so the next
// user starts from the defaults.
extern const Provider<bool> userToggleCopiesCleanupProvider;

// Adds the toggles to the providers sign-out invalidates, and starts the cleanup above.
void registerUserToggles(ProviderContainer& container);

} // namespace korvella
