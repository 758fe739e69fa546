/*
 * Sends note calls to the server and keeps what comes back in the entity cache. A call that
 * returns a single note passes its answer through writeNoteAnswer, which decodes it first and then
 * stores it. The whole list is read page by page as records, decoded from their text and stored in
 * one go, while the daily note is fetched once for all callers waiting on it. These two shared
 * reads are free functions holding their own copies of client and cache pointer, because they can
 * outlive the repository. Cache failures are logged and leave the server's result intact;
 * cancellation is passed on.
 */
#include "data/repositories/note_repository.h"

#include "core/async/map_in_slices.h"

#include <QPointer>

#include <exception>
#include <iterator>

namespace korvella {
namespace {

// Entries are written, looked up and removed under these kinds, so with a changed text the entries
// already stored would no longer be found.
const QString kNoteListKind = QStringLiteral("note");
const QString kNoteDetailKind = QStringLiteral("note_detail");
const QString kNoteRepositorySource = QStringLiteral("[NoteRepository]");

// Handed by address to the response readers and called directly on the cached entry in getNote, so
// a server answer and a cached copy are decoded by the same rule.
Note readNoteRecord(const Json& json) {
    return Note::fromJson(json);
}

QString notePath(const QString& id) {
    return pathWithId(QStringLiteral("/notes"), id);
}

QString notePath(const QString& id, const QString& tail) {
    return pathWithId(QStringLiteral("/notes"), id, tail);
}

EntityVersion readNoteVersionRow(const Json& json) {
    return EntityVersion::fromJson(json);
}

NoteVersionDetail readNoteVersionDetail(const Json& json) {
    return NoteVersionDetail::fromJson(json);
}

// The cached copy stands in for the server only when it could not be reached; an answer with a status (a 404 of a
// note deleted elsewhere, a 401 or 403) says something the cached copy must not hide.
bool serverOutOfReach(const ApiError& error) {
    // Tested before the status, since a queued write without a status would otherwise fall into
    // the "not reached" case below.
    if (error.isOfflineQueued())
        return false;
    // No status means no answer came at all. With one, 500 is the border: 503 gives true, while
    // 404 and 499 give false.
    const auto& status = error.statusCode();
    return !status || *status >= 500;
}

// The arguments are taken by value because the coroutine's frame must own them across the
// suspension; a reference could dangle once the caller moves on. A null cache is a normal case and
// ends the call with nothing stored.
QCoro::Task<> cacheNoteQuietly(QPointer<EntityCache> cache, QString kind, QString id, Json entity) {
    if (!cache)
        co_return;
    // The cache only makes the next start faster: a disk that refuses a write must not fail the user's save.
    try {
        auto storing = cache->put(kind, id, std::move(entity));
        co_await storing;
    } catch (const CancelledError&) {
        // Caught ahead of the general handler so that a cancellation reaches the caller instead of
        // being logged as a failed write.
        throw;
    } catch (const std::exception& error) {
        logError(kNoteRepositorySource, QStringLiteral("Cache write failed"), error);
    }
}

// The answer's note, cached under `noteId` (or the answer's id) as "note_detail", and first as "note" when
// `intoList`.
QCoro::Task<Note> writeNoteAnswer(QPointer<EntityCache> cache, HttpResponse response, QString noteId, QString label,
                                  bool intoList) {
    // Decoding comes before any store: if the answer cannot be turned into a note, the exception
    // leaves here and both cached entries stay as they were.
    Note note = readResponseObject(response.data, &readNoteRecord, label);
    // Callers that cannot know the id beforehand (create, daily note, scratch pad) pass an empty
    // one and get the answer's id. The others keep the id they asked with, so a later lookup by
    // that id finds the entry.
    const QString id = noteId.isEmpty() ? note.id() : noteId;
    if (intoList) {
        // This write copies the answer's data because the detail write below moves it away.
        // Swapping the two without moving the std::move as well would store an emptied value in
        // the list.
        auto listing = cacheNoteQuietly(cache, kNoteListKind, id, response.data);
        co_await listing;
    }
    auto detailing = cacheNoteQuietly(cache, kNoteDetailKind, id, std::move(response.data));
    co_await detailing;
    co_return note;
}

// From this many notes a list is decoded and turned into the cache's texts on workers.
constexpr std::size_t kWorkerNoteCount = 200;

// The cached list of `user`, decoded note by note so it is never held as trees; none when there is none, it does
// not read or the cache holds another user's now.
QCoro::Task<std::optional<QList<Note>>> readCachedNotes(QPointer<EntityCache> cache, std::optional<QString> user) {
    std::optional<QList<Note>> cached;
    // Two absent users compare equal, so a cache without a user can still be read by a caller that
    // started without one. The check is made before the read starts, not after it.
    if (!cache || cache->userId() != user)
        co_return cached;
    try {
        EntityCache::SharedKindMap records = co_await cache->readRecords(kNoteListKind);
        // An empty kind leaves the result at none rather than an empty list. The list read depends
        // on this difference: after a failed request, none makes it rethrow the failure instead of
        // showing zero notes.
        if (!records->empty()) {
            const auto decode = [](const EntityCache::Record& record, qsizetype) -> std::optional<Note> {
                return Note::fromJsonText(record.text);
            };
            QCoro::Task<QList<Note>> decoding = mapInSlices<Note>(std::move(records), decode, kWorkerNoteCount);
            cached = co_await decoding;
        }
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        logError(kNoteRepositorySource, QStringLiteral("Cache read failed"), error);
        cached.reset();
    }
    co_return cached;
}

// One read of the whole list, for every caller that shares it: the server's pages, stored for the user the read was
// asked for, or the cached copy when the server cannot be reached. It takes what it needs, so it outlives the
// repository.
QCoro::Task<CachedListRead<Note>> readNoteListOnce(std::shared_ptr<ApiClient> client, QPointer<EntityCache> cache,
                                                   std::shared_ptr<ConnectivityService> connectivity) {
    // Noted before the first suspension, as the user may change while pages are on their way. Both
    // the cache fallback and the final store compare against this value.
    const std::optional<QString> user = cache ? cache->userId() : std::nullopt;
    // When known to be offline, no request is sent. Having nothing cached gives an empty list
    // here, not an error, unlike the path after a failed request. fromServer is left unset, so the
    // caller can tell this list from a fresh one.
    if (connectivity && connectivity->status() == ConnectivityStatus::offline) {
        auto reading = readCachedNotes(cache, user);
        std::optional<QList<Note>> cached = co_await reading;
        CachedListRead<Note> offline;
        offline.items = cached.value_or(QList<Note>{});
        co_return offline;
    }

    const QString label = QStringLiteral("NoteRepository.getAllNotes");
    std::vector<EntityCache::Record> gathered;
    std::exception_ptr unanswered; // a failure the cached copy may stand in for
    try {
        qint64 offset = 0;
        for (int page = 0;; ++page) {
            // Reaching the cap is logged but is not an error: the pages gathered so far go on as
            // the result. With 100 pages of 10000, a server that honours the limit can deliver
            // 1,000,000 notes before this stops it.
            if (page == NoteRepository::kMaxNotePages) {
                logLine(kNoteRepositorySource + QStringLiteral(" Stopped after %1 pages of notes").arg(page));
                break;
            }
            RequestQuery query{{QStringLiteral("limit"), QString::number(NoteRepository::kNotePageSize)},
                               {QStringLiteral("offset"), QString::number(offset)}};
            auto get = sendApiRequest(client, QStringLiteral("GET"), QStringLiteral("/notes"), std::move(query),
                                      std::nullopt, nullptr, HttpHeaders(), ResponseKind::raw);
            HttpResponse response = co_await get;
            // Each page's body is read straight into the cache's records: a bare list is one whole page, an object's
            // missing or null "notes" none, and anything else is refused below.
            QCoro::Task<ListAnswer> splitting =
                listAnswerRecordsSoon(std::move(response), "notes", ListMember::orEmpty, label,
                                      static_cast<qsizetype>(gathered.size()), kWorkerAnswerBytes);
            ListAnswer listed = co_await splitting;
            if (!listed.notAList.isEmpty())
                throw ApiError::unreadableResponse(label + QStringLiteral(": expected a list, got ") + listed.notAList);
            const auto received = static_cast<qint64>(listed.records.size());
            // The first page is taken over whole, which spares moving its records one by one; in
            // the common case of a single page nothing is appended at all.
            if (gathered.empty())
                gathered = std::move(listed.records);
            else
                std::move(listed.records.begin(), listed.records.end(), std::back_inserter(gathered));
            // An empty page has to end the loop even when the server says there is more, because
            // the offset would not advance and the same request would be sent again.
            if (!listed.hasMore || received == 0)
                break;
            // Advances by what arrived, not by the page size, so a short page skips no notes.
            // Pages of 10000, 9000 and 500 records are asked for at offsets 0, 10000 and 19000.
            offset += received;
        }
    } catch (const ApiError& error) {
        // An answer that cannot be read is a fault of the server's, not its absence: the cache must not hide it.
        if (error.isParseError())
            throw;
        // C++ does not allow co_await inside a catch handler, so the failure is kept and the cache
        // is read after the block. Pages gathered before the failure are not used: if the third
        // page fails, the answer is the cached list or the error, never the first two pages alone.
        unanswered = std::current_exception();
    }
    if (unanswered) {
        auto reading = readCachedNotes(cache, user);
        std::optional<QList<Note>> cached = co_await reading;
        // Without a usable cached list the caller gets the original request failure, not the
        // cache's trouble, which readCachedNotes has already logged.
        if (!cached)
            std::rethrow_exception(unanswered);
        CachedListRead<Note> fallback;
        fallback.items = std::move(*cached);
        co_return fallback;
    }

    // Each note is read from the text the cache keeps: one writing and one reading of each, and no tree.
    std::vector<EntityCache::Record> records = std::move(gathered);
    // The label is captured by value so that the lambda does not depend on this frame's variable
    // while it runs elsewhere. The index is added to it, so index 3 is reported as
    // "NoteRepository.getAllNotes[3]".
    const auto decode = [label](const EntityCache::Record& record, qsizetype index) -> std::optional<Note> {
        return readResponseText(
            record.text, [](std::string_view text) { return Note::fromJsonText(text); },
            label + QStringLiteral("[%1]").arg(index));
    };
    // This variant hands the records back beside the decoded notes, so the very texts that were
    // decoded can be stored below without being written out again.
    QCoro::Task<std::pair<QList<Note>, std::vector<EntityCache::Record>>> decoding =
        mapInSlicesKeeping<Note>(std::move(records), decode, kWorkerNoteCount);
    std::pair<QList<Note>, std::vector<EntityCache::Record>> read = co_await decoding;
    CachedListRead<Note> fresh;
    fresh.items = std::move(read.first);
    fresh.fromServer = true;
    // Stored only for the user it was asked for: a sign-out meanwhile leaves the next user's cache alone.
    if (cache && cache->userId() == user) {
        try {
            auto storing = cache->putAllRecords(kNoteListKind, std::move(read.second));
            co_await storing;
        } catch (const CancelledError&) {
            // A cancellation ends the read even though the list is complete, whereas a plain write
            // failure is only logged and the fresh list is still returned.
            throw;
        } catch (const std::exception& error) {
            logError(kNoteRepositorySource, QStringLiteral("Cache write failed"), error);
        }
    }
    co_return fresh;
}

// One read of a day's note for every caller that shares it, cached as the list read is stored.
QCoro::Task<Note> fetchDailyNoteOnce(std::shared_ptr<ApiClient> client, QPointer<EntityCache> cache, QString path) {
    const std::optional<QString> user = cache ? cache->userId() : std::nullopt;
    auto get = sendApiRequest(client, QStringLiteral("GET"), std::move(path), {}, std::nullopt, nullptr);
    HttpResponse response = co_await get;
    // A null pointer makes writeNoteAnswer skip the store but still return the note. If the user
    // changed during the request, the callers get their answer and the new user's cache is left
    // untouched.
    const QPointer<EntityCache> storeIn = cache && cache->userId() == user ? cache : QPointer<EntityCache>();
    auto writing =
        writeNoteAnswer(storeIn, std::move(response), QString(), QStringLiteral("NoteRepository.getDailyNote"), false);
    Note note = co_await writing;
    co_return note;
}

} // namespace

Json NoteRepository::updateBody(const UpdateNoteRequest& request) {
    Json body = request.toJson();
    // Assigned after toJson so that the null replaces a value already in the body. With a project
    // id of "p1" and the clear flag both set, "project_id" goes out as null.
    if (request.clearProjectId())
        body["project_id"] = nullptr;
    if (request.clearAreaId())
        body["area_id"] = nullptr;
    return body;
}

// Each arg() call fills the lowest marker still open, so the calls must stay in the order year,
// month, day. Year 2025, month 3 and day 7 give "/notes/daily/2025-03-07".
QString NoteRepository::dailyNotePath(Date date) {
    return QStringLiteral("/notes/daily/%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QCoro::Task<CachedListRead<Note>> NoteRepository::readAllNotes(std::shared_ptr<CancelToken> cancel) {
    // Checked before joining, so a caller that is already cancelled does not start a read. The
    // token is deliberately kept out of the lambda, where one caller's cancellation would end the
    // read for all who share it.
    throwIfCancelled(cancel);
    // The key is made from the cache's user, so callers join only reads of the same user. The
    // lambda copies the members it needs and does not capture this, since the read may go on after
    // the repository is gone.
    auto joined = m_listReads->run(cacheUserKey(m_cache), [client = m_client, cache = QPointer<EntityCache>(m_cache),
                                                           connectivity = m_connectivity] {
        return readNoteListOnce(client, cache, connectivity);
    });
    CachedListRead<Note> read = co_await joined;
    throwIfCancelled(cancel);
    co_return read;
}

QCoro::Task<QList<Note>> NoteRepository::getAllNotes(std::shared_ptr<CancelToken> cancel) {
    auto reading = readAllNotes(std::move(cancel));
    CachedListRead<Note> read = co_await reading;
    // Drops the fromServer mark; a caller that must know whether the list is fresh has to use
    // readAllNotes.
    co_return std::move(read.items);
}

QCoro::Task<Note> NoteRepository::getNote(QString noteId, std::shared_ptr<CancelToken> cancel) {
    HttpResponse response;
    std::exception_ptr failure;
    try {
        auto get =
            sendApiRequest(m_client, QStringLiteral("GET"), notePath(noteId), {}, std::nullopt, std::move(cancel));
        response = co_await get;
    } catch (const ApiError& error) {
        // Without a cache, or when the error is a real answer such as a 404, the exception goes
        // straight out. A set failure below therefore implies that m_cache is not null.
        if (!m_cache || !serverOutOfReach(error))
            throw;
        failure = std::current_exception();
    }
    if (failure) {
        std::optional<Json> cached;
        try {
            auto reading = m_cache->get(kNoteDetailKind, noteId);
            cached = co_await reading;
        } catch (const CancelledError&) {
            throw;
        } catch (const std::exception& cacheError) {
            logError(kNoteRepositorySource, QStringLiteral("Cache read failed"), cacheError);
        }
        // A cached entry that is absent, or that does not decode, falls through to the rethrow, so
        // the caller sees why the request failed and not what went wrong in the cache.
        if (cached) {
            try {
                co_return readNoteRecord(*cached);
            } catch (const std::exception& cacheError) {
                logError(kNoteRepositorySource, QStringLiteral("Cache read failed"), cacheError);
            }
        }
        std::rethrow_exception(failure);
    }
    // Refreshes only the detail entry; this note's entry in the cached list keeps its earlier
    // content until a list read or a write replaces it.
    auto writing =
        writeNoteAnswer(m_cache, std::move(response), noteId, QStringLiteral("NoteRepository.getNote"), false);
    Note note = co_await writing;
    co_return note;
}

QCoro::Task<Note> NoteRepository::createNote(CreateNoteRequest request, std::shared_ptr<CancelToken> cancel,
                                             std::optional<QString> idempotencyKey) {
    // If the request throws, be it refused or queued, the code below does not run and no note is
    // cached. The key, when given, travels as a request header and is not part of the body.
    auto post = sendApiRequest(m_client, QStringLiteral("POST"), QStringLiteral("/notes"), {}, request.toJson(),
                               std::move(cancel), idempotencyHeaders(idempotencyKey));
    HttpResponse response = co_await post;
    auto writing =
        writeNoteAnswer(m_cache, std::move(response), QString(), QStringLiteral("NoteRepository.createNote"), true);
    Note note = co_await writing;
    co_return note;
}

QCoro::Task<Note> NoteRepository::updateNote(QString noteId, UpdateNoteRequest request,
                                             std::shared_ptr<CancelToken> cancel) {
    auto put =
        sendApiRequest(m_client, QStringLiteral("PUT"), notePath(noteId), {}, updateBody(request), std::move(cancel));
    HttpResponse response = co_await put;
    // Both entries are replaced from the server's answer, not from the request, so they hold the
    // note as the server now has it.
    auto writing =
        writeNoteAnswer(m_cache, std::move(response), noteId, QStringLiteral("NoteRepository.updateNote"), true);
    Note note = co_await writing;
    co_return note;
}

QCoro::Task<Note> NoteRepository::archiveNote(QString noteId, std::shared_ptr<CancelToken> cancel) {
    auto post = sendApiRequest(m_client, QStringLiteral("POST"), notePath(noteId, QStringLiteral("archive")), {},
                               std::nullopt, std::move(cancel));
    HttpResponse response = co_await post;
    // The archived note is written back into the list kind instead of being removed, because that
    // list includes archived notes.
    auto writing =
        writeNoteAnswer(m_cache, std::move(response), noteId, QStringLiteral("NoteRepository.archiveNote"), true);
    Note note = co_await writing;
    co_return note;
}

// The request names no wanted state, so sending it twice brings the pin back to where it was. The
// resulting state has to be taken from the returned note.
QCoro::Task<Note> NoteRepository::togglePin(QString noteId, std::shared_ptr<CancelToken> cancel) {
    auto post = sendApiRequest(m_client, QStringLiteral("POST"), notePath(noteId, QStringLiteral("pin")), {},
                               std::nullopt, std::move(cancel));
    HttpResponse response = co_await post;
    auto writing =
        writeNoteAnswer(m_cache, std::move(response), noteId, QStringLiteral("NoteRepository.togglePin"), true);
    Note note = co_await writing;
    co_return note;
}

QCoro::Task<> NoteRepository::deleteNote(QString noteId, std::shared_ptr<CancelToken> cancel) {
    auto del =
        sendApiRequest(m_client, QStringLiteral("DELETE"), notePath(noteId), {}, std::nullopt, std::move(cancel));
    // The cache is touched only after the server has answered; a thrown error leaves both cached
    // entries in place. The id is moved away afterwards, once the path has been built from it.
    co_await del;
    auto forgetting = forgetCachedNote(std::move(noteId));
    co_await forgetting;
}

QCoro::Task<> NoteRepository::forgetCachedNote(QString noteId) {
    if (!m_cache)
        co_return;
    try {
        auto fromList = m_cache->remove(kNoteListKind, noteId);
        co_await fromList;
        auto fromDetail = m_cache->remove(kNoteDetailKind, noteId);
        co_await fromDetail;
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        // Logged and not thrown, since deleteNote calls this after the server has already deleted
        // the note, and a cache error would make that look like a failure.
        logError(kNoteRepositorySource, QStringLiteral("Cache write failed"), error);
    }
}

// Leaves the cached entries alone, so the new order is not reflected in the cache by this call.
QCoro::Task<> NoteRepository::reorderNotes(QStringList noteIds, std::shared_ptr<CancelToken> cancel) {
    Json body = Json::object();
    body["note_ids"] = idListJson(noteIds);
    auto post = sendApiRequest(m_client, QStringLiteral("POST"), QStringLiteral("/notes/reorder"), {}, std::move(body),
                               std::move(cancel));
    co_await post;
}

QCoro::Task<Note> NoteRepository::getDailyNote(Date date, std::shared_ptr<CancelToken> cancel) {
    throwIfCancelled(cancel);
    QString path = dailyNotePath(date);
    // Built before path is moved into the lambda below. User and path together keep apart the
    // reads of different users and of different days.
    const QString key = cacheUserKey(m_cache) + QLatin1Char(' ') + path;
    auto joined = m_dailyReads->run(key, [client = m_client, cache = QPointer<EntityCache>(m_cache),
                                          path = std::move(path)] { return fetchDailyNoteOnce(client, cache, path); });
    Note note = co_await joined;
    throwIfCancelled(cancel);
    co_return note;
}

QCoro::Task<QList<Note>> NoteRepository::getOldDailyNotes(std::shared_ptr<CancelToken> cancel) {
    auto get = sendApiRequest(m_client, QStringLiteral("GET"), QStringLiteral("/notes/daily-old"), {}, std::nullopt,
                              std::move(cancel));
    HttpResponse response = co_await get;
    co_return readResponseList(response.data, &readNoteRecord, QStringLiteral("NoteRepository.getOldDailyNotes"));
}

QCoro::Task<Note> NoteRepository::getScratchPad(std::shared_ptr<CancelToken> cancel) {
    auto get = sendApiRequest(m_client, QStringLiteral("GET"), QStringLiteral("/notes/scratch-pad"), {}, std::nullopt,
                              std::move(cancel));
    HttpResponse response = co_await get;
    // Stored under the answer's id as a detail entry. There is no fallback here when the request
    // fails, but getNote can find that entry by its id.
    auto writing =
        writeNoteAnswer(m_cache, std::move(response), QString(), QStringLiteral("NoteRepository.getScratchPad"), false);
    Note note = co_await writing;
    co_return note;
}

QCoro::Task<QList<EntityVersion>> NoteRepository::getNoteVersions(QString noteId, std::shared_ptr<CancelToken> cancel) {
    auto get = sendApiRequest(m_client, QStringLiteral("GET"), notePath(noteId, QStringLiteral("versions")), {},
                              std::nullopt, std::move(cancel));
    HttpResponse response = co_await get;
    co_return readResponseList(response.data, &readNoteVersionRow, QStringLiteral("NoteRepository.getNoteVersions"));
}

QCoro::Task<NoteVersionDetail> NoteRepository::getNoteVersion(QString noteId, QString versionId,
                                                              std::shared_ptr<CancelToken> cancel) {
    auto get = sendApiRequest(m_client, QStringLiteral("GET"),
                              pathWithId(notePath(noteId, QStringLiteral("versions")), versionId), {}, std::nullopt,
                              std::move(cancel));
    HttpResponse response = co_await get;
    co_return readResponseObject(response.data, &readNoteVersionDetail,
                                 QStringLiteral("NoteRepository.getNoteVersion"));
}

QCoro::Task<Note> NoteRepository::restoreNoteVersion(QString noteId, QString versionId,
                                                     std::shared_ptr<CancelToken> cancel) {
    auto post =
        sendApiRequest(m_client, QStringLiteral("POST"),
                       pathWithId(notePath(noteId, QStringLiteral("versions")), versionId, QStringLiteral("restore")),
                       {}, std::nullopt, std::move(cancel));
    HttpResponse response = co_await post;
    // Under the id asked for, whatever id the answer carries.
    auto writing = writeNoteAnswer(m_cache, std::move(response), noteId,
                                   QStringLiteral("NoteRepository.restoreNoteVersion"), true);
    Note note = co_await writing;
    co_return note;
}

} // namespace korvella
