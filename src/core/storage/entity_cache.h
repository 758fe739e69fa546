#pragma once

#include "core/async/timer.h"
#include "core/json/json.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvella {

class WaitList;

// The last known server copy of the signed-in user's entity lists on disk: one
// JSON file per kind (id -> entity, in insertion order) under a per-user folder.
// Files are replaced atomically and each file has at most one write running, so a
// crash or overlapping writes never leave a torn file. Several processes may share
// the folder (a secondary window): a write re-reads its file under a lock file and
// applies only this cache's own puts and removes, so no process erases another's
// entries (editor drafts above all), and a read takes up a file another process
// changed since. A long file is read and parsed on a worker, one read of a file at a time. Each entry is held as
// the compact JSON text of its record, never as a tree: a tree takes ten times the room. A long file is written a
// moment after its first change, so the changes that follow one action (its answer, then the change feed's word
// on it) cost one rewrite; waiting for the writes, a user change, the quit and the cache's end write at once.
class EntityCache final : public QObject {
    Q_OBJECT
public:
    // `rootDir` defaults to the application-support folder + "Korvella/entity_cache".
    explicit EntityCache(QString rootDir = {}, QObject* parent = nullptr, TimerFactory& timers = systemTimers());
    ~EntityCache() override;

    // Creates the root folder once; throws when it cannot.
    QCoro::Task<> initialize();

    // An id that is empty or not [A-Za-z0-9_-]+ unbinds the cache.
    void setUser(const QString& userId);
    void clearUser();
    std::optional<QString> userId() const { return m_userId; }
    // Until setUser, clearUser or releaseUserHold, reads and writes wait: the start holds them while it reads the
    // stored session, so a list built meanwhile reads that user's cache instead of finding no user.
    void holdUntilUserKnown();
    void releaseUserHold();

    // An entry as held: the record's id (a number as its decimal text; empty when it has none) and its JSON text.
    struct Record {
        std::string id;
        std::string text;
    };
    using KindMap = std::vector<Record>; // insertion order, ids unique
    // A kind's records as they were when handed out: a change made here afterwards goes to a copy, so a reader or a
    // write on a worker reads them where they lie without copying them first.
    using SharedKindMap = std::shared_ptr<const KindMap>;

    // Safe on any thread: a long list is turned into records on a worker before putAllRecords.
    static std::vector<Record> recordsOf(std::vector<Json> entities);
    // One entity's record, as recordsOf makes it; for a reader that makes a long list's records one by one.
    static Record recordOf(const Json& entity);

    QCoro::Task<> putAll(QString kind, std::vector<Json> entities);
    // Replaces the kind's list; a record without an id is skipped and a repeated id keeps its first place.
    QCoro::Task<> putAllRecords(QString kind, std::vector<Record> records);
    QCoro::Task<> put(QString kind, QString id, Json entity);
    QCoro::Task<> remove(QString kind, QString id);
    // A long list is parsed on a worker.
    QCoro::Task<std::vector<Json>> read(QString kind);
    // The kind's records as held, for a caller that reads each one straight from its text, so a long list never
    // becomes trees.
    QCoro::Task<SharedKindMap> readRecords(QString kind);
    QCoro::Task<std::optional<Json>> get(QString kind, QString id);
    // Deletes everything under the root folder (every user's files); failures propagate.
    QCoro::Task<> wipe();

    QString rootDir() const { return m_rootDir; }
    // The file of a kind for the current user, or empty when there is none.
    QString kindFile(const QString& kind) const;
    // Kinds and user ids share one rule: [A-Za-z0-9_-]+, so no name leaves its folder.
    static bool isValidName(const QString& name);

    // The kind's changes go to its file at once however long it is: the kind is the only copy of what it holds.
    void writeChangesAtOnce(const QString& kind) { m_writtenAtOnce.insert(kind); }

    // Starts the writes still waiting and completes when no file write is running.
    QCoro::Task<> whenWritesSettle();
    // Writes what is still waiting on this thread, before the event loop ends; later changes are written at once.
    void writeWaitingNow();

    // This cache's changes of one kind not yet in its file: a putAll replaces the whole list, then puts and
    // removes in order.
    struct KindChanges {
        SharedKindMap replacement; // the list as put, shared with the entries held (a later change copies those)
        std::vector<std::pair<std::string, std::optional<std::string>>> changes; // a record's text; none: removed

        bool empty() const { return !replacement && changes.empty(); }
        void replaceAll(SharedKindMap map);
        void set(const std::string& id, std::optional<std::string> text);
        // Puts `earlier` (changes made before these) in front.
        void prepend(KindChanges earlier);
        KindMap applyTo(KindMap base) const;
    };

    // When a kind file was last seen (written or read here): its time, size and file number (every write renames
    // a new file into place, so two writes within one millisecond still differ).
    struct FileStamp {
        qint64 modifiedMs = -1;
        qint64 size = -1;
        quint64 inode = 0;
        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };

signals:
    void writesIdle();

private:
    struct FileWrite {
        bool running = false;
        bool again = false;
    };

    // Reads the kind's file on a worker when it is not held or another process changed it; false when this cache
    // was destroyed meanwhile.
    QCoro::Task<bool> ensureLoaded(QString kind);
    void scheduleWrite(const QString& kind);
    // Starts the writes waiting for the delay now, each on a worker.
    void startWaitingWrites();
    // Writes them on this thread; how many there were.
    int writeWaitingHere();
    QCoro::Task<> writeLoop(QString kind, QString path);
    struct TakenWrite {
        std::shared_ptr<const KindChanges> changes; // read where they lie by the worker
        SharedKindMap held;                         // none: the file is read again and merged
        FileStamp seen;
    };
    // The kind's changes to write, with the records held and the file as last seen; none when there is nothing to
    // write or the file belongs to another user by now.
    std::optional<TakenWrite> takeWrite(const QString& kind, const QString& path);
    // Takes in what a write of the file left: the file's content (none: as held), or the changes back when it
    // failed.
    void takeInWrite(const QString& kind, const QString& path, const KindChanges& written, const QString& error,
                     FileStamp stamp, std::optional<KindMap> content);
    void forgetEntries();
    // The kind's records to change in place: copied first while a reader or a write still holds them.
    KindMap& ownEntries(const QString& kind);
    // The changes of a kind not yet written, without copying them (a list put whole is one).
    const KindChanges& pendingChanges(const QString& kind) const;
    // Takes in a kind's file as read (no entries and no error: there is no file).
    void install(const QString& kind, FileStamp stamp, std::optional<KindMap> entries, const QString& error);
    // Marks the kind's entries as changed here, so a read of its file started before installs nothing.
    void touch(const QString& kind);
    void settleChange();
    // False when the cache was destroyed while a hold lasted.
    QCoro::Task<bool> userKnown();
    // Past the start's hold, with the kind's file read: false when the cache was destroyed meanwhile.
    QCoro::Task<bool> loaded(QString kind);
    // The same for a put or a remove, counted as a running write until settleChange; false (not counted) when
    // there is no user, the user changed meanwhile or the cache was destroyed.
    QCoro::Task<bool> beginChange(QString kind);

    QString m_rootDir;
    bool m_initialised = false;
    std::optional<QString> m_userId;
    QHash<QString, std::shared_ptr<KindMap>> m_entries; // shared with readers and writes: see ownEntries
    QHash<QString, KindChanges> m_changes;              // by kind, for the current user
    QHash<QString, FileStamp> m_seen;                   // by kind, for the current user
    QHash<QString, FileWrite> m_writes;                 // by file path
    QHash<QString, QString> m_waiting;                  // writes waiting for the delay: file path -> kind
    std::unique_ptr<Timer> m_waitTimer;
    bool m_writeAtOnce = false; // past the quit: the event loop may not run a timer again
    QSet<QString> m_writtenAtOnce;
    QHash<QString, std::shared_ptr<WaitList>> m_loads; // reads of a file running, by file path
    QHash<QString, quint64> m_versions;                // by kind: the last change of its entries here
    quint64 m_lastVersion = 0;
    quint64 m_epoch = 0;                  // moves on when the entries are forgotten
    std::shared_ptr<WaitList> m_userHold; // while the start has not said whose cache this is
    int m_running = 0;                    // writes, and puts and removes still reading their file
};

} // namespace korvella
