#pragma once

#include "core/state/provider_container.h"
#include "core/storage/storage_providers.h"
#include "core/time/device_timezone.h"
#include "core/time/timezone_service.h"
#include "data/session/session_providers.h"
#include "data/session/user_repository.h"
#include "features/notes/daily_note_notifier.h"
#include "features/notes/daily_note_preferences.h"
#include "features/tasks/task_providers.h"
#include "support/note_server_fakes.h"
#include "support/note_state_rig.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace korvella::test {

// The session of a signed-in user for the daily note views.
class DailyNoteViewSession final : public AuthStateNotifier {
public:
    explicit DailyNoteViewSession(AuthState initial)
        : m_initial(std::move(initial)) {}
    AuthState build(Ref&) override { return m_initial; }

private:
    AuthState m_initial;
};

inline AuthState dailyNoteViewUser() {
    const Json user{{"id", "u1"},
                    {"email", "a@example.com"},
                    {"display_name", "A"},
                    {"timezone", "UTC"},
                    {"created_at", "2026-01-01T00:00:00Z"},
                    {"updated_at", "2026-01-01T00:00:00Z"}};
    return AuthState::signedIn(User::fromJson(user), QStringLiteral("access"), QStringLiteral("refresh"));
}

// Today's daily note (9 March 2026 in UTC, the rig's day) with `content` and the document `lines` (none: no
// document).
inline Note todaysDailyNote(std::optional<QString> content, const QStringList& lines = {}, qint64 version = 3) {
    Note::Fields f;
    f.id = QStringLiteral("daily");
    f.content = std::move(content);
    if (!lines.isEmpty())
        f.contentDelta = editorDocumentText(lines);
    f.version = version;
    f.createdAt = DateTime::utc(2026, 3, 9, 6);
    f.updatedAt = DateTime::utc(2026, 3, 9, 11);
    f.isDailyNote = true;
    f.dailyNoteDate = DateTime::utc(2026, 3, 9);
    return Note(std::move(f));
}

// A signed-in container over the notes stand-in, which also answers today's daily note (the note whose id is in
// `dailyByDate` for the asked date; 404 otherwise) and an empty list of old daily notes. The clock of the notes
// and of the day is one, the zone UTC, the timers manual; drafts go to the rig's entity cache; the preferences
// live in `preferences`.
struct DailyNoteViewRig {
    explicit DailyNoteViewRig(QList<Note> notes = {}, std::vector<ProviderOverride> more = {})
        : zone([] { return QStringLiteral("UTC"); })
        , state(std::move(notes), {}, overridesWith(std::move(more))) {
        runSync(zone.init());
        state.repo.transport->setHandler([this](const HttpRequest& request) { return serve(request); });
    }

    std::vector<ProviderOverride> overridesWith(std::vector<ProviderOverride> more) {
        std::vector<ProviderOverride> all{
            authStateProvider.overrideWith([] { return std::make_shared<DailyNoteViewSession>(dailyNoteViewUser()); }),
            taskClockProvider.overrideWithValue(static_cast<const Clock*>(&state.clock)),
            timezoneServiceProvider.overrideWithValue(&zone), dailyNoteTimersProvider.overrideWithValue(&dailyTimers),
            // Read when first used: the rig's notes state is made after these overrides.
            entityCacheProvider.overrideWith([this](Ref&) { return static_cast<EntityCache*>(&state.repo.cache); }),
            appPreferencesProvider.overrideWith([this](Ref&) { return state.store.get(); }),
            userRepositoryProvider.overrideWith(
                [this](Ref&) { return std::make_shared<UserRepository>(state.repo.client); })};
        for (ProviderOverride& o : more)
            all.push_back(std::move(o));
        return all;
    }

    QCoro::Task<HttpResponse> serve(HttpRequest request) {
        const QString path = request.pathPart();
        if (path == QLatin1String("/users/me/preferences")) {
            if (request.method == QLatin1String("PUT") && request.data)
                for (auto it = request.data->begin(); it != request.data->end(); ++it)
                    preferences[it.key()] = it.value();
            co_return FakeTransport::answer(200, preferences);
        }
        if (request.method == QLatin1String("GET") && path == QLatin1String("/notes/daily-old"))
            co_return FakeTransport::answer(200, Json::array());
        if (request.method == QLatin1String("GET") && path.startsWith(QLatin1String("/notes/daily/"))) {
            ++dailyReads;
            if (holdDaily)
                co_await dailyHeld.wait();
            if (failDaily)
                co_return FakeTransport::answer(500, Json{{"message", "Server error"}});
            const QString id = dailyByDate.value(path.section(QLatin1Char('/'), 3, 3));
            if (Json* stored = id.isEmpty() ? nullptr : state.server.find(id))
                co_return FakeTransport::answer(200, *stored);
            co_return FakeTransport::answer(404, Json{{"message", "Not found"}});
        }
        auto served = state.server.serve(request);
        co_return co_await std::move(served);
    }

    // Loads today's daily note (and the notes list) and keeps both loaded.
    void load() {
        daily = state.container.listen(dailyNoteProvider, [](const auto&) {});
        state.load();
        for (int i = 0; i < 5; ++i)
            state.settle();
    }
    std::optional<Note> dailyNote() {
        const auto* held = state.container.read(dailyNoteProvider).valuePtr();
        return held ? *held : std::nullopt;
    }
    ProviderContainer& container() { return state.container; }

    TimezoneService zone;
    ManualTimers dailyTimers;
    QHash<QString, QString> dailyByDate{{QStringLiteral("2026-03-09"), QStringLiteral("daily")}};
    // The user's server preferences (the daily note switch and destination).
    Json preferences = Json::object();
    bool failDaily = false;
    // While set, the daily note's read waits for dailyHeld.
    bool holdDaily = false;
    PendingResult<void> dailyHeld;
    int dailyReads = 0;
    NoteStateRig state;
    Subscription daily;
};

} // namespace korvella::test
