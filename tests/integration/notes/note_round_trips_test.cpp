// Notes, daily notes and the scratch pad written and read by the client against a live stand-in server, then read
// back from the server itself.
#include "core/json/json_bridge.h"
#include "core/json/json_reader.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/time/device_timezone.h"
#include "core/time/timezone_service.h"
#include "features/editor/engine/document_text.h"
#include "features/notes/daily_note_notifier.h"
#include "features/notes/note_list_item.h"
#include "features/notes/note_mutations.h"
#include "features/notes/note_providers.h"
#include "features/notes/notes_notifier.h"
#include "features/notes/scratch_pad_notifier.h"
#include "features/projects/project_providers.h"
#include "features/tags/tag_providers.h"
#include "features/tasks/task_providers.h"
#include "integration/live_session.h"
#include "shared/components/animation/frame_scheduler.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/scope/provider_scope.h"
#include "support/korvella_server_fixture.h"
#include "support/manual_time.h"
#include "support/note_server_fakes.h"
#include "support/pump_until.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace korvella {
namespace {

using namespace std::chrono_literals;
using testing::KorvellaServerFixture;
using testing::RecordingTransport;

// The places notes are filed in; the ids are the client's own, which the server keeps.
const QString kNoteHomeArea = QStringLiteral("area-home");
const QString kNoteWorkArea = QStringLiteral("area-work");
const QString kNoteRoofProject = QStringLiteral("project-roof");
const QString kNoteGardenProject = QStringLiteral("project-garden");

// A stored editor document of one paragraph a line, as the editors send it.
QString noteDocument(const QStringList& lines) {
    return test::editorDocumentText(lines);
}

// What the client itself reads as the text of a stored document.
QString noteClientPlainText(const QString& delta) {
    // The bytes are kept in a named local because the view handed to the reader only points into
    // them.
    const QByteArray utf8 = delta.toUtf8();
    return readJsonText(std::string_view(utf8.constData(), std::size_t(utf8.size())),
                        [](JsonValue root) { return documentToPlainText(toJson(root)); });
}

// Null and other values that are not strings read as empty text, so a check against an empty
// string accepts both a null and an empty member.
QString noteJsonText(const Json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// A note as the client writes it, so a difference shows member by member; null for none.
Json noteAsWritten(const std::optional<Note>& note) {
    return note ? note->toJson() : Json();
}

// Tests write through the container's notifiers and read back past the client with `call` and its
// helpers, so a client that only believes it has saved is found out. The helpers are public
// because the case tables hold lambdas that are handed the fixture and call them.
class NoteRoundTrips : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        account = server.registerUser();
        ASSERT_FALSE(account.accessToken.isEmpty());
        runSync(zone.init());
        // Far ahead of the server's clock: the client's today is never one of the server's earlier days.
        time.clock.set(DateTime::utc(2031, 5, 20, 23, 58));
        // The clock is set before the container exists, so state built in it starts on 20 May
        // 2031, two minutes before midnight.
        container = containerFor(account, transport);
        toastSub = container->listen(toastProvider, [](const auto&) {});
    }
    // The order matters: idle connections are closed so that stopping the server need not wait for
    // them, subscriptions are released while their container still exists, and the container goes
    // before the server it talks to.
    void TearDown() override {
        transport->dropConnections();
        notesSub = Subscription();
        dailySub = Subscription();
        toastSub = Subscription();
        container.reset();
        server.stop();
    }

    // One window's state over its own client, signed in as `who`.
    std::unique_ptr<ProviderContainer> containerFor(const KorvellaServerFixture::Account& who,
                                                    std::shared_ptr<RecordingTransport> through) {
        ClientOptions options{server.baseUrl().toString()};
        // The token goes straight into the default headers, so these tests need no sign-in and no
        // session state.
        options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + who.accessToken);
        options.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
        // The caller keeps its own pointer to the transport and can read from `sent` what this one
        // window asked for.
        auto client = std::make_shared<ApiClient>(options, std::move(through));
        // The repositories share one client, so a window's requests end up in one recording.
        // Clock, zone and timers are the fixture's own, passed as raw pointers: advancing `time`
        // moves every container built here, and none may outlive the fixture.
        return std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            noteRepositoryProvider.overrideWithValue(std::make_shared<NoteRepository>(client)),
            areaRepositoryProvider.overrideWithValue(std::make_shared<AreaRepository>(client)),
            projectRepositoryProvider.overrideWithValue(std::make_shared<ProjectRepository>(client)),
            tagRepositoryProvider.overrideWithValue(std::make_shared<TagRepository>(client)),
            dailyNoteAccountProvider.overrideWithValue(DailyNoteAccount{AuthStatus::authenticated, who.id}),
            taskClockProvider.overrideWithValue(static_cast<const Clock*>(&time.clock)),
            timezoneServiceProvider.overrideWithValue(&zone),
            noteTimersProvider.overrideWithValue(static_cast<TimerFactory*>(&time.timers)),
            dailyNoteTimersProvider.overrideWithValue(static_cast<TimerFactory*>(&time.timers)),
            scratchPadTimersProvider.overrideWithValue(static_cast<TimerFactory*>(&time.timers)),
        });
    }

    NoteMutations& mutations() { return container->read(noteMutationsProvider.notifier()); }
    NotesNotifier& notes() { return container->read(notesProvider.notifier()); }
    // Tests that look at the list call this first. The subscription is taken before the load is
    // awaited and is held in the fixture until TearDown.
    void loadNotes() {
        notesSub = container->listen(notesProvider, [](const auto&) {});
        runSync(container->future(notesProvider));
    }
    std::optional<Note> listed(const QString& id) { return notes().noteById(id); }

    // What the server holds, read past the client.
    KorvellaServerFixture::Reply call(const QByteArray& method, const QString& path, const Json& body = Json()) {
        // A null body is sent as no bytes at all, not as the JSON text "null".
        return server.request(method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()),
                              account.accessToken);
    }
    // Parsing with exceptions off turns an answer that is not JSON into a discarded value, so a
    // bad reply fails the comparison that follows instead of throwing here.
    Json record(const QString& path) { return Json::parse(call("GET", path).body.toStdString(), nullptr, false); }
    Json storedNote(const QString& id) { return record(QStringLiteral("/notes/") + id); }
    // The note as the client would read the server's copy.
    Note serverCopy(const QString& id) { return Note::fromJson(storedNote(id)); }
    // Every note of `token`'s account on the server.
    QList<Json> serverNotes(const QString& token) {
        // Pages through the list in the server's order until it says there is no more; an answer
        // without `has_more` counts as the last page. The token is a parameter because some tests
        // register further accounts.
        QList<Json> all;
        for (int offset = 0;; offset += 10000) {
            const auto reply =
                server.request("GET", QStringLiteral("/notes?limit=10000&offset=%1").arg(offset), {}, token);
            const Json page = Json::parse(reply.body.toStdString(), nullptr, false);
            for (const Json& note : page["notes"])
                all.append(note);
            if (!page.value("has_more", false))
                return all;
        }
    }
    // Creates a record without the client knowing. A status other than 201 is recorded as a
    // failure but does not stop the test, and an answer object without a text id gives an empty
    // string.
    QString postOnServer(const QString& path, const Json& body) {
        const auto reply = call("POST", path, body);
        EXPECT_EQ(reply.status, 201) << path.toStdString() << " " << reply.body.toStdString();
        return noteJsonText(Json::parse(reply.body.toStdString(), nullptr, false)["id"]);
    }
    // The ids serve as names too. Tests that file notes in these places call this before a note
    // names one of them.
    void makePlaces() {
        for (const QString& id : {kNoteHomeArea, kNoteWorkArea})
            postOnServer(QStringLiteral("/areas"), Json{{"id", id.toStdString()}, {"name", id.toStdString()}});
        for (const QString& id : {kNoteRoofProject, kNoteGardenProject})
            postOnServer(QStringLiteral("/projects"), Json{{"id", id.toStdString()}, {"name", id.toStdString()}});
    }
    // The destination is one text: "inbox", or a kind and an id such as "area:area-home" or
    // "project:project-roof".
    void setDestination(const QString& destination) {
        ASSERT_EQ(call("PUT", QStringLiteral("/users/me/preferences"),
                       Json{{"daily_note_destination", destination.toStdString()}})
                      .status,
                  200);
    }
    Note makeNote(const QString& title, std::optional<QString> areaId = std::nullopt,
                  std::optional<QString> projectId = std::nullopt,
                  std::optional<QString> delta = noteDocument({QStringLiteral("before")})) {
        // Goes through the client, so the new note also enters its list. The default document says
        // "before", which lets a later check tell an untouched document from a replaced one.
        return runSync(mutations().createNote(CreateNoteRequest({.title = title,
                                                                 .contentDelta = std::move(delta),
                                                                 .areaId = std::move(areaId),
                                                                 .projectId = std::move(projectId)})));
    }
    // The body of the last request of that method whose path is `path`.
    Json lastBody(const char* method, const QString& path) {
        // Searches from the newest request back, so in a loop of cases the latest write is found.
        // No match and a request without a body both give null, which then shows as an empty list
        // of keys.
        for (auto it = transport->sent.crbegin(); it != transport->sent.crend(); ++it)
            if (it->method == QLatin1String(method) && it->pathPart() == path)
                return it->data.value_or(Json());
        return Json();
    }
    // Matches by prefix, so "/notes/" counts writes to whichever note. The count runs over the
    // whole test, retries included, since the recording is not cleared between steps.
    int sentCount(const char* method, const QString& pathPart) {
        return int(std::count_if(transport->sent.begin(), transport->sent.end(), [&](const HttpRequest& r) {
            return r.method == QLatin1String(method) && r.pathPart().startsWith(pathPart);
        }));
    }

    KorvellaServerFixture server{QStringLiteral(KORVELLA_SERVER_BIN)};
    KorvellaServerFixture::Account account;
    std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
    // The container holds raw pointers to `time` and `zone`. They are declared before it and so
    // are destroyed after it, even when a failed SetUp leaves it half built.
    test::ManualTime time;
    // A fixed UTC zone makes the client's day the clock's own day, wherever the test runs: 23:58
    // on 20 May is still 20 May.
    TimezoneService zone{[] { return QStringLiteral("UTC"); }};
    std::unique_ptr<ProviderContainer> container;
    Subscription notesSub;
    Subscription dailySub;
    Subscription toastSub;
};

// ---- the list --------------------------------------------------------------------------------------------------

TEST_F(NoteRoundTrips, TheWholeListArrivesInPagesOfTenThousand) {
    // With pages of 10,000, a list of 25,000 takes offsets 0, 10000 and 20000, the last page
    // holding 5,000. A list of 20,000 must stop after offset 10000: a client that judged by a full
    // page alone would ask a third time.
    const struct {
        const char* name;
        int count;
        QList<int> offsets;
    } cases[] = {
        {"25,000 notes: three pages", 25000, {0, 10000, 20000}},
        {"exactly two pages: the second says there is no more", 20000, {0, 10000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new account for each case keeps the 25,000 notes of the first out of the list of the
        // second.
        const auto owner = server.registerUser();
        // One import lays the whole list down in a single transaction.
        QStringList ids;
        Json seeded = Json::array();
        for (int i = 0; i < c.count; ++i) {
            // The number is padded to five digits, as in "n25000-00042", so the ids sort as text
            // in the same order as `sort_order`.
            ids << QStringLiteral("n%1-%2").arg(c.count).arg(i, 5, 10, QLatin1Char('0'));
            seeded.push_back(Json{{"id", ids.last().toStdString()},
                                  {"title", "Note " + std::to_string(i)},
                                  {"content", "Body " + std::to_string(i)},
                                  {"sort_order", i}});
        }
        // The records are moved into the file, not copied. `ids` stays behind as the expected
        // order.
        const Json file{{"format", "korvella-export"}, {"version", 1}, {"notes", std::move(seeded)}};
        const auto imported = server.request("POST", QStringLiteral("/users/me/import"),
                                             QByteArray::fromStdString(file.dump()), owner.accessToken);
        ASSERT_EQ(imported.status, 200) << imported.body.toStdString();

        // This load has its own transport, so each recorded request belongs to it and can be
        // checked as a page of the list.
        auto through = std::make_shared<RecordingTransport>();
        auto reader = containerFor(owner, through);
        Subscription sub = reader->listen(notesProvider, [](const auto&) {});
        const QList<Note> loaded = runSync(reader->future(notesProvider), 60s);

        QList<int> offsets;
        for (const HttpRequest& r : through->sent) {
            ASSERT_EQ(r.pathPart(), QStringLiteral("/notes"));
            // The recorded request has a path but no host. The made-up one only completes the
            // address for QUrl to parse and is not contacted.
            const QUrlQuery query(QUrl(QStringLiteral("http://client") + r.pathWithQuery()));
            EXPECT_EQ(query.queryItemValue(QStringLiteral("limit")), QStringLiteral("10000"));
            offsets << query.queryItemValue(QStringLiteral("offset")).toInt();
        }
        // The offsets stand in the order they were sent, so a page asked for twice would show here
        // as well.
        EXPECT_EQ(offsets, c.offsets);
        // Must hold before the last note is read below.
        ASSERT_EQ(loaded.size(), c.count);
        QStringList loadedIds;
        loadedIds.reserve(loaded.size());
        for (const Note& note : loaded)
            loadedIds << note.id();
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two lists of up to 25,000
        // ids.
        EXPECT_TRUE(loadedIds == ids) << "every note once, in the server's order";
        EXPECT_EQ(loaded.last().content(), QStringLiteral("Body %1").arg(c.count - 1));
        sub = Subscription();
        through->dropConnections();
    }
}

// ---- updates -----------------------------------------------------------------------------------------------------

struct NoteRoundTripWriteCase {
    const char* name;
    std::optional<QString> startArea;
    std::optional<QString> startProject;
    // Receives the fixture and the note just created, and makes the one change under test.
    std::function<void(NoteRoundTrips&, const Note&)> write;
    QStringList sentKeys; // the members of the PUT, in order
    QString title;
    // When false, the stored document must equal the one read before the write.
    bool documentChanged;
    // Where the note must be filed afterwards. An empty optional means that the server stores
    // null, not that the member goes unchecked.
    std::optional<QString> area;
    std::optional<QString> project;
};

// Waits for the write to end, so a refused one throws its ApiError out of here; the conflict test
// relies on that.
void sendNoteUpdate(NoteRoundTrips& t, const Note& note, UpdateNoteRequest request) {
    runSync(t.mutations().updateNote(note.id(), std::move(request)));
}

TEST_F(NoteRoundTrips, AnUpdateChangesWhatItNamesAndFilesTheNoteInOnePlace) {
    makePlaces();
    loadNotes();
    const QString after = noteDocument({QStringLiteral("after")});
    // The order of `sentKeys` is part of the check. A value set in the request comes before
    // `expected_version`, a cleared place after it: `clearProjectId` gives "expected_version",
    // "project_id". Leaving for the Inbox clears both places, so both keys follow the version.
    const NoteRoundTripWriteCase cases[] = {
        {"a title alone leaves the document and the project",
         std::nullopt,
         kNoteRoofProject,
         [](NoteRoundTrips& t, const Note& n) {
             // The request names no version, yet the PUT must carry `expected_version`: the
             // mutations add it.
             sendNoteUpdate(t, n, UpdateNoteRequest({.title = QStringLiteral("After")}));
         },
         {"title", "expected_version"},
         "After",
         false,
         std::nullopt,
         kNoteRoofProject},
        {"a document alone leaves the title and the area",
         kNoteHomeArea,
         std::nullopt,
         [after](NoteRoundTrips& t, const Note& n) {
             sendNoteUpdate(t, n, UpdateNoteRequest({.contentDelta = after}));
         },
         {"content_delta", "expected_version"},
         "Before",
         true,
         kNoteHomeArea,
         std::nullopt},
        {"a null project takes the note out of its project",
         std::nullopt,
         kNoteRoofProject,
         [](NoteRoundTrips& t, const Note& n) { sendNoteUpdate(t, n, UpdateNoteRequest({.clearProjectId = true})); },
         {"expected_version", "project_id"},
         "Before",
         false,
         std::nullopt,
         std::nullopt},
        {"a null area takes the note out of its area",
         kNoteHomeArea,
         std::nullopt,
         [](NoteRoundTrips& t, const Note& n) { sendNoteUpdate(t, n, UpdateNoteRequest({.clearAreaId = true})); },
         {"expected_version", "area_id"},
         "Before",
         false,
         std::nullopt,
         std::nullopt},
        {"an empty project counts as none",
         std::nullopt,
         kNoteRoofProject,
         [](NoteRoundTrips& t, const Note& n) {
             // Unlike the clear flag, an empty id is sent as a value, before the version, and it
             // is the server that must store it as no project.
             sendNoteUpdate(t, n, UpdateNoteRequest({.projectId = QStringLiteral("")}));
         },
         {"project_id", "expected_version"},
         "Before",
         false,
         std::nullopt,
         std::nullopt},
        {"a project empties the area",
         kNoteHomeArea,
         std::nullopt,
         [](NoteRoundTrips& t, const Note& n) {
             // The PUT names the project alone, so it is the server that must empty the area.
             sendNoteUpdate(t, n, UpdateNoteRequest({.projectId = kNoteGardenProject}));
         },
         {"project_id", "expected_version"},
         "Before",
         false,
         std::nullopt,
         kNoteGardenProject},
        {"an area empties the project",
         std::nullopt,
         kNoteRoofProject,
         [](NoteRoundTrips& t, const Note& n) { sendNoteUpdate(t, n, UpdateNoteRequest({.areaId = kNoteWorkArea})); },
         {"area_id", "expected_version"},
         "Before",
         false,
         kNoteWorkArea,
         std::nullopt},
        {"a project and an area together: the project wins",
         std::nullopt,
         std::nullopt,
         [](NoteRoundTrips& t, const Note& n) {
             // Both places are sent, so the choice between them is the server's.
             sendNoteUpdate(t, n, UpdateNoteRequest({.areaId = kNoteWorkArea, .projectId = kNoteRoofProject}));
         },
         {"area_id", "project_id", "expected_version"},
         "Before",
         false,
         std::nullopt,
         kNoteRoofProject},
        {"a move into a project",
         kNoteHomeArea,
         std::nullopt,
         [](NoteRoundTrips& t, const Note& n) { runSync(t.mutations().moveToProject(n, kNoteGardenProject)); },
         {"project_id", "expected_version"},
         "Before",
         false,
         std::nullopt,
         kNoteGardenProject},
        {"a move into an area",
         std::nullopt,
         kNoteRoofProject,
         [](NoteRoundTrips& t, const Note& n) { runSync(t.mutations().moveToArea(n, kNoteWorkArea)); },
         {"area_id", "expected_version"},
         "Before",
         false,
         kNoteWorkArea,
         std::nullopt},
        {"a move to the Inbox out of an area",
         kNoteHomeArea,
         std::nullopt,
         [](NoteRoundTrips& t, const Note& n) { runSync(t.mutations().moveToProject(n, std::nullopt)); },
         {"expected_version", "project_id", "area_id"},
         "Before",
         false,
         std::nullopt,
         std::nullopt},
    };
    for (const NoteRoundTripWriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes to a note of its own. It starts at version 1, so finding version 2
        // afterwards means that exactly one change was stored.
        const Note note = makeNote(QStringLiteral("Before"), c.startArea, c.startProject);
        const Json before = storedNote(note.id());
        ASSERT_EQ(before["version"], 1);
        c.write(*this, note);

        QStringList keys;
        // The path holds this note's id, so writes of earlier cases cannot be picked up by
        // mistake.
        const Json sent = lastBody("PUT", QStringLiteral("/notes/") + note.id());
        // This comparison works because Json keeps its members in the order they were added;
        // sorted keys would put "expected_version" ahead of "title".
        for (const auto& [key, value] : sent.items())
            keys << QString::fromStdString(key);
        EXPECT_EQ(keys, c.sentKeys);
        const Json stored = storedNote(note.id());
        EXPECT_EQ(noteJsonText(stored["title"]), c.title);
        // An untouched document is compared with what the server held before the write, not with
        // the text the client sent at creation.
        EXPECT_EQ(stored["content_delta"], c.documentChanged ? Json(after.toStdString()) : before["content_delta"]);
        EXPECT_EQ(stored["area_id"], c.area ? Json(c.area->toStdString()) : Json());
        EXPECT_EQ(stored["project_id"], c.project ? Json(c.project->toStdString()) : Json());
        EXPECT_EQ(stored["version"], 2) << "every change raises the version";
        // The server's record passes through Note::fromJson first, so both sides are compared in
        // the members the client knows.
        EXPECT_EQ(noteAsWritten(listed(note.id())), noteAsWritten(Note::fromJson(stored)))
            << "the list holds the server's answer";
    }
}

// ---- conflicts -------------------------------------------------------------------------------------------------

TEST_F(NoteRoundTrips, AStaleVersionIsRefusedAndTheClientReportsTheConflict) {
    makePlaces();
    loadNotes();
    const struct {
        const char* name;
        bool listedNote; // false: a note made past the client after the list loaded
        std::function<void(NoteRoundTrips&, const Note&)> write;
    } cases[] = {
        {"an edit of a listed note", true,
         [](NoteRoundTrips& t, const Note& n) {
             // No version is named here, so the stale one must come from the client's own list.
             sendNoteUpdate(t, n, UpdateNoteRequest({.title = QStringLiteral("Mine")}));
         }},
        {"an edit naming the version it read", true,
         [](NoteRoundTrips& t, const Note& n) {
             sendNoteUpdate(t, n, UpdateNoteRequest({.title = QStringLiteral("Mine"), .expectedVersion = n.version()}));
         }},
        {"a move of a listed note", true,
         [](NoteRoundTrips& t, const Note& n) { runSync(t.mutations().moveToArea(n, kNoteHomeArea)); }},
        {"an edit of a note the list does not hold", false,
         [](NoteRoundTrips& t, const Note& n) {
             // The list cannot supply a version for this note, so the request names the one that
             // was read.
             sendNoteUpdate(t, n, UpdateNoteRequest({.title = QStringLiteral("Mine"), .expectedVersion = n.version()}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Note> made;
        // The unlisted note is created directly on the server after the list has loaded. The
        // assertion confirms that the client has not picked it up, since otherwise this case would
        // repeat the first ones.
        if (c.listedNote) {
            made = makeNote(QStringLiteral("Shared"));
        } else {
            const QString id = postOnServer(QStringLiteral("/notes"), Json{{"title", "Shared"}});
            made = serverCopy(id);
            ASSERT_FALSE(listed(id));
        }
        // This copy stays at version 1 while the save below raises the server's to 2, which makes
        // the client's write stale.
        const Note note = *made;
        // Another device saves first.
        ASSERT_EQ(call("PUT", QStringLiteral("/notes/") + note.id(), Json{{"title", "Theirs"}}).status, 200);
        // The refusal must reach the caller as an exception. Returning normally would tell the
        // user that the text was saved, so that counts as a failure.
        try {
            c.write(*this, note);
            ADD_FAILURE() << "a stale write was reported as saved";
        } catch (const ApiError& error) {
            EXPECT_EQ(error.statusCode(), 409);
        }
        // Nothing of the refused write may remain: the title is the other device's, the move left
        // no area, and version 2 stands for the creation and that one save.
        const Json stored = storedNote(note.id());
        EXPECT_EQ(stored["title"], "Theirs");
        EXPECT_TRUE(stored["area_id"].is_null());
        EXPECT_EQ(stored["version"], 2);
        if (c.listedNote) {
            EXPECT_EQ(noteAsWritten(listed(note.id())), noteAsWritten(Note::fromJson(stored)))
                << "the list shows the server's copy";
        } else {
            // A refused edit must not bring a note into the list that was not there before.
            EXPECT_FALSE(listed(note.id()));
        }
    }
}

// ---- pin and archive ---------------------------------------------------------------------------------------------

TEST_F(NoteRoundTrips, PinAndArchiveAreKeptByTheServerAndTheClientTakesItsAnswer) {
    loadNotes();
    const Note note = makeNote(QStringLiteral("Keep handy"));
    // The steps run in order on one note and build on each other: the same toggle first pins, then
    // unpins.
    const struct {
        const char* name;
        std::function<void(NoteRoundTrips&, const QString&)> write;
        std::function<void(const Json&)> check;
    } steps[] = {
        {"pin", [](NoteRoundTrips& t, const QString& id) { runSync(t.mutations().togglePin(id)); },
         [](const Json& stored) { EXPECT_EQ(stored["is_pinned"], true); }},
        {"unpin", [](NoteRoundTrips& t, const QString& id) { runSync(t.mutations().togglePin(id)); },
         [](const Json& stored) { EXPECT_EQ(stored["is_pinned"], false); }},
        {"archive", [](NoteRoundTrips& t, const QString& id) { runSync(t.mutations().archiveNote(id)); },
         [](const Json& stored) { EXPECT_TRUE(stored["archived_at"].is_string()); }},
    };
    // Each step raises the version twice, once for itself and once for the edit after it: pin 2,
    // edit 3, unpin 4, edit 5, archive 6, edit 7.
    qint64 version = 1;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.write(*this, note.id());
        const Json stored = storedNote(note.id());
        s.check(stored);
        EXPECT_EQ(stored["version"], ++version);
        EXPECT_EQ(noteAsWritten(listed(note.id())), noteAsWritten(Note::fromJson(stored)))
            << "the list holds the server's answer, its version too";
        // The next edit goes out on the version the list now holds, and is taken.
        sendNoteUpdate(*this, *listed(note.id()),
                       UpdateNoteRequest({.title = QStringLiteral("Edited after ") + QString::fromLatin1(s.name)}));
        EXPECT_EQ(storedNote(note.id())["version"], ++version);
    }
    // The archived note can still be found by its id, as the loop has just shown; it is the list
    // of active notes that must leave it out.
    const QList<Note> active = container->read(activeNotesProvider);
    EXPECT_TRUE(std::none_of(active.begin(), active.end(), [&](const Note& n) { return n.id() == note.id(); }))
        << "an archived note leaves the lists";
}

// ---- daily notes -------------------------------------------------------------------------------------------------

// The daily notes of `token`'s account on the server, by date.
QMap<QString, Json> serverDailyNotesOf(NoteRoundTrips& t, const QString& token) {
    // The keys are ISO dates, so their text order is also the order of the days. Notes that shared
    // a date would replace one another here.
    QMap<QString, Json> byDate;
    for (const Json& note : t.serverNotes(token))
        if (note.value("is_daily_note", false))
            byDate.insert(noteJsonText(note["daily_note_date"]), note);
    return byDate;
}

TEST_F(NoteRoundTrips, TodaysNoteIsMadeOnDemandOnceAndEarlierOnesAreFiledWhereTheUserSays) {
    makePlaces();
    postOnServer(QStringLiteral("/areas"), Json{{"id", "area-gone"}, {"name", "Gone"}});
    // Deleting the area after creating it leaves a destination with a well-formed id but no area
    // behind it.
    ASSERT_EQ(call("DELETE", QStringLiteral("/areas/area-gone")).status, 204);
    const struct {
        const char* name;
        const char* day;
        const char* destination;
        std::optional<QString> startProject; // where the old note already sits
        std::optional<QString> area;
        std::optional<QString> project;
        bool withText;
    } cases[] = {
        {"to the Inbox", "2020-01-01", "inbox", std::nullopt, std::nullopt, std::nullopt, true},
        {"to an area", "2020-01-02", "area:area-home", std::nullopt, kNoteHomeArea, std::nullopt, true},
        {"to a project", "2020-01-03", "project:project-roof", std::nullopt, std::nullopt, kNoteRoofProject, true},
        {"an area that is gone: the Inbox", "2020-01-04", "area:area-gone", std::nullopt, std::nullopt, std::nullopt,
         true},
        {"one that sits in a project stays there", "2020-01-05", "area:area-home", kNoteGardenProject, std::nullopt,
         kNoteGardenProject, true},
        // Never written: it stays the daily note of its day rather than an empty note filed away.
        {"an empty one stays", "2020-01-06", "area:area-work", std::nullopt, std::nullopt, std::nullopt, false},
    };
    // Kept across the cases: each new window must be given the note that the first one caused to
    // be made.
    std::optional<QString> todaysId;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString day = QString::fromLatin1(c.day);
        // Asking the server for a day is enough to get that day's note; nothing has created it
        // before.
        const Json old = record(QStringLiteral("/notes/daily/") + day);
        ASSERT_EQ(old["is_daily_note"], true);
        const QString oldId = noteJsonText(old["id"]);
        const QString text = QStringLiteral("Notes of ") + day;
        Json filled = Json::object();
        if (c.withText)
            filled["content_delta"] = noteDocument({text}).toStdString();
        if (c.startProject)
            filled["project_id"] = c.startProject->toStdString();
        // The case without text sends no PUT at all, so its note stays as the server made it.
        if (!filled.empty()) {
            ASSERT_EQ(call("PUT", QStringLiteral("/notes/") + oldId, filled).status, 200);
        }
        // Must come before the window opens, as the window files the earlier days while it loads.
        setDestination(QString::fromLatin1(c.destination));

        // A window signing in: its daily note state converts the earlier days, then asks for today.
        auto through = std::make_shared<RecordingTransport>();
        auto window = containerFor(account, through);
        Subscription sub = window->listen(dailyNoteProvider, [](const auto&) {});
        const std::optional<Note> today = runSync(window->future(dailyNoteProvider));

        ASSERT_TRUE(today);
        EXPECT_TRUE(today->isDailyNote());
        ASSERT_TRUE(today->dailyNoteDate());
        // The date comes from the client's fixed clock, not from the day the server is living in.
        EXPECT_EQ(today->dailyNoteDate()->date(), *Date::parse(QStringLiteral("2031-05-20")));
        if (!todaysId)
            todaysId = today->id();
        EXPECT_EQ(today->id(), *todaysId) << "the same note at every ask";
        const Json stored = storedNote(oldId);
        // Having text decides whether a note is converted; the destination only decides where it
        // goes. The note already in the garden project keeps that place although the setting names
        // an area.
        EXPECT_EQ(stored["is_daily_note"], !c.withText);
        EXPECT_EQ(stored["area_id"], c.area ? Json(c.area->toStdString()) : Json());
        EXPECT_EQ(stored["project_id"], c.project ? Json(c.project->toStdString()) : Json());
        EXPECT_EQ(noteJsonText(stored["content"]), c.withText ? text : QString());
        // Lists the daily notes of past days that are still waiting. It is empty after each case
        // with text because those notes were converted; the empty note stays and counts one. That
        // case must therefore come last, or it would be counted in the ones after it.
        const Json stillOld = record(QStringLiteral("/notes/daily-old"));
        EXPECT_EQ(stillOld.size(), c.withText ? 0u : 1u);
        sub = Subscription();
        through->dropConnections();
    }
    const QMap<QString, Json> daily = serverDailyNotesOf(*this, account.accessToken);
    EXPECT_EQ(daily.keys(), (QStringList{QStringLiteral("2020-01-06"), QStringLiteral("2031-05-20")}))
        << "today's, and the empty one left as it was";
}

TEST_F(NoteRoundTrips, AtMidnightTheDaysNoteWithTextIsFiledAndTheNextDaysNoteIsMade) {
    makePlaces();
    // Set before the daily note is first loaded, so the destination is in place when midnight
    // comes.
    setDestination(QStringLiteral("area:") + kNoteHomeArea);
    loadNotes();
    dailySub = container->listen(dailyNoteProvider, [](const auto&) {});
    const std::optional<Note> first = runSync(container->future(dailyNoteProvider));
    ASSERT_TRUE(first);
    // The day's note is edited as the panel does: through the note writes, the list holding it too.
    runSync(notes().silentRefresh());
    // The day's note was made after the list had loaded, so it needed the refresh to appear here.
    ASSERT_TRUE(listed(first->id()));
    const QString text = QStringLiteral("Standup at nine");
    sendNoteUpdate(*this, *first, UpdateNoteRequest({.contentDelta = noteDocument({text})}));
    // Reads the state anew at each call. While the provider has no value the pointer is null,
    // which comes out as no note.
    const auto shown = [this]() -> std::optional<Note> {
        const std::optional<Note>* note = container->read(dailyNoteProvider).valuePtr();
        return note ? *note : std::nullopt;
    };
    ASSERT_TRUE(shown());
    EXPECT_EQ(shown()->version(), 2) << "the daily note takes the saved version";
    EXPECT_EQ(shown()->content(), text);
    // Having no note and having no date both give an empty result, so the wait below simply goes
    // on while the next day is loading.
    const auto shownDate = [&shown]() -> std::optional<Date> {
        const std::optional<Note> note = shown();
        return note && note->dailyNoteDate() ? std::optional<Date>(note->dailyNoteDate()->date()) : std::nullopt;
    };
    const struct {
        const char* name;
        const char* nextDay;
        bool filed; // the day that ended becomes an ordinary note in the destination
    } midnights[] = {
        {"a day with text", "2031-05-21", true},
        {"an empty day stays a daily note", "2031-05-22", false},
    };
    // The note of the day about to end. Each round checks it, then puts the new day's note in its
    // place for the next round.
    std::optional<QString> endingId = first->id();
    for (const auto& m : midnights) {
        SCOPED_TRACE(m.name);
        const Date next = *Date::parse(QString::fromLatin1(m.nextDay));
        // From 23:58 a step of 24 hours ends at 23:58 on the next day, so each round crosses
        // exactly one midnight.
        time.advance(24h);
        // Advancing the time only sets the change of day going. Its requests travel over a real
        // connection, so the event loop has to run until the new note is shown.
        ASSERT_TRUE(test::pumpUntil([&] { return shownDate() == next; }));
        const Json ended = storedNote(*endingId);
        EXPECT_EQ(ended["is_daily_note"], !m.filed);
        EXPECT_EQ(ended["area_id"], m.filed ? Json(kNoteHomeArea.toStdString()) : Json());
        if (m.filed) {
            EXPECT_EQ(noteJsonText(ended["content"]), text);
        }
        // The new note is looked up on the server by its date, and the client must be showing that
        // very id.
        const QMap<QString, Json> daily = serverDailyNotesOf(*this, account.accessToken);
        ASSERT_TRUE(daily.contains(QString::fromLatin1(m.nextDay)));
        const QString nextId = noteJsonText(daily.value(QString::fromLatin1(m.nextDay))["id"]);
        EXPECT_EQ(shown()->id(), nextId);
        endingId = nextId;
    }
    // The edit and the filing of 20 May make two. The empty 21 May needs no write, and a refused
    // attempt that was repeated would raise the count.
    EXPECT_EQ(sentCount("PUT", QStringLiteral("/notes/")), 2) << "one edit, one conversion, nothing refused";
}

// ---- the scratch pad ---------------------------------------------------------------------------------------------

std::optional<QString> heldScratchPadId(ProviderContainer& window) {
    // There are two ways to hold nothing, a provider without a value and a value without a note;
    // both give an empty result.
    const std::optional<Note>* held = window.read(scratchPadProvider).valuePtr();
    return held && *held ? std::optional<QString>((*held)->id()) : std::nullopt;
}

TEST_F(NoteRoundTrips, TwoWindowsAskingAtOnceShareOneScratchPad) {
    // Each round uses a new account, so that both windows really make a first request. The repeats
    // give the two requests more chances to overlap differently.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const auto owner = server.registerUser();
        // Both first asks are held at the server and then run side by side.
        ASSERT_TRUE(
            server.injectFault(R"({"path_prefix":"/notes/scratch-pad","action":"delay","delay_ms":200,"count":2})"));
        auto mainTransport = std::make_shared<RecordingTransport>();
        auto popOutTransport = std::make_shared<RecordingTransport>();
        auto mainWindow = containerFor(owner, mainTransport);
        auto popOut = containerFor(owner, popOutTransport);
        Subscription mainSub = mainWindow->listen(scratchPadProvider, [](const auto&) {});
        Subscription popOutSub = popOut->listen(scratchPadProvider, [](const auto&) {});
        ScratchPadNotifier& mainPad = mainWindow->read(scratchPadProvider.notifier());
        ScratchPadNotifier& popOutPad = popOut->read(scratchPadProvider.notifier());
        // Both fetches are started before either is awaited, so the requests overlap. Awaiting the
        // first before starting the second would let the second window find a finished pad.
        auto mainFetch = mainPad.fetch();
        auto popOutFetch = popOutPad.fetch();
        runSync(std::move(mainFetch));
        runSync(std::move(popOutFetch));

        QStringList pads;
        for (const Json& note : serverNotes(owner.accessToken))
            if (note.value("is_scratch_pad", false))
                pads << noteJsonText(note["id"]);
        // Must hold before the first id is read below. Two pads here would mean that each window
        // had created its own.
        ASSERT_EQ(pads.size(), 1) << "one scratch pad on the server";
        EXPECT_EQ(heldScratchPadId(*mainWindow), pads.first());
        EXPECT_EQ(heldScratchPadId(*popOut), pads.first());

        // Both windows edit that one note: each takes the other's saved text and saves over it in turn.
        const QString fromMain = noteDocument({QStringLiteral("From the main window")});
        mainPad.updateLocal(QStringLiteral("From the main window"), fromMain);
        EXPECT_TRUE(runSync(mainPad.save()));
        // The pop-out has no unsaved text, so it may take over the main window's save. This gives
        // it the current version, and its own save then goes through without a conflict.
        runSync(popOutPad.refetchIfClean());
        EXPECT_EQ(popOutPad.contentDelta(), fromMain);
        const QString fromPopOut = noteDocument({QStringLiteral("From the pop-out")});
        popOutPad.updateLocal(QStringLiteral("From the pop-out"), fromPopOut);
        EXPECT_TRUE(runSync(popOutPad.save()));
        EXPECT_FALSE(popOutPad.conflict());
        const Json stored = Json::parse(
            server.request("GET", QStringLiteral("/notes/") + pads.first(), {}, owner.accessToken).body.toStdString(),
            nullptr, false);
        EXPECT_EQ(noteJsonText(stored["content"]), QStringLiteral("From the pop-out"));
        // Creation is version 1, the main window's save 2 and the pop-out's 3.
        EXPECT_EQ(stored["version"], 3);

        mainSub = Subscription();
        popOutSub = Subscription();
        mainTransport->dropConnections();
        popOutTransport->dropConnections();
    }
}

// ---- stored text -------------------------------------------------------------------------------------------------

TEST_F(NoteRoundTrips, TheStoredTextIsThePlainTextOfTheDocumentTheClientSent) {
    loadNotes();
    // These two build the document's JSON by hand, for shapes that the one-paragraph-a-line helper
    // is not used for. Empty runs give a paragraph without text.
    const auto page = [](const std::string& children) {
        return QString::fromStdString(R"({"document":{"type":"page","children":[)" + children + "]}}");
    };
    const auto para = [](const std::string& runs) { return R"({"type":"paragraph","data":{"delta":[)" + runs + "]}}"; };
    // The expected text follows the blocks: a divider becomes "---" and a nested item gets its own
    // line without indent. The placeholder character of an inline item gives way to its name:
    // "@Ann" for an at mention, plain "Roadmap" for a wiki link, "#work" for a tag and "!high" for
    // a priority.
    const struct {
        const char* name;
        QString document;
        QString text;
    } cases[] = {
        {"lines", noteDocument({QStringLiteral("Milk"), QStringLiteral("Eggs")}), "Milk\nEggs"},
        {"a heading, a divider and a nested list",
         page(R"({"type":"heading","data":{"delta":[{"insert":"Plan"}],"level":1}},{"type":"divider"},)"
              R"({"type":"bulleted_list","data":{"delta":[{"insert":"Milk"}]},"children":[)" +
              para(R"({"insert":"Oat"})") + "]}"),
         "Plan\n---\nMilk\nOat"},
        {"mentions, a tag and a priority",
         page(para(R"({"insert":"Call "},)"
                   R"({"insert":"\ufffc","attributes":{"mention":{"name":"Ann","triggerType":"at"}}},)"
                   R"({"insert":" about ","attributes":{"bold":true}},)"
                   R"({"insert":"\ufffc","attributes":{"mention":{"name":"Roadmap","triggerType":"wikiLink"}}},)"
                   R"({"insert":" "},{"insert":"\ufffc","attributes":{"tag":{"name":"work"}}},)"
                   R"({"insert":" "},{"insert":"\ufffc","attributes":{"priority":{"priority":"high"}}})")),
         "Call @Ann about Roadmap #work !high"},
        {"the blank document", page(para("")), ""},
    };
    // One expected text is held against the client's own reading, the server's after a create and
    // the server's after an edit, so the two sides cannot drift apart unnoticed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(noteClientPlainText(c.document), c.text) << "the client's own reading";
        // A create sends the document and no text.
        const Note created = makeNote(QStringLiteral("Text"), std::nullopt, std::nullopt, c.document);
        EXPECT_EQ(noteJsonText(storedNote(created.id())["content"]), c.text);
        // For the blank document, having no text and having empty text count as the same.
        EXPECT_EQ(listed(created.id())->content().value_or(QString()), c.text);
        // An edit sends the document alone as well.
        const Note plain =
            makeNote(QStringLiteral("Edited"), std::nullopt, std::nullopt, noteDocument({QStringLiteral("old text")}));
        // The note starts with "old text", so a server that kept its earlier text after an edit of
        // the document alone would be noticed.
        sendNoteUpdate(*this, plain, UpdateNoteRequest({.contentDelta = c.document}));
        EXPECT_EQ(noteJsonText(storedNote(plain.id())["content"]), c.text);
        EXPECT_EQ(listed(plain.id())->content().value_or(QString()), c.text);
    }
}

TEST_F(NoteRoundTrips, AClearedScratchPadKeepsNoOldTextOnTheServer) {
    const auto padOf = [](ProviderContainer& window) -> ScratchPadNotifier& {
        return window.read(scratchPadProvider.notifier());
    };
    Subscription sub = container->listen(scratchPadProvider, [](const auto&) {});
    runSync(padOf(*container).fetch());
    padOf(*container).updateLocal(QStringLiteral("Shopping list"), noteDocument({QStringLiteral("Shopping list")}));
    ASSERT_TRUE(runSync(padOf(*container).save()));
    // The save has succeeded, so the window holds a pad and its id can be read.
    const QString id = *heldScratchPadId(*container);
    // Confirms that the text did reach the server. Without this, finding the pad empty later would
    // prove nothing.
    ASSERT_EQ(noteJsonText(storedNote(id)["content"]), QStringLiteral("Shopping list"));

    // "Save as Note" and the clear action empty the pad.
    padOf(*container).clearLocal();
    // Clearing changes the local pad; this save is what carries the empty document to the server.
    ASSERT_TRUE(runSync(padOf(*container).save()));
    const Json stored = storedNote(id);
    EXPECT_EQ(noteJsonText(stored["content_delta"]), QString());
    EXPECT_EQ(noteJsonText(stored["content"]), QString()) << "the text left with the document";
    EXPECT_EQ(padOf(*container).content().value_or(QString()), QString());

    // Another window opening the pad finds it empty.
    auto through = std::make_shared<RecordingTransport>();
    // A separate container starts without any local text, so what it shows comes from the server.
    auto other = containerFor(account, through);
    Subscription otherSub = other->listen(scratchPadProvider, [](const auto&) {});
    runSync(padOf(*other).fetch());
    EXPECT_EQ(padOf(*other).content().value_or(QString()), QString());
    EXPECT_EQ(padOf(*other).contentDelta().value_or(QString()), QString());
    otherSub = Subscription();
    through->dropConnections();
}

// ---- delete and Undo ---------------------------------------------------------------------------------------------

// A note row shown in a window over the live state, frames moving only when told.
class NoteRowRoundTrips : public NoteRoundTrips {
public:
    void SetUp() override {
        // The scheduler is one instance shared by the whole process, so it is switched before the
        // rest is set up and switched back once the rest has been taken down.
        FrameScheduler::instance().setManualTime(true);
        NoteRoundTrips::SetUp();
    }
    void TearDown() override {
        // The row and its window use the container, so they go before the base class resets it.
        // Deleting the row is harmless if it was not shown, as the pointer is then null.
        delete row;
        window.reset();
        NoteRoundTrips::TearDown();
        FrameScheduler::instance().setManualTime(false);
    }
    void show(const Note& note) {
        window = std::make_unique<QWidget>();
        window->resize(720, 600);
        // The scope is attached to the window before the row is created inside it.
        setProviderScope(window.get(), *container);
        window->show();
        row = new NoteListItem(*container, window.get());
        row->bind(note);
        // No layout manages the row, so it is sized by hand, after `bind` has given it the note to
        // measure.
        row->setGeometry(0, 0, window->width(), row->heightForWidth(window->width()));
        row->show();
        settle();
    }
    void settle() {
        // Flushing the container can cause new events and those can change state again, so the two
        // take turns. The number of rounds is fixed and does not wait for the server; where an
        // answer is needed, tests use `runSync` or `pumpUntil`.
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
            container->flush();
        }
    }
    ChoiceDialog* shownDialog() {
        // The dialog may be the overlay's content itself or sit deeper inside it. The result is
        // null when there is no overlay or it holds something else.
        Overlay* top = OverlayHost::of(window.get())->topOverlay();
        QWidget* content = top ? top->content() : nullptr;
        if (auto* dialog = qobject_cast<ChoiceDialog*>(content))
            return dialog;
        return content ? content->findChild<ChoiceDialog*>() : nullptr;
    }
    void deleteFromTheRow() {
        // The call returns while the question is still open. Settling brings the dialog up, the
        // choice answers it, and settling again lets the deletion take effect in the list.
        row->deleteNote();
        settle();
        ChoiceDialog* dialog = shownDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->choose(QStringLiteral("delete"));
        settle();
    }

    std::unique_ptr<QWidget> window;
    QPointer<NoteListItem> row;
};

TEST_F(NoteRowRoundTrips, UndoOfARowsDeleteKeepsTheNoteOnTheServerAndSendsNoDelete) {
    loadNotes();
    const QString document = noteDocument({QStringLiteral("Keep"), QStringLiteral("every line")});
    const Note note = makeNote(QStringLiteral("Keep me"), std::nullopt, std::nullopt, document);
    // Pinning raises the version to 2, so a note that Undo had merely created anew, starting at 1,
    // would not match the record taken next.
    runSync(mutations().togglePin(note.id()));
    const Json before = storedNote(note.id());
    show(*listed(note.id()));

    deleteFromTheRow();
    EXPECT_FALSE(listed(note.id())) << "the note leaves the list at once";
    const std::optional<Toast> toast = container->read(toastProvider);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message(), QStringLiteral("Note deleted"));
    // The kind is checked before the callback is used, as it is the Undo action that must be
    // triggered here.
    ASSERT_EQ(toast->action().kind(), ToastAction::Kind::undo);
    toast->action().callback()();
    settle();
    // Going a second past the window gives a delete that was still pending its chance to be sent.
    // Finding none afterwards means that Undo cancelled it, not that it was yet to come.
    time.advance(NoteMutations::kUndoDeleteWindow + 1s);
    settle();

    EXPECT_EQ(sentCount("DELETE", QStringLiteral("/notes")), 0);
    const Json after = storedNote(note.id());
    EXPECT_EQ(after, before) << "the same record, its document and version untouched";
    ASSERT_TRUE(listed(note.id()));
    EXPECT_EQ(noteAsWritten(listed(note.id())), noteAsWritten(Note::fromJson(after)));

    // Without Undo the delete goes once the window has passed.
    row->bind(*listed(note.id()));
    deleteFromTheRow();
    // The confirmed delete is held back until the window has passed, so the time must be moved
    // before the server can lose the note.
    time.advance(NoteMutations::kUndoDeleteWindow + 1s);
    // The polling goes to the server directly and so adds nothing to the client's recorded
    // requests, which must show a single DELETE.
    ASSERT_TRUE(test::pumpUntil([&] { return call("GET", QStringLiteral("/notes/") + note.id()).status == 404; }));
    EXPECT_EQ(sentCount("DELETE", QStringLiteral("/notes")), 1);
    EXPECT_FALSE(listed(note.id()));
}

} // namespace
} // namespace korvella
