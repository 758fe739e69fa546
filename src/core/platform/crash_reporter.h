#pragma once

#include "core/json/json.h"
#include "core/log/log.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace korvella {

// An error as the crash client saw it: the original error together with how it was caught.
class MechanismWrappedError : public std::runtime_error {
public:
    MechanismWrappedError(std::exception_ptr error, QString mechanism);
    const std::exception_ptr& error() const { return m_error; }
    const QString& mechanism() const { return m_mechanism; }

private:
    std::exception_ptr m_error;
    QString m_mechanism;
};

// One report before it leaves the process.
struct CrashEvent {
    std::exception_ptr throwable;
    QString message;
    QString source;
    QString environment = QStringLiteral("production");
    QStringList breadcrumbs;
};

// Drops what is not a crash: an ApiError with status 409 or the message "OFFLINE_QUEUED", also when wrapped.
std::optional<CrashEvent> crashReportBeforeSend(CrashEvent event);

// The crash-report client: keeps breadcrumbs from the log, filters each event, and sends it to the DSN of
// the build. Without a DSN nothing is sent and each report is written to a local folder instead.
class CrashReporter {
public:
    struct Options {
        QString dsn;          // empty: nothing is sent
        QString reportFolder; // where reports go when nothing is sent
        double tracesSampleRate = 0.1;
        std::function<std::optional<CrashEvent>(CrashEvent)> beforeSend = crashReportBeforeSend;
        // Delivers a report to the DSN; absent: reports are kept locally.
        std::function<bool(const Json& report)> sender;
        // While `run` runs and after: a report for every fatal signal (FatalSignalReports), into reportFolder.
        bool fatalSignals = false;
    };

    // What a start found of earlier runs that ended in a fatal signal.
    struct KeptCrash {
        int count = 0;
        QString message;    // the last one's, as "SIGABRT (aborted)"
        QString reportPath; // where the last one is kept; empty when it was sent
    };

    explicit CrashReporter(Options options);
    ~CrashReporter();

    // Options from the build: the DSN setting and <application-support>/crash_reports.
    static Options buildOptions();

    // Starts the client (breadcrumbs, the non-fatal reporter of detached tasks, the fatal signals' reports) and
    // runs `runner` under it: an exception escaping it is reported and rethrown.
    int run(const std::function<int()>& runner);
    // The client whose `run` is running; null outside one.
    static CrashReporter* current();

    // Takes in the reports that earlier runs wrote as they ended in a fatal signal: each is sent when there is a
    // DSN (and removed once sent), else kept in the folder as an ordinary report. What it found, once; the main
    // window's start calls it, so a secondary window never takes the main window's notice.
    std::optional<KeptCrash> takeInFatalReports();
    // What the start tells the user of them.
    static QString keptCrashNotice(const KeptCrash& crash);

    // Returns true when the event passed the filter and was delivered or written.
    bool capture(std::exception_ptr error, const QString& source);

    const Options& options() const { return m_options; }
    QStringList breadcrumbs() const;
    static Json toJson(const CrashEvent& event);

private:
    bool deliver(const CrashEvent& event);

    Options m_options;
    std::unique_ptr<BreadcrumbBuffer> m_breadcrumbs;
};

} // namespace korvella
