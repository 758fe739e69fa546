#include "core/storage/entity_cache.h"

#include "core/json/json_bridge.h"
#include "core/log/log.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <stdexcept>

namespace korvella {

namespace {

QString defaultRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Korvella/entity_cache");
}

// Runs on a worker: the new content replaces the file in one rename.
QString writeAtomically(const QString& path, const QByteArray& bytes) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return QStringLiteral("cannot create the folder");
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit()) {
        return file.errorString();
    }
    return {};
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

} // namespace

EntityCache::EntityCache(QString rootDir, QObject* parent)
    : QObject(parent)
    , m_rootDir(rootDir.isEmpty() ? defaultRoot() : std::move(rootDir)) {}

EntityCache::~EntityCache() = default;

bool EntityCache::isValidName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return !name.isEmpty() && pattern.match(name).hasMatch();
}

QCoro::Task<> EntityCache::initialize() {
    if (m_initialised) {
        co_return;
    }
    if (!QDir().mkpath(m_rootDir)) {
        throw std::runtime_error("the entity cache folder cannot be created");
    }
    m_initialised = true;
}

void EntityCache::setUser(const QString& userId) {
    if (!isValidName(userId)) {
        clearUser();
        return;
    }
    if (m_userId == userId) {
        return;
    }
    m_userId = userId;
    m_entries.clear();
}

void EntityCache::clearUser() {
    m_userId.reset();
    m_entries.clear();
}

QString EntityCache::kindFile(const QString& kind) const {
    if (!m_userId || !isValidName(kind)) {
        return {};
    }
    return m_rootDir + QStringLiteral("/u_") + *m_userId + QLatin1Char('/') + kind + QStringLiteral(".json");
}

bool EntityCache::loadFromDisk(const QString& kind) {
    const QString path = kindFile(kind);
    if (path.isEmpty() || !QFile::exists(path)) {
        return false;
    }
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error(file.errorString().toStdString());
        }
        const QByteArray bytes = file.readAll();
        const Json content = readJsonText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                          [](JsonValue root) { return toJson(root); });
        if (!content.is_object()) {
            throw std::runtime_error("the file does not hold a JSON object");
        }
        KindMap map;
        map.reserve(content.size());
        for (const auto& [id, entity] : content.items()) {
            map.emplace_back(id, entity);
        }
        m_entries.insert(kind, std::move(map));
        return true;
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[EntityCache] Cache read failed for ") + kind + QStringLiteral(": ") +
                errorText(error));
        return false;
    }
}

QCoro::Task<> EntityCache::ensureLoaded(const QString& kind) {
    if (!m_entries.contains(kind)) {
        loadFromDisk(kind);
    }
    co_return;
}

void EntityCache::scheduleWrite(const QString& kind) {
    const QString path = kindFile(kind);
    if (path.isEmpty()) {
        return;
    }
    FileWrite& state = m_writes[path];
    if (state.running) {
        state.again = true; // the running write picks up the newest content when it ends
        return;
    }
    state.running = true;
    ++m_running;
    writeLoop(kind, path); // runs on by itself; its task frees itself when done
}

QCoro::Task<> EntityCache::writeLoop(QString kind, QString path) {
    QPointer self = this;
    while (true) {
        m_writes[path].again = false;
        // The content may belong to another user by now; then this file is not written.
        const auto it = m_entries.constFind(kind);
        if (it == m_entries.constEnd() || kindFile(kind) != path) {
            break;
        }
        Json object = Json::object();
        for (const auto& [id, entity] : *it) {
            object[id] = entity;
        }
        const QByteArray bytes = QByteArray::fromStdString(object.dump());
        const QString error = co_await QtConcurrent::run(writeAtomically, path, bytes);
        if (!self) {
            co_return;
        }
        if (!error.isEmpty()) {
            logLine(QStringLiteral("[EntityCache] Cache write failed for ") + kind + QStringLiteral(": ") + error);
        }
        if (!m_writes[path].again) {
            break;
        }
    }
    m_writes.remove(path);
    if (--m_running == 0) {
        emit writesIdle();
    }
}

QCoro::Task<> EntityCache::whenWritesSettle() {
    QPointer self = this;
    while (self && m_running > 0) {
        co_await qCoro(this, &EntityCache::writesIdle);
    }
}

QCoro::Task<> EntityCache::putAll(QString kind, std::vector<Json> entities) {
    co_await initialize();
    if (!m_userId) {
        co_return;
    }
    KindMap map;
    map.reserve(entities.size());
    int withoutId = 0;
    for (Json& entity : entities) {
        const std::string id = idText(entity);
        if (id.empty()) {
            ++withoutId; // several id-less entries would otherwise collapse into one
            continue;
        }
        const auto same = std::find_if(map.begin(), map.end(), [&](const auto& entry) { return entry.first == id; });
        if (same != map.end()) {
            same->second = std::move(entity);
        } else {
            map.emplace_back(id, std::move(entity));
        }
    }
    if (withoutId > 0) {
        logLine(QStringLiteral("[EntityCache] Skipped %1 entries without an id for ").arg(withoutId) + kind);
    }
    m_entries.insert(kind, std::move(map));
    scheduleWrite(kind);
}

QCoro::Task<> EntityCache::put(QString kind, QString id, Json entity) {
    co_await initialize();
    if (!m_userId) {
        co_return;
    }
    co_await ensureLoaded(kind);
    KindMap& map = m_entries[kind];
    const std::string key = id.toStdString();
    const auto same = std::find_if(map.begin(), map.end(), [&](const auto& entry) { return entry.first == key; });
    if (same != map.end()) {
        same->second = std::move(entity);
    } else {
        map.emplace_back(key, std::move(entity));
    }
    scheduleWrite(kind);
}

QCoro::Task<> EntityCache::remove(QString kind, QString id) {
    co_await initialize();
    if (!m_userId) {
        co_return;
    }
    co_await ensureLoaded(kind);
    const auto it = m_entries.find(kind);
    if (it == m_entries.end()) {
        co_return;
    }
    const std::string key = id.toStdString();
    std::erase_if(*it, [&](const auto& entry) { return entry.first == key; });
    scheduleWrite(kind);
}

QCoro::Task<std::vector<Json>> EntityCache::read(QString kind) {
    co_await initialize();
    co_await ensureLoaded(kind);
    std::vector<Json> out;
    if (const auto it = m_entries.constFind(kind); it != m_entries.constEnd()) {
        out.reserve(it->size());
        for (const auto& [id, entity] : *it) {
            out.push_back(entity); // a copy: callers cannot change the cache
        }
    }
    co_return out;
}

QCoro::Task<std::optional<Json>> EntityCache::get(QString kind, QString id) {
    co_await initialize();
    co_await ensureLoaded(kind);
    const auto it = m_entries.constFind(kind);
    if (it == m_entries.constEnd()) {
        co_return std::nullopt;
    }
    const std::string key = id.toStdString();
    for (const auto& [entryId, entity] : *it) {
        if (entryId == key) {
            co_return entity;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<> EntityCache::wipe() {
    co_await initialize();
    m_entries.clear(); // running writes stop at their next turn and write nothing more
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
