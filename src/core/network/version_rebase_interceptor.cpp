#include "core/network/version_rebase_interceptor.h"

#include "core/log/log.h"
#include "core/network/api_client.h"
#include "core/network/request_paths.h"
#include "core/network/write_targets.h"

namespace korvella {

namespace {
const QString kIdempotencyKey = QStringLiteral("Idempotency-Key");
const QString kRebaseMark = QStringLiteral("-v");
} // namespace

QCoro::Task<HttpResponse> OwnVersionRecorder::send(HttpRequest request) {
    const bool write = requestPaths::isWriteMethod(request.method);
    const QStringList targets = write ? writeTargets(request) : QStringList();
    const auto queue = m_queue;
    auto sending = m_inner->send(std::move(request));
    HttpResponse response = co_await sending;
    if (queue && !targets.isEmpty() && response.statusCode >= 200 && response.statusCode < 300) {
        for (const RecordVersion& record : answeredVersions(response.data, targets)) {
            queue->recordOwnVersion(record.id, record.version);
        }
    }
    co_return response;
}

QString rebasedIdempotencyKey(const QString& key, qint64 version) {
    // The first key's own form has no "-v": a rebase of a rebased write derives from the first key again.
    const qsizetype mark = key.indexOf(kRebaseMark);
    const QString first = mark < 0 ? key : key.left(mark);
    return first + kRebaseMark + QString::number(version);
}

QCoro::Task<ErrorStep> VersionRebaseInterceptor::onError(TransportFailure failure) {
    if (!m_queue || failure.statusCode() != 409 || !failure.response() ||
        !requestPaths::isWriteMethod(failure.request().method)) {
        co_return ErrorStep::next(std::move(failure));
    }
    const HttpRequest& request = failure.request();
    const std::optional<qint64> expected = expectedVersionOf(request.data);
    const std::optional<RecordVersion> server = conflictCopyVersion(failure.response()->data);
    if (!expected || !server || server->version == *expected || !writeTargets(request).contains(server->id) ||
        !m_queue->isOwnVersion(server->id, server->version)) {
        co_return ErrorStep::next(std::move(failure));
    }
    HttpRequest again = request;
    (*again.data)["expected_version"] = server->version;
    if (const auto key = again.headers.value(kIdempotencyKey)) {
        again.headers.set(kIdempotencyKey, rebasedIdempotencyKey(*key, server->version));
    }
    logLine(QStringLiteral("[Offline] ") + again.method + QLatin1Char(' ') + again.pathPart() +
            QStringLiteral(" was made on version %1; the server holds this client's own version %2, sending it on that")
                .arg(*expected)
                .arg(server->version));
    const auto transport = m_transport;
    try {
        HttpResponse response = co_await sendChecked(*transport, std::move(again));
        co_return ErrorStep::resolve(std::move(response));
    } catch (TransportFailure& rebasedFailure) {
        // A network failure is queued by the next step as the rebased write; a 409 now is a real conflict.
        co_return ErrorStep::next(std::move(rebasedFailure));
    }
}

} // namespace korvella
