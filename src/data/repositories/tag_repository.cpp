#include "data/repositories/tag_repository.h"

#include "core/json/json.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/network/transport_failure.h"

#include <QUrl>

namespace korvella {
namespace {

// The id is one path segment: a "/" or "?" inside it must not reach another route.
QString taskTagsPath(const QString& taskId) {
    return QStringLiteral("/tags/task/") + QString::fromLatin1(QUrl::toPercentEncoding(taskId));
}

Json tagIdsBody(const QStringList& tagIds) {
    Json ids = Json::array();
    for (const QString& id : tagIds)
        ids.push_back(id.toStdString());
    Json body = Json::object();
    body["tag_ids"] = std::move(ids);
    return body;
}

} // namespace

QCoro::Task<> TagRepository::setTaskTags(QString taskId, QStringList tagIds, std::shared_ptr<CancelToken> cancel) {
    const auto client = m_client;
    QString path = taskTagsPath(taskId);
    Json body = tagIdsBody(tagIds);
    RequestOptions options;
    options.cancelToken = std::move(cancel);
    try {
        auto put = client->put(std::move(path), std::move(body), std::move(options));
        co_await put;
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
}

} // namespace korvella
