// An account taken out of one live stand-in server as a file and brought into a fresh account of another,
// through the client's calls and file handling.
#include "features/data_portability/data_portability_actions.h"
#include "integration/live_session.h"

#include <QFile>

#include <map>

namespace korvella::testing {
namespace {

// Moves an account's data between two servers through the client's export and import, and checks
// that refused files leave the account as it was. Records are made by direct requests, exported by
// one session, and imported either into a fresh session on a second server or back into the same
// one. Comparisons of whole exports go through this function, which drops the export time and the
// profile, since these can differ while the records are equal. It works on its own copy, so the
// caller's file stays complete.
Json portableParts(Json file) {
    file.erase("exported_at");
    file.erase("profile");
    return file;
}

// The second server and its folder are declared before the session that uses them, so they outlive
// it. That session stays null unless a test calls startFresh.
class DataPortabilityFlows : public LiveServerTest {
protected:
    KorvellaServerFixture other{QStringLiteral(KORVELLA_SERVER_BIN)};
    QTemporaryDir otherFolder;
    std::unique_ptr<LiveSession> fresh;

    void TearDown() override {
        // The second session is closed while its server is still running, and before the base
        // class takes down the first pair.
        if (fresh)
            fresh->transport().dropConnections();
        fresh.reset();
        LiveServerTest::TearDown();
    }

    Json post(const QString& path, const Json& body) {
        const auto reply = server.request("POST", path, QByteArray::fromStdString(body.dump()), account.accessToken);
        EXPECT_EQ(reply.status, 201) << reply.body.toStdString();
        return Json::parse(reply.body.toStdString(), nullptr, false);
    }

    static std::shared_ptr<DataPortabilityActions> actionsOf(LiveSession& s) {
        return s.container().read(dataPortabilityActionsProvider);
    }

    // The session is a parameter, so the same steps read the account on either server.
    Json exported(LiveSession& s) {
        auto bytes = s.run(actionsOf(s)->exportData());
        EXPECT_TRUE(bytes->done);
        const QByteArray body = bytes->get();
        return Json::parse(body.toStdString(), nullptr, false);
    }

    void startFresh() {
        ASSERT_TRUE(other.start()) << other.errorString().toStdString();
        const auto carol = other.registerUser();
        // A folder of its own keeps this session's local files apart from those of the first.
        fresh = std::make_unique<LiveSession>(other.baseUrl(), otherFolder.path());
        ASSERT_TRUE(fresh->signIn(carol.email, carol.password));
    }
};

TEST_F(DataPortabilityFlows, AnExportImportedIntoAFreshAccountLandsWholeAndASecondTimeIsSkipped) {
    const Json project = post(QStringLiteral("/projects"), {{"name", "Garden"}});
    // Ids from the replies link the records: a task in a project, a subtask under it and a note in
    // the project. The import has to keep these links, not just the count.
    const Json parent = post(QStringLiteral("/tasks"), {{"title", "Plant"}, {"project_id", project["id"]}});
    post(QStringLiteral("/tasks"), {{"title", "Dig"}, {"parent_id", parent["id"]}});
    post(QStringLiteral("/notes"), {{"title", "Soil"}, {"project_id", project["id"]}});

    // Saved as the dialog saves it, read back as the import dialog reads it.
    auto bytes = session->run(actionsOf(*session)->exportData());
    ASSERT_TRUE(bytes->done);
    const QString path = folder.filePath(QStringLiteral("korvella-export.json"));
    writeExportFile(path, bytes->get());
    const Json file = readImportFile(path);
    ASSERT_EQ(file["tasks"].size(), 2u);

    startFresh();
    auto first = fresh->run(actionsOf(*fresh)->importData(file));
    ASSERT_TRUE(first->done);
    ASSERT_FALSE(first->error);
    const std::optional<Json> answer = first->get();
    ASSERT_TRUE(answer);
    EXPECT_EQ(importSummaryMessage(answer), QStringLiteral("Imported 2 tasks, 1 notes, 1 projects"));

    const Json landed = exported(*fresh);
    for (const char* kind : {"tasks", "notes", "projects"}) {
        ASSERT_EQ(landed[kind].size(), file[kind].size()) << kind;
        // Records are looked up by id, so their order in the two files does not matter. With equal
        // sizes checked first, finding every id also rules out extras.
        std::map<std::string, Json> byId;
        for (const auto& record : landed[kind])
            byId[record["id"].get<std::string>()] = record;
        for (const auto& record : file[kind]) {
            const std::string id = record["id"];
            ASSERT_TRUE(byId.count(id)) << kind << " " << id;
            // A missing member reads as null on both sides, so one list serves all kinds: a
            // project without a parent_id simply compares null with null.
            for (const char* member : {"project_id", "parent_id", "title", "name"})
                EXPECT_EQ(byId[id].value(member, Json()), record.value(member, Json())) << kind << "." << member;
        }
    }

    auto again = fresh->run(actionsOf(*fresh)->importData(file));
    ASSERT_TRUE(again->done);
    ASSERT_FALSE(again->error);
    // Every record and every earlier task state is already the account's own.
    const auto skipped = 4 + file["task_versions"].size();
    // The 4 stands for two tasks, one note and one project. If the file held two task versions,
    // the message would name 4 + 2 = 6 warnings.
    EXPECT_EQ(importSummaryMessage(again->get()),
              QStringLiteral("Data imported successfully (%1 warnings)").arg(skipped));
    EXPECT_EQ(portableParts(exported(*fresh)), portableParts(landed));
}

TEST_F(DataPortabilityFlows, AFileTheServerRefusesIsNamedAndChangesNothing) {
    post(QStringLiteral("/tasks"), {{"title", "Kept"}});
    const Json before = portableParts(exported(*session));
    // This account has no notes, so the record added below is the first one, and the server has to
    // name it as "notes[0]".
    Json noId = exported(*session);
    noId["notes"].push_back(Json{{"title", "no id"}});
    Json wrongVersion = exported(*session);
    wrongVersion["version"] = 2;
    const struct {
        const char* name;
        Json file;
        const char* message;
    } cases[] = {
        {"foreign JSON", Json{{"name", "something else"}}, "format"},
        {"wrong version", wrongVersion, "version"},
        {"record without id", noId, "notes[0]"},
    };
    // The call completes even when refused, so the error is read from it instead of being caught.
    for (const auto& c : cases) {
        auto call = session->run(actionsOf(*session)->importData(c.file));
        ASSERT_TRUE(call->done) << c.name;
        const auto error = call->errorAs<ApiError>();
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->statusCode(), 400) << c.name;
        EXPECT_TRUE(error->message().contains(QLatin1String(c.message)))
            << c.name << ": " << error->message().toStdString();
    }
    EXPECT_EQ(portableParts(exported(*session)), before);

    // A truncated file and a list never reach the server.
    const QString path = folder.filePath(QStringLiteral("broken.json"));
    const std::string text = exported(*session).dump();
    // Half of an exported object lacks its closing brace and cannot be parsed; "[]" is valid JSON
    // but not an object. Both must raise the same error.
    for (const std::string& broken : {text.substr(0, text.size() / 2), std::string("[]")}) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(broken.data(), static_cast<qint64>(broken.size()));
        // Closing flushes the bytes, so the reader sees the file as it was meant to be.
        out.close();
        EXPECT_THROW(readImportFile(path), ImportFileError);
    }
    // The three requests are the three refused cases above; the two broken files add none.
    EXPECT_EQ(session->transport().countFor(QStringLiteral("POST"), QStringLiteral("/users/me/import")), 3);
}

} // namespace
} // namespace korvella::testing
