// A client killed with SIGKILL while it queues writes offline, and again while it replays them,
// loses none of the writes it reported as queued and the server applies none twice.
#include "core/json/json.h"
#include "support/korvella_server_fixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

namespace korvella::testing {
namespace {

// Checks that an offline queue on disk survives a killed process. One live server and one
// temporary folder serve three runs of a helper program: the first queues writes, the second
// replays them, the third replays what is left. runHelper kills the first two runs after a set
// number of progress lines, and namesAfter turns those lines into sets of names. The folder is
// what carries the queue from run to run, so the runs must stay in this order. At the end the
// server's tag list is counted by name and compared with the names the first run reported.
constexpr int kWrites = 1000;

// Runs the helper until `stopAfter` lines starting with `prefix` were printed (then SIGKILL), or to its end.
struct HelperRun {
    QStringList lines;
    bool killed = false;
    int exitCode = -1;
};

HelperRun runHelper(const QStringList& args, const QString& token, const QString& prefix, int stopAfter) {
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KORVELLA_HELPER_TOKEN"), token);
    helper.setProcessEnvironment(env);
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QStringLiteral(OFFLINE_QUEUE_HELPER_BIN), args);
    HelperRun run;
    if (!helper.waitForStarted(10000)) {
        return run;
    }
    int seen = 0;
    const auto take = [&](const QByteArray& raw) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty()) {
            return;
        }
        run.lines.append(line);
        // The count rises for matching lines alone, and `killed` stops it after the signal. With
        // stopAfter 500 the 500th "queued " line triggers the kill; lines already in the pipe are
        // still appended, so a run may report more than 500.
        if (stopAfter > 0 && !run.killed && line.startsWith(prefix) && ++seen == stopAfter) {
            helper.kill(); // SIGKILL: no clean-up of any kind
            run.killed = true;
        }
    };
    QElapsedTimer elapsed;
    elapsed.start();
    while (helper.state() != QProcess::NotRunning && elapsed.elapsed() < 120000) {
        while (helper.canReadLine()) {
            take(helper.readLine());
        }
        helper.waitForReadyRead(50);
    }
    // Output that arrived as the process ended, or a last line without a line break, is not picked
    // up by the loop above.
    for (const QByteArray& rest : helper.readAllStandardOutput().split('\n')) {
        take(rest);
    }
    helper.waitForFinished(10000);
    // A killed process has no normal exit, so its code stays -1; callers look at `killed` first.
    run.exitCode = helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : -1;
    return run;
}

QSet<QString> namesAfter(const QStringList& lines, const QString& prefix) {
    QSet<QString> names;
    for (const QString& line : lines) {
        if (line.startsWith(prefix)) {
            names.insert(line.mid(prefix.size()).trimmed());
        }
    }
    return names;
}

TEST(OfflineQueueCrash, KilledWhileQueueingAndWhileReplayingLosesNothingAndAppliesNothingTwice) {
    KorvellaServerFixture server(QStringLiteral(KORVELLA_SERVER_BIN));
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    const auto account = server.registerUser();
    ASSERT_FALSE(account.accessToken.isEmpty());
    QTemporaryDir folder;
    const QString base = server.baseUrl().toString();

    const HelperRun queueing = runHelper({QStringLiteral("queue"), folder.path(), base, QString::number(kWrites)},
                                         account.accessToken, QStringLiteral("queued "), kWrites / 2);
    ASSERT_TRUE(queueing.killed || queueing.exitCode == 0) << queueing.lines.join(QLatin1Char('\n')).toStdString();
    QSet<QString> acknowledged;
    // The helper prints the bare number, while the tag on the server has a prefix: "queued 7"
    // becomes "w-7".
    for (const QString& i : namesAfter(queueing.lines, QStringLiteral("queued "))) {
        acknowledged.insert(QStringLiteral("w-") + i);
    }
    ASSERT_GE(acknowledged.size(), kWrites / 2);

    // Stops at the 200th "replayed " line. How this run ended is not asserted; the next one has to
    // finish the queue whatever state it finds.
    const HelperRun firstReplay = runHelper({QStringLiteral("replay"), folder.path(), base}, account.accessToken,
                                            QStringLiteral("replayed "), kWrites / 5);
    // A stopAfter of 0 switches the kill off, so the empty prefix has no effect.
    const HelperRun secondReplay =
        runHelper({QStringLiteral("replay"), folder.path(), base}, account.accessToken, {}, 0);
    EXPECT_EQ(secondReplay.exitCode, 0) << secondReplay.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(secondReplay.lines.contains(QStringLiteral("left 0")));

    const auto reply = server.request("GET", QStringLiteral("/tags"), {}, account.accessToken);
    ASSERT_EQ(reply.status, 200);
    const Json tags = Json::parse(reply.body.toStdString(), nullptr, false);
    ASSERT_TRUE(tags.is_array());
    QHash<QString, int> applied;
    for (const Json& tag : tags) {
        // Counting by name makes a write applied twice show up as 2.
        ++applied[QString::fromStdString(tag.value("name", ""))];
    }
    int lost = 0;
    for (const QString& name : acknowledged) {
        // value() yields 0 for a name that is absent and does not insert it, so applied.size()
        // below stays the server's count.
        lost += applied.value(name) == 0 ? 1 : 0;
    }
    int twice = 0;
    for (auto it = applied.cbegin(); it != applied.cend(); ++it) {
        twice += it.value() > 1 ? 1 : 0;
    }
    EXPECT_EQ(lost, 0) << "a write reported as queued never reached the server";
    EXPECT_EQ(twice, 0) << "a replayed write was applied twice";
    std::cout << "[figures] offline queue crash: " << acknowledged.size() << " of " << kWrites
              << " writes reported queued before SIGKILL, "
              << namesAfter(firstReplay.lines, QStringLiteral("replayed ")).size()
              << " replayed before the second SIGKILL, " << applied.size() << " on the server, lost " << lost
              << ", applied twice " << twice << std::endl;
}

} // namespace
} // namespace korvella::testing
