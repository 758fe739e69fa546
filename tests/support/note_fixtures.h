#pragma once

#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/network/transport_failure.h"
#include "core/storage/entity_cache.h"
#include "data/repositories/note_repository.h"
#include "support/fake_transport.h"
#include "support/pending_result.h"
#include "support/task_fixtures.h"

#include <QTemporaryDir>
#include <QUrlQuery>

#include <memory>
#include <optional>

namespace korvella::test {

// A note as the server sends it.
inline Json noteJson(const QString& id, const QString& title = QString(), qint64 version = 1) {
    Json note = Json::object();
    note["id"] = id.toStdString();
    note["title"] = title.toStdString();
    note["content"] = nullptr;
    note["content_delta"] = nullptr;
    note["area_id"] = nullptr;
    note["project_id"] = nullptr;
    note["is_pinned"] = false;
    note["sort_order"] = 0;
    note["created_at"] = "2026-01-01T00:00:00.000Z";
    note["updated_at"] = "2026-01-01T00:00:00.000Z";
    note["archived_at"] = nullptr;
    note["is_daily_note"] = false;
    note["daily_note_date"] = nullptr;
    note["is_scratch_pad"] = false;
    note["version"] = version;
    note["google_event_id"] = nullptr;
    return note;
}

inline Note makeNote(const QString& id, const QString& title = QString(), qint64 version = 1) {
    return Note::fromJson(noteJson(id, title, version));
}

template <class T> QStringList noteIdsOf(const QList<T>& records) {
    QStringList ids;
    for (const T& record : records)
        ids << record.id();
    return ids;
}

// The note repository over a scripted transport and an entity cache in a temporary folder.
struct NoteRepositoryRig {
    explicit NoteRepositoryRig(ConnectivityStatus status = ConnectivityStatus::online)
        : cache(dir.path() + QStringLiteral("/entity_cache"))
        , connectivity(connectivityIn(status)) {
        cache.setUser(QStringLiteral("u1"));
        client = std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport);
        repository = std::make_shared<NoteRepository>(client, &cache, connectivity);
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    EntityCache cache;
    std::shared_ptr<ConnectivityService> connectivity;
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<NoteRepository> repository;
};

// How the stand-in answers a note write.
enum class NoteWriteOutcome { ok, queued, conflict, failure };

// A notes server held in memory behind a NoteRepositoryRig's transport: GET /notes lists `notes` in one page,
// GET /notes/<id> answers the stored note or 404, and every write answers as `outcome` says (a GET of a single
// note fails too while `failGets`). An accepted write changes the stored note as a server would (PUT takes the
// body's fields (naming a project clears the area, naming an area the project), pin flips, archive stamps
// archived_at, a restore takes the fields `versions` holds for its version; every one bumps the version).
// `hold` keeps each write waiting until `held` is resolved; `holdLists` keeps the list reads waiting on `listsHeld`,
// and `failLists` answers them with a body that cannot be read (which no cached copy stands in for). With
// `checkVersions` an update whose expected_version is not the stored version is refused with 409, as the server does;
// `editElsewhere` is another device's accepted save.
class NoteServerStandIn {
public:
    explicit NoteServerStandIn(NoteRepositoryRig& rig) {
        rig.transport->setHandler([this](const HttpRequest& request) { return serve(request); });
    }

    QCoro::Task<HttpResponse> serve(HttpRequest request) {
        const QString path = request.pathPart();
        if (request.method == QLatin1String("GET")) {
            if (path == QLatin1String("/notes")) {
                ++listReads;
                if (holdLists)
                    co_await listsHeld.wait();
                if (failLists)
                    co_return FakeTransport::answer(200, Json{{"notes", "not a list"}});
                co_return FakeTransport::answer(200, Json{{"notes", notes}, {"has_more", false}});
            }
            ++noteReads;
            if (holdGets)
                co_await getsHeld.wait();
            if (failGets)
                co_return FakeTransport::answer(500, Json{{"message", "Server error"}});
            if (Json* stored = find(path.section(QLatin1Char('/'), 2, 2)))
                co_return FakeTransport::answer(200, *stored);
            co_return FakeTransport::answer(404, Json{{"message", "Not found"}});
        }
        writes.append(request);
        if (hold)
            co_await held.wait();
        switch (outcome) {
        case NoteWriteOutcome::queued:
            throw TransportFailure(request, TransportFailureKind::connectionError, OfflineQueuedMarker::text(),
                                   std::nullopt, OfflineQueuedMarker{});
        case NoteWriteOutcome::conflict:
            co_return FakeTransport::answer(409, Json{{"message", "Version conflict"}});
        case NoteWriteOutcome::failure:
            co_return FakeTransport::answer(500, Json{{"message", "Server error"}});
        case NoteWriteOutcome::ok:
            break;
        }
        if (checkVersions && request.method == QLatin1String("PUT") && request.data &&
            request.data->contains("expected_version"))
            if (Json* stored = find(path.section(QLatin1Char('/'), 2, 2));
                stored && (*request.data)["expected_version"] != (*stored)["version"])
                co_return FakeTransport::answer(409, Json{{"message", "Version conflict"}});
        co_return accept(request, path);
    }

    void editElsewhere(const QString& id, const Json& fields) {
        if (Json* stored = find(id)) {
            for (auto it = fields.begin(); it != fields.end(); ++it)
                (*stored)[it.key()] = it.value();
            (*stored)["version"] = stored->value("version", 1) + 1;
        }
    }

    // "METHOD path" of each write, in the order sent.
    QStringList writeLines() const {
        QStringList lines;
        for (const HttpRequest& w : writes)
            lines << w.method + QLatin1Char(' ') + w.pathPart();
        return lines;
    }
    Json* find(const QString& id) {
        for (Json& note : notes)
            if (note.value("id", std::string()) == id.toStdString())
                return &note;
        return nullptr;
    }

    Json notes = Json::array();
    Json versions = Json::object(); // version id → the fields a restore of it brings back
    NoteWriteOutcome outcome = NoteWriteOutcome::ok;
    bool failGets = false;
    bool holdGets = false; // one note's reads wait for getsHeld
    PendingResult<void> getsHeld;
    bool checkVersions = false;
    bool failLists = false;
    bool holdLists = false;
    PendingResult<void> listsHeld;
    bool hold = false;
    PendingResult<void> held;
    QList<HttpRequest> writes;
    int listReads = 0;
    int noteReads = 0;

private:
    HttpResponse accept(const HttpRequest& request, const QString& path) {
        const QString id = path.section(QLatin1Char('/'), 2, 2);
        const QString tail = path.section(QLatin1Char('/'), 3, 3);
        if (request.method == QLatin1String("POST") && path == QLatin1String("/notes")) {
            Json created = noteJson(QString());
            for (auto it = request.data->begin(); it != request.data->end(); ++it)
                created[it.key()] = it.value();
            notes.push_back(created);
            return FakeTransport::answer(201, created);
        }
        if (path == QLatin1String("/notes/reorder"))
            return FakeTransport::answer(200, Json{{"ok", true}});
        Json* stored = find(id);
        if (!stored)
            return FakeTransport::answer(404, Json{{"message", "Not found"}});
        if (request.method == QLatin1String("DELETE")) {
            Json kept = Json::array();
            for (const Json& note : notes)
                if (note.value("id", std::string()) != id.toStdString())
                    kept.push_back(note);
            notes = kept;
            return FakeTransport::answer(204);
        }
        if (tail == QLatin1String("versions")) {
            // POST /notes/<id>/versions/<version id>/restore brings back that version's fields.
            const std::string versionId = path.section(QLatin1Char('/'), 4, 4).toStdString();
            if (!versions.contains(versionId))
                return FakeTransport::answer(404, Json{{"message", "Version not found"}});
            for (auto it = versions[versionId].begin(); it != versions[versionId].end(); ++it)
                (*stored)[it.key()] = it.value();
        } else if (tail == QLatin1String("pin"))
            (*stored)["is_pinned"] = !stored->value("is_pinned", false);
        else if (tail == QLatin1String("archive"))
            (*stored)["archived_at"] = "2026-03-09T12:00:00.000Z";
        else {
            for (auto it = request.data->begin(); it != request.data->end(); ++it)
                if (it.key() != "expected_version")
                    (*stored)[it.key()] = it.value();
            // As the server does: a note sits in a project or an area, so naming one clears the other.
            const auto named = [&request](const char* member) {
                const auto it = request.data->find(member);
                return it != request.data->end() && it->is_string();
            };
            if (named("project_id"))
                (*stored)["area_id"] = nullptr;
            else if (named("area_id"))
                (*stored)["project_id"] = nullptr;
        }
        (*stored)["version"] = stored->value("version", 1) + 1;
        return FakeTransport::answer(200, *stored);
    }
};

} // namespace korvella::test
