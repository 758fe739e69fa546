#pragma once

#include "core/async/cancel_token.h"
#include "core/async/keyed_single_flight.h"
#include "core/time/date.h"
#include "data/models/entity_version.h"
#include "data/models/note.h"
#include "data/repositories/repository_calls.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace korvella {

class ApiClient;
class ConnectivityService;
class EntityCache;

// Notes on the server: every note (archived, daily and scratch-pad notes too), the daily note of a date and the
// scratch pad. It keeps the entity cache's "note" (the whole list) and "note_detail" (single notes) in step and
// holds no state of its own beyond the reads in flight. Every call takes its owner's cancel token, throws ApiError
// (an offline-queued one for a write that waits in the queue, 409 for an update with a stale expected_version) and
// ends with a CancelledError once cancelled.
class NoteRepository {
public:
    // How many pages the list read follows before it stops: a server that keeps saying "has_more" must not make
    // the client loop and gather without end.
    static constexpr int kMaxNotePages = 100;
    static constexpr int kNotePageSize = 10000;

    NoteRepository(std::shared_ptr<ApiClient> client, EntityCache* cache = nullptr,
                   std::shared_ptr<ConnectivityService> connectivity = nullptr)
        : m_client(std::move(client))
        , m_cache(cache)
        , m_connectivity(std::move(connectivity)) {}
    virtual ~NoteRepository() = default;

    // GET /notes page by page ("limit", "offset"; until "has_more" is not exactly true or a page is empty). The
    // cached list answers offline, and in place of a transport failure when there is one; an unreadable answer
    // fails whatever the cache holds. Says whether the server answered. Every caller of one user while a read runs
    // (the list's build, the sync's refresh) shares it, whole: it goes on without any caller's token, a cancelled
    // caller still ends with its CancelledError, and a call after it ended reads again.
    virtual QCoro::Task<CachedListRead<Note>> readAllNotes(std::shared_ptr<CancelToken> cancel = nullptr);
    QCoro::Task<QList<Note>> getAllNotes(std::shared_ptr<CancelToken> cancel = nullptr);
    // GET /notes/<id>. The cached copy answers only when the server could not be reached (no status, or a 5xx):
    // a 404 is the note deleted elsewhere, and a 401 or 403 must not show stale data as current.
    virtual QCoro::Task<Note> getNote(QString noteId, std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /notes with all eight keys; cached under the answer's id.
    virtual QCoro::Task<Note> createNote(CreateNoteRequest request, std::shared_ptr<CancelToken> cancel = nullptr,
                                         std::optional<QString> idempotencyKey = std::nullopt);
    // PUT /notes/<id> with `updateBody`.
    virtual QCoro::Task<Note> updateNote(QString noteId, UpdateNoteRequest request,
                                         std::shared_ptr<CancelToken> cancel = nullptr);
    virtual QCoro::Task<Note> archiveNote(QString noteId, std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /notes/<id>/pin: the server flips the pin.
    virtual QCoro::Task<Note> togglePin(QString noteId, std::shared_ptr<CancelToken> cancel = nullptr);
    virtual QCoro::Task<> deleteNote(QString noteId, std::shared_ptr<CancelToken> cancel = nullptr);
    // Drops the note from both caches ("note" and "note_detail"), for a note the server no longer has; a cache
    // that refuses is logged.
    QCoro::Task<> forgetCachedNote(QString noteId);
    // POST /notes/reorder {"note_ids": [...]}; the answer is not read.
    virtual QCoro::Task<> reorderNotes(QStringList noteIds, std::shared_ptr<CancelToken> cancel = nullptr);
    // GET /notes/daily/<yyyy-MM-dd>: the server makes the day's note when there is none. Shared as the list read,
    // per day: the answer is cached as "note_detail", only while the cache still holds the user it was asked for.
    virtual QCoro::Task<Note> getDailyNote(Date date, std::shared_ptr<CancelToken> cancel = nullptr);
    // GET /notes/daily-old: the daily notes of earlier days, still to become ordinary notes. Not cached.
    virtual QCoro::Task<QList<Note>> getOldDailyNotes(std::shared_ptr<CancelToken> cancel = nullptr);
    // GET /notes/scratch-pad: the user's one scratch pad, made by the server on first use.
    virtual QCoro::Task<Note> getScratchPad(std::shared_ptr<CancelToken> cancel = nullptr);

    // The note's earlier states, in the server's order (newest first), and one of them with its content. Neither
    // reads nor writes the cache: without a connection they fail.
    virtual QCoro::Task<QList<EntityVersion>> getNoteVersions(QString noteId,
                                                              std::shared_ptr<CancelToken> cancel = nullptr);
    virtual QCoro::Task<NoteVersionDetail> getNoteVersion(QString noteId, QString versionId,
                                                          std::shared_ptr<CancelToken> cancel = nullptr);
    // Takes the note back to that state (the server first keeps the current one as a further version). The answer
    // is cached under `noteId`, as "note" and then as "note_detail", once it has been read; never queued offline.
    virtual QCoro::Task<Note> restoreNoteVersion(QString noteId, QString versionId,
                                                 std::shared_ptr<CancelToken> cancel = nullptr);

    // The members that are set, in the request's order; then "project_id": null when `clearProjectId` and
    // "area_id": null when `clearAreaId` (a clear wins over a value of the same field).
    static Json updateBody(const UpdateNoteRequest& request);
    // "/notes/daily/" + the date, the year unpadded, month and day padded to two digits.
    static QString dailyNotePath(Date date);

private:
    std::shared_ptr<ApiClient> m_client;
    EntityCache* m_cache;
    std::shared_ptr<ConnectivityService> m_connectivity;
    // Shared by copies of this repository; the reads in flight outlive it.
    std::shared_ptr<KeyedSingleFlight<QString, CachedListRead<Note>>> m_listReads =
        std::make_shared<KeyedSingleFlight<QString, CachedListRead<Note>>>();
    std::shared_ptr<KeyedSingleFlight<QString, Note>> m_dailyReads =
        std::make_shared<KeyedSingleFlight<QString, Note>>();
};

} // namespace korvella
