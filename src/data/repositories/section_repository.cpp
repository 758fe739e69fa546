#include "data/repositories/section_repository.h"

#include "data/repositories/repository_calls.h"

namespace korvella {
namespace {

Section readSectionRecord(const Json& json) {
    return Section::fromJson(json);
}

QString sectionPath(const QString& id) {
    return pathWithId(QStringLiteral("/sections"), id);
}

RequestQuery sectionsQuery(const QString& projectId) {
    return {{QStringLiteral("project_id"), projectId}};
}

Json sectionReorderBody(const QString& projectId, const QStringList& ids) {
    Json body = Json::object();
    body["project_id"] = projectId.toStdString();
    body["section_ids"] = idListJson(ids);
    return body;
}

} // namespace

QCoro::Task<QList<Section>> SectionRepository::getSections(QString projectId, std::shared_ptr<CancelToken> cancel) {
    auto get = sendApiRequest(m_client, QStringLiteral("GET"), QStringLiteral("/sections"), sectionsQuery(projectId),
                              std::nullopt, std::move(cancel));
    HttpResponse response = co_await get;
    co_return readResponseList(response.data, &readSectionRecord, QStringLiteral("SectionRepository.getSections"));
}

QCoro::Task<Section> SectionRepository::createSection(CreateSectionRequest request, std::shared_ptr<CancelToken> cancel,
                                                      std::optional<QString> idempotencyKey) {
    auto post = sendApiRequest(m_client, QStringLiteral("POST"), QStringLiteral("/sections"), {}, request.toJson(),
                               std::move(cancel), idempotencyHeaders(idempotencyKey));
    HttpResponse response = co_await post;
    co_return readResponseObject(response.data, &readSectionRecord, QStringLiteral("SectionRepository.createSection"));
}

QCoro::Task<Section> SectionRepository::getSection(QString sectionId, std::shared_ptr<CancelToken> cancel) {
    auto get =
        sendApiRequest(m_client, QStringLiteral("GET"), sectionPath(sectionId), {}, std::nullopt, std::move(cancel));
    HttpResponse response = co_await get;
    co_return readResponseObject(response.data, &readSectionRecord, QStringLiteral("SectionRepository.getSection"));
}

QCoro::Task<Section> SectionRepository::updateSection(QString sectionId, UpdateSectionRequest request,
                                                      std::shared_ptr<CancelToken> cancel) {
    auto put = sendApiRequest(m_client, QStringLiteral("PUT"), sectionPath(sectionId), {}, request.toJson(),
                              std::move(cancel));
    HttpResponse response = co_await put;
    co_return readResponseObject(response.data, &readSectionRecord, QStringLiteral("SectionRepository.updateSection"));
}

QCoro::Task<> SectionRepository::deleteSection(QString sectionId, std::shared_ptr<CancelToken> cancel) {
    auto del =
        sendApiRequest(m_client, QStringLiteral("DELETE"), sectionPath(sectionId), {}, std::nullopt, std::move(cancel));
    co_await del;
}

QCoro::Task<> SectionRepository::reorderSections(QString projectId, QStringList sectionIds,
                                                 std::shared_ptr<CancelToken> cancel) {
    auto post = sendApiRequest(m_client, QStringLiteral("POST"), QStringLiteral("/sections/reorder"), {},
                               sectionReorderBody(projectId, sectionIds), std::move(cancel));
    co_await post;
}

} // namespace korvella
