/*
 * Keeps the writes made while offline in a list shared with other processes, and hands the current
 * account its part of it. load fills the list when the service is built; later changes go through
 * store, which merges them into the text stored at that moment and then refreshes memory through
 * take. Memory holds two lists: m_stored with every replayable operation and m_operations with
 * those the bound account may see, and adoptUser and releaseUser filter the second anew. Store
 * first, then publish, then announce: a failed store throws before listeners hear of a change.
 * Dropped operations are announced to listeners, or held until somebody can be told.
 */
#include "core/storage/offline_queue_service.h"

#include "core/json/json_bridge.h"
#include "core/json/read_error.h"
#include "core/log/log.h"
#include "core/network/idempotency_interceptor.h"
#include "core/network/write_targets.h"
#include "core/storage/queued_endpoint.h"

#include <QPointer>

#include <algorithm>

namespace korvella {

namespace {
// The LL on the first factor makes the whole product 64-bit; 604,800,000,000 microseconds would
// overflow a 32-bit int.
constexpr std::int64_t sevenDaysUs = 7LL * 24 * 3600 * 1'000'000;
// Bounds for rememberOwnVersion: a ninth version pushes out a record's oldest one, and a 513th
// record pushes out the record remembered first.
constexpr qsizetype ownVersionsPerRecord = 8;
constexpr qsizetype ownVersionRecords = 512;

const QString kOffline = QStringLiteral("[Offline]");

// What of an unreadable element can still be read, so its announcement names what it was.
QueuedOperation readablePart(const Json& element) {
    QueuedOperation op;
    if (!element.is_object()) {
        return op;
    }
    // A missing or non-string member reads as empty instead of throwing, so one damaged member
    // does not cost the others.
    const auto text = [&element](const char* key) {
        const auto it = element.find(key);
        return it != element.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    op.id = text("id");
    op.type = text("type");
    op.endpoint = text("endpoint");
    op.method = text("method");
    try {
        op.createdAt = DateTime::parse(text("createdAt"));
    } catch (const std::exception&) {
        // announced without a time
    }
    // Without a readable user the operation stays ownerless, and isListed then lets its
    // announcement go to whichever account is there.
    if (const QString user = text("userId"); !user.isEmpty()) {
        op.userId = user;
    }
    return op;
}
} // namespace

// One element of the stored list: an operation to replay, or one that cannot be replayed (kept as stored until a
// load takes it out and announces it).
struct OfflineQueueService::StoredEntry {
    QueuedOperation operation;      // for an unusable element, what of it could be read
    std::optional<QString> refusal; // why it cannot be replayed, as the user is told
    QString detail;                 // the same, for the log
    Json raw;                       // the element as stored; only for an unusable one

    bool usable() const { return !refusal; }
    // An unusable element goes back exactly as it was read, so rewriting the list for another
    // change does not lose what this process could not understand.
    Json toJson() const { return usable() ? operation.toJson() : raw; }
};

// Reads the list element by element; throws ReadError only when the text is not a JSON array.
QList<OfflineQueueService::StoredEntry> OfflineQueueService::readStored(const QString& text) {
    // The view passed to readJsonText points into these bytes, so they need a name that outlives
    // the call.
    const QByteArray bytes = text.toUtf8();
    const Json stored = readJsonText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                     [](JsonValue root) { return toJson(root); });
    // This throw is outside the per-element try: a text that is no array fails as a whole, while a
    // bad element costs only its own entry.
    if (!stored.is_array()) {
        throw TypeError("expected array");
    }
    QList<StoredEntry> entries;
    entries.reserve(static_cast<qsizetype>(stored.size()));
    for (const Json& element : stored) {
        StoredEntry entry;
        try {
            entry.operation = QueuedOperation::fromJson(element);
            // An element can parse well and still be refused here. Its operation is then complete,
            // so the announcement can name all of it.
            if (!isServerPath(entry.operation.endpoint)) {
                entry.refusal = QStringLiteral("refused: its address is not a path of the server");
                entry.detail = QStringLiteral("the endpoint is not a path of the server (") + entry.operation.id +
                               QLatin1Char(')');
            }
        } catch (const std::exception& error) {
            entry.operation = readablePart(element);
            entry.refusal = QStringLiteral("unreadable: the stored change is damaged");
            entry.detail = errorText(error);
        }
        if (entry.refusal) {
            // Needed whenever refusal is set, because toJson writes raw for such an entry.
            entry.raw = element;
        }
        entries.append(std::move(entry));
    }
    return entries;
}

QString OfflineQueueService::storedText(const QList<StoredEntry>& entries) {
    Json array = Json::array();
    for (const auto& entry : entries) {
        array.push_back(entry.toJson());
    }
    return QString::fromStdString(array.dump());
}

// Delivers values to listeners, and keeps them while there is no live listener. The first to
// subscribe gets everything held, in order: after two failures during load, the first subscriber
// hears both and the second neither.
template <typename T> struct OfflineQueueService::Announcements {
    struct Listener {
        QPointer<QObject> context;
        std::function<void(const T&)> callback;
    };
    QList<Listener> listeners;
    QList<T> held;

    // A listener lives as long as its context object. A null context counts as a destroyed one, so
    // its listener is dropped at the next prune.
    void prune() {
        listeners.removeIf([](const Listener& l) { return l.context.isNull(); });
    }
    void announce(const T& value) {
        prune();
        if (listeners.isEmpty()) {
            held.append(value);
            return;
        }
        // Works on a copy, since a callback may subscribe another listener and change the list
        // during the loop.
        const auto current = listeners;
        for (const auto& listener : current) {
            // Checked again after prune, because an earlier callback in this loop may have
            // destroyed this context.
            if (listener.context) {
                listener.callback(value);
            }
        }
    }
    void subscribe(QObject* context, std::function<void(const T&)> callback) {
        prune();
        listeners.append(Listener{context, callback});
        // Emptied before the callbacks run, so a value held during one of them is not added to the
        // list being walked, and no later subscriber gets these again.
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
    // Comes last because load may announce, which needs both announcement objects. Nobody can have
    // subscribed yet, so what it announces is held.
    load();
}

// Defined here, where Announcements is a complete type, as destroying the members that own one
// requires.
OfflineQueueService::~OfflineQueueService() = default;

void OfflineQueueService::load() {
    const auto text = m_storage->read();
    if (!text) {
        return;
    }
    QList<StoredEntry> entries;
    try {
        entries = readStored(*text);
    } catch (const std::exception& error) {
        logError(kOffline, QStringLiteral("Stored queue unreadable, discarded"), error);
        // Removed so that the next start does not find and announce the same damage again.
        m_storage->remove();
        take({});
        publish();
        announce(QueueRestoreFailure{});
        return;
    }
    const std::int64_t now = m_clock.nowMicroseconds();
    QList<QueuedOperation> kept;
    QList<FailedOperation> expired;
    QList<Change> removals;
    bool unusable = false;
    for (const StoredEntry& entry : entries) {
        if (!entry.usable()) {
            unusable = true;
        } else if (now - entry.operation.createdAt.microsecondsSinceEpoch() < sevenDaysUs) {
            kept.append(entry.operation);
        } else {
            // An age of exactly seven days already lands here; one microsecond less is kept. A
            // creation time ahead of the clock gives a negative age and is kept too.
            removals.append(Change{entry.operation.id, std::nullopt, false});
            expired.append(FailedOperation{entry.operation, std::nullopt,
                                           QStringLiteral("expired: queued offline for over 7 days")});
        }
    }
    // Taken before the store below, so the replayable operations are in memory even when that
    // store fails.
    take(std::move(kept));
    rememberOwnVersionsOf(m_operations);
    for (auto& failure : expired) {
        announceToItsAccount(std::move(failure));
    }
    // A list with nothing to take out is not written back. The store works on the text as it is by
    // then, so it removes the expired ids rather than writing the kept list over what another
    // process added.
    if (!removals.isEmpty() || unusable) {
        try {
            announceTakenOut(store(removals, false, true));
        } catch (const std::exception& error) {
            logError(kOffline, QStringLiteral("Could not store the queue after reading it"), error);
        }
    }
    publish();
}

// An operation without an owner is listed for every account and also while none is bound. One with
// an owner is hidden until that account is bound, because an unset m_userId equals no id.
bool OfflineQueueService::isListed(const QueuedOperation& op) const {
    return !op.userId || op.userId == m_userId;
}

void OfflineQueueService::announceToItsAccount(FailedOperation failure) {
    // Told only to the account that made it, once it is bound.
    if (isListed(failure.operation)) {
        announce(std::move(failure));
    } else {
        m_expiredOfOthers.append(std::move(failure));
    }
}

// Sets both lists together: m_operations is the listed part of m_stored, in the same order. Since
// isListed depends on m_userId, this must run again after each change of user, and it invalidates
// iterators into m_operations.
void OfflineQueueService::take(QList<QueuedOperation> stored) {
    m_stored = std::move(stored);
    m_operations.clear();
    for (const QueuedOperation& op : std::as_const(m_stored)) {
        if (isListed(op)) {
            m_operations.append(op);
        }
    }
}

// Merges the changes into the list as stored now, not into this process's copy, so operations
// added by another process survive. A change without an operation removes its id. The steps run in
// a fixed order: unusable entries out, listed ones cleared, then the changes. Returns the unusable
// entries taken out, which the caller must announce.
QList<OfflineQueueService::StoredEntry> OfflineQueueService::store(const QList<Change>& changes, bool clearListed,
                                                                   bool takeOutUnusable) {
    QList<StoredEntry> merged;
    QList<StoredEntry> takenOut;
    bool discarded = false;
    const bool stored = m_storage->update([&](const std::optional<QString>& current) {
        // Each run of the callback starts from nothing, so running it twice would not double
        // entries or keep results of the first run.
        merged.clear();
        takenOut.clear();
        discarded = false;
        if (current) {
            try {
                merged = readStored(*current);
            } catch (const std::exception& error) {
                // What cannot be read cannot be replayed either; this process's operations are still stored.
                logError(kOffline, QStringLiteral("Stored queue unreadable, replaced"), error);
                // Only noted here; the announcement waits until the replacement has been stored.
                discarded = true;
                for (const QueuedOperation& op : std::as_const(m_stored)) {
                    merged.append(StoredEntry{op, std::nullopt, {}, Json()});
                }
            }
        }
        // Elements that cannot be replayed stay as they are stored (another process may have written them) until
        // a load takes them out; only the process that takes one out announces it.
        if (takeOutUnusable) {
            for (auto it = merged.begin(); it != merged.end();) {
                if (it->usable()) {
                    ++it;
                } else {
                    takenOut.append(std::move(*it));
                    it = merged.erase(it);
                }
            }
        }
        if (clearListed) {
            // Other accounts' operations and unusable entries stay, so clearing one account's
            // queue leaves the rest of the shared list alone.
            merged.removeIf([this](const StoredEntry& entry) { return entry.usable() && isListed(entry.operation); });
        }
        for (const Change& change : changes) {
            // Unusable entries are never matched, even with the same id: a change must not
            // overwrite an element that is kept as stored.
            const auto same = std::find_if(merged.begin(), merged.end(), [&change](const StoredEntry& entry) {
                return entry.usable() && entry.operation.id == change.id;
            });
            if (!change.operation) {
                if (same != merged.end()) {
                    merged.erase(same);
                }
            } else if (same != merged.end()) {
                // Replaced in place, so the operation keeps its position. Adding an id that is
                // already stored also ends here and makes no second entry.
                same->operation = *change.operation;
            } else if (change.added) {
                // Only an added operation may be appended. An update whose id is gone is dropped,
                // otherwise raising a retry count would bring back an operation that another
                // process has just removed.
                merged.append(StoredEntry{*change.operation, std::nullopt, {}, Json()});
            }
        }
        return storedText(merged);
    });
    // Thrown before take, so both lists in memory stay as they were.
    if (!stored) {
        throw OfflineQueueStoreError("the offline queue could not be stored");
    }
    QList<QueuedOperation> operations;
    for (const StoredEntry& entry : std::as_const(merged)) {
        if (entry.usable()) {
            operations.append(entry.operation);
        }
    }
    // Memory now follows the merged list, including what other processes added. Callers must copy
    // what they need from m_operations before calling store.
    take(std::move(operations));
    if (discarded) {
        announce(QueueRestoreFailure{});
    }
    return takenOut;
}

void OfflineQueueService::announceTakenOut(const QList<StoredEntry>& takenOut) {
    for (const StoredEntry& entry : takenOut) {
        logLine(kOffline + QStringLiteral(" Dropped a stored operation that cannot be replayed: ") + entry.detail);
        // The refusal is set for each of these, since store takes out only entries that are not
        // usable. The user gets the refusal and the log gets the detail.
        announceToItsAccount(FailedOperation{entry.operation, std::nullopt, *entry.refusal});
    }
}

// Takes up what other processes stored. No stored text counts as an empty list, while an
// unreadable one changes neither memory nor storage.
void OfflineQueueService::reload() {
    const auto text = m_storage->reread();
    QList<StoredEntry> entries;
    if (text) {
        try {
            entries = readStored(*text);
        } catch (const std::exception& error) {
            logError(kOffline, QStringLiteral("Stored queue unreadable, kept this process's copy"), error);
            return;
        }
    }
    QList<QueuedOperation> stored;
    bool unusable = false;
    for (const StoredEntry& entry : entries) {
        if (entry.usable()) {
            stored.append(entry.operation);
        } else {
            unusable = true;
        }
    }
    if (unusable) {
        // Another process stored what this one cannot replay: out of the list, and the user is told.
        try {
            // store reads the list again and refreshes memory itself, so the entries read above
            // are needed only if it fails.
            announceTakenOut(store({}, false, true));
            rememberOwnVersionsOf(m_operations);
            publish();
            return;
        } catch (const std::exception& error) {
            logError(kOffline, QStringLiteral("Could not take unreplayable operations out of the stored queue"), error);
        }
    }
    // Compares the whole list, other accounts' operations included. The check further down
    // compares only the listed part, so a change to a hidden operation updates m_stored without a
    // signal.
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
    // The id doubles as the idempotency key: the caller's if given, otherwise a new one. Queueing
    // again under a stored key replaces that operation.
    op.id = idempotencyKey.value_or(newIdempotencyKey());
    op.type = std::move(operationName);
    op.endpoint = std::move(endpoint);
    op.method = std::move(method);
    op.data = std::move(body);
    op.createdAt = m_clock.nowUtc();
    // Unset while no account is bound; adoptUser then gives the operation to the next account.
    op.userId = m_userId;
    // Copied first because op is moved into the change below.
    const QString id = op.id;
    // Only a stored write may be reported as queued: a restart must not lose it.
    store({Change{id, std::move(op), true}});
    publish();
    co_return id;
}

// Returns true while the operation stays queued for another try. Counts 0, 1 and 2 rise to 1, 2
// and 3, and the failure after that drops the operation and announces it. An id that is not listed
// gives false and changes nothing.
QCoro::Task<bool> OfflineQueueService::recordFailure(QString id, QString reason, std::optional<int> statusCode) {
    const auto it = std::find_if(m_operations.begin(), m_operations.end(), [&](const auto& op) { return op.id == id; });
    if (it == m_operations.end()) {
        co_return false;
    }
    if (it->retryCount < 3) {
        // A copy, because store rebuilds m_operations and leaves the iterator dangling.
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

// Drops the operation at once, whatever its retry count. When store throws, the operation stays
// queued and no failure is announced.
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

// Drops without announcing a failure. An id that is not stored is no error, and the list is
// published either way.
QCoro::Task<> OfflineQueueService::remove(QString id) {
    store({Change{id, std::nullopt, false}});
    publish();
    co_return;
}

QCoro::Task<> OfflineQueueService::clear() {
    // Clears only what the current account sees; see clearListed in store.
    store({}, true);
    forgetOwnVersions();
    publish();
    co_return;
}

// True when a queued write of this account, or one without an owner, targets at least one of the
// records. A write to a and b matches a question about b and c.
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

// The map and the order list must hold the same record ids, or the limit would evict the wrong
// ones. Eviction goes by when a record was first remembered; a new version of a known record does
// not renew its place.
void OfflineQueueService::rememberOwnVersion(const QString& recordId, qint64 version) {
    auto it = m_ownVersions.find(recordId);
    if (it == m_ownVersions.end()) {
        if (m_ownVersionOrder.size() >= ownVersionRecords) {
            m_ownVersions.remove(m_ownVersionOrder.takeFirst());
        }
        m_ownVersionOrder.append(recordId);
        // Looked up before the eviction, the iterator is set anew here because changing the map
        // may invalidate it.
        it = m_ownVersions.insert(recordId, {});
    }
    if (!it->contains(version)) {
        // After versions 1 to 9 arrive in order, 2 to 9 remain. A version already there is not
        // added again and keeps its place.
        it->append(version);
        if (it->size() > ownVersionsPerRecord) {
            it->removeFirst();
        }
    }
}

// Brings the versions saved with queued operations back into memory, so isOwnVersion still knows
// them after a restart.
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

// Remembers the version for this session and also saves it with each queued write to that record,
// so it lasts as long as the write does.
void OfflineQueueService::recordOwnVersion(const QString& recordId, qint64 version) {
    rememberOwnVersion(recordId, version);
    // Collected first and stored once: calling store inside the loop would rebuild the list being
    // walked.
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

// False for an unknown record, and also for a version the limits have pushed out.
bool OfflineQueueService::isOwnVersion(const QString& recordId, qint64 version) const {
    return m_ownVersions.value(recordId).contains(version);
}

void OfflineQueueService::adoptUser(const QString& userId) {
    // Going from no account to one, or binding the same account again, keeps the versions; only a
    // different account clears them.
    if (m_userId && *m_userId != userId) {
        forgetOwnVersions();
    }
    // Set before store and take, which both filter by it.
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
        // Needed when there was nothing to adopt: no store has run then, and the new account's own
        // operations must still become listed.
        take(m_stored);
    }
    rememberOwnVersionsOf(m_operations);
    if (const qsizetype dormant = m_stored.size() - m_operations.size(); dormant > 0) {
        logLine(QStringLiteral("[Offline] %1 queued operation(s) of another account kept until it signs in again")
                    .arg(dormant));
    }
    QList<FailedOperation> expired;
    // Moved out of the held list before any callback runs, so each failure is told once and a
    // callback that changes the held list disturbs no loop.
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

// Changes only memory: the account's operations stay stored and come back at its next adoptUser,
// while those without an owner remain listed.
void OfflineQueueService::releaseUser() {
    if (!m_userId) {
        return;
    }
    m_userId.reset();
    // The next account must not take this one's versions for its own; the queued writes keep theirs.
    forgetOwnVersions();
    const QList<QueuedOperation> before = m_operations;
    take(m_stored);
    if (m_operations != before) {
        publish();
    }
}

} // namespace korvella
