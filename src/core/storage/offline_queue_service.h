#pragma once

#include "core/network/offline_write_queue.h"
#include "core/storage/queued_operation.h"
#include "core/time/clock.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace korvella {

// Where the queue keeps its JSON text; behind an interface so a failing disk can be faked.
class OfflineQueueStorage {
public:
    virtual ~OfflineQueueStorage() = default;
    virtual std::optional<QString> read() const = 0;
    // False when the text could not be stored.
    virtual bool write(const QString& text) = 0;
    virtual bool remove() = 0;
    // The text as stored now: another process may have changed it since read().
    virtual std::optional<QString> reread() { return read(); }
    // Replaces the stored text with what `change` makes of the current one, in one step no other process can
    // split. False when it could not be stored.
    virtual bool update(const std::function<QString(const std::optional<QString>& current)>& change) {
        return write(change(reread()));
    }
};

// Thrown when the queue could not be stored; the change that needed storing is undone.
class OfflineQueueStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Keeps the writes that were not sent, in order, across restarts; counts failed
// replays and announces every operation it gives up on. Several processes may share
// the stored queue (a secondary window queues, the main window replays): each change
// is laid over the stored list by operation id, so none drops another's operations.
// Operations of an account other than the bound one stay stored but dormant: they are
// not listed, replayed or counted until that account is bound again.
class OfflineQueueService final : public QObject, public OfflineWriteQueue {
    Q_OBJECT
public:
    static constexpr const char* preferenceKey = "offline_queue";

    // Loads the stored queue at once (announcing expired operations and an unreadable queue).
    explicit OfflineQueueService(std::unique_ptr<OfflineQueueStorage> storage, const Clock& clock = Clock::system(),
                                 QObject* parent = nullptr);
    ~OfflineQueueService() override;

    // The bound account's operations (and those without an owner), in queue order.
    const QList<QueuedOperation>& operations() const { return m_operations; }

    QCoro::Task<QString> enqueue(std::optional<Json> body, QString endpoint, std::optional<QString> idempotencyKey,
                                 QString method, QString operationName) override;
    QCoro::Task<bool> recordFailure(QString id, QString reason, std::optional<int> statusCode = std::nullopt);
    QCoro::Task<> markFailed(QString id, QString reason, std::optional<int> statusCode = std::nullopt);
    QCoro::Task<> remove(QString id);
    // Empties the listed operations; other accounts' dormant ones stay stored.
    QCoro::Task<> clear();

    bool holdsWritesFor(const QStringList& recordIds) const override;
    // Kept in memory for the session and written onto the queued writes of the record, so a replay after a
    // restart still knows it.
    void recordOwnVersion(const QString& recordId, qint64 version) override;
    bool isOwnVersion(const QString& recordId, qint64 version) const override;

    // Takes up what other processes queued or removed since (announcing what of it cannot be replayed); before a
    // replay.
    void reload();

    // Binds the queue to the signed-in account: its operations are listed again, ones
    // without an owner are adopted, and other accounts' stay dormant (never replayed with
    // this account's token). New operations carry this id. Announces the account's
    // operations that expired at load.
    void adoptUser(const QString& userId);
    // No account is bound (signed out): only operations without an owner are listed.
    void releaseUser();
    std::optional<QString> userId() const { return m_userId; }

    // Announcement streams; a subscriber first receives what was announced while
    // nobody listened. The subscription ends when `context` is destroyed.
    void subscribeFailed(QObject* context, std::function<void(const FailedOperation&)> listener);
    void subscribeRestoreFailures(QObject* context, std::function<void(const QueueRestoreFailure&)> listener);

signals:
    // The queue's content after each change.
    void operationsChanged(const QList<korvella::QueuedOperation>& operations);

private:
    template <typename T> struct Announcements;

    // One operation changed here: put (added, or updated only while still stored) or removed.
    struct Change {
        QString id;
        std::optional<QueuedOperation> operation; // none: removed
        bool added = false;
    };

    struct StoredEntry;
    static QList<StoredEntry> readStored(const QString& text);
    static QString storedText(const QList<StoredEntry>& entries);

    void load();
    // Lays `changes` over the stored list and takes the result as the queue; `clearListed` first drops the
    // operations listed for the bound account. Elements that cannot be replayed are kept as stored, or with
    // `takeOutUnusable` taken out and returned. Throws OfflineQueueStoreError and changes nothing when it could not
    // be stored.
    QList<StoredEntry> store(const QList<Change>& changes, bool clearListed = false, bool takeOutUnusable = false);
    void announceTakenOut(const QList<StoredEntry>& takenOut);
    // Announced now when its account is bound, else held until it is.
    void announceToItsAccount(FailedOperation failure);
    bool isListed(const QueuedOperation& op) const;
    // Takes the stored list, every account's, and lists the bound account's part of it.
    void take(QList<QueuedOperation> stored);
    void publish();
    void announce(FailedOperation failure);
    void announce(QueueRestoreFailure failure);
    void rememberOwnVersion(const QString& recordId, qint64 version);
    void rememberOwnVersionsOf(const QList<QueuedOperation>& operations);
    void forgetOwnVersions();

    std::unique_ptr<OfflineQueueStorage> m_storage;
    const Clock& m_clock;
    QList<QueuedOperation> m_stored;     // every account's, in stored order
    QList<QueuedOperation> m_operations; // the listed part of m_stored
    std::optional<QString> m_userId;
    // Versions this client's accepted writes gave each record, the last few per record; the record remembered
    // longest ago is forgotten first.
    QHash<QString, QList<qint64>> m_ownVersions;
    QStringList m_ownVersionOrder;
    // Expired at load while their account was not bound: announced when it is.
    QList<FailedOperation> m_expiredOfOthers;
    std::unique_ptr<Announcements<FailedOperation>> m_failed;
    std::unique_ptr<Announcements<QueueRestoreFailure>> m_restoreFailures;
};

} // namespace korvella
