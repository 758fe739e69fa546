#pragma once

#include "core/network/offline_write_queue.h"
#include "core/storage/queued_operation.h"
#include "core/time/clock.h"

#include <QList>
#include <QObject>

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
class OfflineQueueService final : public QObject, public OfflineWriteQueue {
    Q_OBJECT
public:
    static constexpr const char* preferenceKey = "offline_queue";

    // Loads the stored queue at once, element by element: expired operations, and elements that cannot be read or
    // whose endpoint is not a path of the server, are taken out and announced; a text that is no list at all is
    // discarded and announced as a restore failure.
    explicit OfflineQueueService(std::unique_ptr<OfflineQueueStorage> storage, const Clock& clock = Clock::system(),
                                 QObject* parent = nullptr);
    ~OfflineQueueService() override;

    const QList<QueuedOperation>& operations() const { return m_operations; }

    QCoro::Task<QString> enqueue(std::optional<Json> body, QString endpoint, std::optional<QString> idempotencyKey,
                                 QString method, QString operationName) override;
    QCoro::Task<bool> recordFailure(QString id, QString reason, std::optional<int> statusCode = std::nullopt);
    QCoro::Task<> markFailed(QString id, QString reason, std::optional<int> statusCode = std::nullopt);
    QCoro::Task<> remove(QString id);
    QCoro::Task<> clear();
    // Takes up what other processes queued or removed since (announcing what of it cannot be replayed); before a
    // replay.
    void reload();

    // Binds the queue to the signed-in account: operations another account made are
    // discarded (never replayed with this account's token); ones without an owner are
    // adopted. New operations carry this id.
    void adoptUser(const QString& userId);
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
    // Lays `changes` over the stored list and takes the result as the queue; `clearAll` starts from an empty list.
    // Elements that cannot be replayed are kept as stored, or with `takeOutUnusable` taken out and returned.
    // Throws OfflineQueueStoreError and changes nothing when it could not be stored.
    QList<StoredEntry> store(const QList<Change>& changes, bool clearAll = false, bool takeOutUnusable = false);
    void announceTakenOut(const QList<StoredEntry>& takenOut);
    void publish();
    void announce(FailedOperation failure);
    void announce(QueueRestoreFailure failure);

    std::unique_ptr<OfflineQueueStorage> m_storage;
    const Clock& m_clock;
    QList<QueuedOperation> m_operations;
    std::optional<QString> m_userId;
    std::unique_ptr<Announcements<FailedOperation>> m_failed;
    std::unique_ptr<Announcements<QueueRestoreFailure>> m_restoreFailures;
};

} // namespace korvella
