// Cold start to the first painted frame (the program's "first-frame" line) under the offscreen platform, each launch a
// fresh process, measured side by side in one run:
//   BareQtWindow               a bare Qt Widgets program showing one window (the reference; run it first);
//   KorvellaSignedOut          korvella without a session (--exit-after-first-frame);
//   KorvellaSignedInMainFrame  signed in, session in a private test keyring, entity cache present, to the first paint
//                              of the main frame (--exit-after-main-frame);
//   KorvellaTodayCached        signed in with 200 cached tasks due today, to the first paint of the Today screen
//                              showing task rows (--exit-after-today-frame); no server listens (the discard port), so
//                              every request is refused at once and only the client's own retries take time;
//   KorvellaTodayLiveServer    the same against a live korvella-server on a free loopback port, signed in as a user
//                              registered there who holds the same 200 tasks, whose task reads (GET /tasks…) answer
//                              after one second.
// Each case reports its first launch (first_ms) apart from the median of the others (median_rest_ms), since the first
// launch after seeding meets cold files. The korvella cases add the median peak resident set (rss_mb) and
// proportional set (pss_mb) after their frame, and ratio_to_bare: their median_rest_ms over the bare window's, timed
// in the same run (absent when BareQtWindow did not run first).
//
// The signed-in cases need a Secret Service: without one on the session bus the benchmark runs itself again inside a
// private D-Bus session with a throw-away keyring (scripts/with-test-keyring). Each case writes (or, signed out,
// removes) the keyring's session before its launches.
//
// The figures come from a release build:
//   cmake --preset release && cmake --build --preset release --target startup_benchmark korvella korvella-server
//   build/release/bin/startup_benchmark
// Where the time of one start goes: KORVELLA_BENCH_LOG names a file that keeps the log of the last launch (of the last
// case run, so pick the case with --benchmark_filter), its first line naming the program and its arguments;
// QT_MESSAGE_PATTERN gives each line its time since the process started, so the [BOOT] steps and the lines between
// them (session, sync, requests that failed) read as a breakdown:
//   export QT_MESSAGE_PATTERN="%{time process} %{message}" KORVELLA_BENCH_LOG=/tmp/boot.log
//   build/release/bin/startup_benchmark --benchmark_filter='BareQtWindow|TodayLiveServer'
//   cat /tmp/boot.log
// (QT_LOGGING_RULES in the environment reaches korvella too, for more categories.)
// Two builds side by side: KORVELLA_BENCH_BESIDE names the bin folder of another build (a copy of an earlier
// build/release/bin); every korvella launch is then followed by the same launch of that build's korvella, and the
// cases add its figures (beside_first_ms, beside_median_rest_ms, beside_pss_mb) and ratio_to_beside, this build's
// median over that one's, so a change is measured against its own starting point in one run on a busy machine.
#include "launch_figures.h"
#include "signed_in_seed.h"
#include "support/korvella_server_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using korvella::bench::besideBinary;
using korvella::bench::korvellaBinary;
using korvella::bench::Launch;
using korvella::bench::launchEnvironment;
using korvella::bench::readFirstFrameMemory;
using korvella::bench::reportLaunches;
using korvella::bench::SeededSession;

constexpr int kCachedTasks = 200;

// The bare window's median_rest_ms of this run; 0 until its case ran.
double& bareMedianMs() {
    static double ms = 0;
    return ms;
}

Launch runOnce(const QString& program, const QStringList& arguments, const QString& root, bool keepLog = true) {
    QProcess process;
    process.setProcessEnvironment(launchEnvironment(root));
    process.setReadChannel(QProcess::StandardError);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    QByteArray log;
    qint64 toFrameNs = -1;
    while (toFrameNs < 0 && clock.elapsed() < 30000) {
        if (!process.waitForReadyRead(100) && process.state() == QProcess::NotRunning)
            break;
        log += process.readAllStandardError();
        if (log.contains("first-frame"))
            toFrameNs = clock.nsecsElapsed();
    }
    const bool finished = process.waitForFinished(30000);
    log += process.readAllStandardError();
    if (const QString keep = qEnvironmentVariable("KORVELLA_BENCH_LOG"); keepLog && !keep.isEmpty()) {
        QFile file(keep);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write("# " + QFileInfo(program).fileName().toUtf8() + ' ' + arguments.join(QLatin1Char(' ')).toUtf8() +
                       '\n');
            file.write(log);
        }
    }
    if (!finished || process.exitCode() != 0 || toFrameNs < 0) {
        process.kill();
        process.waitForFinished();
        // The end of its log says where it stopped.
        std::fprintf(stderr, "%s\n[finished %d, crashed %d, exit code %d]\n", log.right(2000).constData(),
                     int(finished), int(process.exitStatus() == QProcess::CrashExit), process.exitCode());
        return {};
    }
    Launch launch;
    launch.ms = double(toFrameNs) / 1e6; // its shut-down is not part of the figure
    readFirstFrameMemory(log, launch);
    return launch;
}

// Launches `program` once an iteration (and the other build's korvella after it, when one is beside and `program`
// is korvella) and reports the launches' counters; `reference` marks the bare window, whose median the other cases
// are compared with.
void runCase(benchmark::State& state, const QString& program, const QStringList& arguments, const QString& root,
             bool reference = false) {
    const bool beside = !reference && program == korvellaBinary() && !besideBinary().isEmpty();
    std::vector<Launch> launches;
    std::vector<Launch> besideLaunches;
    for (auto _ : state) {
        // The two builds take turns going first, so neither always meets the files the other left warm.
        const bool besideFirst = beside && launches.size() % 2 == 1;
        const Launch before = besideFirst ? runOnce(besideBinary(), arguments, root, false) : Launch();
        const Launch launch = runOnce(program, arguments, root);
        state.SetIterationTime(launch.ms < 0 ? 0.0 : launch.ms / 1e3);
        if (launch.ms < 0) {
            state.SkipWithError("the program did not start and quit cleanly");
            break;
        }
        launches.push_back(launch);
        if (beside) {
            const Launch other = besideFirst ? before : runOnce(besideBinary(), arguments, root, false);
            if (other.ms < 0) {
                state.SkipWithError("the build beside did not start and quit cleanly");
                break;
            }
            besideLaunches.push_back(other);
        }
    }
    if (launches.empty())
        return;
    const double median = reportLaunches(state, launches, "", !reference);
    if (reference) {
        bareMedianMs() = median;
        return;
    }
    if (bareMedianMs() > 0)
        state.counters["ratio_to_bare"] = median / bareMedianMs();
    if (!besideLaunches.empty()) {
        const double other = reportLaunches(state, besideLaunches, "beside_", true);
        if (other > 0)
            state.counters["ratio_to_beside"] = median / other;
    }
}

// False (with the case skipped) when no keyring answers or `failure` is not empty.
bool ready(benchmark::State& state, const QString& failure, const char* what) {
    if (!korvella::bench::secretServiceAnswers()) {
        state.SkipWithError("no Secret Service on the session bus and no private keyring could be started");
        return false;
    }
    if (!failure.isEmpty()) {
        state.SkipWithError((std::string(what) + ": " + failure.toStdString()).c_str());
        return false;
    }
    return true;
}

void BM_BareQtWindow(benchmark::State& state) {
    QTemporaryDir root;
    runCase(state, QStringLiteral(KORVELLA_BIN_DIR "/startup_bare_window"), {}, root.path(), true);
}

void BM_KorvellaSignedOut(benchmark::State& state) {
    // A session another case left in the keyring would sign it in.
    if (korvella::bench::secretServiceAnswers()) {
        if (const QString failure = korvella::bench::clearSignedInSession(); !failure.isEmpty()) {
            state.SkipWithError(("clearing the keyring's session failed: " + failure.toStdString()).c_str());
            return;
        }
    }
    QTemporaryDir root;
    runCase(state, korvellaBinary(), {QStringLiteral("--exit-after-first-frame")}, root.path());
}

// Signed in with a session no server issued, against the discard port, to the frame `flag` waits for.
void runSignedInOffline(benchmark::State& state, const QString& flag) {
    QTemporaryDir root;
    const QString seeded = korvella::bench::secretServiceAnswers()
                               ? korvella::bench::seedSignedInClient(root.path() + QStringLiteral("/data"),
                                                                     kCachedTasks, korvella::bench::offlineSession())
                               : QString();
    if (!ready(state, seeded, "seeding the signed-in client failed"))
        return;
    // No server listens on the discard port, so nothing on the way to the frame waits for one.
    runCase(state, korvellaBinary(), {flag, QStringLiteral("--server-url"), QStringLiteral("http://127.0.0.1:9")},
            root.path());
}

void BM_KorvellaSignedInMainFrame(benchmark::State& state) {
    runSignedInOffline(state, QStringLiteral("--exit-after-main-frame"));
}

void BM_KorvellaTodayCached(benchmark::State& state) {
    runSignedInOffline(state, QStringLiteral("--exit-after-today-frame"));
}

// A live server with one registered account, the client seeded with that account's session and cached tasks, and
// every task read held for a second. Returns what failed, if anything.
QString prepareLiveServer(korvella::testing::KorvellaServerFixture& server, const QString& dataHome) {
    if (!server.start())
        return server.errorString();
    const auto account = server.registerUser(QStringLiteral("bench@example.test"), QStringLiteral("Bench-passw0rd"));
    if (account.accessToken.isEmpty() || account.user.isEmpty())
        return QStringLiteral("registering and signing in a user failed");
    SeededSession session;
    try {
        session = {account.accessToken, account.refreshToken, korvella::User::fromJsonText(account.user.toStdString())};
    } catch (const std::exception& error) {
        return QStringLiteral("the sign-in's user does not read: ") + QString::fromUtf8(error.what());
    }
    // The server holds the cached tasks too: the client replaces its cache with the server's answer once it comes.
    for (const korvella::Json& task : korvella::bench::tasksDueToday(kCachedTasks)) {
        const auto reply = server.request("POST", QStringLiteral("/tasks"), QByteArray::fromStdString(task.dump()),
                                          account.accessToken);
        if (reply.status != 201)
            return QStringLiteral("creating a task on the server answered %1: ").arg(reply.status) +
                   QString::fromUtf8(reply.body);
    }
    if (const QString seeded = korvella::bench::seedSignedInClient(dataHome, kCachedTasks, session); !seeded.isEmpty())
        return seeded;
    if (!server.injectFault(R"({"path_prefix":"/tasks","method":"GET","action":"delay","delay_ms":1000,"count":1000})"))
        return QStringLiteral("the server refused the delay of GET /tasks");
    return {};
}

void BM_KorvellaTodayLiveServer(benchmark::State& state) {
    korvella::testing::KorvellaServerFixture server(QStringLiteral(KORVELLA_BIN_DIR "/korvella-server"));
    QTemporaryDir root;
    const QString prepared = korvella::bench::secretServiceAnswers()
                                 ? prepareLiveServer(server, root.path() + QStringLiteral("/data"))
                                 : QString();
    if (!ready(state, prepared, "preparing the live server failed"))
        return;
    runCase(state, korvellaBinary(),
            {QStringLiteral("--exit-after-today-frame"), QStringLiteral("--server-url"), server.baseUrl().toString()},
            root.path());
}

} // namespace

// Registered in this order, so the bare window's median is known to the cases after it.
BENCHMARK(BM_BareQtWindow)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_KorvellaSignedOut)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_KorvellaSignedInMainFrame)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_KorvellaTodayCached)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_KorvellaTodayLiveServer)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

int main(int argc, char** argv) {
    return korvella::bench::runSignedInBenchmarks(argc, argv);
}
