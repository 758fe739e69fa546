/*
 * Keeps unsaved editor text in a cache as JSON records addressed by kind and id, and puts it back
 * into an editor when it is still newer than the server's copy. The save step writes the record;
 * reading passes it through draftFromStored, which turns anything unusable into no draft.
 * Restoring builds on read and clear: it loads the draft, drops it if the server has moved on,
 * asks the caller, then hands over the decoded content.
 */
#include "core/storage/editor_draft_store.h"

#include "core/async/cancelled_error.h"
#include "core/json/json_bridge.h"
#include "core/json/json_reader.h"
#include "core/log/log.h"

#include <exception>
#include <string>

namespace korvella {

QCoro::Task<> EditorDraftStore::save(QString kind, QString id, QString contentDelta, std::optional<QString> title,
                                     std::optional<qint64> baseVersion) {
    Json record = Json::object();
    record["content_delta"] = contentDelta.toStdString();
    // An absent title or version leaves its key out, and draftFromStored reads a missing key back
    // as unset.
    if (title) {
        record["title"] = title->toStdString();
    }
    record["saved_at"] = m_clock.nowUtc().toIso8601().toStdString();
    if (baseVersion) {
        record["version"] = *baseVersion;
    }
    co_await m_cache.put(QString::fromLatin1(draftKind), key(kind, id), std::move(record));
}

QCoro::Task<> EditorDraftStore::clear(QString kind, QString id) {
    co_await m_cache.remove(QString::fromLatin1(draftKind), key(kind, id));
}

namespace {

std::optional<EditorDraft> draftFromStored(const Json& stored) {
    if (!stored.is_object()) {
        return std::nullopt;
    }
    const auto content = stored.find("content_delta");
    if (content == stored.end() || !content->is_string()) {
        return std::nullopt;
    }
    const auto savedAtIt = stored.find("saved_at");
    // A missing time reads as the empty text, which does not parse.
    const std::string savedAtText =
        savedAtIt != stored.end() && savedAtIt->is_string() ? savedAtIt->get<std::string>() : std::string();
    EditorDraft draft;
    // The time is required even when a version exists, so an unparsable one rejects the whole
    // draft.
    try {
        draft.savedAt = DateTime::parse(std::string_view(savedAtText));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    draft.contentDelta = QString::fromStdString(content->get<std::string>());
    if (const auto title = stored.find("title"); title != stored.end() && title->is_string()) {
        draft.title = QString::fromStdString(title->get<std::string>());
    }
    // A null version counts as missing, but one such as 1.5 or "3" rejects the draft, whereas a
    // title of the wrong type is merely ignored.
    if (const auto version = stored.find("version"); version != stored.end() && !version->is_null()) {
        if (!version->is_number_integer()) {
            return std::nullopt;
        }
        draft.version = version->get<qint64>();
    }
    return draft;
}

} // namespace

QCoro::Task<std::optional<EditorDraft>> EditorDraftStore::read(QString kind, QString id) {
    const auto stored = co_await m_cache.get(QString::fromLatin1(draftKind), key(kind, id));
    if (!stored) {
        co_return std::nullopt;
    }
    auto draft = draftFromStored(*stored);
    if (!draft) {
        logLine(QStringLiteral("EditorDraftStore: discarding malformed draft for ") + key(kind, id));
    }
    co_return draft;
}

// Takes id before kind, the reverse of save, clear and read. Returns true only after the content,
// and any title, was handed over; failures other than cancellation are logged and give false.
QCoro::Task<bool> EditorDraftStore::restoreInto(QString id, QString kind, std::function<bool()> shouldRestore,
                                                DateTime serverUpdatedAt, std::optional<qint64> serverVersion,
                                                std::function<void(const Json&)> setContent,
                                                std::function<void(const QString&)> onTitle) {
    std::exception_ptr failure;
    try {
        const auto draft = co_await read(kind, id);
        if (!draft) {
            co_return false;
        }
        // Versions come from one counter, the server's; the draft's time is the client's clock, so it only
        // decides when a version is missing.
        const bool superseded = draft->version && serverVersion ? *draft->version < *serverVersion
                                                                : !draft->savedAt.isAfter(serverUpdatedAt);
        // With versions, draft 7 against server 7 is kept and against server 8 is cleared. By
        // time, a tie counts as superseded.
        if (superseded) {
            co_await clear(kind, id);
            co_return false;
        }
        // Asked after the read has finished, so the answer fits the editor's present state. A
        // refusal or an empty function leaves the draft stored.
        if (!shouldRestore || !shouldRestore()) {
            co_return false;
        }
        // Named so that the bytes outlive the view passed to the reader.
        const QByteArray utf8 = draft->contentDelta.toUtf8();
        const Json decoded = readJsonText(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                                          [](JsonValue root) { return toJson(root); });
        if (!decoded.is_object()) {
            co_return false;
        }
        setContent(decoded);
        if (draft->title && onTitle) {
            onTitle(*draft->title);
        }
        co_return true;
    } catch (const CancelledError&) {
        // Cancellation must reach the awaiting caller instead of being logged as a failed restore.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    logLine(QStringLiteral("EditorDraftStore: draft restore failed (non-fatal): ") + errorText(failure));
    co_return false;
}

} // namespace korvella
