// Several offline edits of one record, for every kind whose updates can be queued, made through the kind's own
// write path and replayed by the sync cycle against the live stand-in: the server ends with the last local state,
// nothing is dropped, and a change made on another device before the replay is still a conflict.
#include "app/app_composition.h"
#include "core/services/sync_service.h"
#include "data/sync/sync_providers.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/filters/filter_providers.h"
#include "features/goals/goal_mutations.h"
#include "features/goals/goals_notifier.h"
#include "features/habits/habit_editor_state.h"
#include "features/habits/habit_mutations.h"
#include "features/habits/habit_providers.h"
#include "features/notes/daily_note_notifier.h"
#include "features/notes/note_detail_session.h"
#include "features/notes/note_mutations.h"
#include "features/notes/note_panel_session.h"
#include "features/notes/notes_notifier.h"
#include "features/notes/scratch_pad_notifier.h"
#include "features/people/organization_mutations.h"
#include "features/people/organization_providers.h"
#include "features/people/people_providers.h"
#include "features/people/person_mutations.h"
#include "features/projects/project_mutations.h"
#include "features/projects/project_providers.h"
#include "features/projects/section_mutations.h"
#include "features/projects/section_providers.h"
#include "features/tags/entity_tags_cache.h"
#include "features/tags/tag_mutations.h"
#include "features/tasks/task_mutations.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/tasks_notifier.h"
#include "integration/live_session.h"
#include "shared/components/overlay/offline_queue_notice.h"
#include "support/note_server_fakes.h"

#include <QDateTime>
#include <QObject>

#include <algorithm>
#include <map>
#include <random>

namespace korvella::testing {
namespace {

// What one side holds of a record: the value the edits set, and the version a next write from that side is
// based on (none for a kind without versions).
struct Held {
    // A local reader that can't find the record puts "(not held)" here, so a record missing from
    // the local state fails the value comparison instead of passing unnoticed.
    std::string value;
    // When either side leaves this empty, expectSame compares values only.
    std::optional<qint64> version;
};

// Declared ahead because the function pointers in Kind take the fixture by reference, while the
// fixture itself comes later.
class OfflineChains;

// One kind's adapters. Edits and local reads go through the kind's own state and write path (its mutations or
// its editor session); the server is read and written by a plain client, as another device would.
struct Kind {
    // Goes into the failure trace, so a failing check inside the loops can be tied to its kind.
    const char* name;
    // The item the offline notice names for an update of this kind; none where no change made elsewhere can
    // conflict with the queued updates (the kind has no versions).
    const char* conflictItem;
    // Makes a record on the server and loads it into the local state; its id.
    QString (*make)(OfflineChains&);
    // The `step`-th edit (from 1) of the record.
    void (*edit)(OfflineChains&, const QString& id, int step);
    // For an unversioned kind both readers leave the version empty. The value must be built the
    // same way on both sides, since the tests compare the two strings directly.
    Held (*local)(OfflineChains&, const QString& id);
    Held (*server)(OfflineChains&, const QString& id);
    // The server's record path and the body another device's change sends (versioned kinds only).
    QString (*path)(const QString& id);
    // The body comes without expected_version. The conflict test adds it just before sending, from
    // the version the server holds at that moment.
    Json (*elsewhere)();
    // An editor that keeps what was typed on screen when its queued save was refused: its next save asks about
    // the other device's change (true) instead of going over it. None: the local state takes the server's copy.
    bool (*nextSaveAsks)(OfflineChains&, const QString& id) = nullptr;
};

// Fixture shared by the three tests: one signed-in session with its local state, a sync service
// started on it, and direct calls to the server that go round that session. The adapters are free
// functions, so what they need is public. They leave open editors, subscriptions and
// section-to-project links here for later steps, and TearDown releases the editors and
// subscriptions before the base class ends the session.
class OfflineChains : public LiveServerTest {
protected:
    // Each feature gets the session's own timer factory, the same one syncAfterReconnect hands to
    // driveLiveUntil, so delayed work runs on the timers the test drives and not on real time.
    std::vector<ProviderOverride> featureOverrides(LiveSession& s) override {
        TimerFactory* timers = &s.timers;
        return {
            noteTimersProvider.overrideWithValue(timers),
            scratchPadTimersProvider.overrideWithValue(timers),
            dailyNoteTimersProvider.overrideWithValue(timers),
            goalTimersProvider.overrideWithValue(timers),
            projectTimersProvider.overrideWithValue(timers),
            habitTimersProvider.overrideWithValue(timers),
            peopleTimersProvider.overrideWithValue(timers),
            taskTimersProvider.overrideWithValue(timers),
            // Today's midday, held: no midnight of the daily note falls inside a test.
            taskClockProvider.overrideWithValue(static_cast<const Clock*>(&dayClock)),
        };
    }

    // The base class has to build the session first. The app is composed and the failure listener
    // attached before the sync service starts, so a failure in its first cycle would already be
    // recorded.
    void SetUp() override {
        LiveServerTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function. Without this check
        // the code below would go on to use a session that may not exist.
        if (HasFatalFailure())
            return;
        composeApp(session->container());
        // The list grows through a whole test, which is why each round clears it before making its
        // record.
        session->queue().subscribeFailed(&failedContext,
                                         [this](const FailedOperation& failure) { failed.append(failure); });
        // The service runs on the session's timers and clock, not on dayClock, which only feeds
        // taskClockProvider. The time zone refresh is replaced by a task that finishes at once.
        SyncServiceParts parts;
        parts.timers = &session->timers;
        parts.clock = &session->clock;
        parts.preferences = [this] { return &session->preferences(); };
        parts.signedInUser = signedInSessionUser;
        parts.refreshDeviceTimezone = [](ProviderContainer*) { return noZoneRefresh(); };
        sync = std::make_unique<SyncService>(std::move(parts));
        sync->start(session->client(), session->container());
    }

    // Editors close while the sync service and the container they were created on still exist.
    // Then the service stops, the subscriptions go, and the base class ends the session last.
    void TearDown() override {
        for (auto& [id, page] : pages)
            page->close();
        for (auto& [id, panel] : panels)
            panel->close();
        pages.clear();
        panels.clear();
        // The pointer is null when SetUp returned early, and TearDown runs all the same.
        if (sync)
            sync->stop(SyncService::StopReason::disposed);
        sync.reset();
        kept.clear();
        LiveServerTest::TearDown();
    }

    static QCoro::Task<> noZoneRefresh() { co_return; }
    // Noon of the current UTC day in microseconds since the epoch, which is 43,200,000,000 after
    // that day's midnight. It is static, so the dayClock initializer can call it during
    // construction.
    static std::int64_t middayToday() {
        const QDate today = QDateTime::currentDateTimeUtc().date();
        return DateTime::utc(today.year(), today.month(), today.day(), 12).microsecondsSinceEpoch();
    }

public:
    // Public, as are the members below, because the adapters are plain functions outside the
    // class.
    LiveSession& live() { return *session; }
    ProviderContainer& c() { return session->container(); }

    // Keeps the provider alive, as a screen showing it does, and waits for its value; a list loaded before takes
    // up the records made on the server since through a sync cycle, as it would any made elsewhere.
    template <class P> void load(const P& provider) {
        // The subscription stays in `kept` until TearDown. Loading the same provider for another
        // record adds a second subscription, which only holds the provider alive as well.
        kept.push_back(c().listen(provider, [](const auto&) {}));
        auto loaded = session->run(c().future(provider));
        EXPECT_TRUE(loaded->done && !loaded->error);
        // This also switches the session online, so a maker that calls load always ends online.
        // That is why the tests go offline after making their records and not before.
        syncAfterReconnect();
    }

    // Waits for a list the change feed marked stale (it loads again when read).
    template <class P> void settle(const P& provider) {
        // Local readers call this offline as well as online, so the list has to resolve without an
        // error in both states.
        auto settled = session->run(c().future(provider));
        EXPECT_TRUE(settled->done && !settled->error);
    }

    // Runs a mutation to its end. A mutation made offline ends with an ApiError marked as queued,
    // and that counts as success here; any other error fails the test. Online the same call has to
    // finish without an error, so one edit adapter serves both states.
    template <class T> void finish(QCoro::Task<T> task) {
        auto run = session->run(std::move(task));
        ASSERT_TRUE(run->done);
        if (run->error) {
            const auto error = run->template errorAs<ApiError>();
            ASSERT_TRUE(error && error->isOfflineQueued())
                << (error ? error->message().toStdString() : "not an ApiError");
        }
    }

    // Goes straight to the server with the account's token, so it works while the session is
    // offline. A null body is sent as no bytes at all, as for a GET.
    Json serverCall(const QByteArray& method, const QString& path, const Json& body = nullptr) {
        const auto reply = server.request(
            method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()), account.accessToken);
        // A refusal is recorded but does not stop the caller, which still gets whatever body came
        // back.
        EXPECT_LT(reply.status, 300) << method.toStdString() << ' ' << path.toStdString() << ' '
                                     << reply.body.toStdString();
        // With exceptions turned off, a reply that is not JSON gives a discarded value instead of
        // throwing from the parse.
        return Json::parse(reply.body.toStdString(), nullptr, false);
    }
    // A reply without an id gives an empty string, which the tests catch with their check right
    // after making the record.
    QString created(const QString& collection, const Json& body) {
        const Json record = serverCall("POST", collection, body);
        return QString::fromStdString(record.value("id", ""));
    }

    // Back online, then what the sync service does on its own: a cycle that replays the queue and refreshes what
    // the change feed names. Waits until the cycle has ended with the queue replayed.
    void syncAfterReconnect() {
        // Connectivity has to return before the cycle starts, or the queue would have no server to
        // replay against.
        session->setOnline(true);
        auto cycle = session->run(sync->syncNow());
        ASSERT_TRUE(cycle->done);
        // The end of the task and the end of the cycle are waited for separately, since the caller
        // reads the local state right afterwards and needs the refresh to be over.
        driveLiveUntil([this] { return !sync->isSyncing(); }, session->timers);
        ASSERT_FALSE(sync->isSyncing());
    }

    // Initialized with the fixture, so its address is already valid when featureOverrides hands it
    // out.
    ManualClock dayClock{middayToday()};
    QObject failedContext;
    QList<FailedOperation> failed;
    // Created in SetUp and reset in TearDown before the container it was started on goes away.
    std::unique_ptr<SyncService> sync;
    std::vector<Subscription> kept;
    // Open note pages by note id. The edit adapters receive only an id and find their editor
    // through this map, as they do through `panels`.
    std::map<QString, std::shared_ptr<NoteDetailSession>> pages;
    std::map<QString, std::shared_ptr<NotePanelSession>> panels;
    // Project id by section id: both the section update and the provider that lists a section need
    // the project, while an adapter is given the section alone.
    std::map<QString, QString> sectionProjects;
    // Ids of the three tags, created once per test and shared by every tagged task in it.
    QStringList tagPool;
};

std::string text(const QString& value) {
    return value.toStdString();
}
// Each step writes a different text, so step 3 gives "Edit 3" and a replay that stopped at step 2
// is visible. No step matches the initial "Plan" or the other device's "Theirs".
std::string stepValue(int step) {
    return "Edit " + std::to_string(step);
}
// A missing, null or non-integer version counts as none: {"version": 4} gives 4, while {"version":
// "4"} gives nothing.
std::optional<qint64> versionIn(const Json& record) {
    const auto it = record.find("version");
    return it != record.end() && it->is_number_integer() ? std::optional<qint64>(it->get<qint64>()) : std::nullopt;
}
// With versioned false the version is left out even if the server sends one, so expectSame
// compares names alone.
Held titled(const Json& record, const char* member, bool versioned = true) {
    return Held{record.value(member, std::string()), versioned ? versionIn(record) : std::nullopt};
}

// ---- notes: the text is the document's, as the editors show it --------------------------------------------------

std::string documentText(const std::optional<QString>& content, const std::optional<QString>& delta) {
    // Both sides go through the same conversion to plain text, so two differently written
    // documents with the same text compare equal.
    return UnifiedEditorController::fromContent(content, delta, {}, Clock::system())->toPlainText().toStdString();
}
Json documentObject(const std::string& line) {
    return Json::parse(test::editorDocumentText({QString::fromStdString(line)}).toStdString());
}
// An absent or null field becomes an empty optional, the same form in which a locally held note
// passes its two fields to documentText.
Held serverNote(OfflineChains& t, const QString& id) {
    const Json note = t.serverCall("GET", QStringLiteral("/notes/") + id);
    std::optional<QString> delta;
    if (note.contains("content_delta") && note["content_delta"].is_string())
        delta = QString::fromStdString(note["content_delta"].get<std::string>());
    std::optional<QString> content;
    if (note.contains("content") && note["content"].is_string())
        content = QString::fromStdString(note["content"].get<std::string>());
    return Held{documentText(content, delta), versionIn(note)};
}
std::optional<Note> listedNote(OfflineChains& t, const QString& id) {
    return t.c().read(notesProvider.notifier()).noteById(id);
}
// The placeholder equals no text these tests write, so a note missing from the local state shows
// up as a value mismatch.
Held heldNote(const std::optional<Note>& note) {
    if (!note)
        return Held{"(not held)", std::nullopt};
    return Held{documentText(note->content(), note->contentDelta()), note->version()};
}
QString notePath(const QString& id) {
    return QStringLiteral("/notes/") + id;
}
// Only the document is sent, since the comparison looks at the text and never at the title.
Json noteElsewhere() {
    return Json{{"content_delta", test::editorDocumentText({QStringLiteral("Theirs")}).toStdString()}};
}

// The record exists on the server before the list loads, so the session learns of it as of one
// made elsewhere and starts from the server's version.
QString makeNote(OfflineChains& t) {
    const QString id = t.created(
        QStringLiteral("/notes"),
        Json{{"title", "Plan"}, {"content_delta", test::editorDocumentText({QStringLiteral("Plan")}).toStdString()}});
    t.load(notesProvider);
    return id;
}

// The page is bound to the listed note, so makeNote has to have loaded it; the optional is
// dereferenced without a check.
QString makePage(OfflineChains& t) {
    const QString id = makeNote(t);
    auto page = NoteDetailSession::create(t.c(), id);
    page->bind(*listedNote(t, id));
    t.pages[id] = page;
    return id;
}
// The text is set on the editor, the page is told about it, and the pending save is flushed at
// once instead of waiting for a timer. Unlike the mutations, a page save queued offline ends
// without an error, so finish is not needed here.
void editPage(OfflineChains& t, const QString& id, int step) {
    const auto& page = t.pages.at(id);
    page->editor()->setContent(documentObject(stepValue(step)));
    page->bodyEdited();
    auto flushed = t.live().run(page->flushPending());
    ASSERT_TRUE(flushed->done && !flushed->error);
    EXPECT_TRUE(page->lastSavedAt()) << "the page says Saved, also for a save queued offline";
}
// The text comes from the notes list but the version from the request the page would send next.
// expectSame then shows whether the open page, and not only the list, took up the version the
// replay produced.
Held localPage(OfflineChains& t, const QString& id) {
    Held held = heldNote(listedNote(t, id));
    // The version the page's next save is based on.
    const auto& page = t.pages.at(id);
    held.version = page->saveRequest(*page->editor()).expectedVersion();
    return held;
}

// Called after the replay was refused. It types once more and flushes; the page must then hold a
// conflict, which is how it asks. The text differs from both "Edit 2" and "Theirs", so any write
// that got through would show on the server.
bool pageAsks(OfflineChains& t, const QString& id) {
    const auto& page = t.pages.at(id);
    page->editor()->setContent(documentObject("Mine again"));
    page->bodyEdited();
    auto flushed = t.live().run(page->flushPending());
    EXPECT_TRUE(flushed->done);
    return page->conflict().has_value();
}

// The panel takes over the listed note before editing starts, and is filed under the note's id,
// where editPanel looks it up.
QString makePanel(OfflineChains& t) {
    const QString id = makeNote(t);
    auto panel = NotePanelSession::create(t.c(), NotePanelSession::Kind::note);
    panel->adopt(*listedNote(t, id));
    panel->startEditing();
    t.panels[id] = panel;
    return id;
}
// Also edits the daily note, whose panel is kept in the same map. An id without an open panel
// makes at() throw.
void editPanel(OfflineChains& t, const QString& id, int step) {
    const auto& panel = t.panels.at(id);
    panel->editor()->setContent(documentObject(stepValue(step)));
    panel->documentEdited();
    auto flushed = t.live().run(panel->flush());
    ASSERT_TRUE(flushed->done && !flushed->error);
    EXPECT_TRUE(panel->lastSavedAt());
}
// The version is the list's and not the panel's, unlike the page reader above.
Held localPanel(OfflineChains& t, const QString& id) {
    return heldNote(listedNote(t, id));
}

// Nothing is posted here: loading the provider yields the day's note, and the record's id is read
// from it.
QString makeDailyNote(OfflineChains& t) {
    t.load(dailyNoteProvider);
    const AsyncValue<std::optional<Note>>& daily = t.c().read(dailyNoteProvider);
    // Two cases are caught: the provider holds no value, or it holds an empty optional.
    // Dereferencing below needs both ruled out.
    if (!daily.valuePtr() || !*daily.valuePtr()) {
        ADD_FAILURE() << "no daily note";
        return QString();
    }
    // Copied, because the reference above points into the provider's state, which may change while
    // the panel is set up.
    const Note note = **daily.valuePtr();
    // One daily note a day: a panel opened again on it replaces the one before.
    if (const auto open = t.panels.find(note.id()); open != t.panels.end())
        open->second->close();
    auto panel = NotePanelSession::create(t.c(), NotePanelSession::Kind::dailyNote);
    panel->adopt(note);
    panel->startEditing();
    t.panels[note.id()] = panel;
    return note.id();
}
// The id is ignored, as the provider holds a single note. Without a value heldNote returns its
// placeholder.
Held localDailyNote(OfflineChains& t, const QString&) {
    const AsyncValue<std::optional<Note>>& daily = t.c().read(dailyNoteProvider);
    return heldNote(daily.valuePtr() ? *daily.valuePtr() : std::nullopt);
}

// The pad is fetched through its notifier and not with load, so no sync cycle runs here and the
// session is not switched online. It relies on being online already, which the tests ensure by
// ending each round with syncAfterReconnect.
QString makeScratchPad(OfflineChains& t) {
    t.kept.push_back(t.c().listen(scratchPadProvider, [](const auto&) {}));
    auto fetched = t.live().run(t.c().read(scratchPadProvider.notifier()).fetch());
    EXPECT_TRUE(fetched->done && !fetched->error);
    const AsyncValue<std::optional<Note>>& pad = t.c().read(scratchPadProvider);
    if (!pad.valuePtr() || !*pad.valuePtr()) {
        ADD_FAILURE() << "no scratch pad";
        return QString();
    }
    return (*pad.valuePtr())->id();
}
// The pad takes the plain text and the document together, so both are built from the same line and
// cannot disagree. save() reports success as a bool in addition to any error.
void editScratchPad(OfflineChains& t, const QString&, int step) {
    auto& pad = t.c().read(scratchPadProvider.notifier());
    const QString line = QString::fromStdString(stepValue(step));
    pad.updateLocal(line, test::editorDocumentText({line}));
    auto saved = t.live().run(pad.save());
    ASSERT_TRUE(saved->done && !saved->error);
    EXPECT_TRUE(saved->get()) << "a save queued offline counts as saved";
}
// The save itself has to end without an error even when refused; the question shows only in
// conflict().
bool scratchPadAsks(OfflineChains& t, const QString&) {
    auto& pad = t.c().read(scratchPadProvider.notifier());
    pad.updateLocal(QStringLiteral("Mine again"), test::editorDocumentText({QStringLiteral("Mine again")}));
    auto saved = t.live().run(pad.save());
    EXPECT_TRUE(saved->done && !saved->error);
    return pad.conflict().has_value();
}

// The pad's copy is loaded once and kept: the sync does not bring it the versions the replay made, and its next
// save, refused on the older one, is sent again on this client's own.
Held localScratchPad(OfflineChains& t, const QString&) {
    const AsyncValue<std::optional<Note>>& pad = t.c().read(scratchPadProvider);
    Held held = heldNote(pad.valuePtr() ? *pad.valuePtr() : std::nullopt);
    // heldNote has filled in the pad's older version. Clearing it makes expectSame compare the
    // text alone.
    held.version.reset();
    return held;
}

// ---- the other kinds -----------------------------------------------------------------------------------------

QString makeTask(OfflineChains& t) {
    // Also the base of the tag kind, whose record is a task.
    const QString id = t.created(QStringLiteral("/tasks"), Json{{"title", "Plan"}});
    t.load(tasksProvider);
    return id;
}
void editTask(OfflineChains& t, const QString& id, int step) {
    // The request names only the title. The conflict test expects a 409 for this kind, so the
    // version has to be added further down the write path.
    t.finish(t.c()
                 .read(taskMutationsProvider.notifier())
                 .updateTask(id, UpdateTaskRequest({.title = QString::fromStdString(stepValue(step))})));
}
// Searches the list the session holds, so it reports what a task screen would show, offline edits
// included.
Held localTask(OfflineChains& t, const QString& id) {
    for (const Task& task : t.c().read(tasksProvider.notifier()).currentList())
        if (task.id() == id)
            return Held{text(task.title()), task.version()};
    return Held{"(not held)", std::nullopt};
}
Held serverTask(OfflineChains& t, const QString& id) {
    return titled(t.serverCall("GET", QStringLiteral("/tasks/") + id), "title");
}

// Both lists are kept alive, so a project edit is made while the plain list and the list grouped
// by area are both loaded.
QString makeProject(OfflineChains& t) {
    const QString id = t.created(QStringLiteral("/projects"), Json{{"name", "Plan"}});
    t.load(projectsProvider);
    t.load(areasWithProjectsProvider);
    return id;
}
void editProject(OfflineChains& t, const QString& id, int step) {
    t.finish(t.c()
                 .read(projectMutationsProvider.notifier())
                 .updateProject(id, UpdateProjectRequest({.name = QString::fromStdString(stepValue(step))})));
}
Held localProject(OfflineChains& t, const QString& id) {
    for (const Project& project : t.c().read(projectsProvider.notifier()).currentList())
        if (project.id() == id)
            return Held{text(project.name()), project.version()};
    return Held{"(not held)", std::nullopt};
}
Held serverProject(OfflineChains& t, const QString& id) {
    return titled(t.serverCall("GET", QStringLiteral("/projects/") + id), "name");
}

QString makeArea(OfflineChains& t) {
    const QString id = t.created(QStringLiteral("/areas"), Json{{"name", "Plan"}});
    t.load(areasWithProjectsProvider);
    return id;
}
void editArea(OfflineChains& t, const QString& id, int step) {
    t.finish(t.c()
                 .read(areaMutationsProvider.notifier())
                 .updateArea(id, UpdateAreaRequest({.name = QString::fromStdString(stepValue(step))})));
}
// Areas carry no version, so only the name is reported, and the server reader drops the version in
// the same way.
Held localArea(OfflineChains& t, const QString& id) {
    for (const AreaWithProjects& area : t.c().read(areasWithProjectsProvider.notifier()).currentList())
        if (area.id() == id)
            return Held{text(area.name()), std::nullopt};
    return Held{"(not held)", std::nullopt};
}
Held serverArea(OfflineChains& t, const QString& id) {
    return titled(t.serverCall("GET", QStringLiteral("/areas/") + id), "name", false);
}

// Each section gets a project of its own. The link is stored before anything else uses the
// section, because editSection and localSection look it up with at(), which throws for an unknown
// id.
QString makeSection(OfflineChains& t) {
    const QString project = t.created(QStringLiteral("/projects"), Json{{"name", "Home"}});
    const QString id =
        t.created(QStringLiteral("/sections"), Json{{"name", "Plan"}, {"project_id", project.toStdString()}});
    t.sectionProjects[id] = project;
    t.load(projectSectionsProvider(project));
    return id;
}
void editSection(OfflineChains& t, const QString& id, int step) {
    t.finish(t.c()
                 .read(sectionMutationsProvider.notifier())
                 .updateSection(id, t.sectionProjects.at(id),
                                UpdateSectionRequest({.name = QString::fromStdString(stepValue(step))})));
}
Held localSection(OfflineChains& t, const QString& id) {
    const QString project = t.sectionProjects.at(id);
    // The list may have been marked stale by the sync, so it is brought up to date first;
    // otherwise the name read below could be the one from before the replay.
    t.settle(projectSectionsProvider(project));
    for (const Section& section : t.c().read(projectSectionsProvider(project).notifier()).currentList())
        if (section.id() == id)
            return Held{text(section.name()), std::nullopt};
    return Held{"(not held)", std::nullopt};
}
Held serverSection(OfflineChains& t, const QString& id) {
    return titled(t.serverCall("GET", QStringLiteral("/sections/") + id), "name", false);
}

// The target stays above any progress logged here: the random test makes at most 79 edits, so the
// largest value sent is 790, and the other test reaches 110 at step 11.
QString makeGoal(OfflineChains& t) {
    const QString id =
        t.created(QStringLiteral("/goals"),
                  Json{{"title", "Plan"}, {"goal_type", "numeric"}, {"status", "active"}, {"target_value", 1000}});
    t.load(goalsProvider);
    return id;
}
void renameGoal(OfflineChains& t, const QString& id, int step) {
    t.finish(t.c()
                 .read(goalMutationsProvider.notifier())
                 .updateGoal(id, UpdateGoalRequest({.title = QString::fromStdString(stepValue(step))})));
}
// Progress logged on the odd steps, renames on the even ones: the first replayed write carries no version.
void progressAndRenameGoal(OfflineChains& t, const QString& id, int step) {
    // Steps 1, 2 and 3 log 10, rename to "Edit 2" and log 30. A run of one edit changes progress
    // only, which is why the compared value contains the progress as well as the title.
    if (step % 2 == 0) {
        renameGoal(t, id, step);
        return;
    }
    t.finish(
        t.c().read(goalMutationsProvider.notifier()).updateProgress(id, GoalProgressRequest({.value = 10.0 * step})));
}
// Title "Edit 2" with progress 30 gives "Edit 2 at 30". Both sides use this formatting, so 30 and
// 30.0 from the server read the same.
std::string goalValue(const std::string& title, double progress) {
    return title + " at " + QString::number(progress).toStdString();
}
Held localGoal(OfflineChains& t, const QString& id) {
    const std::optional<Goal> goal = t.c().read(goalsProvider.notifier()).goalById(id);
    if (!goal)
        return Held{"(not held)", std::nullopt};
    return Held{goalValue(text(goal->title()), goal->currentValue().value_or(0.0)), goal->version()};
}
Held serverGoal(OfflineChains& t, const QString& id) {
    const Json goal = t.serverCall("GET", QStringLiteral("/goals/") + id);
    // The conditional produces a temporary that the reference keeps alive. A missing or null
    // progress counts as 0, matching the value_or in the local reader.
    const Json& progress = goal.contains("current_value") ? goal["current_value"] : Json();
    return Held{goalValue(goal.value("title", std::string()), progress.is_number() ? progress.get<double>() : 0.0),
                versionIn(goal)};
}

QString makeHabit(OfflineChains& t) {
    const QString id = t.created(QStringLiteral("/habits"), Json{{"title", "Plan"}});
    t.load(habitsProvider);
    return id;
}
// As the habit editor saves: the form filled from the listed habit, sent with that habit's version.
void editHabit(OfflineChains& t, const QString& id, int step) {
    // Read again at every step, so each queued save builds on the habit as the previous step left
    // it and not on the one first loaded.
    const std::optional<Habit> listed = t.c().read(habitsProvider.notifier()).habitById(id);
    ASSERT_TRUE(listed);
    HabitEditorState form = editorStateForHabit(*listed);
    form.name = QString::fromStdString(stepValue(step));
    t.finish(t.c().read(habitMutationsProvider.notifier()).update(id, updateRequestFromEditor(form, *listed)));
}
Held localHabit(OfflineChains& t, const QString& id) {
    const std::optional<Habit> habit = t.c().read(habitsProvider.notifier()).habitById(id);
    if (!habit)
        return Held{"(not held)", std::nullopt};
    return Held{text(habit->title()), habit->version()};
}
Held serverHabit(OfflineChains& t, const QString& id) {
    return titled(t.serverCall("GET", QStringLiteral("/habits/") + id), "title");
}

QString makePerson(OfflineChains& t) {
    const QString id = t.created(QStringLiteral("/people"), Json{{"name", "Plan"}});
    t.load(peopleProvider);
    return id;
}
void editPerson(OfflineChains& t, const QString& id, int step) {
    t.finish(t.c()
                 .read(personMutationsProvider.notifier())
                 .update(id, UpdatePersonRequest({.name = QString::fromStdString(stepValue(step))})));
}
// The list holds people together with their organization, but only the name and version are
// compared.
Held localPerson(OfflineChains& t, const QString& id) {
    const std::optional<PersonWithOrg> person = t.c().read(peopleProvider.notifier()).personById(id);
    if (!person)
        return Held{"(not held)", std::nullopt};
    return Held{text(person->name()), person->version()};
}
Held serverPerson(OfflineChains& t, const QString& id) {
    return titled(t.serverCall("GET", QStringLiteral("/people/") + id), "name");
}

QString makeOrganization(OfflineChains& t) {
    const QString id = t.created(QStringLiteral("/organizations"), Json{{"name", "Plan"}});
    t.load(organizationsProvider);
    return id;
}
void editOrganization(OfflineChains& t, const QString& id, int step) {
    // Goes through finish like the other mutations, so the queued error is accepted offline and
    // any other error fails the test.
    t.finish(t.c()
                 .read(organizationMutationsProvider.notifier())
                 .update(id, UpdateOrganizationRequest({.name = QString::fromStdString(stepValue(step))})));
}
Held localOrganization(OfflineChains& t, const QString& id) {
    const std::optional<Organization> organization = t.c().read(organizationsProvider.notifier()).organizationById(id);
    if (!organization)
        return Held{"(not held)", std::nullopt};
    return Held{text(organization->name()), organization->version()};
}
Held serverOrganization(OfflineChains& t, const QString& id) {
    return titled(t.serverCall("GET", QStringLiteral("/organizations/") + id), "name");
}

// A tag's update is a task's set of tags; the record is the task.
QString makeTagging(OfflineChains& t) {
    // The tags are created on first use only; later tagged tasks in the same test reuse them. They
    // have to exist before the first edit, as tagsAt takes a remainder by the pool's size and an
    // empty pool would divide by zero.
    if (t.tagPool.isEmpty())
        for (const char* name : {"red", "green", "blue"})
            t.tagPool.append(t.created(QStringLiteral("/tags"), Json{{"name", name}}));
    t.load(tagsProvider);
    return makeTask(t);
}
// With the pool red, green, blue, step 1 gives green, step 2 blue and red, step 3 red, step 4
// green and blue. Odd steps have one tag and even steps two, so consecutive steps always differ.
QStringList tagsAt(const QStringList& pool, int step) {
    QStringList ids{pool[step % pool.size()]};
    if (step % 2 == 0)
        ids.append(pool[(step + 1) % pool.size()]);
    return ids;
}
// Sorted, because the tags are a set and the two sides may list them in different orders. An empty
// set gives an empty string, which stays distinct from "(not held)".
std::string tagValue(QStringList ids) {
    ids.sort();
    return ids.join(QLatin1Char(',')).toStdString();
}
void editTagging(OfflineChains& t, const QString& id, int step) {
    t.finish(t.c().read(tagMutationsProvider.notifier()).setTaskTags(id, tagsAt(t.tagPool, step)));
}
// Read from the tags cache and not from the task, as that is where the session keeps a record's
// tags. The key combines the entity type with the id.
Held localTagging(OfflineChains& t, const QString& id) {
    const EntityTagMap& entries = t.c().read(entityTagsCacheProvider);
    const auto entry = entries.find(entityTagKey(QStringLiteral("task"), id));
    return Held{entry == entries.end() ? "(not held)" : tagValue(*entry), std::nullopt};
}
Held serverTagging(OfflineChains& t, const QString& id) {
    QStringList ids;
    // A reply without tag_ids counts as an empty set.
    for (const Json& tag : t.serverCall("GET", QStringLiteral("/tags/task/") + id).value("tag_ids", Json::array()))
        ids.append(QString::fromStdString(tag.get<std::string>()));
    return Held{tagValue(ids), std::nullopt};
}

QString makeFilter(OfflineChains& t) {
    const QString id =
        t.created(QStringLiteral("/filters"), Json{{"name", "Plan"}, {"criteria", {{"entity_types", {"task"}}}}});
    t.load(pinnedFiltersProvider);
    return id;
}
void editFilter(OfflineChains& t, const QString& id, int step) {
    // The current color and criteria are needed for the request below, so a list marked stale is
    // loaded again before the filter is looked up.
    t.settle(pinnedFiltersProvider);
    auto& filters = t.c().read(pinnedFiltersProvider.notifier());
    // Kept as a local list so that the iterator found in it stays valid while the request is
    // built.
    const QList<PinnedFilter> listed = filters.currentList();
    const auto it = std::find_if(listed.begin(), listed.end(), [&](const PinnedFilter& f) { return f.id() == id; });
    ASSERT_NE(it, listed.end());
    t.finish(t.c()
                 .read(filterMutationsProvider.notifier())
                 .updateFilter(id, UpdatePinnedFilterRequest({.name = QString::fromStdString(stepValue(step)),
                                                              .color = it->color(),
                                                              .criteria = it->criteria()})));
}
// Settled first, like the sections, since a replayed rename may have left the list stale.
Held localFilter(OfflineChains& t, const QString& id) {
    t.settle(pinnedFiltersProvider);
    for (const PinnedFilter& filter : t.c().read(pinnedFiltersProvider.notifier()).currentList())
        if (filter.id() == id)
            return Held{text(filter.name()), std::nullopt};
    return Held{"(not held)", std::nullopt};
}
Held serverFilter(OfflineChains& t, const QString& id) {
    return titled(t.serverCall("GET", QStringLiteral("/filters/") + id), "name", false);
}

// "tasks" and an id of 7 give "/tasks/7". The rows below wrap this in lambdas without captures,
// which convert to the plain function pointer that Kind stores.
QString pathOf(const char* collection, const QString& id) {
    return QLatin1Char('/') + QLatin1String(collection) + QLatin1Char('/') + id;
}
Json titleElsewhere() {
    return Json{{"title", "Theirs"}};
}
Json nameElsewhere() {
    return Json{{"name", "Theirs"}};
}

// A row without a conflict item also has no path and no other-device body. That is sound only
// because the conflict test skips such rows before using either pointer, so a new versioned kind
// needs all three. Rows that leave out the last member are checked for taking the server's copy.
const Kind kKinds[] = {
    {"task", "task", makeTask, editTask, localTask, serverTask, [](const QString& id) { return pathOf("tasks", id); },
     titleElsewhere},
    {"note page", "note", makePage, editPage, localPage, serverNote, notePath, noteElsewhere, pageAsks},
    {"note panel", "note", makePanel, editPanel, localPanel, serverNote, notePath, noteElsewhere},
    {"daily note", "note", makeDailyNote, editPanel, localDailyNote, serverNote, notePath, noteElsewhere},
    {"scratch pad", "note", makeScratchPad, editScratchPad, localScratchPad, serverNote, notePath, noteElsewhere,
     scratchPadAsks},
    {"project", "project", makeProject, editProject, localProject, serverProject,
     [](const QString& id) { return pathOf("projects", id); }, nameElsewhere},
    {"area", nullptr, makeArea, editArea, localArea, serverArea, nullptr, nullptr},
    {"section", nullptr, makeSection, editSection, localSection, serverSection, nullptr, nullptr},
    {"goal, renamed", "goal", makeGoal, renameGoal, localGoal, serverGoal,
     [](const QString& id) { return pathOf("goals", id); }, titleElsewhere},
    // Its rename conflicts as the goal's above; its progress carries no version and is applied as sent.
    {"goal, progress logged and renamed", nullptr, makeGoal, progressAndRenameGoal, localGoal, serverGoal, nullptr,
     nullptr},
    {"habit", "habit", makeHabit, editHabit, localHabit, serverHabit,
     [](const QString& id) { return pathOf("habits", id); }, titleElsewhere},
    {"person", "people", makePerson, editPerson, localPerson, serverPerson,
     [](const QString& id) { return pathOf("people", id); }, nameElsewhere},
    {"organization", "organization", makeOrganization, editOrganization, localOrganization, serverOrganization,
     [](const QString& id) { return pathOf("organizations", id); }, nameElsewhere},
    {"tag", nullptr, makeTagging, editTagging, localTagging, serverTagging, nullptr, nullptr},
    {"saved filter", nullptr, makeFilter, editFilter, localFilter, serverFilter, nullptr, nullptr},
};

// The daily note and the scratch pad are one note a user: making them again opens the same record.
bool onePerUser(const Kind& kind) {
    // Tells the two kinds apart by their maker, so another kind with one record per user has to be
    // added here too, or the random test would track the same record twice.
    return kind.make == makeDailyNote || kind.make == makeScratchPad;
}

// Gives one entry per failure with method, endpoint, status and reason. A failure without a status
// is shown as 0.
std::string describe(const QList<FailedOperation>& failures) {
    std::string out;
    for (const FailedOperation& failure : failures)
        out += failure.operation.method.toStdString() + ' ' + failure.operation.endpoint.toStdString() + " → " +
               std::to_string(failure.statusCode.value_or(0)) + ' ' + failure.reason.toStdString() + "; ";
    return out;
}

// Local and server agree on the value, and on the version wherever the local side says which one it builds on.
void expectSame(const Held& local, const Held& server) {
    EXPECT_EQ(local.value, server.value);
    // Both versions are needed: the scratch pad and the unversioned kinds leave at least one empty
    // and are compared by value only.
    if (local.version && server.version)
        EXPECT_EQ(*local.version, *server.version) << "a next edit would be based on another version";
}

TEST_F(OfflineChains, EditsMadeOfflineReachTheServerAsTheLastLocalState) {
    for (const Kind& kind : kKinds) {
        // The daily note and scratch pad keep their text between rounds. One edit plus the online
        // one leaves "Edit 2", and three leave "Edit 4", so the next rounds, ending in "Edit 3"
        // and "Edit 10", still change the value. Counts of 1 and then 2 would end on the text
        // already there and fail the check below.
        for (const int edits : {1, 3, 10}) {
            SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(edits) + " edits");
            failed.clear();
            const QString id = kind.make(*this);
            ASSERT_FALSE(id.isEmpty());
            session->setOnline(false);
            // Read while offline and before the first edit, so the later comparison shows the
            // effect of the edits alone.
            const Held before = kind.local(*this, id);
            for (int step = 1; step <= edits; ++step)
                kind.edit(*this, id, step);
            // Taken before reconnecting. This is the state the user last saw, and the server is
            // measured against it, not against a local copy the sync may have refreshed.
            const Held last = kind.local(*this, id);
            EXPECT_NE(last.value, before.value) << "the edits show locally";
            // Shows that the edits really went into the queue; otherwise the replay below would
            // prove nothing.
            EXPECT_FALSE(session->queue().operations().isEmpty());

            syncAfterReconnect();
            EXPECT_TRUE(session->queue().operations().isEmpty());
            // Nothing dropped: no editor said "Saved" for a write that never arrived.
            EXPECT_TRUE(failed.isEmpty()) << describe(failed);
            const Held stored = kind.server(*this, id);
            EXPECT_EQ(stored.value, last.value) << "the server holds the last local state";
            // Reads the local side again, because the refresh after the replay may have replaced
            // it, and a version left behind would make the next edit conflict with the client's
            // own write.
            expectSame(kind.local(*this, id), stored);

            // The next edit, made online on what the sync left, lands at once.
            kind.edit(*this, id, edits + 1);
            // The session is still online here, so a write left in the queue would mean the edit
            // was held back behind an earlier one.
            EXPECT_TRUE(session->queue().operations().isEmpty()) << "nothing waits behind a replayed write";
            EXPECT_TRUE(failed.isEmpty()) << describe(failed);
            EXPECT_EQ(kind.server(*this, id).value, kind.local(*this, id).value);
        }
    }
}

// Edits of different kinds are mixed in one queue, so a write of one record replayed out of order
// or merged into another's would leave some record unlike its local state.
TEST_F(OfflineChains, InterleavedEditsOfSeveralRecordsEndAsTheLocalState) {
    for (const std::uint32_t seed : {11u, 2026u, 90125u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Constant seeds and plain remainders, without a standard distribution, give the same
        // sequence on every platform, so the seed in the trace is enough to repeat a failure.
        std::mt19937 random(seed);
        failed.clear();
        struct Record {
            const Kind* kind;
            QString id;
            int steps = 0;
        };
        std::vector<Record> records;
        // Each kind once, some twice.
        for (const Kind& kind : kKinds) {
            // Thirteen kinds get one or two records and the two single ones get one, which makes
            // 15 to 28 records. All are made online, before the first edit is queued.
            const int copies = onePerUser(kind) ? 1 : 1 + int(random() % 2);
            for (int i = 0; i < copies; ++i) {
                const QString id = kind.make(*this);
                ASSERT_FALSE(id.isEmpty()) << kind.name;
                records.push_back(Record{&kind, id});
            }
        }
        session->setOnline(false);
        // Between 40 and 79 edits. With up to 28 records some may receive none, and those must
        // come through the sync unchanged.
        const int edits = 40 + int(random() % 40);
        for (int i = 0; i < edits; ++i) {
            // The reference stays valid because the vector no longer grows. Each record counts its
            // own steps from 1, so its edits follow the same sequence as in the test above.
            Record& record = records[random() % records.size()];
            record.kind->edit(*this, record.id, ++record.steps);
        }
        // Collected for every record before reconnecting and in the same order as `records`, since
        // the two are matched by index below.
        std::vector<Held> last;
        for (const Record& record : records)
            last.push_back(record.kind->local(*this, record.id));

        syncAfterReconnect();
        EXPECT_TRUE(session->queue().operations().isEmpty());
        EXPECT_TRUE(failed.isEmpty()) << describe(failed);
        for (std::size_t i = 0; i < records.size(); ++i) {
            const Record& record = records[i];
            SCOPED_TRACE(std::string(record.kind->name) + " " + record.id.toStdString() + " after " +
                         std::to_string(record.steps) + " edits");
            const Held stored = record.kind->server(*this, record.id);
            EXPECT_EQ(stored.value, last[i].value);
            expectSame(record.kind->local(*this, record.id), stored);
        }
    }
}

// The queued edits are based on the version from before the other device's write, so the server
// must refuse them. The test then checks that the refusal reaches the user and that the other
// device's text survives.
TEST_F(OfflineChains, AChangeMadeOnAnotherDeviceBeforeTheReplayStillConflicts) {
    for (const Kind& kind : kKinds) {
        // Without versions the server can't tell that a record changed in between, so there is no
        // conflict to expect.
        if (!kind.conflictItem)
            continue;
        SCOPED_TRACE(kind.name);
        failed.clear();
        const QString id = kind.make(*this);
        ASSERT_FALSE(id.isEmpty());
        session->setOnline(false);
        // Two edits, so that a second queued write which went through after the first was refused
        // would show as lost text of the other device.
        for (int step = 1; step <= 2; ++step)
            kind.edit(*this, id, step);
        // Another device, straight to the server, on the version it read.
        const QString path = kind.path(id);
        Json theirs = kind.elsewhere();
        // The version is read from the server, which has not seen the queued edits, so this write
        // is accepted and moves the record past the version they are based on.
        theirs["expected_version"] = versionIn(serverCall("GET", path)).value_or(0);
        serverCall("PUT", path, theirs);
        // The server's state after the other device's write is the result expected to outlast
        // everything that follows.
        const Held server = kind.server(*this, id);

        syncAfterReconnect();
        EXPECT_TRUE(session->queue().operations().isEmpty());
        EXPECT_EQ(kind.server(*this, id).value, server.value) << "nothing is laid over the other device's change";
        ASSERT_FALSE(failed.isEmpty()) << "the user is told";
        // Each reported failure has to be a conflict with the matching notice. A failure without a
        // status would not equal 409 and would fail here too.
        for (const FailedOperation& failure : failed) {
            EXPECT_EQ(failure.statusCode, 409);
            EXPECT_EQ(OfflineQueueNotice::failureText(failure),
                      QStringLiteral("Couldn't update ") + QLatin1String(kind.conflictItem) +
                          QStringLiteral(" \u2014 it changed on another device. Pull to refresh and try again."));
        }
        // For these editors the local text is not compared with the server's, because it is meant
        // to stay on screen. Instead another save is made, and afterwards the server must still
        // hold the other device's text.
        if (kind.nextSaveAsks) {
            EXPECT_TRUE(kind.nextSaveAsks(*this, id)) << "the typed text is not sent over the other device's";
            EXPECT_EQ(kind.server(*this, id).value, server.value);
        } else {
            EXPECT_EQ(kind.local(*this, id).value, server.value) << "the local state shows the server's copy";
        }
    }
}

} // namespace
} // namespace korvella::testing
