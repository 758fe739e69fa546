/*
 * Checks the version calls of the task and note repositories: listing versions, reading one and
 * restoring one. A table drives most of it: each row makes one call against a scripted answer, and
 * the test compares the request sent and either success or the exact text of the parse error.
 * Separate tests then cover what a restore writes to the cache and that a refused one writes
 * nothing. Both repositories share one transport and one cache, so a single rig can observe them
 * together.
 */
#include "core/network/api_error.h"
#include "core/storage/entity_cache.h"
#include "data/repositories/note_repository.h"
#include "data/repositories/task_repository.h"
#include "support/note_fixtures.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/task_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace korvella {
namespace {

using test::FakeTransport;

// Holds the fields of a version that reads successfully; fourthRowWithoutSource removes one of
// them to get a row that does not.
Json versionRowJson(const char* id, qint64 version) {
    return Json{{"id", id},
                {"version", version},
                {"title", "Plan"},
                {"change_source", "user"},
                {"created_at", "2026-03-01T10:00:00.000Z"}};
}

// Both repositories over one scripted transport and one entity cache.
struct VersionCallsRig {
    // Must stay declared before notes: members are initialized in declaration order, and notes is
    // built from this rig's client, cache and connectivity. Destruction runs in reverse, so notes
    // goes before the cache it points to.
    test::TaskRepositoryRig tasks;
    std::shared_ptr<NoteRepository> notes =
        std::make_shared<NoteRepository>(tasks.client, &tasks.cache, tasks.connectivity);
    FakeTransport& transport() { return *tasks.transport; }
    EntityCache& cache() { return tasks.cache; }
};

// The detail of an unreadable-answer error (its body), or what else the call did.
QString versionCallOutcome(const std::function<void()>& call) {
    try {
        call();
    } catch (const ApiError& error) {
        if (!error.isParseError())
            return QStringLiteral("status %1").arg(error.statusCode().value_or(0));
        // The message shown to users is the same for every unreadable answer; what distinguishes
        // the calls is the detail, which travels as a string in the error's data.
        EXPECT_EQ(error.message(), QStringLiteral("The server response could not be read."));
        return QString::fromStdString(error.data()->get<std::string>());
    }
    return QStringLiteral("read");
}

struct VersionCallCase {
    const char* name;
    // Receives the rig so that a row can pick either repository and add its own checks on the
    // result.
    std::function<void(VersionCallsRig&)> call;
    const char* method;
    // The path as sent, with the ids already percent-encoded.
    const char* path;
    Json answer;
    const char* outcome; // "read", or the unreadable answer's detail
};

// GoogleTest finds this through the argument's namespace and prints the row's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const VersionCallCase& c, std::ostream* os) {
    *os << c.name;
}

// Contains characters with a meaning in a URL. Unescaped, the slashes would add path segments and
// the question mark would begin a query; escaped, the id is the single segment a%2F..%2Fb%3Fc. The
// # below becomes %23 in the same way.
const QString kOddVersionedId = QStringLiteral("a/../b?c");
const QString kOddVersionId = QStringLiteral("v#1");

class VersionCalls : public ::testing::TestWithParam<VersionCallCase> {};

TEST_P(VersionCalls, AskThePathAndNameTheCallWhenTheAnswerDoesNotRead) {
    const VersionCallCase& c = GetParam();
    VersionCallsRig rig;
    // The status is 200 in each row, so an error can only come from the shape of the body.
    rig.transport().script({FakeTransport::answer(200, c.answer)});
    EXPECT_EQ(versionCallOutcome([&] { c.call(rig); }), QString::fromLatin1(c.outcome));
    // Stops the test here unless exactly one request was sent, since the next line takes the first
    // element.
    ASSERT_EQ(rig.transport().sent.size(), 1);
    const HttpRequest& sent = rig.transport().sent[0];
    EXPECT_EQ(sent.method, QLatin1String(c.method));
    EXPECT_EQ(sent.pathPart(), QLatin1String(c.path));
    EXPECT_TRUE(sent.queryParameters.isEmpty());
    // Holds for the POST of a restore too: the path alone says what to restore.
    EXPECT_FALSE(sent.data.has_value());
    // Reading a version never touches the cache; a restore whose answer did not read leaves it as it was.
    if (QLatin1String(c.outcome) != QLatin1String("read") || QLatin1String(c.method) == QLatin1String("GET")) {
        EXPECT_TRUE(runSync(rig.cache().read(QStringLiteral("task"))).empty());
        EXPECT_TRUE(runSync(rig.cache().read(QStringLiteral("note"))).empty());
        EXPECT_TRUE(runSync(rig.cache().read(QStringLiteral("note_detail"))).empty());
    }
}

// Spoils the last of four rows, at index 3. The expected detail names [3], which shows that the
// index counts from zero and that one bad row fails the entire list.
Json fourthRowWithoutSource() {
    Json list = Json::array(
        {versionRowJson("v4", 4), versionRowJson("v3", 3), versionRowJson("v2", 2), versionRowJson("v1", 1)});
    list[3].erase("change_source");
    return list;
}

// An expected detail names the repository and method, then the row index for lists, then the field
// and the mismatch. A missing key is reported as null, as for the restore answer that has only an
// id. A version given as the string "7" is refused and not converted to a number.
INSTANTIATE_TEST_SUITE_P(
    Versions, VersionCalls,
    ::testing::Values(
        VersionCallCase{"TaskListEmpty",
                        [](VersionCallsRig& rig) {
                            EXPECT_TRUE(runSync(rig.tasks.repository->getTaskVersions(QStringLiteral("t1"))).isEmpty());
                        },
                        "GET", "/tasks/t1/versions", Json::array(), "read"},
        VersionCallCase{"TaskListIdEscaped",
                        [](VersionCallsRig& rig) {
                            const auto rows = runSync(rig.tasks.repository->getTaskVersions(kOddVersionedId));
                            // ASSERT_EQ leaves only the lambda when it fails, which is enough to
                            // keep rows[0] from being read on an empty list.
                            ASSERT_EQ(rows.size(), 2);
                            EXPECT_EQ(rows[0].id(), QStringLiteral("v2")); // the server's order
                        },
                        "GET", "/tasks/a%2F..%2Fb%3Fc/versions",
                        Json::array({versionRowJson("v2", 2), versionRowJson("v1", 1)}), "read"},
        VersionCallCase{"TaskListNotAList",
                        [](VersionCallsRig& rig) { runSync(rig.tasks.repository->getTaskVersions("t1")); }, "GET",
                        "/tasks/t1/versions", Json{{"versions", Json::array()}},
                        "TaskRepository.getTaskVersions: expected a list, got an object"},
        VersionCallCase{"NoteListFourthRowUnreadable",
                        [](VersionCallsRig& rig) { runSync(rig.notes->getNoteVersions("n1")); }, "GET",
                        "/notes/n1/versions", fourthRowWithoutSource(),
                        "NoteRepository.getNoteVersions[3]: change_source: expected string, got null"},
        VersionCallCase{
            "TaskDetailEscaped",
            [](VersionCallsRig& rig) {
                EXPECT_EQ(runSync(rig.tasks.repository->getTaskVersion(kOddVersionedId, kOddVersionId)).version(), 2);
            },
            "GET", "/tasks/a%2F..%2Fb%3Fc/versions/v%231", versionRowJson("v2", 2), "read"},
        VersionCallCase{"TaskDetailUnreadable",
                        [](VersionCallsRig& rig) { runSync(rig.tasks.repository->getTaskVersion("t1", "v1")); }, "GET",
                        "/tasks/t1/versions/v1", Json{{"id", "v1"}, {"version", "7"}},
                        "TaskRepository.getTaskVersion: version: expected number, got string"},
        VersionCallCase{"NoteDetailNotAnObject",
                        [](VersionCallsRig& rig) { runSync(rig.notes->getNoteVersion("n1", "v1")); }, "GET",
                        "/notes/n1/versions/v1", Json::array(),
                        "NoteRepository.getNoteVersion: expected an object, got a list"},
        VersionCallCase{"TaskRestoreUnreadable",
                        [](VersionCallsRig& rig) { runSync(rig.tasks.repository->restoreTaskVersion("t1", "v1")); },
                        "POST", "/tasks/t1/versions/v1/restore", Json{{"id", "t1"}},
                        "TaskRepository.restoreTaskVersion: title: expected string, got null"},
        VersionCallCase{
            "NoteRestoreUnreadable",
            [](VersionCallsRig& rig) { runSync(rig.notes->restoreNoteVersion(kOddVersionedId, kOddVersionId)); },
            "POST", "/notes/a%2F..%2Fb%3Fc/versions/v%231/restore", Json::array(),
            "NoteRepository.restoreNoteVersion: expected an object, got a list"}));

TEST(VersionRestore, CachesTheAnswerUnderThePathsIdOnceItRead) {
    VersionCallsRig rig;
    // The answer's id differs on purpose from the n1 that is asked for, so the checks below can
    // tell which of the two the cache uses as its key.
    Json restoredNote = test::noteJson(QStringLiteral("other"), QStringLiteral("Back"), 5);
    rig.transport().script({FakeTransport::answer(200, restoredNote)});
    const Note note = runSync(rig.notes->restoreNoteVersion(QStringLiteral("n1"), QStringLiteral("v1")));
    EXPECT_EQ(note.title(), QStringLiteral("Back"));
    // A restored note is stored under two kinds, and both must be updated, or one of them would
    // keep showing the text from before the restore.
    for (const char* kind : {"note", "note_detail"}) {
        const auto cached = runSync(rig.cache().get(QString::fromLatin1(kind), QStringLiteral("n1")));
        ASSERT_TRUE(cached) << kind;
        // The entry is the server's answer unchanged; its own id field still says "other" even
        // though it is filed under n1.
        EXPECT_EQ(*cached, restoredNote) << kind;
        EXPECT_FALSE(runSync(rig.cache().get(QString::fromLatin1(kind), QStringLiteral("other")))) << kind;
    }

    Json restoredTask = test::taskJson(QStringLiteral("other"));
    rig.transport().script({FakeTransport::answer(200, restoredTask)});
    runSync(rig.tasks.repository->restoreTaskVersion(QStringLiteral("t1"), QStringLiteral("v1")));
    // Tasks follow the same rule with a single kind: filed under t1 from the path, with nothing
    // under the id in the answer.
    const auto cachedTask = runSync(rig.cache().get(QStringLiteral("task"), QStringLiteral("t1")));
    ASSERT_TRUE(cachedTask);
    EXPECT_EQ(*cachedTask, restoredTask);
    EXPECT_FALSE(runSync(rig.cache().get(QStringLiteral("task"), QStringLiteral("other"))));
}

TEST(VersionRestore, ARefusedRestoreCachesNothing) {
    VersionCallsRig rig;
    rig.transport().script({FakeTransport::answer(404, Json{{"message", "Version not found"}})});
    // A 404 is not a parse error, so the helper reports the status and not a detail text.
    EXPECT_EQ(versionCallOutcome([&] { runSync(rig.notes->restoreNoteVersion("n1", "v1")); }),
              QStringLiteral("status 404"));
    EXPECT_EQ(versionCallOutcome([&] { runSync(rig.tasks.repository->restoreTaskVersion("t1", "v1")); }),
              QStringLiteral("status 404"));
    // The reads after both refusals cover each kind that a successful restore writes to.
    EXPECT_TRUE(runSync(rig.cache().read(QStringLiteral("task"))).empty());
    EXPECT_TRUE(runSync(rig.cache().read(QStringLiteral("note"))).empty());
    EXPECT_TRUE(runSync(rig.cache().read(QStringLiteral("note_detail"))).empty());
}

} // namespace
} // namespace korvella
