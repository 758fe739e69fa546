/*
 * Sends the requests about memories, the feedback on them, and the items and dates kept out of
 * them. Paths start from kMemoriesPath, and ids, dates and kinds pass through memoryPathSegment
 * before they join one, so a refused value throws before sendApiRequest is reached. Methods that
 * return a value parse response.data after the suspension; the others await the request only to
 * learn of its success or failure. Reading is uneven on purpose of the result: single objects go
 * to the object reader, while the two lists and the removed count fall back to empty or 0 when the
 * expected member is absent.
 */
#include "data/repositories/memory_repository.h"

#include "core/json/json.h"
#include "core/log/log.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/network/response_readers.h"
#include "data/repositories/repository_calls.h"

namespace korvella {

namespace {

const QString kMemoriesPath = QStringLiteral("/memories");

// Id "m1" gives "/memories/m1", and with the tail "seen" it gives "/memories/m1/seen". The tail is
// appended without encoding, so it must be fixed text and never a value from outside.
QString memoryItemPath(const QString& memoryId, const QString& tail = {}) {
    QString path = kMemoriesPath + QLatin1Char('/') + memoryPathSegment(memoryId);
    if (!tail.isEmpty())
        path += QLatin1Char('/') + tail;
    return path;
}

// One path serves both directions: hideDate sends POST to it and unhideDate sends DELETE. The date
// is encoded as a segment, but its format is not checked here.
QString memoryDatePath(const QString& date) {
    return kMemoriesPath + QStringLiteral("/dates/") + memoryPathSegment(date) + QStringLiteral("/hide");
}

// Every element of the answer's `member` list, when there is such a list; else none.
template <typename Read> auto readMemoryList(const Json& answer, const char* member, Read read, const QString& label) {
    using Item = std::invoke_result_t<Read, const Json&>;
    // A null answer, or one that is a bare array, ends here as an empty list and not as an error.
    if (!answer.is_object())
        return QList<Item>();
    const auto list = answer.find(member);
    // The member must be an array: {"items": null} and {"items": {}} give an empty list just as {}
    // does.
    if (list == answer.end() || !list->is_array())
        return QList<Item>();
    // The leniency ends here. Once there is an array, its elements are read by the same list
    // reader the other repositories use, with the label naming the call.
    return readResponseList(*list, read, label);
}

} // namespace

QString memoryPathSegment(const QString& segment) {
    // "all" is refused too: no memory id may share a name with a route over all of them.
    if (segment == QLatin1String("all"))
        throw ApiError(QStringLiteral("Invalid id \"all\": it cannot be part of a request path"), 400);
    // The other refused segments, the empty one and the two dot forms, are left to this call.
    return encodedPathSegment(segment);
}

// The hook's lambda captures nothing, so it holds no pointer to this repository and can still be
// called after the repository is gone.
MemoryRepository::MemoryRepository(std::shared_ptr<ApiClient> client)
    : m_client(std::move(client)) {
    // Breadcrumbs are the log's last lines, so the note goes to the crash client this way.
    installMemoryFeedbackDropHook([](const QString& note) { logLine(QStringLiteral("[memories] warning: ") + note); });
}

QCoro::Task<TodayMemoryResponse> MemoryRepository::getToday(std::shared_ptr<CancelToken> cancel) {
    auto sending = sendApiRequest(m_client, QStringLiteral("GET"), kMemoriesPath + QStringLiteral("/today"), {},
                                  std::nullopt, std::move(cancel));
    HttpResponse response = co_await sending;
    co_return readResponseObject(response.data, readTodayMemoryResponse, QStringLiteral("MemoryRepository.getToday"));
}

QCoro::Task<MemoryHistoryResponse> MemoryRepository::getHistory(std::optional<QString> cursor,
                                                                std::shared_ptr<CancelToken> cancel) {
    // The page size is fixed at 20. The first page is asked for without a cursor; for a later one
    // the caller passes a cursor, which is added as a second query value and not interpreted here.
    RequestQuery query{{QStringLiteral("limit"), QStringLiteral("20")}};
    if (cursor)
        query.append({QStringLiteral("cursor"), *cursor});
    auto sending = sendApiRequest(m_client, QStringLiteral("GET"), kMemoriesPath, std::move(query), std::nullopt,
                                  std::move(cancel));
    HttpResponse response = co_await sending;
    co_return readResponseObject(response.data, readMemoryHistoryResponse,
                                 QStringLiteral("MemoryRepository.getHistory"));
}

QCoro::Task<> MemoryRepository::markSeen(QString memoryId, std::shared_ptr<CancelToken> cancel) {
    const QString path = memoryItemPath(memoryId, QStringLiteral("seen"));
    auto sending = sendApiRequest(m_client, QStringLiteral("POST"), path, {}, std::nullopt, std::move(cancel));
    co_await sending;
}

QCoro::Task<Memory> MemoryRepository::setFeedback(QString memoryId, MemoryFeedbackValue value,
                                                  std::optional<MemoryFeedbackReason> reason,
                                                  std::shared_ptr<CancelToken> cancel) {
    const QString path = memoryItemPath(memoryId, QStringLiteral("feedback"));
    // The reason is handed on as an optional, so how an absent one appears in the body is decided
    // by MemoryFeedback::toJson.
    std::optional<Json> body = MemoryFeedback({.value = value, .reason = reason}).toJson();
    auto sending = sendApiRequest(m_client, QStringLiteral("PUT"), path, {}, std::move(body), std::move(cancel));
    HttpResponse response = co_await sending;
    co_return readResponseObject(response.data, readMemoryAnswer, QStringLiteral("MemoryRepository.setFeedback"));
}

QCoro::Task<Memory> MemoryRepository::clearFeedback(QString memoryId, std::shared_ptr<CancelToken> cancel) {
    // Same path as setFeedback, where PUT stores a verdict and DELETE takes it back. Both answers
    // go through readMemoryAnswer, so a caller can treat the returned memory alike in either case.
    const QString path = memoryItemPath(memoryId, QStringLiteral("feedback"));
    auto sending = sendApiRequest(m_client, QStringLiteral("DELETE"), path, {}, std::nullopt, std::move(cancel));
    HttpResponse response = co_await sending;
    co_return readResponseObject(response.data, readMemoryAnswer, QStringLiteral("MemoryRepository.clearFeedback"));
}

QCoro::Task<> MemoryRepository::hideDate(QString localDate, std::shared_ptr<CancelToken> cancel) {
    const QString path = memoryDatePath(localDate);
    auto sending = sendApiRequest(m_client, QStringLiteral("POST"), path, {}, std::nullopt, std::move(cancel));
    co_await sending;
}

QCoro::Task<> MemoryRepository::dismiss(QString memoryId, std::shared_ptr<CancelToken> cancel) {
    const QString path = memoryItemPath(memoryId, QStringLiteral("dismiss"));
    auto sending = sendApiRequest(m_client, QStringLiteral("POST"), path, {}, std::nullopt, std::move(cancel));
    co_await sending;
}

QCoro::Task<> MemoryRepository::deleteMemory(QString memoryId, std::shared_ptr<CancelToken> cancel) {
    // With no tail the id is the last segment, which makes its check matter most here: an empty id
    // would otherwise leave "/memories/", next to the path on which clearAll deletes everything.
    const QString path = memoryItemPath(memoryId);
    auto sending = sendApiRequest(m_client, QStringLiteral("DELETE"), path, {}, std::nullopt, std::move(cancel));
    co_await sending;
}

QCoro::Task<qint64> MemoryRepository::clearAll(std::shared_ptr<CancelToken> cancel) {
    auto sending =
        sendApiRequest(m_client, QStringLiteral("DELETE"), kMemoriesPath, {}, std::nullopt, std::move(cancel));
    HttpResponse response = co_await sending;
    const Json& answer = response.data;
    // The count is informative only. By this point the request has succeeded, so an answer that is
    // not an object yields 0 and not a failure.
    if (!answer.is_object())
        co_return 0;
    const auto removed = answer.find("removed");
    // Only an integer counts: {"removed": 3} gives 3, while {"removed": 3.0}, {"removed": "3"} and
    // {} give 0. A result of 0 can therefore mean that nothing was removed or that the answer did
    // not say.
    co_return removed != answer.end() && removed->is_number_integer() ? removed->get<qint64>() : 0;
}

QCoro::Task<QList<SuppressedItem>> MemoryRepository::getSuppressions(std::shared_ptr<CancelToken> cancel) {
    auto sending = sendApiRequest(m_client, QStringLiteral("GET"), kMemoriesPath + QStringLiteral("/suppressions"), {},
                                  std::nullopt, std::move(cancel));
    HttpResponse response = co_await sending;
    co_return readMemoryList(
        response.data, "items", [](const Json& json) { return SuppressedItem::fromJson(json); },
        QStringLiteral("MemoryRepository.getSuppressions"));
}

QCoro::Task<QList<HiddenDate>> MemoryRepository::getHiddenDates(std::shared_ptr<CancelToken> cancel) {
    auto sending = sendApiRequest(m_client, QStringLiteral("GET"), kMemoriesPath + QStringLiteral("/hidden-dates"), {},
                                  std::nullopt, std::move(cancel));
    HttpResponse response = co_await sending;
    co_return readMemoryList(
        response.data, "dates", [](const Json& json) { return HiddenDate::fromJson(json); },
        QStringLiteral("MemoryRepository.getHiddenDates"));
}

QCoro::Task<> MemoryRepository::restoreSuppressedItem(QString entityType, QString entityId,
                                                      std::shared_ptr<CancelToken> cancel) {
    // Kind "note" and id "7" give "/memories/suppressions/note/7". Both parts are checked, so
    // "all" is refused as a kind as well as an id.
    const QString path = kMemoriesPath + QStringLiteral("/suppressions/") + memoryPathSegment(entityType) +
                         QLatin1Char('/') + memoryPathSegment(entityId);
    auto sending = sendApiRequest(m_client, QStringLiteral("DELETE"), path, {}, std::nullopt, std::move(cancel));
    co_await sending;
}

QCoro::Task<> MemoryRepository::unhideDate(QString dateKey, std::shared_ptr<CancelToken> cancel) {
    // The key must be in the form the header describes, since it goes into the path as given apart
    // from the encoding.
    const QString path = memoryDatePath(dateKey);
    auto sending = sendApiRequest(m_client, QStringLiteral("DELETE"), path, {}, std::nullopt, std::move(cancel));
    co_await sending;
}

} // namespace korvella
