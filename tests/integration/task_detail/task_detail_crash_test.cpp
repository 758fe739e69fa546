// A panel killed with SIGKILL while the user types into a task's description loses nothing that reached a draft:
// the next process that opens the task offers it back and saves it, once.
#include "core/json/json.h"
#include "features/editor/engine/document_text.h"
#include "features/editor/engine/markdown.h"
#include "support/korvella_server_fixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <random>

namespace korvella::testing {
namespace {

// Runs a helper program twice against one server and one folder: first in "type" mode until it is
// killed at a randomly chosen draft, then in "open" mode to its end. The helper reports through
// its standard output, as "draft <sequence> <text>", "restored <text>" and "saved" lines, which
// are collected here and parsed. The newest draft of the first run is compared with what the
// second run restores, and then with the task the server holds. The folder carries the drafts from
// one process to the next, so it has to outlive both runs.
struct PanelHelperRun {
    QStringList lines;
    bool killed = false;
};

// Runs the helper until `killAfter` lines starting with "draft " were printed (then SIGKILL), or to its end.
PanelHelperRun runPanelHelper(const QStringList& args, const QString& token, int killAfter) {
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KORVELLA_HELPER_TOKEN"), token);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    helper.setProcessEnvironment(env);
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QStringLiteral(TASK_DETAIL_CRASH_HELPER_BIN), args);
    PanelHelperRun run;
    // A helper that doesn't start within 10 seconds gives an empty run with `killed` false, which
    // the caller's assertions on `killed` or on the number of lines turn into a failure.
    if (!helper.waitForStarted(10000))
        return run;
    int drafts = 0;
    const auto take = [&](const QByteArray& raw) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty())
            return;
        run.lines.append(line);
        // The increment stands last, so only draft lines are counted, and none when `killAfter` is
        // 0. With `killAfter` 3 the third draft line kills the helper; lines already in the pipe
        // are still recorded afterwards, but cannot trigger a second kill.
        if (killAfter > 0 && !run.killed && line.startsWith(QLatin1String("draft ")) && ++drafts == killAfter) {
            helper.kill(); // no clean-up of any kind
            run.killed = true;
        }
    };
    QElapsedTimer elapsed;
    elapsed.start();
    // The 90 second limit keeps a hanging helper from blocking the test. Such a helper is killed
    // below without setting `run.killed`, so a timeout is not mistaken for the planned kill.
    while (helper.state() != QProcess::NotRunning && elapsed.elapsed() < 90000) {
        while (helper.canReadLine())
            take(helper.readLine());
        // No event loop runs here, so this wait is what lets QProcess take in output and notice
        // the exit. It is short so that the state and the time limit are checked again soon.
        helper.waitForReadyRead(20);
    }
    // Picks up what arrived after the last read, including a final line without a newline, which
    // `canReadLine` does not report.
    for (const QByteArray& rest : helper.readAllStandardOutput().split('\n'))
        take(rest);
    if (helper.state() != QProcess::NotRunning)
        helper.kill();
    helper.waitForFinished(10000);
    return run;
}

// The text of the newest draft the helper reported on disk.
QString newestDraft(const QStringList& lines) {
    // Starting below zero lets a draft with sequence 0 count.
    int newest = -1;
    QString text;
    for (const QString& line : lines) {
        if (!line.startsWith(QLatin1String("draft ")))
            continue;
        // "draft 12 Buy milk" leaves "12 Buy milk": the first space ends the sequence, 12, and the
        // rest, inner spaces included, is the text. Without a space the text is empty.
        const QString rest = line.mid(6);
        const int space = rest.indexOf(QLatin1Char(' '));
        const int sequence = rest.left(space < 0 ? rest.size() : space).toInt();
        if (sequence > newest) {
            newest = sequence;
            text = space < 0 ? QString() : rest.mid(space + 1);
        }
    }
    return text;
}

Json panelTaskOnServer(KorvellaServerFixture& server, const QString& id, const QString& token) {
    const auto reply = server.request("GET", QStringLiteral("/tasks/") + id, {}, token);
    return reply.status == 200 ? Json::parse(reply.body.toStdString(), nullptr, false) : Json();
}

TEST(TaskDetailCrash, KilledWhileTypingTheNextOpeningRestoresTheLastDraftAndSavesItOnce) {
    const unsigned seed = std::random_device{}();
    std::cout << "[seed] task detail crash: " << seed << std::endl;
    std::mt19937 random(seed);
    // The kill lands on the 2nd to 24th draft, both ends included. The printed seed is what allows
    // a failing choice to be repeated.
    const int killAfter = std::uniform_int_distribution<int>(2, 24)(random);

    KorvellaServerFixture server(QStringLiteral(KORVELLA_SERVER_BIN));
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    const auto account = server.registerUser();
    ASSERT_FALSE(account.accessToken.isEmpty());
    const auto created =
        server.request("POST", QStringLiteral("/tasks"), R"({"title":"Crash target"})", account.accessToken);
    ASSERT_EQ(created.status, 201) << created.body.toStdString();
    const Json task = Json::parse(created.body.toStdString(), nullptr, false);
    const QString id = QString::fromStdString(task.value("id", ""));
    const qint64 version = task.value("version", qint64(1));
    QTemporaryDir folder;
    const QString base = server.baseUrl().toString();

    const PanelHelperRun typing =
        runPanelHelper({QStringLiteral("type"), folder.path(), base, id}, account.accessToken, killAfter);
    ASSERT_TRUE(typing.killed) << "seed " << seed << ": " << typing.lines.join(QLatin1Char('|')).toStdString();
    const QString onDisk = newestDraft(typing.lines);
    ASSERT_FALSE(onDisk.isEmpty()) << "seed " << seed;
    // The fallback of 0 differs from the fallback of 1 used for `version`, so a reply without a
    // version does not pass as unchanged.
    EXPECT_EQ(panelTaskOnServer(server, id, account.accessToken).value("version", qint64(0)), version)
        << "nothing was saved while the user kept typing";

    // 0 means no kill: this run has to end by itself.
    const PanelHelperRun opening =
        runPanelHelper({QStringLiteral("open"), folder.path(), base, id}, account.accessToken, 0);
    ASSERT_GE(opening.lines.size(), 2) << "seed " << seed << ": " << opening.lines.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(opening.lines[0].startsWith(QLatin1String("restored "))) << opening.lines[0].toStdString();
    const QString restored = opening.lines[0].mid(9);
    // A prefix is enough because the helper may have stored more text between printing its last
    // draft line and dying.
    EXPECT_TRUE(restored.startsWith(onDisk)) << "seed " << seed << ": restored \"" << restored.toStdString()
                                             << "\", last draft on disk \"" << onDisk.toStdString() << "\"";
    EXPECT_EQ(opening.lines[1], QStringLiteral("saved"));

    const Json stored = panelTaskOnServer(server, id, account.accessToken);
    // From version 1 this expects 2; a second save that raised it again would give 3.
    EXPECT_EQ(stored.value("version", qint64(0)), version + 1) << "the restored draft is saved exactly once";
    // The description is the text as markdown: read back, it is the restored text.
    const BlockDocument description = markdownToDocument(QString::fromStdString(stored.value("description", "")));
    // The line from the helper was trimmed when it was read, so the text from the server is
    // trimmed before the two are compared.
    EXPECT_EQ(documentToPlainText(Json::parse(writeBlockDocument(description).toStdString())).trimmed(), restored);
}

} // namespace
} // namespace korvella::testing
