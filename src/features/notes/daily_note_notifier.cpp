#include "features/notes/daily_note_notifier.h"

#include "core/async/detached.h"
#include "core/json/json_bridge.h"
#include "core/json/json_reader.h"
#include "core/log/log.h"
#include "core/time/device_timezone.h"
#include "core/time/timezone_service.h"
#include "core/time/zone_provider.h"
#include "data/session/session_providers.h"
#include "features/editor/engine/document_text.h"
#include "features/notes/note_mutations.h"
#include "features/tasks/task_providers.h"

#include <chrono>
#include <string_view>

namespace korvella {

namespace {

const QString kDailyNoteTag = QStringLiteral("[DailyNote]");
const QString kDailyNoteNotifierTag = QStringLiteral("[DailyNoteNotifier]");
constexpr std::int64_t kDailyNoteDeferralSeconds = 60;

// The plain text of a stored editor document; throws when the text is no such document.
QString dailyNotePlainText(const QString& contentDelta) {
    const QByteArray utf8 = contentDelta.toUtf8();
    return readJsonText(std::string_view(utf8.constData(), std::size_t(utf8.size())),
                        [](JsonValue root) { return documentToPlainText(toJson(root)); });
}

// Never before the target: a timer that woke early would only be armed again for the same midnight.
std::chrono::milliseconds dailyNoteDelayUntil(const DateTime& target, const DateTime& now) {
    const std::int64_t us = target.microsecondsSinceEpoch() - now.microsecondsSinceEpoch();
    return std::chrono::milliseconds(std::max<std::int64_t>(0, (us + 999) / 1000));
}

QCoro::Task<bool> dailyNoteNothingToRefresh() {
    co_return true;
}

// Whether the note holds any text (the server keeps `content` as its document's plain text). A day whose note was
// never written (the daily note turned off, or only opened) leaves nothing worth filing.
bool dailyNoteHasText(const Note& note) {
    return !note.content().value_or(QString()).trimmed().isEmpty();
}

} // namespace

Date dailyNoteLocalDate(const DateTime& instant, const TimezoneService& zone) {
    return zone.toLocal(instant).date();
}

DateTime dailyNoteNextMidnight(const DateTime& now, const TimezoneService& zone) {
    const Date next = dailyNoteLocalDate(now, zone).addDays(1);
    const std::int64_t wallSeconds = next.daysSinceEpoch() * 86'400;
    if (zone.initialized()) {
        try {
            const ZoneProvider inZone(zone.location());
            return DateTime::fromMicrosecondsSinceEpoch(inZone.utcFromWall(wallSeconds) * 1'000'000, true);
        } catch (const std::exception& error) {
            // The zone database does not know the zone: the service shows the process's own time then, and so
            // does the midnight.
            logError(kDailyNoteNotifierTag, QStringLiteral("Zone lookup failed"), error);
        }
    }
    return DateTime::localMidnight(next).toUtc();
}

std::shared_ptr<DailyNoteNotifier> DailyNoteNotifier::keep() {
    return std::static_pointer_cast<DailyNoteNotifier>(shared_from_this());
}

std::optional<Note> DailyNoteNotifier::currentNote() const {
    const AsyncValue<std::optional<Note>>& shown = state();
    const std::optional<Note>* held = shown.valuePtr();
    return held ? *held : std::nullopt;
}

DateTime DailyNoteNotifier::now() const {
    return ref().read(taskClockProvider)->nowUtc();
}

Date DailyNoteNotifier::today() const {
    return dailyNoteLocalDate(now(), *ref().read(timezoneServiceProvider));
}

QCoro::Task<std::optional<Note>> DailyNoteNotifier::build(Ref& ref) {
    auto self = keep();
    const quint64 epoch = ++m_epoch;
    std::weak_ptr<DailyNoteNotifier> weak = self;
    ref.onDispose([weak] {
        if (auto notifier = weak.lock())
            notifier->cancelTimers();
    });
    const DailyNoteAccount account = ref.watch(dailyNoteAccountProvider);
    // A new clock or zone (tests, the zone detected at start, a zone change) moves midnight.
    ref.listen(dailyNoteClockBasisProvider, [weak](const DailyNoteClockBasis&) {
        if (auto notifier = weak.lock(); notifier && notifier->mounted())
            notifier->rearmMidnightTimer();
    });
    if (!account.signedIn()) {
        cancelTimers();
        m_day.reset();
        co_return std::nullopt;
    }
    scheduleMidnightTimer();
    auto converting = convertOldDailyNotes(ref.cancelToken());
    co_await converting;
    if (!ref.mounted() || epoch != m_epoch)
        co_return std::nullopt; // stale: this build's outcome is dropped
    const Date day = today();
    m_day = day;
    auto fetching = fetchForDate(day, ref.cancelToken());
    std::optional<Note> note = co_await fetching;
    co_return note;
}

QCoro::Task<std::optional<Note>> DailyNoteNotifier::fetchForDate(Date date, std::shared_ptr<CancelToken> cancel) {
    auto self = keep();
    std::shared_ptr<NoteRepository> repository = ref().read(noteRepositoryProvider);
    try {
        auto getting = repository->getDailyNote(date, std::move(cancel));
        Note note = co_await getting;
        co_return note;
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
        // No note for today: the cards and the panel show nothing.
        co_return std::nullopt;
    }
}

QCoro::Task<> DailyNoteNotifier::convertOldDailyNotes(std::shared_ptr<CancelToken> cancel) {
    auto self = keep();
    std::shared_ptr<NoteRepository> repository = ref().read(noteRepositoryProvider);
    QList<Note> old;
    try {
        auto listing = repository->getOldDailyNotes(cancel);
        old = co_await listing;
        if (!mounted())
            co_return;
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        logError(kDailyNoteTag, QStringLiteral("Failed to convert old daily notes"), error);
        co_return;
    }
    // Only the ones with text: an empty one filed as an ordinary note would be an empty "Untitled Note" for every
    // day the app was used. It stays a daily note of its day.
    for (const Note& note : old) {
        if (!dailyNoteHasText(note))
            continue;
        auto converting = convertDailyNote(note, cancel);
        co_await converting;
        if (!mounted())
            co_return;
    }
}

QCoro::Task<> DailyNoteNotifier::convertDailyNote(Note note, std::shared_ptr<CancelToken> cancel) {
    auto self = keep();
    std::shared_ptr<NoteRepository> repository = ref().read(noteRepositoryProvider);
    UpdateNoteRequest::Fields fields;
    if (!note.title().isEmpty())
        fields.title = note.title();
    fields.contentDelta = note.contentDelta();
    fields.isDailyNote = false;
    fields.expectedVersion = note.version();
    const UpdateNoteRequest request(std::move(fields));
    try {
        auto updating = repository->updateNote(note.id(), request, std::move(cancel));
        co_await updating;
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        // Not retried: the next build asks for the old daily notes again.
        logError(kDailyNoteTag, QStringLiteral("Failed to convert daily note ") + note.id(), error);
    }
}

void DailyNoteNotifier::cancelTimers() {
    m_midnightTimer.reset();
    m_deferralTimer.reset();
    m_midnightTarget.reset();
}

void DailyNoteNotifier::scheduleMidnightTimer() {
    m_midnightTimer.reset();
    m_midnightTarget.reset();
    const DateTime at = now();
    const DateTime target = dailyNoteNextMidnight(at, *ref().read(timezoneServiceProvider));
    std::weak_ptr<DailyNoteNotifier> weak = keep();
    m_midnightTimer = ref().read(dailyNoteTimersProvider)->createTimer([weak] {
        if (auto notifier = weak.lock(); notifier && notifier->mounted())
            notifier->midnightTimerFired();
    });
    m_midnightTarget = target;
    m_midnightTimer->start(dailyNoteDelayUntil(target, at));
}

void DailyNoteNotifier::midnightTimerFired() {
    // The wall clock set back since the timer was armed: midnight has not come yet.
    if (m_midnightTarget && now().isBefore(*m_midnightTarget)) {
        scheduleMidnightTimer();
        return;
    }
    onMidnight();
}

void DailyNoteNotifier::rearmMidnightTimer() {
    if (!mounted() || !m_midnightTarget)
        return; // nothing armed: signed out
    const bool waiting = m_deferralTimer && m_deferralTimer->isActive();
    if (m_day && !waiting && today() != *m_day) {
        onMidnight();
        return;
    }
    scheduleMidnightTimer();
}

void DailyNoteNotifier::onMidnight() {
    if (!m_lastEdit) {
        startRollover();
    } else {
        const std::int64_t elapsed =
            (now().microsecondsSinceEpoch() - m_lastEdit->microsecondsSinceEpoch()) / 1'000'000; // whole seconds
        if (elapsed < kDailyNoteDeferralSeconds)
            scheduleDeferredRollover();
        else
            startRollover();
    }
    // Armed before the rollover has finished.
    if (mounted())
        scheduleMidnightTimer();
}

void DailyNoteNotifier::scheduleDeferredRollover() {
    m_deferralTimer.reset();
    const std::optional<Note> note = currentNote();
    if (!note || !note->dailyNoteDate() || !(note->dailyNoteDate()->date() < today()))
        return; // still today's note: an edit only ends a pending wait
    std::weak_ptr<DailyNoteNotifier> weak = keep();
    m_deferralTimer = ref().read(dailyNoteTimersProvider)->createTimer([weak] {
        if (auto notifier = weak.lock(); notifier && notifier->mounted())
            notifier->startRollover();
    });
    m_deferralTimer->start(std::chrono::seconds(kDailyNoteDeferralSeconds));
}

void DailyNoteNotifier::markEdited() {
    if (!mounted())
        return;
    m_lastEdit = now();
    scheduleDeferredRollover();
}

void DailyNoteNotifier::startRollover() {
    detach(rollover(), kDailyNoteNotifierTag);
}

QCoro::Task<> DailyNoteNotifier::rollover() {
    auto self = keep();
    if (!mounted())
        co_return;
    const quint64 epoch = m_epoch;
    m_deferralTimer.reset();
    const std::optional<Note> ending = currentNote();
    if (ending && dailyNoteHasText(*ending)) {
        auto converting = convertDailyNote(*ending, requestToken());
        co_await converting;
        if (!current(epoch))
            co_return;
    }
    setState(AsyncValue<std::optional<Note>>::loading());
    const Date day = today();
    m_day = day;
    auto fetching = fetchForDate(day, requestToken());
    std::optional<Note> note = co_await fetching;
    if (!current(epoch))
        co_return;
    setState(AsyncValue<std::optional<Note>>::data(std::move(note)));
}

QCoro::Task<bool> DailyNoteNotifier::refresh() {
    auto self = keep();
    if (!mounted())
        co_return false;
    if (!ref().read(dailyNoteAccountProvider).signedIn())
        co_return true;
    const quint64 epoch = m_epoch;
    // The day shown, not the clock's: after midnight, while the rollover waits for the user to stop typing,
    // a refresh must not swap yesterday's note for today's under the editor.
    const Date day = m_day.value_or(today());
    std::shared_ptr<NoteRepository> repository = ref().read(noteRepositoryProvider);
    std::optional<Note> fetched;
    try {
        auto getting = repository->getDailyNote(day, requestToken());
        fetched = co_await getting;
    } catch (const CancelledError&) {
        co_return false;
    } catch (const std::exception& error) {
        // The note shown stays: a network blip must not take the cards and the panel away.
        logError(kDailyNoteNotifierTag, QStringLiteral("Refresh failed"), error);
        co_return false;
    }
    if (!current(epoch))
        co_return false;
    const AsyncValue<std::optional<Note>>& shown = state();
    if (!shown.isLoading() && !shown.hasError() && shown.valuePtr() && *shown.valuePtr() == fetched)
        co_return true;
    setState(AsyncValue<std::optional<Note>>::data(std::move(fetched)));
    co_return true;
}

void DailyNoteNotifier::applyLocalEdit(std::optional<QString> contentDelta, std::optional<qint64> version) {
    if (!mounted())
        return;
    if (const std::optional<Note> note = currentNote()) {
        Note::Patch patch;
        if (contentDelta) {
            std::optional<QString> text;
            try {
                text = dailyNotePlainText(*contentDelta);
            } catch (const std::exception& error) {
                logError(kDailyNoteNotifierTag, QStringLiteral("Failed to parse content delta"), error);
            }
            patch.contentDelta = *contentDelta;
            patch.content = text && !text->isEmpty() ? text : std::nullopt;
        }
        if (version)
            patch.version = *version;
        patch.updatedAt = now();
        setState(AsyncValue<std::optional<Note>>::data(note->copyWith(std::move(patch))));
    }
    markEdited();
}

void rearmDailyNoteMidnight(ProviderContainer& container) {
    if (container.exists(dailyNoteProvider))
        container.read(dailyNoteProvider.notifier()).rearmMidnightTimer();
}

QCoro::Task<bool> refreshDailyNoteIfLoaded(ProviderContainer& container) {
    if (!container.exists(dailyNoteProvider))
        return dailyNoteNothingToRefresh();
    return container.read(dailyNoteProvider.notifier()).refresh();
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<DailyNoteAccount> dailyNoteAccountProvider = Provider<DailyNoteAccount>(
    [](Ref& ref) {
        const AuthState& auth = ref.watch(authStateProvider);
        return DailyNoteAccount{auth.status, auth.user ? std::optional<QString>(auth.user->id()) : std::nullopt};
    },
    {.name = "dailyNoteAccountProvider"});

extern const Provider<DailyNoteClockBasis> dailyNoteClockBasisProvider = Provider<DailyNoteClockBasis>(
    [](Ref& ref) {
        return DailyNoteClockBasis{ref.watch(taskClockProvider), ref.watch(timezoneServiceProvider),
                                   ref.watch(deviceTimezoneProvider)};
    },
    {.name = "dailyNoteClockBasisProvider"});

extern const Provider<TimerFactory*> dailyNoteTimersProvider =
    Provider<TimerFactory*>([](Ref&) { return &systemTimers(); });

extern const AsyncNotifierProvider<DailyNoteNotifier> dailyNoteProvider =
    AsyncNotifierProvider<DailyNoteNotifier>(ProviderOptions{.name = "dailyNoteProvider"});

} // namespace korvella
