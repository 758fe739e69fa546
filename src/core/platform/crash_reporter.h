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
    };

    explicit CrashReporter(Options options);
    ~CrashReporter();

    // Options from the build: the DSN setting and <application-support>/crash_reports.
    static Options buildOptions();

    // Starts the client (breadcrumbs, the non-fatal reporter of detached tasks) and runs `runner` under it:
    // an exception escaping it is reported and rethrown.
    int run(const std::function<int()>& runner);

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
