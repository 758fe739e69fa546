#pragma once

#include "core/json/json.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <map>
#include <optional>
#include <vector>

namespace korvella {

// The last known server copy of the signed-in user's entity lists on disk: one
// JSON file per kind (id -> entity, in insertion order) under a per-user folder.
// Files are replaced atomically and each file has at most one write running, so a
// crash or overlapping writes never leave a torn file.
class EntityCache final : public QObject {
    Q_OBJECT
public:
    // `rootDir` defaults to the application-support folder + "Korvella/entity_cache".
    explicit EntityCache(QString rootDir = {}, QObject* parent = nullptr);
    ~EntityCache() override;

    // Creates the root folder once; throws when it cannot.
    QCoro::Task<> initialize();

    // An id that is empty or not [A-Za-z0-9_-]+ unbinds the cache.
    void setUser(const QString& userId);
    void clearUser();
    std::optional<QString> userId() const { return m_userId; }

    QCoro::Task<> putAll(QString kind, std::vector<Json> entities);
    QCoro::Task<> put(QString kind, QString id, Json entity);
    QCoro::Task<> remove(QString kind, QString id);
    QCoro::Task<std::vector<Json>> read(QString kind);
    QCoro::Task<std::optional<Json>> get(QString kind, QString id);
    // Deletes everything under the root folder (every user's files); failures propagate.
    QCoro::Task<> wipe();

    QString rootDir() const { return m_rootDir; }
    // The file of a kind for the current user, or empty when there is none.
    QString kindFile(const QString& kind) const;
    // Kinds and user ids share one rule: [A-Za-z0-9_-]+, so no name leaves its folder.
    static bool isValidName(const QString& name);

    // Completes when no file write is running.
    QCoro::Task<> whenWritesSettle();

signals:
    void writesIdle();

private:
    using KindMap = std::vector<std::pair<std::string, Json>>; // insertion order
    struct FileWrite {
        bool running = false;
        bool again = false;
    };

    QCoro::Task<> ensureLoaded(const QString& kind);
    void scheduleWrite(const QString& kind);
    QCoro::Task<> writeLoop(QString kind, QString path);
    bool loadFromDisk(const QString& kind);

    QString m_rootDir;
    bool m_initialised = false;
    std::optional<QString> m_userId;
    QHash<QString, KindMap> m_entries;
    QHash<QString, FileWrite> m_writes; // by file path
    int m_running = 0;
};

} // namespace korvella
