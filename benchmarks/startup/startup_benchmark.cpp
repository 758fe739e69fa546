// Cold start to the first painted frame (the program's "first-frame" line) under the offscreen platform, each a fresh
// process, measured side by side: a bare Qt Widgets program showing one window; korvella signed out
// (--exit-after-first-frame); and korvella signed in, with its session in a private test keyring and its entity cache
// present, to the first paint of the main frame (--exit-after-main-frame). The korvella cases report their peak
// resident memory after that frame as the counter rss_mb.
//
// The signed-in case needs a Secret Service: without one on the session bus the benchmark runs itself again
// inside a private D-Bus session with a throw-away keyring (scripts/with-test-keyring).
// With QT_LOGGING_RULES and QT_MESSAGE_PATTERN="%{time process} %{message}" in the environment and KORVELLA_BENCH_LOG
// naming a file, the last run's timed log is kept there.
#include "signed_in_seed.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

QTemporaryDir& home() {
    static QTemporaryDir dir;
    return dir;
}

QTemporaryDir& signedInHome() {
    static QTemporaryDir dir;
    return dir;
}

QProcessEnvironment environment(const QString& root) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    return env;
}

// Runs the program once and times it from the start of the process to its "first-frame" line (its shut-down is
// not part of the figure); returns its peak memory in MB when it printed one.
double runOnce(benchmark::State& state, const QString& program, const QStringList& arguments, const QString& root) {
    QProcess process;
    process.setProcessEnvironment(environment(root));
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
    state.SetIterationTime(toFrameNs < 0 ? 0.0 : double(toFrameNs) / 1e9);
    // KORVELLA_BENCH_LOG names a file that keeps the last run's log, to see where its time went.
    if (const QString keep = qEnvironmentVariable("KORVELLA_BENCH_LOG"); !keep.isEmpty()) {
        QFile file(keep);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(log);
    }
    if (!finished || process.exitCode() != 0 || toFrameNs < 0) {
        process.kill();
        process.waitForFinished();
        // The end of its log says where it stopped.
        std::fprintf(stderr, "%s\n[finished %d, crashed %d, exit code %d]\n", log.right(2000).constData(),
                     int(finished), int(process.exitStatus() == QProcess::CrashExit), process.exitCode());
        state.SkipWithError("the program did not start and quit cleanly");
        return 0;
    }
    static const QRegularExpression rss(QStringLiteral("first-frame rss_kb=(\\d+)"));
    const auto match = rss.match(QString::fromUtf8(log));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : 0;
}

void BM_BareQtWindow(benchmark::State& state) {
    for (auto _ : state)
        runOnce(state, QStringLiteral(KORVELLA_BIN_DIR "/startup_bare_window"), {}, home().path());
}

void BM_KorvellaColdStart(benchmark::State& state) {
    double rss = 0;
    for (auto _ : state)
        rss = runOnce(state, QStringLiteral(KORVELLA_BIN_DIR "/korvella"), {QStringLiteral("--exit-after-first-frame")},
                      home().path());
    state.counters["rss_mb"] = rss;
}

void BM_KorvellaSignedInColdStart(benchmark::State& state) {
    if (!korvella::bench::secretServiceAnswers()) {
        state.SkipWithError("no Secret Service on the session bus and no private keyring could be started");
        return;
    }
    static const QString seeded =
        korvella::bench::seedSignedInClient(signedInHome().path() + QStringLiteral("/data"), 200);
    if (!seeded.isEmpty()) {
        state.SkipWithError(("seeding the signed-in client failed: " + seeded.toStdString()).c_str());
        return;
    }
    // No server listens on the discard port, so nothing on the way to the first frame waits for one.
    const QStringList arguments{QStringLiteral("--exit-after-main-frame"), QStringLiteral("--server-url"),
                                QStringLiteral("http://127.0.0.1:9")};
    double rss = 0;
    for (auto _ : state)
        rss = runOnce(state, QStringLiteral(KORVELLA_BIN_DIR "/korvella"), arguments, signedInHome().path());
    state.counters["rss_mb"] = rss;
}

// Runs this benchmark again inside a private D-Bus session with a throw-away keyring; returns only when that
// cannot be done.
void rerunInsidePrivateKeyring(int argc, char** argv) {
    if (qEnvironmentVariableIsSet("KORVELLA_BENCH_PRIVATE_KEYRING"))
        return;
    const QString session = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    const QString keyring = QStringLiteral(KORVELLA_SOURCE_DIR "/scripts/with-test-keyring");
    if (session.isEmpty() || !QFileInfo(keyring).isExecutable())
        return;
    qputenv("KORVELLA_BENCH_PRIVATE_KEYRING", "1");
    std::vector<QByteArray> storage{session.toLocal8Bit(), QByteArrayLiteral("--"), keyring.toLocal8Bit()};
    storage.push_back(QCoreApplication::applicationFilePath().toLocal8Bit());
    for (int i = 1; i < argc; ++i)
        storage.emplace_back(argv[i]);
    std::vector<char*> args;
    for (QByteArray& a : storage)
        args.push_back(a.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
}

} // namespace

BENCHMARK(BM_BareQtWindow)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_KorvellaColdStart)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_KorvellaSignedInColdStart)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // On success this process is replaced; otherwise the signed-in case reports why it is skipped.
    if (!korvella::bench::secretServiceAnswers())
        rerunInsidePrivateKeyring(argc, argv);
    // Inside the private session the keyring daemon may still be registering.
    QElapsedTimer waited;
    waited.start();
    while (qEnvironmentVariableIsSet("KORVELLA_BENCH_PRIVATE_KEYRING") && !korvella::bench::secretServiceAnswers() &&
           waited.elapsed() < 5000)
        QThread::msleep(50);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
