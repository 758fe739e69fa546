// Note repositories that answer from memory: the daily notes of a scripted server and a scratch pad kept with
// its version the way the server keeps it. Header-only; each call completes at once unless held.
#pragma once

#include "core/network/api_error.h"
#include "data/repositories/note_repository.h"
#include "support/pending_result.h"

#include <QHash>
#include <QList>
#include <QString>

#include <deque>
#include <memory>
#include <optional>

namespace korvella::test {

// A note with the fields the daily note and the scratch pad read; the rest at their defaults.
inline Note noteFixture(const QString& id, std::optional<QString> content, std::optional<QString> contentDelta = {},
                        qint64 version = 1, std::optional<DateTime> dailyNoteDate = {}) {
    Note::Fields f;
    f.id = id;
    f.content = std::move(content);
    f.contentDelta = std::move(contentDelta);
    f.version = version;
    f.createdAt = DateTime::utc(2026, 1, 1);
    f.updatedAt = DateTime::utc(2026, 1, 1);
    f.isDailyNote = dailyNoteDate.has_value();
    f.dailyNoteDate = dailyNoteDate;
    return Note(std::move(f));
}

// A stored editor document of one paragraph per line.
inline QString editorDocumentText(const QStringList& lines) {
    Json children = Json::array();
    for (const QString& line : lines)
        children.push_back(Json{{"type", "paragraph"}, {"data", {{"delta", {{{"insert", line.toStdString()}}}}}}});
    const Json document{{"document", {{"type", "page"}, {"children", children}}}};
    return QString::fromStdString(document.dump());
}

inline ApiError noteNetworkFailure() {
    return ApiError(QStringLiteral("No connection"), std::nullopt, std::nullopt, std::nullopt, false, true);
}

// The daily-note side of the server: a note per date ("yyyy-MM-dd"; a date without one answers 404), the old
// daily notes, and every update recorded (each answered with the note it made, or failed by id); a restore
// answers `restored`.
class DailyNoteServer final : public NoteRepository {
public:
    DailyNoteServer()
        : NoteRepository(nullptr) {}

    QHash<QString, Note> daily;
    bool dailyFails = false;
    QStringList dailyRequests;
    QList<Note> old;
    bool oldFails = false;
    int oldRequests = 0;
    struct Update {
        QString id;
        UpdateNoteRequest request;
    };
    QList<Update> updates;
    QStringList failingUpdates;

    QCoro::Task<Note> getDailyNote(Date date, std::shared_ptr<CancelToken> = nullptr) override {
        const QString key = date.toString();
        dailyRequests.append(key);
        if (dailyFails)
            throw noteNetworkFailure();
        if (!daily.contains(key))
            throw ApiError(QStringLiteral("Not found"), 404);
        Note note = daily.value(key);
        co_return note;
    }
    QCoro::Task<QList<Note>> getOldDailyNotes(std::shared_ptr<CancelToken> = nullptr) override {
        ++oldRequests;
        if (oldFails)
            throw noteNetworkFailure();
        QList<Note> notes = old;
        co_return notes;
    }
    QCoro::Task<Note> updateNote(QString noteId, UpdateNoteRequest request,
                                 std::shared_ptr<CancelToken> = nullptr) override {
        updates.append(Update{noteId, request});
        if (failingUpdates.contains(noteId))
            throw ApiError(QStringLiteral("Conflict"), 409);
        Note note = noteFixture(noteId, std::nullopt, request.contentDelta());
        co_return note;
    }
    // A restore answers `restored` under the note's id, or 404 without it.
    std::optional<Note> restored;
    QCoro::Task<Note> restoreNoteVersion(QString noteId, QString, std::shared_ptr<CancelToken> = nullptr) override {
        if (!restored)
            throw ApiError(QStringLiteral("Not found"), 404);
        Note note = restored->copyWith({.id = noteId});
        co_return note;
    }
};

// The scratch pad as the server keeps it: one note whose version goes up with every accepted update; an update
// with another expected version is refused with 409. Faults are used one per call, in order: a held call waits
// for its release, `conflict` answers 409 whatever the version.
class ScratchPadServer final : public NoteRepository {
public:
    enum class Fault { none, network, queued, conflict, hold };

    explicit ScratchPadServer(Note note)
        : NoteRepository(nullptr)
        , stored(std::move(note)) {}

    Note stored;
    std::deque<Fault> updateFaults;
    std::deque<Fault> getFaults;
    QList<UpdateNoteRequest> puts;
    int gets = 0;

    // Another window's accepted save.
    void saveElsewhere(const QString& contentDelta) {
        stored = stored.copyWith({.contentDelta = contentDelta, .version = stored.version() + 1});
    }
    // Let the oldest held update, or read, go on.
    void releaseUpdate() { release(m_held); }
    void releaseGet() { release(m_heldGets); }
    void releaseAll() {
        while (!m_held.empty())
            release(m_held);
        while (!m_heldGets.empty())
            release(m_heldGets);
    }

    QCoro::Task<Note> getScratchPad(std::shared_ptr<CancelToken> = nullptr) override {
        ++gets;
        const Fault fault = next(getFaults);
        if (fault == Fault::hold) {
            auto waiting = hold(m_heldGets);
            co_await waiting;
        }
        if (fault == Fault::network)
            throw noteNetworkFailure();
        Note note = stored;
        co_return note;
    }
    // A window that shows the scratch pad may show today's note beside it: there is none.
    QCoro::Task<Note> getDailyNote(Date, std::shared_ptr<CancelToken> = nullptr) override {
        throw ApiError(QStringLiteral("Not found"), 404);
        co_return noteFixture(QString(), std::nullopt);
    }
    QCoro::Task<QList<Note>> getOldDailyNotes(std::shared_ptr<CancelToken> = nullptr) override { co_return {}; }
    QCoro::Task<Note> updateNote(QString, UpdateNoteRequest request, std::shared_ptr<CancelToken> = nullptr) override {
        puts.append(request);
        const Fault fault = next(updateFaults);
        if (fault == Fault::hold) {
            auto waiting = hold(m_held);
            co_await waiting;
        }
        if (fault == Fault::network)
            throw noteNetworkFailure();
        if (fault == Fault::queued)
            throw ApiError(QStringLiteral("OFFLINE_QUEUED"));
        if (fault == Fault::conflict || request.expectedVersion() != stored.version())
            throw ApiError(QStringLiteral("This note was changed elsewhere"), 409);
        Note::Patch patch;
        patch.contentDelta = request.contentDelta();
        patch.version = stored.version() + 1;
        stored = stored.copyWith(std::move(patch));
        Note note = stored;
        co_return note;
    }

private:
    using Gates = std::deque<std::shared_ptr<PendingResult<void>>>;

    static QCoro::Task<void> hold(Gates& gates) {
        auto gate = std::make_shared<PendingResult<void>>();
        gates.push_back(gate);
        return gate->wait();
    }
    static void release(Gates& gates) {
        auto gate = gates.front();
        gates.pop_front();
        gate->resolve();
    }
    static Fault next(std::deque<Fault>& faults) {
        if (faults.empty())
            return Fault::none;
        const Fault fault = faults.front();
        faults.pop_front();
        return fault;
    }

    Gates m_held;
    Gates m_heldGets;
};

} // namespace korvella::test
