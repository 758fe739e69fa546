#include "data/repositories/repository_calls.h"

#include "core/async/cancelled_error.h"
#include "core/async/memory_release.h"
#include "core/async/on_worker.h"
#include "core/json/json_bridge.h"
#include "core/json/json_reader.h"
#include "core/network/transport_failure.h"

#include <QUrl>

#include <utility>

namespace korvella {

QString encodedPathSegment(const QString& id) {
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        throw ApiError(QStringLiteral("Invalid id \"%1\": it cannot be part of a request path").arg(id), 400);
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QString pathWithId(const QString& base, const QString& id) {
    return base + QLatin1Char('/') + encodedPathSegment(id);
}

QString pathWithId(const QString& base, const QString& id, const QString& tail) {
    return pathWithId(base, id) + QLatin1Char('/') + tail;
}

QCoro::Task<HttpResponse> sendApiRequest(std::shared_ptr<ApiClient> client, QString method, QString path,
                                         RequestQuery query, std::optional<Json> body,
                                         std::shared_ptr<CancelToken> cancel, HttpHeaders headers, ResponseKind kind) {
    const std::shared_ptr<CancelToken> owner = cancel;
    RequestOptions options;
    options.cancelToken = std::move(cancel);
    options.headers = std::move(headers);
    options.responseKind = kind;
    HttpResponse response;
    try {
        if (method == QLatin1String("GET")) {
            auto get = client->get(std::move(path), std::move(query), std::move(options));
            response = co_await get;
        } else if (method == QLatin1String("POST")) {
            auto post = client->post(std::move(path), std::move(body), std::move(options));
            response = co_await post;
        } else if (method == QLatin1String("PUT")) {
            auto put = client->put(std::move(path), std::move(body), std::move(options));
            response = co_await put;
        } else {
            auto del = client->del(std::move(path), std::move(body), std::move(options));
            response = co_await del;
        }
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
    // An answer that arrives after its owner went is not for anyone: what the caller would do next (a cache
    // write) may reach objects of the owner's container that are gone.
    if (owner && owner->isCancelled())
        throw CancelledError("request owner went away while its answer arrived");
    co_return response;
}

std::vector<EntityCache::Record> cacheRecordsOfList(Json items, const QString& label, qsizetype firstIndex) {
    std::vector<Json> entities;
    entities.reserve(items.size());
    qsizetype index = firstIndex;
    for (auto& item : items) {
        if (!item.is_object())
            readResponseObject(
                item, [](const Json&) { return 0; }, label + QStringLiteral("[%1]").arg(index));
        entities.push_back(std::move(item));
        ++index;
    }
    return EntityCache::recordsOf(std::move(entities));
}

namespace {

// A value's kind as jsonTypeName names it.
QString kindName(JsonValue value) {
    switch (value.kind()) {
    case JsonValue::Kind::Null:
        return QStringLiteral("null");
    case JsonValue::Kind::Object:
        return QStringLiteral("an object");
    case JsonValue::Kind::Array:
        return QStringLiteral("a list");
    case JsonValue::Kind::String:
        return QStringLiteral("text");
    case JsonValue::Kind::Boolean:
        return QStringLiteral("a boolean");
    case JsonValue::Kind::Integer:
    case JsonValue::Kind::Real:
        return QStringLiteral("a number");
    }
    return QStringLiteral("null");
}

// The kind of a value's text, which must be JSON (a FormatError otherwise).
QString kindOfText(std::string_view text) {
    return readJsonText(text, [](JsonValue value) { return kindName(value); });
}

bool isTrueText(std::string_view text) {
    return readJsonText(text,
                        [](JsonValue value) { return value.kind() == JsonValue::Kind::Boolean && value.asBool(); });
}

std::string_view withoutLeadingSpace(std::string_view text) {
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\n' || text.front() == '\r' || text.front() == '\t'))
        text.remove_prefix(1);
    return text;
}

// An element's record as EntityCache::recordOf makes it from the held copy, printed straight from the parsed element.
EntityCache::Record recordOfElement(JsonValue element, std::string& printed) {
    printed.clear();
    if (!appendCompactText(printed, element))
        return EntityCache::recordOf(toJson(element)); // a repeated key, which the held copy settles
    EntityCache::Record record;
    const JsonValue id = element.asObject()["id"];
    if (id.isString())
        record.id = std::string(id.asStringView());
    else if (!id.isNull() && !appendCompactText(record.id, id))
        record.id = toJson(id).dump();
    record.text = printed; // its own length: it is held for the session
    return record;
}

// The records of a list's text: each element parsed alone and printed at once, so the records are made one after
// the other with nothing else allocated between them. The first element that is not an object is reported once the
// whole list is known to be JSON, as the decoded answer's reader found it.
std::vector<EntityCache::Record> recordsOfListText(std::string_view list, const QString& label, qsizetype firstIndex) {
    std::vector<EntityCache::Record> records;
    std::optional<std::pair<qsizetype, QString>> notObject;
    std::string printed;
    forEachRawElement(list, [&](std::size_t index, std::string_view element) {
        readJsonText(element, [&](JsonValue value) {
            if (!value.isObject()) {
                if (!notObject)
                    notObject.emplace(firstIndex + qsizetype(index), kindName(value));
                return;
            }
            if (!notObject)
                records.push_back(recordOfElement(value, printed));
        });
    });
    records.shrink_to_fit();
    if (notObject)
        throw ApiError::unreadableResponse(
            label + QStringLiteral("[%1]: expected an object, got ").arg(notObject->first) + notObject->second);
    return records;
}

} // namespace

ListAnswer listAnswerRecords(QByteArray body, const QString& contentType, const char* member, ListMember rule,
                             const QString& label, qsizetype firstIndex) {
    ListAnswer answer;
    if (body.isEmpty()) {
        answer.notAList = QStringLiteral("null");
        return answer;
    }
    if (!contentType.isEmpty() && !contentType.contains(QLatin1String("json"), Qt::CaseInsensitive)) {
        answer.notAList = QStringLiteral("text");
        return answer;
    }
    // The readers parse in place, which needs room after the end; the transport leaves it, a caller's copy may not.
    if (body.capacity() - body.size() < qsizetype(kRawMemberPadding))
        body.reserve(body.size() + qsizetype(kRawMemberPadding));
    const std::string_view text(body.constData(), std::size_t(body.size()));
    try {
        std::optional<std::string_view> list;
        const std::string_view start = withoutLeadingSpace(text);
        if (!start.empty() && start.front() == '{') {
            std::optional<std::string_view> found;
            std::optional<std::string_view> more;
            std::vector<std::string_view> others;
            forEachRawMember(text, [&](std::string_view key, std::string_view value) {
                if (key == member) {
                    found = value; // a repeated member: its last value, as the tree kept it
                    return;
                }
                if (key == "has_more")
                    more = value;
                others.push_back(value);
            });
            // The rest of the object is checked as the whole body's parse checked it.
            for (std::string_view value : others)
                kindOfText(value);
            answer.hasMore = more && isTrueText(*more);
            if (found && !withoutLeadingSpace(*found).starts_with('[')) {
                const QString kind = kindOfText(*found);
                if (rule == ListMember::orAnswer || kind != QLatin1String("null"))
                    answer.notAList = kind;
            } else if (found) {
                list = found;
            } else if (rule == ListMember::orAnswer) {
                answer.notAList = QStringLiteral("an object");
            }
        } else if (!start.empty() && start.front() == '[') {
            list = text;
        } else {
            answer.notAList = kindOfText(text);
        }
        if (list)
            answer.records = recordsOfListText(*list, label, firstIndex);
        else
            answer.hasMore = false;
    } catch (const ReadError&) {
        // Not JSON after all, as the decoded answer would have found.
        answer = ListAnswer();
        answer.notAList = QStringLiteral("text");
    }
    body = QByteArray(); // gone as soon as its records are made
    return answer;
}

QCoro::Task<ListAnswer> listAnswerRecordsSoon(HttpResponse response, const char* member, ListMember rule, QString label,
                                              qsizetype firstIndex, qsizetype workerFromBytes) {
    QByteArray body = std::exchange(response.body, QByteArray());
    const QString contentType = response.headers.value(QStringLiteral("content-type")).value_or(QString());
    if (body.size() < workerFromBytes)
        co_return listAnswerRecords(std::move(body), contentType, member, rule, label, firstIndex);
    QCoro::Task<ListAnswer> reading =
        onWorker([body = std::move(body), contentType, member, rule, label, firstIndex]() mutable {
            return listAnswerRecords(std::move(body), contentType, member, rule, label, firstIndex);
        });
    ListAnswer answer = co_await reading;
    releaseFreedMemorySoon(); // the body and the records' first copies
    co_return answer;
}

QCoro::Task<std::vector<EntityCache::Record>> cacheRecordsOfListSoon(Json items, QString label, qsizetype firstIndex,
                                                                     std::size_t workerFrom) {
    if (items.size() < workerFrom)
        co_return cacheRecordsOfList(std::move(items), label, firstIndex);
    QCoro::Task<std::vector<EntityCache::Record>> making =
        onWorker([items = std::move(items), label, firstIndex]() mutable {
            return cacheRecordsOfList(std::move(items), label, firstIndex);
        });
    std::vector<EntityCache::Record> records = co_await making;
    co_return records;
}

QString cacheUserKey(const EntityCache* cache) {
    return cache ? cache->userId().value_or(QString()) : QString();
}

void throwIfCancelled(const std::shared_ptr<CancelToken>& cancel) {
    if (cancel && cancel->isCancelled())
        throw CancelledError(cancel->reason().toStdString());
}

HttpHeaders idempotencyHeaders(const std::optional<QString>& key) {
    HttpHeaders headers;
    if (key && !key->isEmpty())
        headers.set(QStringLiteral("Idempotency-Key"), *key);
    return headers;
}

Json idListJson(const QStringList& ids) {
    Json out = Json::array();
    for (const QString& id : ids)
        out.push_back(id.toStdString());
    return out;
}

const Json& listMemberOr(const Json& answer, const char* member) {
    if (answer.is_object()) {
        const auto it = answer.find(member);
        if (it != answer.end() && !it->is_null())
            return *it;
    }
    return answer;
}

} // namespace korvella
