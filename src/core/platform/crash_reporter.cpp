/*
 * Turns exceptions, and the files left behind by fatal signals, into crash reports that are either
 * sent or kept in a folder. An error reaches capture from the handler for detached tasks, from the
 * catch in run, or from a direct call; it becomes a CrashEvent, passes the beforeSend filter and
 * goes on to deliver as JSON. Files from earlier runs skip that filter: takeInFatalReports gives
 * their JSON straight to the sender or renames them. Breadcrumbs exist only once run has been
 * called.
 */
#include "core/platform/crash_reporter.h"

#include "core/async/detached.h"
#include "core/network/api_error.h"
#include "core/platform/fatal_signal_reports.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <utility>

#ifndef KORVELLA_CRASH_DSN
#define KORVELLA_CRASH_DSN ""
#endif

namespace korvella {

MechanismWrappedError::MechanismWrappedError(std::exception_ptr error, QString mechanism)
    : std::runtime_error("wrapped error")
    , m_error(std::move(error))
    , m_mechanism(std::move(mechanism)) {}

// Rethrowing is how the type behind an exception_ptr is learned, so this throws up to twice: once
// to unwrap a MechanismWrappedError by one level, once to look for an ApiError. Only the local
// copy is unwrapped; a returned event keeps its throwable as it came.
std::optional<CrashEvent> crashReportBeforeSend(CrashEvent event) {
    std::exception_ptr error = event.throwable;
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const MechanismWrappedError& wrapped) {
        error = wrapped.error();
    } catch (...) {
    }
    // The null check matters because rethrowing a null exception_ptr is undefined. An ApiError
    // with status 500 and some other message falls through to the return, as does an error of
    // another type.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiError& apiError) {
        if (apiError.statusCode() == 409 || apiError.message() == QLatin1String("OFFLINE_QUEUED"))
            return std::nullopt;
    } catch (...) {
    }
    return event;
}

namespace {

CrashReporter*& runningReporter() {
    static CrashReporter* reporter = nullptr;
    return reporter;
}

} // namespace

CrashReporter::CrashReporter(Options options)
    : m_options(std::move(options)) {}

CrashReporter::~CrashReporter() {
    // The handler set in run holds a raw this, so it has to go before the object does.
    setNonFatalReporter({});
}

// Leaves sender unset: until the caller adds one, deliver writes to reportFolder whatever the DSN
// is.
CrashReporter::Options CrashReporter::buildOptions() {
    Options options;
    options.dsn = QString::fromUtf8(KORVELLA_CRASH_DSN);
    options.reportFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/Korvella/crash_reports");
    options.fatalSignals = true;
    return options;
}

QStringList CrashReporter::breadcrumbs() const {
    return m_breadcrumbs ? m_breadcrumbs->lines() : QStringList();
}

int CrashReporter::run(const std::function<int()>& runner) {
    // Made before the handler below, so an error it captures finds a buffer to take lines from. A
    // second run starts with a new one.
    m_breadcrumbs = std::make_unique<BreadcrumbBuffer>(100);
    setNonFatalReporter([this](const QString& source, std::exception_ptr error) { capture(std::move(error), source); });
    // Left installed after the run: a crash in the teardown that follows is reported too.
    if (m_options.fatalSignals && !FatalSignalReports::install(m_options.reportFolder, QStringLiteral("production")))
        logLine(QStringLiteral("[CrashReporter] no reports of fatal signals: the folder ") + m_options.reportFolder +
                QStringLiteral(" could not be made"));
    // Remembers the reporter of an enclosing run, so a nested run hands current() back to it on
    // both ways out.
    CrashReporter* const outer = std::exchange(runningReporter(), this);
    try {
        const int code = runner();
        runningReporter() = outer;
        return code;
    } catch (...) {
        runningReporter() = outer;
        capture(std::current_exception(), QStringLiteral("uncaught"));
        throw;
    }
}

CrashReporter* CrashReporter::current() {
    return runningReporter();
}

std::optional<CrashReporter::KeptCrash> CrashReporter::takeInFatalReports() {
    // An empty path would make QDir list the working directory.
    if (m_options.reportFolder.isEmpty())
        return std::nullopt;
    const QString suffix = QString::fromLatin1(FatalSignalReports::pendingSuffix);
    // QDir::Time puts the newest first and Reversed turns that round, so the loop ends on the
    // newest crash, whose message and path are the ones left in kept.
    const QFileInfoList pending =
        QDir(m_options.reportFolder)
            .entryInfoList({QStringLiteral("*") + suffix}, QDir::Files, QDir::Time | QDir::Reversed);
    if (pending.isEmpty())
        return std::nullopt;
    KeptCrash kept;
    for (const QFileInfo& info : pending) {
        const QString path = info.filePath();
        Json report;
        {
            // The inner block closes the file before it is removed or renamed, which Windows can
            // refuse while it is open.
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                report = Json::parse(file.readAll().toStdString(), nullptr, false);
        }
        // Parsing runs without exceptions: broken text gives a discarded value, and a file that
        // did not open leaves null. Neither is an object, so such a report is never sent, yet it
        // is still counted and kept.
        const bool readable = report.is_object();
        QString message = QStringLiteral("a fatal signal");
        if (readable && report.contains("message") && report["message"].is_string())
            message = QString::fromStdString(report["message"].get<std::string>());
        const bool sent = readable && !m_options.dsn.isEmpty() && m_options.sender && m_options.sender(report);
        QString keptAt;
        if (sent) {
            QFile::remove(path);
        } else {
            // Without the pending suffix a later start no longer lists the file, so one crash is
            // announced once.
            keptAt = path.chopped(suffix.size()) + QStringLiteral(".json");
            // Left pending when it cannot move: the next start tries again.
            if (!QFile::rename(path, keptAt))
                keptAt = path;
        }
        ++kept.count;
        kept.message = message;
        kept.reportPath = keptAt;
    }
    logLine(QStringLiteral("[CrashReporter] the last run ended with ") + kept.message +
            (kept.reportPath.isEmpty() ? QStringLiteral("; its report was sent")
                                       : QStringLiteral("; its report was kept: ") + kept.reportPath));
    return kept;
}

QString CrashReporter::keptCrashNotice(const KeptCrash& crash) {
    const QString where = crash.reportPath.isEmpty() ? QStringLiteral("sent") : QStringLiteral("kept");
    if (crash.count > 1)
        return QStringLiteral("Korvella quit unexpectedly %1 times. The crash reports were %2.")
            .arg(crash.count)
            .arg(where);
    return QStringLiteral("Korvella quit unexpectedly last time. A crash report was %1.").arg(where);
}

bool CrashReporter::capture(std::exception_ptr error, const QString& source) {
    CrashEvent event;
    // Has to come before the next line, which moves error away.
    event.message = errorText(error);
    event.throwable = std::move(error);
    event.source = source;
    event.breadcrumbs = breadcrumbs();
    // With no filter set the event passes as it is. A false result can mean either dropped by the
    // filter or not delivered.
    std::optional<CrashEvent> filtered =
        m_options.beforeSend ? m_options.beforeSend(std::move(event)) : std::optional(event);
    if (!filtered)
        return false;
    return deliver(*filtered);
}

Json CrashReporter::toJson(const CrashEvent& event) {
    Json report = Json::object();
    report["event_id"] = QUuid::createUuid().toString(QUuid::WithoutBraces).remove(QLatin1Char('-')).toStdString();
    report["timestamp"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    report["environment"] = event.environment.toStdString();
    report["source"] = event.source.toStdString();
    report["message"] = event.message.toStdString();
    Json crumbs = Json::array();
    for (const QString& line : event.breadcrumbs)
        crumbs.push_back(line.toStdString());
    report["breadcrumbs"] = std::move(crumbs);
    return report;
}

bool CrashReporter::deliver(const CrashEvent& event) {
    const Json report = toJson(event);
    if (!m_options.dsn.isEmpty() && m_options.sender)
        return m_options.sender(report);
    if (m_options.reportFolder.isEmpty() || !QDir().mkpath(m_options.reportFolder))
        return false;
    // QSaveFile writes to a temporary file and renames it in commit, which fails if an earlier
    // write did. So the write needs no check of its own, and no half-written report appears under
    // the final name.
    QSaveFile file(m_options.reportFolder + QLatin1Char('/') +
                   QString::fromStdString(report["event_id"].get<std::string>()) + QStringLiteral(".json"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray::fromStdString(report.dump(2)));
    return file.commit();
}

} // namespace korvella
