#include "core/storage/preferences_store.h"

#include "core/log/log.h"
#include "core/storage/ownerless_lock.h"
#include "core/storage/private_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace korvella {

namespace {

const QString kSource = QStringLiteral("PreferencesStore:");

const char* typeName(const Json& value) {
    switch (value.type()) {
    case Json::value_t::string:
        return "string";
    case Json::value_t::boolean:
        return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "int";
    case Json::value_t::number_float:
        return "double";
    case Json::value_t::array:
        return "list";
    case Json::value_t::object:
        return "object";
    case Json::value_t::null:
        return "null";
    default:
        return "value";
    }
}

Json toJson(simdjson::dom::element element) {
    using simdjson::dom::element_type;
    switch (element.type()) {
    case element_type::OBJECT: {
        Json object = Json::object();
        simdjson::dom::object fields;
        if (element.get(fields) != simdjson::SUCCESS) {
            return object;
        }
        for (auto field : fields) {
            object[std::string(field.key)] = toJson(field.value);
        }
        return object;
    }
    case element_type::ARRAY: {
        Json array = Json::array();
        simdjson::dom::array items;
        if (element.get(items) != simdjson::SUCCESS) {
            return array;
        }
        for (auto item : items) {
            array.push_back(toJson(item));
        }
        return array;
    }
    case element_type::INT64:
        return Json(element.get_int64().value());
    case element_type::UINT64:
        return Json(element.get_uint64().value());
    case element_type::DOUBLE:
        return Json(element.get_double().value());
    case element_type::STRING:
        return Json(std::string(element.get_string().value()));
    case element_type::BOOL:
        return Json(element.get_bool().value());
    case element_type::NULL_VALUE:
        break;
    }
    return Json(nullptr);
}

QString pathIn(const QString& folder) {
    return folder + QLatin1Char('/') + QLatin1String(PreferencesStore::fileName);
}

QString lockPathIn(const QString& folder) {
    return pathIn(folder) + QStringLiteral(".lock");
}

bool acquireLock(QLockFile& lock, const QString& path, std::chrono::milliseconds timeout) {
    return lock.tryLock(static_cast<int>(timeout.count())) || takeOverOwnerlessLock(lock, path, kSource);
}

struct DiskRead {
    Json values = Json::object();
    // False when a bad file is still in place: it must not be overwritten.
    bool usable = true;
};

// Moves a file that cannot be read out of the way, so the next write does not
// destroy what may still be rescued by hand.
DiskRead setAside(const QString& path, const QString& reason, bool mayMove) {
    if (!mayMove) {
        logLine(kSource + QStringLiteral(" Preferences file is unreadable, starting empty: ") + reason);
        return {Json::object(), false};
    }
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString aside = path + QStringLiteral(".corrupt-") + stamp;
    for (int n = 1; QFile::exists(aside); ++n) {
        aside = path + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(n);
    }
    if (!QFile::rename(path, aside)) {
        logLine(kSource + QStringLiteral(" Could not move the unreadable preferences file aside to ") + aside +
                QStringLiteral(": ") + reason);
        return {Json::object(), false};
    }
    logLine(kSource + QStringLiteral(" Moved the unreadable preferences file aside to ") + aside +
            QStringLiteral(": ") + reason);
    return {};
}

DiskRead readDisk(const QString& folder, bool mayMoveAside) {
    const QString path = pathIn(folder);
    QFile file(path);
    if (!file.exists()) {
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return setAside(path, file.errorString(), mayMoveAside);
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        const QString reason = file.errorString();
        file.close();
        return setAside(path, reason, mayMoveAside);
    }
    file.close();

    simdjson::dom::parser parser;
    simdjson::dom::element root;
    const simdjson::padded_string padded(bytes.constData(), static_cast<size_t>(bytes.size()));
    if (const auto error = parser.parse(padded).get(root); error) {
        return setAside(path, QString::fromUtf8(simdjson::error_message(error)), mayMoveAside);
    }
    if (root.type() != simdjson::dom::element_type::OBJECT) {
        return setAside(path, QStringLiteral("the file does not hold a JSON object"), mayMoveAside);
    }
    return {toJson(root), true};
}

// Runs on a worker thread for load(); only touches the file system and the log.
struct LoadResult {
    Json values = Json::object();
    QString openError;
};

LoadResult loadFromDisk(const QString& folder) {
    // The application's data folder: private, also when an older version made it wider.
    if (!makePrivateFolder(folder)) {
        return {Json::object(), QStringLiteral("Cannot create the preferences folder ") + folder};
    }
    QLockFile lock(lockPathIn(folder));
    const bool locked = acquireLock(lock, lockPathIn(folder), std::chrono::seconds(2));
    if (!locked) {
        logLine(kSource + QStringLiteral(" Reading preferences without the lock: ") +
                QStringLiteral("another process holds ") + lockPathIn(folder));
    }
    return {readDisk(folder, locked).values, {}};
}

std::string keyOf(const QString& key) {
    return key.toStdString();
}

QString& defaultFolderOverride() {
    static QString folder;
    return folder;
}

PreferencesOpener& processOpener() {
    // Never destroyed: the store lives until the process quits.
    static auto* opener = new PreferencesOpener([] { return PreferencesStore::defaultFolder(); });
    return *opener;
}

} // namespace

struct PreferencesStore::Loaded {
    Json values;
};

PreferencesStore::PreferencesStore(const QString& folder, QObject* parent)
    : PreferencesStore(
          folder,
          [&folder] {
              auto loaded = loadFromDisk(folder);
              if (!loaded.openError.isEmpty()) {
                  throw PreferencesOpenError(loaded.openError.toStdString());
              }
              return Loaded{std::move(loaded.values)};
          }(),
          parent) {}

PreferencesStore::PreferencesStore(const QString& folder, Loaded loaded, QObject* parent)
    : QObject(parent)
    , m_folder(folder)
    , m_values(std::move(loaded.values)) {}

PreferencesStore::~PreferencesStore() = default;

QCoro::Task<std::unique_ptr<PreferencesStore>> PreferencesStore::load(QString folder) {
    // Awaited as a named future: GCC 12 double-destroys a temporary QFuture in co_await.
    QFuture<LoadResult> reading = QtConcurrent::run(loadFromDisk, folder);
    LoadResult loaded = co_await reading;
    if (!loaded.openError.isEmpty()) {
        throw PreferencesOpenError(loaded.openError.toStdString());
    }
    co_return std::unique_ptr<PreferencesStore>(
        new PreferencesStore(folder, Loaded{std::move(loaded.values)}, nullptr));
}

QCoro::Task<PreferencesStore*> PreferencesStore::open() {
    return processOpener().open();
}

QString PreferencesStore::defaultFolder() {
    if (!defaultFolderOverride().isEmpty()) {
        return defaultFolderOverride();
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Korvella");
}

void PreferencesStore::setDefaultFolder(const QString& folder) {
    defaultFolderOverride() = folder;
}

QString PreferencesStore::filePath() const {
    return pathIn(m_folder);
}

std::optional<Json> PreferencesStore::value(const QString& key) const {
    const auto it = m_values.find(keyOf(key));
    if (it == m_values.end()) {
        return std::nullopt;
    }
    return *it;
}

namespace {
// Reads `key` when present; a value `accepts` rejects reads as absent, after `mismatch` is told.
template <typename Convert>
auto readTyped(const std::optional<Json>& stored, bool (*accepts)(const Json&), Convert convert,
               const std::function<void(const char* actual)>& mismatch)
    -> std::optional<std::invoke_result_t<Convert, const Json&>> {
    if (!stored) {
        return std::nullopt;
    }
    if (!accepts(*stored)) {
        mismatch(typeName(*stored));
        return std::nullopt;
    }
    return convert(*stored);
}

bool isStringList(const Json& value) {
    return value.is_array() &&
           std::all_of(value.begin(), value.end(), [](const Json& item) { return item.is_string(); });
}
} // namespace

void PreferencesStore::logTypeMismatch(const QString& key, const char* expected, const char* actual) const {
    if (m_typeMismatches.contains(key)) {
        return;
    }
    m_typeMismatches.insert(key);
    logLine(kSource + QStringLiteral(" Preference \"") + key + QStringLiteral("\" is of type ") +
            QString::fromLatin1(actual) + QStringLiteral(", not ") + QString::fromLatin1(expected) +
            QStringLiteral("; read as absent"));
}

std::optional<QString> PreferencesStore::getString(const QString& key) const {
    return readTyped(
        value(key), [](const Json& v) { return v.is_string(); },
        [](const Json& v) { return QString::fromStdString(v.get<std::string>()); },
        [&](const char* actual) { logTypeMismatch(key, "string", actual); });
}

std::optional<bool> PreferencesStore::getBool(const QString& key) const {
    return readTyped(
        value(key), [](const Json& v) { return v.is_boolean(); }, [](const Json& v) { return v.get<bool>(); },
        [&](const char* actual) { logTypeMismatch(key, "bool", actual); });
}

std::optional<qint64> PreferencesStore::getInt(const QString& key) const {
    const auto stored = value(key);
    if (stored && stored->is_number_unsigned() &&
        stored->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
        logTypeMismatch(key, "int", "number beyond the 64-bit range");
        return std::nullopt;
    }
    return readTyped(
        stored, [](const Json& v) { return v.is_number_integer(); }, [](const Json& v) { return v.get<qint64>(); },
        [&](const char* actual) { logTypeMismatch(key, "int", actual); });
}

std::optional<double> PreferencesStore::getDouble(const QString& key) const {
    // An int is a double too; a double is never an int.
    return readTyped(
        value(key), [](const Json& v) { return v.is_number(); }, [](const Json& v) { return v.get<double>(); },
        [&](const char* actual) { logTypeMismatch(key, "double", actual); });
}

std::optional<QStringList> PreferencesStore::getStringList(const QString& key) const {
    return readTyped(
        value(key), isStringList,
        [](const Json& v) {
            QStringList list;
            list.reserve(static_cast<qsizetype>(v.size()));
            for (const auto& item : v) {
                list.append(QString::fromStdString(item.get<std::string>()));
            }
            return list;
        },
        [&](const char* actual) {
            logTypeMismatch(key, "list of strings", std::strcmp(actual, "list") == 0 ? "list of other values" : actual);
        });
}

bool PreferencesStore::contains(const QString& key) const {
    return m_values.contains(keyOf(key));
}

QStringList PreferencesStore::keys() const {
    QStringList result;
    result.reserve(static_cast<qsizetype>(m_values.size()));
    for (const auto& [key, value] : m_values.items()) {
        result.append(QString::fromStdString(key));
    }
    return result;
}

bool PreferencesStore::setString(const QString& key, const QString& value) {
    return write(key, Json(value.toStdString()));
}

bool PreferencesStore::setBool(const QString& key, bool value) {
    return write(key, Json(value));
}

bool PreferencesStore::setInt(const QString& key, qint64 value) {
    return write(key, Json(static_cast<std::int64_t>(value)));
}

bool PreferencesStore::setDouble(const QString& key, double value) {
    if (!std::isfinite(value)) {
        // JSON has no such number; writing it would store null.
        logLine(kSource + QStringLiteral(" Refused to store a non-finite number for ") + key);
        return false;
    }
    return write(key, Json(value));
}

bool PreferencesStore::setStringList(const QString& key, const QStringList& value) {
    Json list = Json::array();
    for (const auto& item : value) {
        list.push_back(item.toStdString());
    }
    return write(key, std::move(list));
}

bool PreferencesStore::remove(const QString& key) {
    return write(key, std::nullopt);
}

bool PreferencesStore::clear() {
    const Json before = m_values;
    m_pending.clear();
    m_pendingClear = true;
    m_values = Json::object();
    return saveAndSignal(before);
}

bool PreferencesStore::write(const QString& key, std::optional<Json> value) {
    const Json before = m_values;
    m_typeMismatches.remove(key);
    const std::string name = keyOf(key);
    if (value) {
        m_values[name] = *value;
    } else {
        m_values.erase(name);
    }
    auto pending = std::find_if(m_pending.begin(), m_pending.end(), [&](const auto& p) { return p.first == name; });
    if (pending != m_pending.end()) {
        m_pending.erase(pending); // the latest change goes last, as it happened
    }
    m_pending.emplace_back(name, std::move(value));

    return saveAndSignal(before);
}

bool PreferencesStore::saveAndSignal(const Json& before) {
    QString error;
    const bool saved = flush(error);
    if (!saved) {
        logLine(kSource + QStringLiteral(" Failed to save preferences: ") + error);
    }
    emitChanges(before);
    return saved;
}

bool PreferencesStore::update(const QString& key, const KeyChange& change) {
    const Json before = m_values;
    QString error;
    const bool saved = flush(error, &key, &change);
    if (!saved) {
        logLine(kSource + QStringLiteral(" Failed to save preferences: ") + error);
    }
    emitChanges(before);
    return saved;
}

bool PreferencesStore::reload() {
    QLockFile lock(lockPathIn(m_folder));
    if (!acquireLock(lock, lockPathIn(m_folder), m_lockTimeout)) {
        logLine(kSource + QStringLiteral(" Could not reload preferences: another process holds ") +
                lockPathIn(m_folder));
        return false;
    }
    DiskRead disk = readDisk(m_folder, true);
    if (!disk.usable) {
        return false;
    }
    const Json before = m_values;
    Json merged = m_pendingClear ? Json::object() : std::move(disk.values);
    for (const auto& [name, value] : m_pending) {
        if (value) {
            merged[name] = *value;
        } else {
            merged.erase(name);
        }
    }
    m_values = std::move(merged);
    emitChanges(before);
    return true;
}

bool PreferencesStore::flush(QString& error, const QString* lateKey, const KeyChange* late) {
    if (!makePrivateFolder(m_folder, &error)) {
        return false;
    }
    QLockFile lock(lockPathIn(m_folder));
    if (!acquireLock(lock, lockPathIn(m_folder), m_lockTimeout)) {
        error = lock.error() == QLockFile::LockFailedError
                    ? QStringLiteral("another process holds ") + lockPathIn(m_folder)
                    : QStringLiteral("cannot create the lock file ") + lockPathIn(m_folder);
        return false;
    }
    // Re-read under the lock so another process's keys are kept.
    DiskRead disk = readDisk(m_folder, true);
    if (!disk.usable) {
        error = QStringLiteral("the unreadable file could not be moved aside");
        return false;
    }
    Json merged = m_pendingClear ? Json::object() : std::move(disk.values);
    for (const auto& [name, value] : m_pending) {
        if (value) {
            merged[name] = *value;
        } else {
            merged.erase(name);
        }
    }
    if (lateKey && late) {
        const std::string name = keyOf(*lateKey);
        const auto current = merged.find(name);
        std::optional<Json> next = (*late)(current == merged.end() ? std::nullopt : std::optional<Json>(*current));
        if (next) {
            merged[name] = *next;
        } else {
            merged.erase(name);
        }
    }

    // Holds the queued offline writes' bodies: private from its creation on.
    const std::string text = merged.dump(2, ' ', false, Json::error_handler_t::replace) + '\n';
    if (!replaceFilePrivately(filePath(), QByteArray::fromStdString(text), &error)) {
        return false;
    }
    m_pending.clear();
    m_pendingClear = false;
    m_values = std::move(merged);
    return true;
}

void PreferencesStore::emitChanges(const Json& before) {
    QStringList changedKeys;
    for (const auto& [key, value] : before.items()) {
        const auto now = m_values.find(key);
        if (now == m_values.end() || now->type() != value.type() || *now != value) {
            changedKeys.append(QString::fromStdString(key));
        }
    }
    for (const auto& [key, value] : m_values.items()) {
        if (!before.contains(key)) {
            changedKeys.append(QString::fromStdString(key));
        }
    }
    for (const auto& key : changedKeys) {
        emit changed(key);
    }
}

PreferencesOpener::PreferencesOpener(std::function<QString()> folder)
    : m_state(std::make_shared<State>()) {
    m_state->folder = std::move(folder);
}

namespace {
QCoro::Task<PreferencesStore*> alreadyOpen(PreferencesStore* store) {
    co_return store;
}
} // namespace

// Not a coroutine itself: the work must not depend on this opener staying alive.
QCoro::Task<PreferencesStore*> PreferencesOpener::open() {
    if (auto* store = m_state->store.get()) {
        return alreadyOpen(store);
    }
    return m_state->flight.run([state = m_state] { return openInto(state); });
}

QCoro::Task<PreferencesStore*> PreferencesOpener::openInto(std::shared_ptr<State> state) {
    auto store = co_await PreferencesStore::load(state->folder());
    state->store = std::move(store);
    co_return state->store.get();
}

} // namespace korvella
