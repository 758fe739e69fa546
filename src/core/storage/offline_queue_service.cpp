#include "core/storage/offline_queue_service.h"

#include "core/json/json_bridge.h"
#include "core/json/read_error.h"
#include "core/log/log.h"
#include "core/network/idempotency_interceptor.h"
#include "core/network/write_targets.h"

#include <QPointer>

#include <algorithm>

namespace korvella {

namespace {
constexpr std::int64_t sevenDaysUs = 7LL * 24 * 3600 * 1'000'000;
constexpr qsizetype ownVersionsPerRecord = 8;
constexpr qsizetype ownVersionRecords = 512;

// Throws ReadError when the text is not a list of operations.
QList<QueuedOperation> parseStoredQueue(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    const Json stored = readJsonText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                     [](JsonValue root) { return toJson(root); });
    if (!stored.is_array()) {
        throw TypeError("expected array");
    }
    QList<QueuedOperation> operations;
    for (const Json& element : stored) {
        operations.append(QueuedOperation::fromJson(element));
    }
    return operations;
}

QString storedQueueText(const QList<QueuedOperation>& operations) {
    Json array = Json::array();
    for (const auto& op : operations) {
        array.push_back(op.toJson());
    }
    return QString::fromStdString(array.dump());
}
} // namespace

// One announcement stream: its listeners and what was announced while there were none.
template <typename T> struct OfflineQueueService::Announcements {
    struct Listener {
        QPointer<QObject> context;
        std::function<void(const T&)> callback;
    };
    QList<Listener> listeners;
    QList<T> held;

    void prune() {
        listeners.removeIf([](const Listener& l) { return l.context.isNull(); });
    }
    void announce(const T& value) {
        prune();
        if (listeners.isEmpty()) {
            held.append(value);
            return;
        }
        const auto current = listeners;
        for (const auto& listener : current) {
            if (listener.context) {
                listener.callback(value);
            }
        }
    }
    void subscribe(QObject* context, std::function<void(const T&)> callback) {
        prune();
        listeners.append(Listener{context, callback});
        const auto pending = std::exchange(held, {});
        for (const auto& value : pending) {
            callback(value);
        }
    }
};

OfflineQueueService::OfflineQueueService(std::unique_ptr<OfflineQueueStorage> storage, const Clock& clock,
                                         QObject* parent)
    : QObject(parent)
    , m_storage(std::move(storage))
    , m_clock(clock)
    , m_failed(std::make_unique<Announcements<FailedOperation>>())
    , m_restoreFailures(std::make_unique<Announcements<QueueRestoreFailure>>()) {
    load();
}

OfflineQueueService::~OfflineQueueService() = default;

void OfflineQueueService::load() {
    const auto text = m_storage->read();
    if (!text) {
        return;
    }
    try {
        const QList<QueuedOperation> stored = parseStoredQueue(*text);
        const std::int64_t now = m_clock.nowMicroseconds();
        QList<QueuedOperation> kept;
        QList<FailedOperation> expired;
        QList<Change> removals;
        for (const QueuedOperation& op : stored) {
            if (now - op.createdAt.microsecondsSinceEpoch() < sevenDaysUs) {
                kept.append(op);
            } else {
                removals.append(Change{op.id, std::nullopt, false});
                expired.append(
                    FailedOperation{op, std::nullopt, QStringLiteral("expired: queued offline for over 7 days")});
            }
        }
        take(std::move(kept));
        rememberOwnVersionsOf(m_operations);
        for (auto& failure : expired) {
            // Told only to the account that made it, once it is bound.
            if (isListed(failure.operation)) {
                announce(std::move(failure));
            } else {
                m_expiredOfOthers.append(std::move(failure));
            }
        }
        if (!removals.isEmpty()) {
            try {
                store(removals);
            } catch (const std::exception& error) {
                logError(QStringLiteral("[Offline]"), QStringLiteral("Could not store the queue after expiry"), error);
            }
        }
        publish();
    } catch (const std::exception& error) {
        logError(QStringLiteral("[Offline]"), QStringLiteral("Stored queue unreadable, discarded"), error);
        m_storage->remove();
        take({});
        publish();
        announce(QueueRestoreFailure{});
    }
}

bool OfflineQueueService::isListed(const QueuedOperation& op) const {
    return !op.userId || op.userId == m_userId;
}

void OfflineQueueService::take(QList<QueuedOperation> stored) {
    m_stored = std::move(stored);
    m_operations.clear();
    for (const QueuedOperation& op : std::as_const(m_stored)) {
        if (isListed(op)) {
            m_operations.append(op);
        }
    }
}

void OfflineQueueService::store(const QList<Change>& changes, bool clearListed) {
    QList<QueuedOperation> merged;
    const bool stored = m_storage->update([&](const std::optional<QString>& current) {
        merged.clear();
        if (current) {
            try {
                merged = parseStoredQueue(*current);
            } catch (const std::exception& error) {
                // What cannot be read cannot be replayed either; this process's operations are still stored.
                logError(QStringLiteral("[Offline]"), QStringLiteral("Stored queue unreadable, replaced"), error);
            }
        }
        if (clearListed) {
            merged.removeIf([this](const QueuedOperation& op) { return isListed(op); });
        }
        for (const Change& change : changes) {
            const auto same = std::find_if(merged.begin(), merged.end(),
                                           [&change](const QueuedOperation& op) { return op.id == change.id; });
            if (!change.operation) {
                if (same != merged.end()) {
                    merged.erase(same);
                }
            } else if (same != merged.end()) {
                *same = *change.operation;
            } else if (change.added) {
                merged.append(*change.operation);
            }
        }
        return storedQueueText(merged);
    });
    if (!stored) {
        throw OfflineQueueStoreError("the offline queue could not be stored");
    }
    take(std::move(merged));
}

void OfflineQueueService::reload() {
    const auto text = m_storage->reread();
    QList<QueuedOperation> stored;
    if (text) {
        try {
            stored = parseStoredQueue(*text);
        } catch (const std::exception& error) {
            logError(QStringLiteral("[Offline]"), QStringLiteral("Stored queue unreadable, kept this process's copy"),
                     error);
            return;
        }
    }
    if (stored == m_stored) {
        return;
    }
    const QList<QueuedOperation> before = m_operations;
    take(std::move(stored));
    rememberOwnVersionsOf(m_operations);
    if (m_operations != before) {
        publish();
    }
}

void OfflineQueueService::publish() {
    emit operationsChanged(m_operations);
}

void OfflineQueueService::announce(FailedOperation failure) {
    m_failed->announce(failure);
}

void OfflineQueueService::announce(QueueRestoreFailure failure) {
    m_restoreFailures->announce(failure);
}

void OfflineQueueService::subscribeFailed(QObject* context, std::function<void(const FailedOperation&)> listener) {
    m_failed->subscribe(context, std::move(listener));
}

void OfflineQueueService::subscribeRestoreFailures(QObject* context,
                                                   std::function<void(const QueueRestoreFailure&)> listener) {
    m_restoreFailures->subscribe(context, std::move(listener));
}

QCoro::Task<QString> OfflineQueueService::enqueue(std::optional<Json> body, QString endpoint,
                                                  std::optional<QString> idempotencyKey, QString method,
                                                  QString operationName) {
    QueuedOperation op;
    op.id = idempotencyKey.value_or(newIdempotencyKey());
    op.type = std::move(operationName);
    op.endpoint = std::move(endpoint);
    op.method = std::move(method);
    op.data = std::move(body);
    op.createdAt = m_clock.nowUtc();
    op.userId = m_userId;
    const QString id = op.id;
    // Only a stored write may be reported as queued: a restart must not lose it.
    store({Change{id, std::move(op), true}});
    publish();
    co_return id;
}

QCoro::Task<bool> OfflineQueueService::recordFailure(QString id, QString reason, std::optional<int> statusCode) {
    const auto it = std::find_if(m_operations.begin(), m_operations.end(), [&](const auto& op) { return op.id == id; });
    if (it == m_operations.end()) {
        co_return false;
    }
    if (it->retryCount < 3) {
        QueuedOperation retried = *it;
        ++retried.retryCount;
        store({Change{id, std::move(retried), false}});
        publish();
        co_return true;
    }
    QueuedOperation dropped = *it;
    store({Change{id, std::nullopt, false}});
    publish();
    announce(FailedOperation{std::move(dropped), statusCode, std::move(reason)});
    co_return false;
}

QCoro::Task<> OfflineQueueService::markFailed(QString id, QString reason, std::optional<int> statusCode) {
    const auto it = std::find_if(m_operations.begin(), m_operations.end(), [&](const auto& op) { return op.id == id; });
    if (it == m_operations.end()) {
        co_return;
    }
    QueuedOperation dropped = *it;
    store({Change{id, std::nullopt, false}});
    publish();
    announce(FailedOperation{std::move(dropped), statusCode, std::move(reason)});
}

QCoro::Task<> OfflineQueueService::remove(QString id) {
    store({Change{id, std::nullopt, false}});
    publish();
    co_return;
}

QCoro::Task<> OfflineQueueService::clear() {
    store({}, true);
    forgetOwnVersions();
    publish();
    co_return;
}

bool OfflineQueueService::holdsWritesFor(const QStringList& recordIds) const {
    if (recordIds.isEmpty()) {
        return false;
    }
    return std::any_of(m_operations.begin(), m_operations.end(), [&](const QueuedOperation& op) {
        if (m_userId && op.userId && *op.userId != *m_userId) {
            return false;
        }
        const QStringList targets = writeTargets(op.endpoint, op.data);
        return std::any_of(recordIds.begin(), recordIds.end(),
                           [&targets](const QString& id) { return targets.contains(id); });
    });
}

void OfflineQueueService::rememberOwnVersion(const QString& recordId, qint64 version) {
    auto it = m_ownVersions.find(recordId);
    if (it == m_ownVersions.end()) {
        if (m_ownVersionOrder.size() >= ownVersionRecords) {
            m_ownVersions.remove(m_ownVersionOrder.takeFirst());
        }
        m_ownVersionOrder.append(recordId);
        it = m_ownVersions.insert(recordId, {});
    }
    if (!it->contains(version)) {
        it->append(version);
        if (it->size() > ownVersionsPerRecord) {
            it->removeFirst();
        }
    }
}

void OfflineQueueService::rememberOwnVersionsOf(const QList<QueuedOperation>& operations) {
    for (const QueuedOperation& op : operations) {
        for (auto it = op.ownVersions.cbegin(); it != op.ownVersions.cend(); ++it) {
            for (const qint64 version : it.value()) {
                rememberOwnVersion(it.key(), version);
            }
        }
    }
}

void OfflineQueueService::forgetOwnVersions() {
    m_ownVersions.clear();
    m_ownVersionOrder.clear();
}

void OfflineQueueService::recordOwnVersion(const QString& recordId, qint64 version) {
    rememberOwnVersion(recordId, version);
    QList<Change> changes;
    for (const QueuedOperation& op : m_operations) {
        if ((m_userId && op.userId && *op.userId != *m_userId) || op.ownVersions.value(recordId).contains(version) ||
            !writeTargets(op.endpoint, op.data).contains(recordId)) {
            continue;
        }
        QueuedOperation marked = op;
        marked.ownVersions[recordId].append(version);
        changes.append(Change{op.id, std::move(marked), false});
    }
    if (changes.isEmpty()) {
        return;
    }
    try {
        store(changes);
    } catch (const std::exception& error) {
        // Still known for this session; only a replay after a restart would take it for a conflict.
        logError(QStringLiteral("[Offline]"), QStringLiteral("Could not store this client's own record version"),
                 error);
        return;
    }
    publish();
}

bool OfflineQueueService::isOwnVersion(const QString& recordId, qint64 version) const {
    return m_ownVersions.value(recordId).contains(version);
}

void OfflineQueueService::adoptUser(const QString& userId) {
    if (m_userId && *m_userId != userId) {
        forgetOwnVersions();
    }
    m_userId = userId;
    const QList<QueuedOperation> before = m_operations;
    QList<Change> changes;
    for (const QueuedOperation& op : std::as_const(m_stored)) {
        if (!op.userId) {
            QueuedOperation adopted = op;
            adopted.userId = userId;
            changes.append(Change{op.id, std::move(adopted), false});
        }
    }
    bool adopted = changes.isEmpty();
    if (!adopted) {
        try {
            store(changes);
            adopted = true;
        } catch (const std::exception& error) {
            logError(QStringLiteral("[Offline]"), QStringLiteral("Could not store the queue for the signed-in account"),
                     error);
        }
    }
    if (!adopted) {
        // Taken up here even though the store failed; the next stored change records the owner.
        QList<QueuedOperation> owned = m_stored;
        for (auto& op : owned) {
            if (!op.userId) {
                op.userId = userId;
            }
        }
        take(std::move(owned));
    } else {
        take(m_stored);
    }
    rememberOwnVersionsOf(m_operations);
    if (const qsizetype dormant = m_stored.size() - m_operations.size(); dormant > 0) {
        logLine(QStringLiteral("[Offline] %1 queued operation(s) of another account kept until it signs in again")
                    .arg(dormant));
    }
    QList<FailedOperation> expired;
    m_expiredOfOthers.removeIf([&](const FailedOperation& failure) {
        if (failure.operation.userId != userId) {
            return false;
        }
        expired.append(failure);
        return true;
    });
    if (m_operations != before) {
        publish();
    }
    for (auto& failure : expired) {
        announce(std::move(failure));
    }
}

void OfflineQueueService::releaseUser() {
    if (!m_userId) {
        return;
    }
    m_userId.reset();
    const QList<QueuedOperation> before = m_operations;
    take(m_stored);
    if (m_operations != before) {
        publish();
    }
}

} // namespace korvella
