#pragma once

#include "core/async/single_flight.h"
#include "core/json/json.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace korvella {

// Thrown when the store cannot be opened at all (its folder cannot be created).
class PreferencesOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The local preferences: string keys with typed values (text, bool, 64-bit int,
// double, text list) in one JSON file "preferences.json", replaced atomically on
// every write. A corrupt or unreadable file is moved aside (timestamp suffix) and
// the store starts empty. Several processes may share the file: each write
// re-reads it under a lock file and lays only this store's changes over it, so
// another process's keys survive and a key removed here is not brought back.
// UI thread only.
class PreferencesStore : public QObject {
    Q_OBJECT

public:
    static constexpr const char* fileName = "preferences.json";

    // Loads `folder`/preferences.json at once, creating the folder when needed;
    // throws PreferencesOpenError when it cannot.
    explicit PreferencesStore(const QString& folder, QObject* parent = nullptr);
    ~PreferencesStore() override;

    // The same, with the file read on a worker thread.
    static QCoro::Task<std::unique_ptr<PreferencesStore>> load(QString folder);

    // The process-wide store, opened once: concurrent callers share the pending
    // opening, and a failed opening is forgotten so the next call tries again.
    static QCoro::Task<PreferencesStore*> open();
    // The application-support folder: GenericDataLocation + "/Korvella" unless set.
    static QString defaultFolder();
    // Where open() looks; only before the first successful open(). Tests that
    // need their own folder build a PreferencesStore or PreferencesOpener instead.
    static void setDefaultFolder(const QString& folder);

    QString folder() const { return m_folder; }
    QString filePath() const;

    // Typed reads: nothing when the key is absent. A value of another type (a
    // file edited by hand, another version's value) reads as absent too, so the
    // caller takes its default; it is logged once per key. An int is readable
    // as a double, never the reverse.
    std::optional<QString> getString(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;
    // The stored value of any type, for callers that accept several.
    std::optional<Json> value(const QString& key) const;

    bool contains(const QString& key) const;
    // Every key, in the order the file holds them.
    QStringList keys() const;

    // Writes return false when the file could not be written (logged, not
    // thrown). The value is kept in memory and written again with the next
    // successful write. A double that is not finite is refused.
    bool setString(const QString& key, const QString& value);
    bool setBool(const QString& key, bool value);
    bool setInt(const QString& key, qint64 value);
    bool setDouble(const QString& key, double value);
    bool setStringList(const QString& key, const QStringList& value);
    bool remove(const QString& key);
    // Removes every key, including those another process added.
    bool clear();

    // The current value of a key on disk, this store's unsaved change of it included.
    using KeyChange = std::function<std::optional<Json>(const std::optional<Json>& current)>;
    // Changes one key from its value as the file holds it now: re-reads the file under the lock, hands `change` the
    // current value and stores what it returns (nothing removes the key). For a value that several processes change
    // in parts (the offline queue), so that neither overwrites the part of the other. False when the file could not
    // be written; the key then keeps its value from before the call.
    bool update(const QString& key, const KeyChange& change);
    // Reads the file again under the lock, so values other processes stored since are seen (signalled as changed);
    // this store's unsaved changes stay on top. False when the file could not be read.
    bool reload();

    // How long a write waits for another process's lock (default 2 s).
    void setLockTimeout(std::chrono::milliseconds timeout) { m_lockTimeout = timeout; }

signals:
    // A key's value changed here, was removed, or changed in the file (seen when
    // this store next wrote).
    void changed(const QString& key);

private:
    struct Loaded;
    PreferencesStore(const QString& folder, Loaded loaded, QObject* parent);

    bool write(const QString& key, std::optional<Json> value);
    bool saveAndSignal(const Json& before);
    // Writes the unsaved changes over the file's content; `late` changes one more key from the value merged so far.
    bool flush(QString& error, const QString* lateKey = nullptr, const KeyChange* late = nullptr);
    void emitChanges(const Json& before);
    void logTypeMismatch(const QString& key, const char* expected, const char* actual) const;

    QString m_folder;
    Json m_values = Json::object();
    // Changes not yet in the file, in order: a value, or nothing for a removal.
    std::vector<std::pair<std::string, std::optional<Json>>> m_pending;
    bool m_pendingClear = false;
    // The file's bytes as this store last wrote or read them, while they read back as m_values without the pending
    // changes: a write that finds them takes m_values instead of parsing the file.
    std::optional<std::string> m_knownFile;
    std::chrono::milliseconds m_lockTimeout = std::chrono::seconds(2);
    // Keys whose value of another type has been logged.
    mutable QSet<QString> m_typeMismatches;
};

// Opens one store for its folder and hands every caller the same one; used by
// PreferencesStore::open() for the process, and directly by tests.
class PreferencesOpener {
public:
    explicit PreferencesOpener(std::function<QString()> folder);

    QCoro::Task<PreferencesStore*> open();
    PreferencesStore* store() const { return m_state->store.get(); }
    bool opening() const { return m_state->flight.inFlight(); }

private:
    struct State {
        std::function<QString()> folder;
        std::unique_ptr<PreferencesStore> store;
        SingleFlight<PreferencesStore*> flight;
    };
    static QCoro::Task<PreferencesStore*> openInto(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};

} // namespace korvella
