#include "core/platform/crash_reporter.h"

#include "core/async/detached.h"
#include "core/network/api_error.h"

#include <QDateTime>
#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#ifndef KORVELLA_CRASH_DSN
#define KORVELLA_CRASH_DSN ""
#endif

namespace korvella {

MechanismWrappedError::MechanismWrappedError(std::exception_ptr error, QString mechanism)
    : std::runtime_error("wrapped error")
    , m_error(std::move(error))
    , m_mechanism(std::move(mechanism)) {}

std::optional<CrashEvent> crashReportBeforeSend(CrashEvent event) {
    std::exception_ptr error = event.throwable;
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const MechanismWrappedError& wrapped) {
        error = wrapped.error();
    } catch (...) {
    }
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

CrashReporter::CrashReporter(Options options)
    : m_options(std::move(options)) {}

CrashReporter::~CrashReporter() {
    setNonFatalReporter({});
}

CrashReporter::Options CrashReporter::buildOptions() {
    Options options;
    options.dsn = QString::fromUtf8(KORVELLA_CRASH_DSN);
    options.reportFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/Korvella/crash_reports");
    return options;
}

QStringList CrashReporter::breadcrumbs() const {
    return m_breadcrumbs ? m_breadcrumbs->lines() : QStringList();
}

int CrashReporter::run(const std::function<int()>& runner) {
    m_breadcrumbs = std::make_unique<BreadcrumbBuffer>(100);
    setNonFatalReporter([this](const QString& source, std::exception_ptr error) { capture(std::move(error), source); });
    try {
        return runner();
    } catch (...) {
        capture(std::current_exception(), QStringLiteral("uncaught"));
        throw;
    }
}

bool CrashReporter::capture(std::exception_ptr error, const QString& source) {
    CrashEvent event;
    event.message = errorText(error);
    event.throwable = std::move(error);
    event.source = source;
    event.breadcrumbs = breadcrumbs();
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
    QSaveFile file(m_options.reportFolder + QLatin1Char('/') +
                   QString::fromStdString(report["event_id"].get<std::string>()) + QStringLiteral(".json"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray::fromStdString(report.dump(2)));
    return file.commit();
}

} // namespace korvella
