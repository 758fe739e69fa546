// A process that ends in a fatal signal leaves one report, written by the signal handler alone, and still ends
// by that signal; the next start takes the report in (kept, or sent when there is a DSN) and says so once.
#include "core/platform/crash_reporter.h"
#include "core/platform/fatal_signal_reports.h"
#include "support/log_capture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <sys/mman.h>

namespace korvella {
namespace {

// The death test's child runs the test again from its start; it finds the parent's folder here.
constexpr const char* fatalReportFolderVariable = "KORVELLA_TEST_FATAL_REPORT_FOLDER";

// Runs in the death test's child only. The handlers go in first, then two lines are logged that
// the parent looks for as the report's last breadcrumbs; the second holds characters that JSON
// must escape and one outside ASCII. Abort and the memory fault are brought about for real, the
// other signals are raised.
void endWithSignal(int number) {
    FatalSignalReports::install(qEnvironmentVariable(fatalReportFolderVariable));
    logLine(QStringLiteral("[Sync] cycle started"));
    logLine(QStringLiteral("a \"quoted\" line,\ta tab and \u00fc"));
    if (number == SIGABRT) {
        std::abort();
    } else if (number == SIGSEGV) {
        // A real fault, as a stray pointer makes one.
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
    } else {
        std::raise(number);
    }
}

// An unreadable file gives null and broken JSON gives a discarded value instead of an exception.
// Neither is an object, so the caller's is_object check catches both.
Json readFatalReport(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Json();
    return Json::parse(file.readAll().toStdString(), nullptr, false);
}

struct FatalSignalCase {
    const char* name;
    int number;
    // Only the start of the message: after a fault an address follows that differs from run to
    // run.
    const char* message;
};

class FatalSignalReport : public ::testing::TestWithParam<FatalSignalCase> {};

TEST_P(FatalSignalReport, TheProcessLeavesOneReportAndTheNextStartKeepsItAndSaysSo) {
    // In this style the child is a fresh start of the test program that runs this test again up to
    // EXPECT_EXIT, so everything before that line happens in both processes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::optional<QTemporaryDir> parentFolder;
    // Only the parent finds the variable unset. It makes the folder, owns it and passes its path
    // on through the environment; the child leaves parentFolder empty and writes into the parent's
    // folder.
    if (!qEnvironmentVariableIsSet(fatalReportFolderVariable)) {
        parentFolder.emplace();
        qputenv(fatalReportFolderVariable, parentFolder->path().toUtf8());
    }
    const QString folder = qEnvironmentVariable(fatalReportFolderVariable);
    // Passes only if the child was ended by this very signal; a normal exit, whatever its code,
    // fails. The empty pattern accepts any error output.
    EXPECT_EXIT(endWithSignal(GetParam().number), ::testing::KilledBySignal(GetParam().number), "");
    // Without this the next signal's run would take itself for a child and look for a folder that
    // is already removed.
    qunsetenv(fatalReportFolderVariable);

    const QStringList pending =
        QDir(folder).entryList({QStringLiteral("*") + QLatin1String(FatalSignalReports::pendingSuffix)}, QDir::Files);
    ASSERT_EQ(pending.size(), 1) << QDir(folder).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
    const Json report = readFatalReport(folder + QLatin1Char('/') + pending.first());
    ASSERT_TRUE(report.is_object()) << "the report is whole JSON";
    EXPECT_EQ(QString::fromStdString(report["event_id"].get<std::string>()) +
                  QLatin1String(FatalSignalReports::pendingSuffix),
              pending.first());
    EXPECT_EQ(report["level"], "fatal");
    EXPECT_EQ(report["environment"], "production");
    EXPECT_EQ(report["signal"], GetParam().number);
    EXPECT_TRUE(QString::fromStdString(report["message"].get<std::string>()).startsWith(GetParam().message))
        << report["message"];
    const QDateTime written =
        QDateTime::fromString(QString::fromStdString(report["timestamp"].get<std::string>()), Qt::ISODateWithMs);
    ASSERT_TRUE(written.isValid()) << report["timestamp"];
    // A day either way is enough to show that the date was worked out correctly, without depending
    // on how long the run took.
    EXPECT_LT(std::abs(written.secsTo(QDateTime::currentDateTimeUtc())), 24 * 3600);
    const Json& crumbs = report["breadcrumbs"];
    ASSERT_TRUE(crumbs.is_array());
    // Earlier log lines may be in the list as well, so only the last two are compared; the newest
    // comes last.
    ASSERT_GE(crumbs.size(), 2u);
    EXPECT_EQ(crumbs[crumbs.size() - 2], "[Sync] cycle started");
    EXPECT_EQ(crumbs.back(), "a \"quoted\" line,\ta tab and \u00fc");

    // The next start.
    CrashReporter::Options options;
    options.reportFolder = folder;
    // No DSN is set, so the report is kept in the folder and not sent.
    CrashReporter reporter(options);
    test::ScopedLogCapture log;
    std::optional<CrashReporter::KeptCrash> kept;
    std::optional<CrashReporter::KeptCrash> again;
    reporter.run([&] {
        kept = CrashReporter::current()->takeInFatalReports();
        // The first call has already taken the report in, so the second must find nothing, even
        // within the same run.
        again = CrashReporter::current()->takeInFatalReports();
        return 0;
    });
    ASSERT_TRUE(kept);
    EXPECT_FALSE(again) << "said once";
    EXPECT_EQ(kept->count, 1);
    EXPECT_TRUE(kept->message.startsWith(QLatin1String(GetParam().message)));
    // Taking a report in changes the ending after the event id from the pending suffix to ".json",
    // which keeps it from being counted again at a later start.
    EXPECT_EQ(kept->reportPath, folder + QLatin1Char('/') +
                                    QString::fromStdString(report["event_id"].get<std::string>()) +
                                    QStringLiteral(".json"));
    EXPECT_EQ(readFatalReport(kept->reportPath), report) << "kept as it was written";
    EXPECT_TRUE(log.containsPart(QStringLiteral("[CrashReporter] the last run ended with ") + kept->message +
                                 QStringLiteral("; its report was kept: ") + kept->reportPath));
    EXPECT_EQ(CrashReporter::keptCrashNotice(*kept),
              QStringLiteral("Korvella quit unexpectedly last time. A crash report was kept."));
}

// The names become part of the test names through the function at the end, so they must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Signals, FatalSignalReport,
    ::testing::Values(FatalSignalCase{"Abort", SIGABRT, "SIGABRT (aborted)"},
                      FatalSignalCase{"Fault", SIGSEGV, "SIGSEGV (segmentation fault) at 0x"},
                      FatalSignalCase{"BusError", SIGBUS, "SIGBUS (bus error)"},
                      FatalSignalCase{"IllegalInstruction", SIGILL, "SIGILL (illegal instruction)"},
                      FatalSignalCase{"ArithmeticError", SIGFPE, "SIGFPE (arithmetic error)"}),
    [](const ::testing::TestParamInfo<FatalSignalCase>& info) { return std::string(info.param.name); });

// With a DSN the reports of earlier crashes are sent and then removed; one the sender refuses is kept.
TEST(FatalSignalReport, WithADsnTheNextStartSendsThemAndKeepsOnlyWhatCouldNotBeSent) {
    struct Case {
        bool delivered;
        const char* notice;
    };
    for (const Case& c : {Case{true, "Korvella quit unexpectedly 2 times. The crash reports were sent."},
                          Case{false, "Korvella quit unexpectedly 2 times. The crash reports were kept."}}) {
        SCOPED_TRACE(c.delivered ? "delivered" : "refused");
        QTemporaryDir folder;
        // Two reports, so that the notice has to count them; the single crash above has a wording
        // of its own.
        for (const char* id : {"a1", "b2"}) {
            QFile file(folder.path() + QLatin1Char('/') + QLatin1String(id) +
                       QLatin1String(FatalSignalReports::pendingSuffix));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArrayLiteral("{\"event_id\": \"") + id +
                       QByteArrayLiteral("\", \"message\": \"SIGSEGV (segmentation fault)\"}"));
        }
        CrashReporter::Options options;
        options.reportFolder = folder.path();
        options.dsn = QStringLiteral("https://key@reports.invalid/1");
        QStringList sent;
        // Stands in for the network: it notes the event id and answers whether the report was
        // delivered. It captures locals by reference, which outlive the reporter because they are
        // declared before it.
        options.sender = [&sent, &c](const Json& report) {
            sent << QString::fromStdString(report["event_id"].get<std::string>());
            return c.delivered;
        };
        CrashReporter reporter(options);
        std::optional<CrashReporter::KeptCrash> kept;
        reporter.run([&] {
            kept = reporter.takeInFatalReports();
            return 0;
        });
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->count, 2);
        // The order in which the reports are sent is not part of the check.
        sent.sort();
        EXPECT_EQ(sent, (QStringList{QStringLiteral("a1"), QStringLiteral("b2")}));
        EXPECT_EQ(CrashReporter::keptCrashNotice(*kept), QString::fromLatin1(c.notice));
        const QStringList left = QDir(folder.path()).entryList(QDir::Files, QDir::Name);
        // Sent reports leave the folder empty. Refused ones stay under their ".json" names, so
        // they are no longer pending either.
        const QStringList expected =
            c.delivered ? QStringList() : QStringList{QStringLiteral("a1.json"), QStringLiteral("b2.json")};
        EXPECT_EQ(left, expected);
    }
}

} // namespace
} // namespace korvella
