#include "core/storage/offline_queue_service.h"

#include "core/json/json_bridge.h"
#include "core/json/read_error.h"
#include "core/log/log.h"
#include "core/network/idempotency_interceptor.h"

#include <QPointer>

#include <algorithm>

namespace korvella {

namespace {
constexpr std::int64_t sevenDaysUs = 7LL * 24 * 3600 * 1'000'000;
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
        const QByteArray bytes = text->toUtf8();
        const Json stored = readJsonText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                         [](JsonValue root) { return toJson(root); });
        if (!stored.is_array()) {
            throw TypeError("expected array");
        }
        const std::int64_t now = m_clock.nowMicroseconds();
        QList<FailedOperation> expired;
        for (const Json& element : stored) {
            QueuedOperation op = QueuedOperation::fromJson(element);
            if (now - op.createdAt.microsecondsSinceEpoch() < sevenDaysUs) {
                m_operations.append(std::move(op));
            } else {
                expired.append(FailedOperation{std::move(op), std::nullopt,
                                               QStringLiteral("expired: queued offline for over 7 days")});
            }
        }
        for (auto& failure : expired) {
            announce(std::move(failure));
        }
        if (!expired.isEmpty()) {
            try {
                store();
            } catch (const std::exception& error) {
                logError(QStringLiteral("[Offline]"), QStringLiteral("Could not store the queue after expiry"), error);
            }
        }
        publish();
    } catch (const std::exception& error) {
        logError(QStringLiteral("[Offline]"), QStringLiteral("Stored queue unreadable, discarded"), error);
        m_storage->remove();
        m_operations.clear();
        publish();
        announce(QueueRestoreFailure{});
    }
}

void OfflineQueueService::store() {
    Json array = Json::array();
    for (const auto& op : m_operations) {
        array.push_back(op.toJson());
    }
    if (!m_storage->write(QString::fromStdString(array.dump()))) {
        throw OfflineQueueStoreError("the offline queue could not be stored");
    }
}

void OfflineQueueService::storeOrRestore(QList<QueuedOperation> before) {
    try {
        store();
    } catch (...) {
        m_operations = std::move(before);
        throw;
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
    auto before = m_operations;
    m_operations.append(std::move(op));
    // Only a stored write may be reported as queued: a restart must not lose it.
    storeOrRestore(std::move(before));
    publish();
    co_return id;
}

QCoro::Task<bool> OfflineQueueService::recordFailure(QString id, QString reason, std::optional<int> statusCode) {
    const auto it = std::find_if(m_operations.begin(), m_operations.end(), [&](const auto& op) { return op.id == id; });
    if (it == m_operations.end()) {
        co_return false;
    }
    auto before = m_operations;
    if (it->retryCount < 3) {
        ++it->retryCount;
        storeOrRestore(std::move(before));
        publish();
        co_return true;
    }
    QueuedOperation dropped = *it;
    m_operations.erase(it);
    storeOrRestore(std::move(before));
    publish();
    announce(FailedOperation{std::move(dropped), statusCode, std::move(reason)});
    co_return false;
}

QCoro::Task<> OfflineQueueService::markFailed(QString id, QString reason, std::optional<int> statusCode) {
    const auto it = std::find_if(m_operations.begin(), m_operations.end(), [&](const auto& op) { return op.id == id; });
    if (it == m_operations.end()) {
        co_return;
    }
    auto before = m_operations;
    QueuedOperation dropped = *it;
    m_operations.erase(it);
    storeOrRestore(std::move(before));
    publish();
    announce(FailedOperation{std::move(dropped), statusCode, std::move(reason)});
}

QCoro::Task<> OfflineQueueService::remove(QString id) {
    auto before = m_operations;
    m_operations.removeIf([&](const auto& op) { return op.id == id; });
    storeOrRestore(std::move(before));
    publish();
    co_return;
}

QCoro::Task<> OfflineQueueService::clear() {
    auto before = m_operations;
    m_operations.clear();
    storeOrRestore(std::move(before));
    publish();
    co_return;
}

void OfflineQueueService::adoptUser(const QString& userId) {
    m_userId = userId;
    qsizetype discarded = 0;
    bool changed = false;
    for (qsizetype i = 0; i < m_operations.size();) {
        auto& op = m_operations[i];
        if (!op.userId) {
            op.userId = userId;
            changed = true;
            ++i;
        } else if (*op.userId != userId) {
            m_operations.removeAt(i);
            ++discarded;
            changed = true;
        } else {
            ++i;
        }
    }
    if (!changed) {
        return;
    }
    if (discarded > 0) {
        logLine(QStringLiteral("[Offline] Discarded %1 queued operation(s) of another account").arg(discarded));
    }
    try {
        store();
    } catch (const std::exception& error) {
        logError(QStringLiteral("[Offline]"), QStringLiteral("Could not store the queue for the signed-in account"),
                 error);
    }
    publish();
}

} // namespace korvella
