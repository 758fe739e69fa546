// A large account's start under the offscreen platform, each launch a fresh process, measured in one run. The
// stand-in holds Arg tasks (20 % due today, 20 % overdue) and a fifth as many notes of 1–5 KB, seeded through its
// test hook (POST /__test/seed):
//   LargeLive          against the live stand-in: start to the first painted Today row (rows_ms), then on until no
//                      request has been answered for 1.5 s (settled): the proportional set then (settled_pss_mb), the
//                      requests answered from spawn to settled (requests), the full task reads among them
//                      (task_reads), the preference reads (preference_reads) and the requests sent more than once
//                      (repeated, by method and path); the peak resident set of the whole launch (peak_rss_mb) and,
//                      through the --report-sync-stalls probe's window from the row to settled, the longest a click
//                      would have waited behind the UI thread (start_stall_ms, and its worst, start_stall_max_ms);
//   LargeUnreachable   the same session and cache with no server listening (the discard port);
//   LargeTasksHeld     the live stand-in answering every GET /tasks… after one second.
//   LargeSyncChange    one launch kept running: once settled, the benchmark signs in as another device and renames
//                      the first Today row's task (PATCH /tasks/<id>), ten times; the stand-in's change feed tells the
//                      app "tasks" changed and the app reads the list again. Per change: the longest UI-thread stall
//                      (longest_stall_ms, and its worst, longest_stall_max_ms), the CPU time of the app's process
//                      (cpu_ms), how long until it was idle again (busy_ms) and the requests it sent (requests); the
//                      proportional set after the ten (pss_after_10_syncs_mb) beside rows_pss_mb and settled_pss_mb;
//   LargeCompletion    the same launch, but the app completes its first open Today row as a click on the row's check
//                      box does (five times): the same per-change figures, which include the completion's animations
//                      and its undo toast.
// Each case first launches once against the live stand-in, so the client's cache holds the account as a user's would;
// that launch is not counted. Every figure is the median over the launches (the sync cases: over the changes);
// rows_pss_mb is the proportional set at the first Today row. KORVELLA_BENCH_BESIDE names the bin folder of another
// build whose korvella takes turns with this one; the cases then add beside_… figures and rows_ratio_to_beside. The
// sync cases have no beside figures: an older build does not know their probe. KORVELLA_BENCH_WRAP (for instance
// "perf record -g -o /tmp/start.data --") runs this build's launches under that command.
//
// The sync cases talk to the app's hidden --report-sync-stalls probe (src/app/shell/sync_probe.h) over its standard
// input and error. For each change the benchmark waits until the stand-in has answered nothing for 6 s (the sync
// service spaces its cycles 5 s apart, so the change is taken in at once rather than deferred), opens a window
// ("sync-begin", or "sync-complete-first-row", which clicks inside the window), makes the change, waits for the
// app's reaction to reach the stand-in (a GET /tasks…, or the completion's POST) and then for 1.5 s without an
// answer, and closes the window ("sync-end"); the probe answers once its process has been idle for 500 ms more. So
// the window holds the whole reaction: the event's arrival, the 300 ms merge, the change feed, the list's read and
// decoding on workers, the rows bound again. The probe's stall is the longest a posted event waited behind the UI
// thread (at least the longest single dispatch, nested ones inside it); its CPU time is the process's (every
// thread) up to the end of its last busy 50 ms slice, so the idle wait at the end is not counted.
//
// A release build:
//   cmake --preset release && cmake --build --preset release --target large_account_benchmark korvella korvella-server
//   build/release/bin/large_account_benchmark [--benchmark_filter=…/10000]
#include "launch_figures.h"
#include "signed_in_seed.h"
#include "support/bench_percentiles.h"
#include "support/korvella_server_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using korvella::bench::besideBinary;
using korvella::bench::korvellaBinary;
using korvella::bench::launchEnvironment;
using korvella::bench::SeededSession;
using korvella::testing::KorvellaServerFixture;

constexpr int kLaunches = 5;
constexpr qint64 kQuietMs = 1500;
constexpr qint64 kLaunchLimitMs = 60000;

// A build from before --report-today-frame takes KORVELLA_BENCH_BESIDE_FLAG=--exit-after-today-frame: it quits at
// the row, so it has no settled figures and its requests are those sent before the row.
const QString& besideFlag() {
    static const QString flag =
        qEnvironmentVariable("KORVELLA_BENCH_BESIDE_FLAG", QStringLiteral("--report-today-frame"));
    return flag;
}

double kilobytesIn(const QString& path, const QByteArray& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toDouble();
    }
    return 0;
}

// The access log's size now: a launch's requests are the lines written after it.
qint64 logSize(const QString& path) {
    return QFile(path).size();
}

QList<QByteArray> logLinesSince(const QString& path, qint64 offset) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return {};
    QList<QByteArray> lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // "<time> GET /tasks 200"; the stand-in's other log lines have no method second.
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 4 && !parts[1].isEmpty() && parts[1].toUpper() == parts[1] && parts[2].startsWith('/'))
            lines.push_back(parts[1] + ' ' + parts[2]);
    }
    return lines;
}

struct Run {
    double rowsMs = -1; // -1: no Today row was painted
    double rowsPssMb = 0;
    double settledPssMb = 0;
    double peakRssMb = 0;
    double stallMs = -1; // the longest UI-thread stall from the row to settled; -1 when the probe did not answer
    int requests = 0;
    int taskReads = 0;
    int preferenceReads = 0;
    int repeated = 0;
    QByteArray log;
};

// KORVELLA_BENCH_WRAP runs this build's launches under a command (a profiler); their memory figures are then the
// wrapper's.
void startMaybeWrapped(QProcess& process, const QString& program, const QStringList& arguments) {
    if (QStringList wrap = QProcess::splitCommand(qEnvironmentVariable("KORVELLA_BENCH_WRAP"));
        !wrap.isEmpty() && program == korvellaBinary()) {
        const QString wrapper = wrap.takeFirst();
        process.start(wrapper, wrap + QStringList{program} + arguments);
    } else {
        process.start(program, arguments);
    }
}

// One launch: to the first Today row, then until the access log is quiet for kQuietMs (or, with no log, for as long
// again), then SIGTERM.
Run launchOnce(const QString& program, const QString& serverUrl, const QString& root, const QString& accessLog) {
    QProcess process;
    process.setProcessEnvironment(launchEnvironment(root));
    process.setReadChannel(QProcess::StandardError);
    const qint64 logStart = accessLog.isEmpty() ? 0 : logSize(accessLog);
    QElapsedTimer clock;
    clock.start();
    QStringList arguments = {program == korvellaBinary() ? QStringLiteral("--report-today-frame") : besideFlag(),
                             QStringLiteral("--report-sync-stalls"), QStringLiteral("--server-url"), serverUrl};
    startMaybeWrapped(process, program, arguments);
    Run run;
    qint64 rowsNs = -1;
    while (rowsNs < 0 && clock.elapsed() < kLaunchLimitMs) {
        if (!process.waitForReadyRead(50) && process.state() == QProcess::NotRunning)
            break;
        run.log += process.readAllStandardError();
        if (run.log.contains("first-frame"))
            rowsNs = clock.nsecsElapsed();
    }
    if (rowsNs >= 0) {
        run.rowsMs = double(rowsNs) / 1e6;
        korvella::bench::Launch frame;
        korvella::bench::readFirstFrameMemory(run.log, frame);
        run.rowsPssMb = frame.pssMb;
        // The probe's window from the row on: how long a click would have waited behind the UI thread meanwhile.
        process.write("sync-begin\n");
        qint64 seen = accessLog.isEmpty() ? 0 : logSize(accessLog);
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < kQuietMs && clock.elapsed() < kLaunchLimitMs && process.state() == QProcess::Running) {
            process.waitForReadyRead(50);
            run.log += process.readAllStandardError();
            const qint64 now = accessLog.isEmpty() ? 0 : logSize(accessLog);
            if (now != seen) {
                seen = now;
                quiet.restart();
            }
        }
        const QString pid = QString::number(process.processId());
        run.settledPssMb = kilobytesIn(QStringLiteral("/proc/") + pid + QStringLiteral("/smaps_rollup"), "Pss:") / 1024;
        run.peakRssMb = kilobytesIn(QStringLiteral("/proc/") + pid + QStringLiteral("/status"), "VmHWM:") / 1024;
        process.write("sync-end\n");
        const qsizetype from = run.log.size();
        QElapsedTimer answer;
        answer.start();
        while (answer.elapsed() < 15000 && process.state() == QProcess::Running) {
            process.waitForReadyRead(50);
            run.log += process.readAllStandardError();
            const qsizetype at = run.log.indexOf("sync-window longest_stall_ms=", from);
            if (at >= 0 && run.log.indexOf('\n', at) >= 0) {
                const QByteArray figure = run.log.mid(at + 29);
                run.stallMs = figure.left(figure.indexOf(' ')).toDouble();
                break;
            }
        }
    }
    if (process.state() == QProcess::Running) {
        ::kill(pid_t(process.processId()), SIGTERM);
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished();
        }
    }
    run.log += process.readAllStandardError();
    if (!accessLog.isEmpty()) {
        QHash<QByteArray, int> counts;
        for (const QByteArray& request : logLinesSince(accessLog, logStart)) {
            ++run.requests;
            ++counts[request];
            if (request.startsWith("GET ") && request.endsWith("/tasks"))
                ++run.taskReads;
            if (request.startsWith("GET ") && request.endsWith("/users/me/preferences"))
                ++run.preferenceReads;
        }
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > 1)
                run.repeated += it.value() - 1;
    }
    // Where a start's time and requests go: the last launch's log, then the stand-in's lines of it.
    if (const QString keep = qEnvironmentVariable("KORVELLA_BENCH_LOG"); !keep.isEmpty()) {
        QFile file(keep);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write("# " + program.toUtf8() + ' ' + serverUrl.toUtf8() + '\n' + run.log);
            if (QFile server(accessLog);
                !accessLog.isEmpty() && server.open(QIODevice::ReadOnly) && server.seek(logStart))
                file.write("# the stand-in\n" + server.readAll());
        }
    }
    if (run.rowsMs < 0)
        std::fprintf(stderr, "%s\n[no Today row from %s]\n", run.log.right(2000).constData(), qPrintable(program));
    return run;
}

// The medians of `runs` under `prefix`; the median time to the rows.
double report(benchmark::State& state, const std::vector<Run>& runs, const std::string& prefix, bool requests) {
    std::vector<double> rows, rowsPss, settledPss, peakRss, stalls, all, tasks, preferences, repeated;
    for (const Run& run : runs) {
        rows.push_back(run.rowsMs);
        peakRss.push_back(run.peakRssMb);
        if (run.stallMs >= 0)
            stalls.push_back(run.stallMs);
        rowsPss.push_back(run.rowsPssMb);
        settledPss.push_back(run.settledPssMb);
        all.push_back(run.requests);
        tasks.push_back(run.taskReads);
        preferences.push_back(run.preferenceReads);
        repeated.push_back(run.repeated);
    }
    using korvella::bench::percentile;
    const double median = percentile(rows, 0.5);
    state.counters[prefix + "rows_ms"] = median;
    state.counters[prefix + "rows_pss_mb"] = percentile(rowsPss, 0.5);
    state.counters[prefix + "settled_pss_mb"] = percentile(settledPss, 0.5);
    state.counters[prefix + "peak_rss_mb"] = percentile(peakRss, 0.5);
    if (!stalls.empty()) {
        state.counters[prefix + "start_stall_ms"] = percentile(stalls, 0.5);
        state.counters[prefix + "start_stall_max_ms"] = *std::max_element(stalls.begin(), stalls.end());
    }
    if (requests) {
        state.counters[prefix + "requests"] = percentile(all, 0.5);
        state.counters[prefix + "task_reads"] = percentile(tasks, 0.5);
        state.counters[prefix + "preference_reads"] = percentile(preferences, 0.5);
        state.counters[prefix + "repeated"] = percentile(repeated, 0.5);
    }
    return median;
}

enum class Reach { live, unreachable, tasksHeld };

const QString& largeEmail() {
    static const QString email = QStringLiteral("large@example.test");
    return email;
}

const QString& largePassword() {
    static const QString password = QStringLiteral("Large-passw0rd");
    return password;
}

// The stand-in with `tasks` tasks and tasks / 5 notes for one account, and a client signed in as it. Returns what
// failed, if anything.
QString prepare(KorvellaServerFixture& server, const QString& accessLog, const QString& dataHome, int tasks) {
    server.keepAccessLog(accessLog);
    if (!server.start())
        return server.errorString();
    const QString email = largeEmail();
    const auto account = server.registerUser(email, largePassword());
    if (account.accessToken.isEmpty())
        return QStringLiteral("registering and signing in a user failed");
    const korvella::Json seed = {{"email", email.toStdString()}, {"tasks", tasks},         {"notes", tasks / 5},
                                 {"due_today_percent", 20},      {"note_bytes_min", 1000}, {"note_bytes_max", 5000},
                                 {"overdue_percent", 20}};
    // 50,000 tasks take the stand-in well over the usual wait to seed.
    server.setRequestTimeout(120000);
    const auto seeded = server.request("POST", QStringLiteral("/__test/seed"), QByteArray::fromStdString(seed.dump()));
    server.setRequestTimeout(10000);
    if (seeded.status == 404 && tasks <= 2000) {
        // A stand-in without the hook: a small account through the ordinary route.
        for (const korvella::Json& task : korvella::bench::tasksDueToday(tasks)) {
            const auto reply = server.request("POST", QStringLiteral("/tasks"), QByteArray::fromStdString(task.dump()),
                                              account.accessToken);
            if (reply.status != 201)
                return QStringLiteral("creating a task answered %1").arg(reply.status);
        }
    } else if (seeded.status != 200 && seeded.status != 201) {
        return QStringLiteral("seeding the account answered %1: ").arg(seeded.status) + QString::fromUtf8(seeded.body);
    }
    SeededSession session;
    try {
        session = {account.accessToken, account.refreshToken, korvella::User::fromJsonText(account.user.toStdString())};
    } catch (const std::exception& error) {
        return QStringLiteral("the sign-in's user does not read: ") + QString::fromUtf8(error.what());
    }
    // No cached tasks: the first launch fills the cache from the stand-in, as a user's first start does.
    return korvella::bench::seedSignedInClient(dataHome, 0, session);
}

// A signed-in launch needs a keyring; without one the case is skipped with the reason.
bool skippedWithoutKeyring(benchmark::State& state) {
    if (korvella::bench::secretServiceAnswers())
        return false;
    state.SkipWithError("no Secret Service on the session bus and no private keyring could be started");
    return true;
}

void runLarge(benchmark::State& state, Reach reach) {
    const int tasks = int(state.range(0));
    if (skippedWithoutKeyring(state))
        return;
    KorvellaServerFixture server(QStringLiteral(KORVELLA_BIN_DIR "/korvella-server"));
    QTemporaryDir root;
    QTemporaryDir besideRoot;
    const QString accessLog = root.path() + QStringLiteral("/access.log");
    const bool beside = !besideBinary().isEmpty();
    if (const QString failed = prepare(server, accessLog, root.path() + QStringLiteral("/data"), tasks);
        !failed.isEmpty()) {
        state.SkipWithError(("preparing the account failed: " + failed.toStdString()).c_str());
        return;
    }
    // Both builds sign in as the same user; each keeps its own cache.
    if (beside)
        QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), root.path() + QStringLiteral("/data"),
                                                 besideRoot.path() + QStringLiteral("/data")});
    const QString live = server.baseUrl().toString();
    // The first launch of each build fills its cache from the stand-in.
    for (const QString& folder : {root.path(), besideRoot.path()}) {
        if (folder == besideRoot.path() && !beside)
            continue;
        const Run warm = launchOnce(folder == root.path() ? korvellaBinary() : besideBinary(), live, folder, accessLog);
        if (warm.rowsMs < 0) {
            state.SkipWithError("the first launch painted no Today row");
            return;
        }
    }
    if (reach == Reach::tasksHeld &&
        !server.injectFault(
            R"({"path_prefix":"/tasks","method":"GET","action":"delay","delay_ms":1000,"count":100000})")) {
        state.SkipWithError("the stand-in refused the delay of GET /tasks");
        return;
    }
    const QString url = reach == Reach::unreachable ? QStringLiteral("http://127.0.0.1:9") : live;
    const QString log = reach == Reach::unreachable ? QString() : accessLog;
    std::vector<Run> runs;
    std::vector<Run> besideRuns;
    for (auto _ : state) {
        for (int i = 0; i < kLaunches; ++i) {
            // The builds take turns going first, so neither always meets the files the other left warm.
            const bool besideFirst = beside && i % 2 == 1;
            if (besideFirst)
                besideRuns.push_back(launchOnce(besideBinary(), url, besideRoot.path(), log));
            runs.push_back(launchOnce(korvellaBinary(), url, root.path(), log));
            if (beside && !besideFirst)
                besideRuns.push_back(launchOnce(besideBinary(), url, besideRoot.path(), log));
            if (runs.back().rowsMs < 0 || (beside && besideRuns.back().rowsMs < 0)) {
                state.SkipWithError("a launch painted no Today row");
                return;
            }
        }
        state.SetIterationTime(report(state, runs, "", reach != Reach::unreachable) / 1e3);
    }
    if (!besideRuns.empty()) {
        const double other = report(state, besideRuns, "beside_", reach != Reach::unreachable);
        if (other > 0)
            state.counters["rows_ratio_to_beside"] = state.counters["rows_ms"] / other;
    }
}

constexpr int kSyncChanges = 10;
constexpr int kCompletions = 5;
// SyncThrottle spaces the sync service's cycles 5 s apart, from the end of one.
constexpr qint64 kCycleGapMs = 6000;
constexpr qint64 kReactionLimitMs = 30000;

// The value after `key` ("cpu_ms=") in a probe's line; -1 without one.
double probeValue(const QByteArray& line, const QByteArray& key) {
    const qsizetype at = line.indexOf(key);
    if (at < 0)
        return -1;
    const qsizetype from = at + key.size();
    const qsizetype to = line.indexOf(' ', from);
    return line.mid(from, to < 0 ? -1 : to - from).toDouble();
}

QByteArray probeWord(const QByteArray& line, const QByteArray& key) {
    const qsizetype at = line.indexOf(key);
    if (at < 0)
        return {};
    const qsizetype from = at + key.size();
    const qsizetype to = line.indexOf(' ', from);
    return line.mid(from, to < 0 ? -1 : to - from).trimmed();
}

// One korvella with the sync probe, running for a whole case: what it printed, and when the stand-in last answered.
class ProbedApp {
public:
    explicit ProbedApp(QString accessLog)
        : m_accessLog(std::move(accessLog)) {}
    ~ProbedApp() {
        if (!running())
            return;
        m_process.closeWriteChannel();
        ::kill(pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    ProbedApp(const ProbedApp&) = delete;
    ProbedApp& operator=(const ProbedApp&) = delete;

    // Starts it and waits for its first Today row; false when none came.
    bool start(const QString& serverUrl, const QString& root) {
        m_process.setProcessEnvironment(launchEnvironment(root));
        startMaybeWrapped(m_process, korvellaBinary(),
                          {QStringLiteral("--report-today-frame"), QStringLiteral("--report-sync-stalls"),
                           QStringLiteral("--server-url"), serverUrl});
        if (!m_process.waitForStarted(kLaunchLimitMs))
            return false;
        const QByteArray frame = awaitLine("first-frame", kLaunchLimitMs);
        korvella::bench::Launch launch;
        korvella::bench::readFirstFrameMemory(frame, launch);
        rowsPssMb = launch.pssMb;
        return !frame.isEmpty();
    }

    bool running() const { return m_process.state() != QProcess::NotRunning; }

    // Reads what the app printed and follows the access log for up to `ms`.
    void pump(int ms) {
        if (!m_process.waitForReadyRead(ms) && !running())
            QThread::msleep(ms);
        m_log += m_process.readAllStandardError();
        m_process.readAllStandardOutput();
        if (const qint64 size = logSize(m_accessLog); size != m_seen) {
            m_seen = size;
            m_quiet.restart();
        }
    }

    // Until the stand-in has answered nothing for `quietMs`; false when `limitMs` passed first or the app ended.
    bool settle(qint64 quietMs, qint64 limitMs) {
        QElapsedTimer clock;
        clock.start();
        if (!m_quiet.isValid())
            m_quiet.start();
        while (m_quiet.elapsed() < quietMs) {
            if (clock.elapsed() > limitMs || !running())
                return false;
            pump(50);
        }
        return true;
    }

    // The next line starting with `prefix` that the app printed, waiting at most `limitMs`; empty without one.
    QByteArray awaitLine(const QByteArray& prefix, qint64 limitMs) {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            for (qsizetype end = m_log.indexOf('\n', m_parsed); end >= 0; end = m_log.indexOf('\n', m_parsed)) {
                const QByteArray line = m_log.mid(m_parsed, end - m_parsed);
                m_parsed = end + 1;
                if (line.startsWith(prefix))
                    return line;
            }
            if (clock.elapsed() > limitMs || !running())
                return {};
            pump(50);
        }
    }

    // Waits until a request whose "METHOD /path" starts with `request` is in the access log after `offset`.
    bool awaitRequest(qint64 offset, const QByteArray& request, qint64 limitMs) {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            for (const QByteArray& line : logLinesSince(m_accessLog, offset))
                if (line.startsWith(request))
                    return true;
            if (clock.elapsed() > limitMs || !running())
                return false;
            pump(50);
        }
    }

    void send(const QByteArray& command) {
        m_process.write(command + '\n');
        m_process.waitForBytesWritten(1000);
    }

    double pssMb() const {
        return kilobytesIn(QStringLiteral("/proc/") + QString::number(m_process.processId()) +
                               QStringLiteral("/smaps_rollup"),
                           "Pss:") /
               1024;
    }

    const QByteArray& log() const { return m_log; }

    double rowsPssMb = 0;

private:
    QString m_accessLog;
    QProcess m_process;
    QByteArray m_log;
    qsizetype m_parsed = 0;
    qint64 m_seen = -1;
    QElapsedTimer m_quiet;
};

enum class SyncTrigger { elsewhere, completion };

// Signs in as another device of the large account; its access token, or empty.
QString signInElsewhere(KorvellaServerFixture& server) {
    const korvella::Json credentials = {{"email", largeEmail().toStdString()},
                                        {"password", largePassword().toStdString()}};
    const auto reply =
        server.request("POST", QStringLiteral("/auth/login"), QByteArray::fromStdString(credentials.dump()));
    if (reply.status != 200)
        return {};
    const auto answer = korvella::Json::parse(reply.body.toStdString(), nullptr, false);
    return answer.is_object() ? QString::fromStdString(answer.value("access_token", "")) : QString();
}

// One change and the app's reaction to it, inside one probe window. Returns what failed, if anything.
QString measureOneChange(ProbedApp& app, KorvellaServerFixture& server, const QString& accessLog,
                         const QString& otherDevice, SyncTrigger trigger, int index, QByteArray& figures,
                         int& requests) {
    if (!app.settle(kCycleGapMs, kReactionLimitMs))
        return QStringLiteral("the app did not settle before the change");
    const qint64 offset = logSize(accessLog);
    app.send(trigger == SyncTrigger::elsewhere ? "sync-begin" : "sync-complete-first-row");
    const QByteArray open = app.awaitLine("sync-window-open", 10000);
    const QByteArray id = probeWord(open, "first_row=");
    if (id.isEmpty() || id == "-")
        return QStringLiteral("the probe found no Today row");
    QByteArray reaction;
    if (trigger == SyncTrigger::elsewhere) {
        const korvella::Json patch = {{"title", "Renamed on another device " + std::to_string(index)}};
        const auto reply = server.request("PATCH", QStringLiteral("/tasks/") + QString::fromUtf8(id),
                                          QByteArray::fromStdString(patch.dump()), otherDevice);
        if (reply.status != 200)
            return QStringLiteral("the other device's change answered %1").arg(reply.status);
        reaction = "GET /tasks";
    } else {
        if (probeWord(open, "completing=") != "1")
            return QStringLiteral("the click did not start the completion of ") + QString::fromUtf8(id);
        reaction = "POST /tasks/" + id + "/complete";
    }
    if (!app.awaitRequest(offset, reaction, kReactionLimitMs))
        return QStringLiteral("the app never sent ") + QString::fromUtf8(reaction);
    if (!app.settle(kQuietMs, kReactionLimitMs))
        return QStringLiteral("the app did not settle after the change");
    app.send("sync-end");
    figures = app.awaitLine("sync-window ", 15000);
    if (figures.isEmpty())
        return QStringLiteral("the probe closed no window");
    // The app's requests: the other device's change is not one of them.
    requests = int(logLinesSince(accessLog, offset).size()) - (trigger == SyncTrigger::elsewhere ? 1 : 0);
    return {};
}

void runSync(benchmark::State& state, SyncTrigger trigger) {
    const int tasks = int(state.range(0));
    if (skippedWithoutKeyring(state))
        return;
    KorvellaServerFixture server(QStringLiteral(KORVELLA_BIN_DIR "/korvella-server"));
    QTemporaryDir root;
    const QString accessLog = root.path() + QStringLiteral("/access.log");
    if (const QString failed = prepare(server, accessLog, root.path() + QStringLiteral("/data"), tasks);
        !failed.isEmpty()) {
        state.SkipWithError(("preparing the account failed: " + failed.toStdString()).c_str());
        return;
    }
    const QString live = server.baseUrl().toString();
    if (launchOnce(korvellaBinary(), live, root.path(), accessLog).rowsMs < 0) {
        state.SkipWithError("the first launch painted no Today row");
        return;
    }
    const QString otherDevice = signInElsewhere(server);
    if (otherDevice.isEmpty()) {
        state.SkipWithError("signing in as another device failed");
        return;
    }
    const int changes = trigger == SyncTrigger::elsewhere ? kSyncChanges : kCompletions;
    for (auto _ : state) {
        ProbedApp app(accessLog);
        if (!app.start(live, root.path())) {
            std::fprintf(stderr, "%s\n", app.log().right(2000).constData());
            state.SkipWithError("the probed launch painted no Today row");
            return;
        }
        if (!app.settle(kQuietMs, kLaunchLimitMs)) {
            state.SkipWithError("the probed launch did not settle");
            return;
        }
        const double settledPss = app.pssMb();
        std::vector<double> stalls, cpu, busy, requests;
        int unsettled = 0;
        for (int i = 0; i < changes; ++i) {
            QByteArray figures;
            int sent = 0;
            if (const QString failed =
                    measureOneChange(app, server, accessLog, otherDevice, trigger, i + 1, figures, sent);
                !failed.isEmpty()) {
                std::fprintf(stderr, "%s\n", app.log().right(2000).constData());
                state.SkipWithError(("change " + std::to_string(i + 1) + ": " + failed.toStdString()).c_str());
                return;
            }
            stalls.push_back(probeValue(figures, "longest_stall_ms="));
            cpu.push_back(probeValue(figures, "cpu_ms="));
            busy.push_back(probeValue(figures, "busy_until_ms="));
            requests.push_back(sent);
            if (probeWord(figures, "settled=") != "1")
                ++unsettled;
        }
        using korvella::bench::percentile;
        const double stall = percentile(stalls, 0.5);
        state.counters["longest_stall_ms"] = stall;
        state.counters["longest_stall_max_ms"] = *std::max_element(stalls.begin(), stalls.end());
        state.counters["cpu_ms"] = percentile(cpu, 0.5);
        state.counters["busy_ms"] = percentile(busy, 0.5);
        state.counters["requests"] = percentile(requests, 0.5);
        state.counters["rows_pss_mb"] = app.rowsPssMb;
        state.counters["settled_pss_mb"] = settledPss;
        if (trigger == SyncTrigger::elsewhere)
            state.counters["pss_after_10_syncs_mb"] = app.pssMb();
        // Windows the probe closed at its 10 s limit without the process going idle.
        if (unsettled > 0)
            state.counters["unsettled"] = unsettled;
        // Where each change's time and requests went: the app's log with the probe's lines, then the stand-in's.
        if (const QString keep = qEnvironmentVariable("KORVELLA_BENCH_LOG"); !keep.isEmpty()) {
            QFile file(keep);
            QFile server(accessLog);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && server.open(QIODevice::ReadOnly))
                file.write(app.log() + "# the stand-in\n" + server.readAll());
        }
        state.SetIterationTime(stall / 1e3);
    }
}

void BM_LargeLive(benchmark::State& state) {
    runLarge(state, Reach::live);
}
void BM_LargeUnreachable(benchmark::State& state) {
    runLarge(state, Reach::unreachable);
}
void BM_LargeTasksHeld(benchmark::State& state) {
    runLarge(state, Reach::tasksHeld);
}
void BM_LargeSyncChange(benchmark::State& state) {
    runSync(state, SyncTrigger::elsewhere);
}
void BM_LargeCompletion(benchmark::State& state) {
    runSync(state, SyncTrigger::completion);
}

} // namespace

BENCHMARK(BM_LargeLive)
    ->Arg(200)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(50000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeUnreachable)
    ->Arg(200)
    ->Arg(10000)
    ->Arg(50000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeTasksHeld)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeSyncChange)
    ->Arg(200)
    ->Arg(10000)
    ->Arg(20000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeCompletion)->Arg(200)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return korvella::bench::runSignedInBenchmarks(argc, argv);
}
