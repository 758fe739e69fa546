#include "core/storage/entity_cache.h"

#include "core/async/memory_release.h"
#include "core/async/on_worker.h"
#include "core/async/wait_list.h"
#include "core/json/json_bridge.h"
#include "core/log/log.h"
#include "core/storage/ownerless_lock.h"
#include "core/storage/private_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <qcoro/qcorosignal.h>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace korvella {

namespace {

QString defaultRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Korvella/entity_cache");
}

std::string idText(const Json& entity) {
    const auto it = entity.find("id");
    if (it == entity.end() || it->is_null()) {
        return {};
    }
    if (it->is_string()) {
        return it->get<std::string>();
    }
    return it->dump(); // a number becomes its decimal text
}

EntityCache::FileStamp stampOfCacheFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return {};
    }
    quint64 inode = 0;
#if defined(Q_OS_UNIX)
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0) {
        inode = static_cast<quint64>(status.st_ino);
    }
#endif
    return {info.lastModified().toMSecsSinceEpoch(), info.size(), inode};
}

// A copy of records made among a long list's temporaries (its tree, the doubling buffers of printing), once those are
// freed: each record then lies beside the others, not alone in a page the allocator cannot give back. Kept for the
// session, records left where they were made held about 15 MB more at 10,000 tasks.
EntityCache::KindMap packed(const EntityCache::KindMap& records) {
    EntityCache::KindMap out;
    out.reserve(records.size());
    for (const EntityCache::Record& record : records)
        out.push_back({record.id, record.text});
    return out;
}

// Throws when the file cannot be read or holds no JSON object.
EntityCache::KindMap readCacheFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(file.errorString().toStdString());
    }
    // Read with room after the end for the parser, so the long file is never copied to pad it.
    const qint64 expected = file.size();
    std::unique_ptr<char[]> bytes(new char[static_cast<std::size_t>(expected) + kRawMemberPadding]);
    qint64 length = 0;
    while (length < expected) {
        const qint64 got = file.read(bytes.get() + length, expected - length);
        if (got < 0) {
            throw std::runtime_error(file.errorString().toStdString());
        }
        if (got == 0) {
            break; // shorter than it was a moment ago: what is there is read, and fails if it is cut
        }
        length += got;
    }
    std::fill_n(bytes.get() + length, kRawMemberPadding, '\0');
    // The members first as views into the text; a file another process wrote may repeat an id and, as a parsed
    // object would, the last wins in the first one's place. The kept texts are then made one after the other, with
    // nothing allocated between them, so the records lie packed without a second copy.
    struct Member {
        std::string id; // short: held inline
        std::string_view text;
    };
    std::vector<Member> members;
    {
        std::unordered_map<std::string, std::size_t> placed;
        forEachRawMember(std::string_view(bytes.get(), static_cast<std::size_t>(length)),
                         [&](std::string_view key, std::string_view value) {
                             const auto [same, added] = placed.try_emplace(std::string(key), members.size());
                             if (added) {
                                 members.push_back({std::string(key), value});
                             } else {
                                 members[same->second].text = value;
                             }
                         });
    }
    EntityCache::KindMap map;
    map.reserve(members.size());
    for (Member& member : members)
        map.push_back({std::move(member.id), std::string(member.text)});
    return map;
}

// The compact text of a record as printed, with the room printing grew it by; text that is not UTF-8 is replaced
// rather than failing the write.
std::string printedRecord(const Json& entity) {
    return entity.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The same, keeping only its length: a record is held for the whole session.
std::string recordText(const Json& entity) {
    std::string text = printedRecord(entity);
    text.shrink_to_fit();
    return text;
}

// Parses one record's text; an entry that no longer parses is left out, as a missing entry.
std::optional<Json> parseRecord(const EntityCache::Record& record) {
    try {
        return readJsonText(record.text, [](JsonValue root) { return toJson(root); });
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[EntityCache] Unreadable entry skipped: ") + errorText(error));
        return std::nullopt;
    }
}

std::vector<Json> parseRecords(const std::vector<EntityCache::Record>& records) {
    std::vector<Json> out;
    out.reserve(records.size());
    for (const EntityCache::Record& record : records) {
        if (std::optional<Json> entity = parseRecord(record)) {
            out.push_back(std::move(*entity));
        }
    }
    return out;
}

// From this size on a cache file is read and parsed on a worker, and written a moment after its first change.
constexpr qint64 kWorkerReadBytes = 256 * 1024;
// Covers an action's answer and the change feed's word on the same change (its 300 ms merge and a round trip).
constexpr std::chrono::milliseconds kLongFileWriteDelay{1000};

struct LoadedCacheFile {
    EntityCache::FileStamp stamp;
    std::optional<EntityCache::KindMap> entries; // none: missing or unreadable
    QString error;                               // why it could not be read
};

// Runs on a worker: the stamp first, so a write that lands during the read makes the next look read again.
LoadedCacheFile loadCacheFile(const QString& path) {
    LoadedCacheFile loaded;
    loaded.stamp = stampOfCacheFile(path);
    if (loaded.stamp.size < 0) {
        return loaded;
    }
    try {
        loaded.entries = readCacheFile(path);
    } catch (const std::exception& error) {
        loaded.error = errorText(error);
    }
    return loaded;
}

struct CacheFileMerge {
    EntityCache::KindMap entries; // the file's content after the write, unless `asHeld`
    bool asHeld = false;          // the file now holds what this cache held: nothing to take in
    EntityCache::FileStamp stamp;
    QString error;
};

// Writes the file's text member by member, as the ids are unique already and each record is its text. It goes out
// in pieces of a quarter of a megabyte: building a long file whole first cost more in fresh pages than the write.
bool writeCacheFileText(const EntityCache::KindMap& entries, QIODevice& file) {
    constexpr qsizetype kPiece = 256 * 1024;
    QByteArray text;
    text.reserve(kPiece + 4096);
    bool ok = true;
    const auto send = [&] {
        ok = ok && file.write(text) == text.size();
        text.resize(0);
    };
    text += '{';
    bool first = true;
    for (const EntityCache::Record& record : entries) {
        if (!first) {
            text += ',';
        }
        first = false;
        // An id is nearly always plain text that needs no escape.
        const bool plain = std::all_of(record.id.begin(), record.id.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\';
        });
        if (plain) {
            text += '"';
            text.append(record.id.data(), static_cast<qsizetype>(record.id.size()));
            text += '"';
        } else {
            const std::string id = recordText(Json(record.id));
            text.append(id.data(), static_cast<qsizetype>(id.size()));
        }
        text += ':';
        if (static_cast<qsizetype>(record.text.size()) >= kPiece) {
            send();
            ok = ok && file.write(record.text.data(), static_cast<qsizetype>(record.text.size())) ==
                           static_cast<qsizetype>(record.text.size());
        } else {
            text.append(record.text.data(), static_cast<qsizetype>(record.text.size()));
        }
        if (text.size() >= kPiece) {
            send();
        }
        if (!ok) {
            return false;
        }
    }
    text += '}';
    send();
    return ok;
}

// Runs on a worker: under the file's lock, lays this process's changes over what the file holds now (another
// process may have written it since) and replaces the file in one rename. `heldText`: the text of what this cache
// holds, its changes included, written as it stands while the file is still as it was last seen (`seen`), so a
// change to a long list neither parses the file again nor copies its entries.
CacheFileMerge mergeIntoCacheFile(const QString& path, const EntityCache::KindChanges& changes,
                                  const EntityCache::KindMap* held, EntityCache::FileStamp seen) {
    CacheFileMerge result;
    if (!makePrivateFolder(QFileInfo(path).absolutePath(), &result.error)) {
        return result;
    }
    const QString lockPath = path + QStringLiteral(".lock");
    QLockFile lock(lockPath);
    if (!lock.tryLock(2000) && !takeOverOwnerlessLock(lock, lockPath, QStringLiteral("[EntityCache]"))) {
        result.error = QStringLiteral("another process holds the lock of the file");
        return result;
    }
    const EntityCache::KindMap* written = &result.entries;
    if (held && seen.size >= 0 && stampOfCacheFile(path) == seen) {
        written = held;
        result.asHeld = true;
    } else {
        EntityCache::KindMap base;
        if (!changes.replacement && QFile::exists(path)) {
            try {
                base = readCacheFile(path);
            } catch (const std::exception& error) {
                logLine(QStringLiteral("[EntityCache] Cache file unreadable, replaced: ") + path +
                        QStringLiteral(": ") + errorText(error));
            }
        }
        result.entries = changes.applyTo(std::move(base));
    }
    // Records and editor drafts: private from the file's creation on.
    if (!replaceFilePrivately(
            path, [written](QIODevice& file) { return writeCacheFileText(*written, file); }, &result.error)) {
        return result;
    }
    result.stamp = stampOfCacheFile(path);
    return result;
}

} // namespace

EntityCache::EntityCache(QString rootDir, QObject* parent, TimerFactory& timers)
    : QObject(parent)
    , m_rootDir(rootDir.isEmpty() ? defaultRoot() : std::move(rootDir))
    , m_waitTimer(timers.createTimer([this] { startWaitingWrites(); })) {
    // The event loop ends before the cache does, when it ends at all: what waits is written then.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, &EntityCache::writeWaitingNow);
    }
}

EntityCache::~EntityCache() {
    writeWaitingHere(); // nobody is left to tell that the writes settled
}

bool EntityCache::isValidName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return !name.isEmpty() && pattern.match(name).hasMatch();
}

QCoro::Task<> EntityCache::initialize() {
    if (m_initialised) {
        co_return;
    }
    if (!makePrivateFolder(m_rootDir)) {
        throw std::runtime_error("the entity cache folder cannot be created");
    }
    m_initialised = true;
}

void EntityCache::KindChanges::replaceAll(SharedKindMap map) {
    replacement = std::move(map);
    changes.clear();
}

void EntityCache::KindChanges::set(const std::string& id, std::optional<std::string> text) {
    std::erase_if(changes, [&id](const auto& change) { return change.first == id; });
    changes.emplace_back(id, std::move(text));
}

void EntityCache::KindChanges::prepend(KindChanges earlier) {
    if (replacement) {
        return; // a later putAll supersedes everything before it
    }
    auto later = std::exchange(changes, {});
    replacement = std::move(earlier.replacement);
    changes = std::move(earlier.changes);
    for (auto& [id, entity] : later) {
        set(id, std::move(entity));
    }
}

EntityCache::KindMap EntityCache::KindChanges::applyTo(KindMap base) const {
    KindMap map = replacement ? *replacement : std::move(base);
    if (changes.empty()) {
        return map;
    }
    // One index of the ids, so many changes over a long list stay linear; a removed entry is dropped at the end.
    map.reserve(map.size() + changes.size()); // the index points into the ids: no reallocation below
    std::unordered_map<std::string_view, std::size_t> index;
    index.reserve(map.size() + changes.size());
    for (std::size_t i = 0; i < map.size(); ++i) {
        index.try_emplace(map[i].id, i);
    }
    std::vector<bool> removed(map.size(), false);
    for (const auto& [id, text] : changes) {
        const auto same = index.find(id);
        if (!text) {
            if (same != index.end()) {
                removed[same->second] = true;
                index.erase(same);
            }
        } else if (same != index.end()) {
            map[same->second].text = *text;
        } else {
            map.push_back({id, *text});
            index.emplace(map.back().id, map.size() - 1);
            removed.push_back(false);
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < map.size(); ++i) {
        if (!removed[i]) {
            if (kept != i) {
                map[kept] = std::move(map[i]);
            }
            ++kept;
        }
    }
    map.resize(kept);
    return map;
}

void EntityCache::forgetEntries() {
    ++m_epoch; // reads on their way install nothing
    m_versions.clear();
    m_entries.clear();
    m_changes.clear();
    m_seen.clear();
}

void EntityCache::setUser(const QString& userId) {
    if (!isValidName(userId)) {
        clearUser();
        return;
    }
    if (m_userId != userId) {
        startWaitingWrites(); // into the files of the user they were made for
        m_userId = userId;
        forgetEntries();
    }
    releaseUserHold();
}

void EntityCache::clearUser() {
    startWaitingWrites();
    m_userId.reset();
    forgetEntries();
    releaseUserHold();
}

void EntityCache::holdUntilUserKnown() {
    if (!m_userHold) {
        m_userHold = std::make_shared<WaitList>();
    }
}

void EntityCache::releaseUserHold() {
    // The held calls go on in the next turn, not inside the caller that is still binding the user.
    if (const std::shared_ptr<WaitList> hold = std::exchange(m_userHold, nullptr)) {
        QMetaObject::invokeMethod(
            this, [hold] { hold->open(); }, Qt::QueuedConnection);
    }
}

QCoro::Task<bool> EntityCache::userKnown() {
    if (!m_userHold) {
        co_return true;
    }
    QPointer self = this;
    const std::shared_ptr<WaitList> hold = m_userHold;
    co_await hold->wait();
    co_return static_cast<bool>(self);
}

QString EntityCache::kindFile(const QString& kind) const {
    if (!m_userId || !isValidName(kind)) {
        return {};
    }
    return m_rootDir + QStringLiteral("/u_") + *m_userId + QLatin1Char('/') + kind + QStringLiteral(".json");
}

void EntityCache::touch(const QString& kind) {
    m_versions.insert(kind, ++m_lastVersion);
}

EntityCache::KindMap& EntityCache::ownEntries(const QString& kind) {
    std::shared_ptr<KindMap>& entries = m_entries[kind];
    if (!entries) {
        entries = std::make_shared<KindMap>();
    } else if (entries.use_count() > 1) {
        entries = std::make_shared<KindMap>(*entries);
    }
    // A holder that let go on a worker did so after its last read; this orders that read before the change.
    std::atomic_thread_fence(std::memory_order_acquire);
    return *entries;
}

const EntityCache::KindChanges& EntityCache::pendingChanges(const QString& kind) const {
    static const KindChanges none;
    const auto it = m_changes.constFind(kind);
    return it == m_changes.constEnd() ? none : *it;
}

void EntityCache::install(const QString& kind, FileStamp stamp, std::optional<KindMap> entries, const QString& error) {
    m_seen.insert(kind, stamp);
    if (entries) {
        m_entries[kind] = std::make_shared<KindMap>(pendingChanges(kind).applyTo(std::move(*entries)));
    } else if (error.isEmpty()) {
        m_entries[kind] = std::make_shared<KindMap>(pendingChanges(kind).applyTo({}));
    } else {
        logLine(QStringLiteral("[EntityCache] Cache read failed for ") + kind + QStringLiteral(": ") + error);
        m_entries.remove(kind);
    }
    touch(kind);
}

QCoro::Task<bool> EntityCache::ensureLoaded(QString kind) {
    const QString path = kindFile(kind);
    if (path.isEmpty()) {
        co_return true;
    }
    // Another process may have written the file since it was last seen here; a write of this cache that is
    // still running takes it up when it ends.
    const FileStamp stamp = stampOfCacheFile(path);
    if (m_entries.contains(kind) && (m_writes.contains(path) || stamp == m_seen.value(kind))) {
        co_return true;
    }
    QPointer self = this;
    const std::shared_ptr<WaitList> running = m_loads.value(path);
    if (running) {
        co_await running->wait(); // one read of a file at a time; its waiters see what it installed
        co_return static_cast<bool>(self);
    }
    if (stamp.size < kWorkerReadBytes) {
        // A short file is read at once: a worker would take longer.
        LoadedCacheFile loaded = loadCacheFile(path);
        install(kind, loaded.stamp, std::move(loaded.entries), loaded.error);
        co_return true;
    }
    const auto done = std::make_shared<WaitList>();
    m_loads.insert(path, done);
    const quint64 epoch = m_epoch;
    const quint64 version = m_versions.value(kind);
    // Parsed on a worker: a long list is tens of megabytes. Its records come back moved, not copied.
    QCoro::Task<LoadedCacheFile> reading = onWorker([path] { return loadCacheFile(path); });
    LoadedCacheFile loaded = co_await reading;
    releaseFreedMemorySoon(); // the file's text and its parse
    if (!self) {
        done->open();
        co_return false;
    }
    m_loads.remove(path);
    // A putAll, a finished write or another user meanwhile holds newer entries than this read.
    if (m_epoch == epoch && m_versions.value(kind) == version && kindFile(kind) == path) {
        install(kind, loaded.stamp, std::move(loaded.entries), loaded.error);
    }
    done->open();
    co_return true;
}

void EntityCache::settleChange() {
    if (--m_running == 0) {
        emit writesIdle();
    }
}

void EntityCache::scheduleWrite(const QString& kind) {
    const QString path = kindFile(kind);
    if (path.isEmpty()) {
        return;
    }
    if (const auto running = m_writes.find(path); running != m_writes.end()) {
        running->again = true; // the running write picks up the newest changes when it ends
        return;
    }
    if (m_waiting.contains(path)) {
        return; // the waiting write takes this change too
    }
    ++m_running;
    // A long file costs a whole rewrite: the changes of the next moment go with this one.
    if (!m_writeAtOnce && !m_writtenAtOnce.contains(kind) && m_seen.value(kind).size >= kWorkerReadBytes) {
        m_waiting.insert(path, kind);
        if (!m_waitTimer->isActive()) {
            m_waitTimer->start(kLongFileWriteDelay);
        }
        return;
    }
    m_writes[path].running = true;
    writeLoop(kind, path); // runs on by itself; its task frees itself when done
}

void EntityCache::startWaitingWrites() {
    m_waitTimer->stop();
    const QHash<QString, QString> waiting = std::exchange(m_waiting, {});
    for (const auto& [path, kind] : waiting.asKeyValueRange()) {
        m_writes[path].running = true;
        writeLoop(kind, path); // counted as running since its change
    }
}

int EntityCache::writeWaitingHere() {
    m_waitTimer->stop();
    m_writeAtOnce = true;
    const QHash<QString, QString> waiting = std::exchange(m_waiting, {});
    for (const auto& [path, kind] : waiting.asKeyValueRange()) {
        if (const std::optional<TakenWrite> write = takeWrite(kind, path)) {
            CacheFileMerge merged = mergeIntoCacheFile(path, *write->changes, write->held.get(), write->seen);
            takeInWrite(kind, path, *write->changes, merged.error, merged.stamp,
                        merged.asHeld ? std::nullopt : std::optional<KindMap>(std::move(merged.entries)));
        }
    }
    return int(waiting.size());
}

void EntityCache::writeWaitingNow() {
    for (int written = writeWaitingHere(); written > 0; --written) {
        settleChange();
    }
}

std::optional<EntityCache::TakenWrite> EntityCache::takeWrite(const QString& kind, const QString& path) {
    // The changes may belong to another user by now; then this file is not written.
    if (kindFile(kind) != path) {
        return std::nullopt;
    }
    KindChanges taken = m_changes.take(kind);
    if (taken.empty()) {
        return std::nullopt;
    }
    // What is held is the file as last seen with these changes on top (and any made since, written again next
    // time). A list put whole is held as it was put. The worker prints it from the records where they lie: the
    // write keeps them, and a change meanwhile goes to a copy.
    TakenWrite write;
    if (m_entries.contains(kind) && (taken.replacement || m_seen.contains(kind))) {
        write.held = m_entries.value(kind);
    }
    write.seen = taken.replacement ? stampOfCacheFile(path) : m_seen.value(kind);
    // The changes are copied back only when the write fails.
    write.changes = std::make_shared<const KindChanges>(std::move(taken));
    return write;
}

void EntityCache::takeInWrite(const QString& kind, const QString& path, const KindChanges& written,
                              const QString& error, FileStamp stamp, std::optional<KindMap> content) {
    const bool sameUser = kindFile(kind) == path;
    if (!error.isEmpty()) {
        logLine(QStringLiteral("[EntityCache] Cache write failed for ") + kind + QStringLiteral(": ") + error);
        if (sameUser) {
            m_changes[kind].prepend(KindChanges(written)); // written with the next change of the kind
        }
        return;
    }
    if (sameUser && m_entries.contains(kind)) {
        // What the file holds now, another process's entries included, with the changes made meanwhile on top.
        if (content) {
            m_entries[kind] = std::make_shared<KindMap>(pendingChanges(kind).applyTo(std::move(*content)));
            touch(kind);
        }
        m_seen.insert(kind, stamp);
    }
}

QCoro::Task<> EntityCache::writeLoop(QString kind, QString path) {
    QPointer self = this;
    while (true) {
        m_writes[path].again = false;
        const std::optional<TakenWrite> write = takeWrite(kind, path);
        if (!write) {
            break;
        }
        // Awaited as a named task (GCC 12).
        QCoro::Task<CacheFileMerge> writing =
            onWorker([path, changes = write->changes, held = write->held.get(), seen = write->seen] {
                return mergeIntoCacheFile(path, *changes, held, seen);
            });
        CacheFileMerge merged = co_await writing;
        if (!self) {
            co_return;
        }
        if (merged.stamp.size >= kWorkerReadBytes) {
            releaseFreedMemorySoon(); // the worker read the long file again and wrote its text
        }
        takeInWrite(kind, path, *write->changes, merged.error, merged.stamp,
                    merged.asHeld ? std::nullopt : std::optional<KindMap>(std::move(merged.entries)));
        if (!merged.error.isEmpty() || !m_writes[path].again) {
            break;
        }
    }
    m_writes.remove(path);
    settleChange();
}

QCoro::Task<> EntityCache::whenWritesSettle() {
    startWaitingWrites();
    QPointer self = this;
    while (self && m_running > 0) {
        co_await qCoro(this, &EntityCache::writesIdle);
    }
}

EntityCache::Record EntityCache::recordOf(const Json& entity) {
    return {idText(entity), printedRecord(entity)};
}

std::vector<EntityCache::Record> EntityCache::recordsOf(std::vector<Json> entities) {
    std::vector<Record> records;
    records.reserve(entities.size());
    for (const Json& entity : entities) {
        records.push_back({idText(entity), printedRecord(entity)}); // packed to their lengths below
    }
    std::vector<Json>().swap(entities);
    return packed(records);
}

QCoro::Task<> EntityCache::putAll(QString kind, std::vector<Json> entities) {
    auto storing = putAllRecords(std::move(kind), recordsOf(std::move(entities)));
    co_await storing;
}

QCoro::Task<> EntityCache::putAllRecords(QString kind, std::vector<Record> records) {
    co_await initialize();
    const bool known = co_await userKnown();
    if (!known) {
        co_return;
    }
    if (!m_userId) {
        co_return;
    }
    KindMap map;
    map.reserve(records.size());
    std::unordered_map<std::string, std::size_t> placed; // a repeated id keeps its first place, the last copy
    placed.reserve(records.size());
    int withoutId = 0;
    for (Record& record : records) {
        if (record.id.empty()) {
            ++withoutId; // several id-less entries would otherwise collapse into one
            continue;
        }
        const auto [same, added] = placed.try_emplace(record.id, map.size());
        if (added) {
            map.push_back(std::move(record));
        } else {
            map[same->second].text = std::move(record.text);
        }
    }
    if (withoutId > 0) {
        logLine(QStringLiteral("[EntityCache] Skipped %1 entries without an id for ").arg(withoutId) + kind);
    }
    // One list, held and waiting to be written: a change made before the write has it goes to a copy.
    auto shared = std::make_shared<KindMap>(std::move(map));
    m_changes[kind].replaceAll(shared);
    m_entries[kind] = std::move(shared);
    touch(kind);
    scheduleWrite(kind);
}

QCoro::Task<bool> EntityCache::loaded(QString kind) {
    co_await initialize();
    const bool known = co_await userKnown();
    if (!known) {
        co_return false;
    }
    const bool alive = co_await ensureLoaded(kind);
    co_return alive;
}

QCoro::Task<bool> EntityCache::beginChange(QString kind) {
    co_await initialize();
    const bool known = co_await userKnown();
    if (!known || !m_userId) {
        co_return false;
    }
    // Counted as a write from here, so whenWritesSettle also waits for a change still reading its file.
    ++m_running;
    const QString path = kindFile(kind);
    const bool alive = co_await ensureLoaded(kind);
    if (!alive) {
        co_return false;
    }
    if (kindFile(kind) != path) {
        settleChange(); // the user changed meanwhile: this change is not the new user's
        co_return false;
    }
    touch(kind);
    co_return true;
}

QCoro::Task<> EntityCache::put(QString kind, QString id, Json entity) {
    const bool ready = co_await beginChange(kind);
    if (!ready) {
        co_return;
    }
    KindMap& map = ownEntries(kind);
    std::string key = id.toStdString();
    std::string text = recordText(entity);
    const auto same = std::find_if(map.begin(), map.end(), [&](const Record& entry) { return entry.id == key; });
    m_changes[kind].set(key, text);
    if (same != map.end()) {
        same->text = std::move(text);
    } else {
        map.push_back({std::move(key), std::move(text)});
    }
    scheduleWrite(kind);
    settleChange();
}

QCoro::Task<> EntityCache::remove(QString kind, QString id) {
    const bool ready = co_await beginChange(kind);
    if (!ready) {
        co_return;
    }
    const std::string key = id.toStdString();
    m_changes[kind].set(key, std::nullopt); // also when unread here: another process may hold the entry
    std::erase_if(ownEntries(kind), [&](const Record& entry) { return entry.id == key; });
    scheduleWrite(kind);
    settleChange();
}

QCoro::Task<std::vector<Json>> EntityCache::read(QString kind) {
    const bool ready = co_await loaded(kind);
    if (!ready) {
        co_return std::vector<Json>{};
    }
    const auto it = m_entries.constFind(kind);
    if (it == m_entries.constEnd()) {
        co_return std::vector<Json>{};
    }
    const SharedKindMap records = *it;
    std::size_t bytes = 0;
    for (const Record& record : *records) {
        bytes += record.text.size();
    }
    if (bytes < static_cast<std::size_t>(kWorkerReadBytes)) {
        co_return parseRecords(*records);
    }
    // The worker parses the texts where they lie, kept by this frame: a change meanwhile goes to a copy.
    const KindMap* held = records.get();
    QCoro::Task<std::vector<Json>> parsing = onWorker([held] { return parseRecords(*held); });
    std::vector<Json> parsed = co_await parsing;
    co_return parsed;
}

QCoro::Task<EntityCache::SharedKindMap> EntityCache::readRecords(QString kind) {
    const bool ready = co_await loaded(kind);
    if (!ready) {
        co_return std::make_shared<const KindMap>();
    }
    const auto it = m_entries.constFind(kind);
    if (it == m_entries.constEnd()) {
        co_return std::make_shared<const KindMap>();
    }
    co_return *it;
}

QCoro::Task<std::optional<Json>> EntityCache::get(QString kind, QString id) {
    const bool ready = co_await loaded(kind);
    if (!ready) {
        co_return std::nullopt;
    }
    const auto it = m_entries.constFind(kind);
    if (it == m_entries.constEnd()) {
        co_return std::nullopt;
    }
    const std::string key = id.toStdString();
    for (const Record& record : **it) {
        if (record.id == key) {
            co_return parseRecord(record);
        }
    }
    co_return std::nullopt;
}

QCoro::Task<> EntityCache::wipe() {
    co_await initialize();
    forgetEntries(); // running writes stop at their next turn and write nothing more
    co_await whenWritesSettle();
    QDir root(m_rootDir);
    if (!root.exists()) {
        co_return;
    }
    for (const QFileInfo& entry : root.entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden)) {
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.absoluteFilePath()).removeRecursively()
                                                                 : QFile::remove(entry.absoluteFilePath());
        if (!removed) {
            throw std::runtime_error("the entity cache could not be wiped");
        }
    }
}

} // namespace korvella
