/*
 * Keeps a JSON object of settings in memory and mirrors it to one file that several processes may
 * write. Reads are answered from memory; a change is made there first, noted as pending, and then
 * flush() locks, re-reads the file, lays the pending changes over it and replaces it. When that
 * fails the pending changes stay for the next flush. reload() does the same merge without writing,
 * and update() computes a value while the lock is held. Afterwards the old and new values are
 * compared and a signal is sent for the keys that differ.
 */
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
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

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

// Copies the parsed tree by recursion, text included: simdjson's elements point into the parser,
// which is gone once readDisk returns. simdjson gives UINT64 to numbers above the signed range, so
// 5 becomes a signed number and 9223372036854775808 an unsigned one.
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

// The order matters: takeOverOwnerlessLock judges the error the failed tryLock left in `lock`.
// False can also mean the lock file could not be created, which flush() tells apart by
// lock.error().
bool acquireLock(QLockFile& lock, const QString& path, std::chrono::milliseconds timeout) {
    return lock.tryLock(static_cast<int>(timeout.count())) || takeOverOwnerlessLock(lock, path, kSource);
}

struct DiskRead {
    Json values = Json::object();
    // False when a bad file is still in place: it must not be overwritten.
    bool usable = true;
    // The bytes read, when there was a readable file.
    QByteArray bytes;
    // The bytes were the ones the caller knew: they were not parsed, `values` is empty.
    bool known = false;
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
    // A second file set aside in the same millisecond gets "-1", the next "-2". QFile::rename does
    // not replace an existing file, so a name already taken would make the move fail.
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

// `known`: bytes whose values the caller holds; finding them, the file is not parsed.
DiskRead readDisk(const QString& folder, bool mayMoveAside, const std::optional<std::string>& known = std::nullopt) {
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
        // Read before close(), which can reset the error. The file is closed before setAside
        // because Windows may refuse to rename a file that is open.
        const QString reason = file.errorString();
        file.close();
        return setAside(path, reason, mayMoveAside);
    }
    file.close();
    // Equal bytes mean equal values, so the caller must use the ones it holds: `values` is empty
    // here although the file may not be.
    if (known && std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())) == *known) {
        return {Json::object(), true, bytes, true};
    }

    simdjson::dom::parser parser;
    simdjson::dom::element root;
    const simdjson::padded_string padded(bytes.constData(), static_cast<size_t>(bytes.size()));
    if (const auto error = parser.parse(padded).get(root); error) {
        return setAside(path, QString::fromUtf8(simdjson::error_message(error)), mayMoveAside);
    }
    if (root.type() != simdjson::dom::element_type::OBJECT) {
        return setAside(path, QStringLiteral("the file does not hold a JSON object"), mayMoveAside);
    }
    return {toJson(root), true, bytes, false};
}

// True when the printed value reads back the same: a text that is not UTF-8 is printed replaced, a number that is not
// finite as null, and an unsigned number reads back signed.
bool printsExactly(const Json& value) {
    const auto utf8 = [](const std::string& text) { return simdjson::validate_utf8(text.data(), text.size()); };
    // Decides whether flush() may remember its text as the known file. A held NaN is printed as
    // null; were that text remembered, the next read would skip parsing and keep NaN where the
    // file says null.
    switch (value.type()) {
    case Json::value_t::string:
        return utf8(value.get_ref<const std::string&>());
    case Json::value_t::number_float:
        return std::isfinite(value.get<double>());
    case Json::value_t::object:
        for (const auto& [key, member] : value.items()) {
            if (!utf8(key) || !printsExactly(member)) {
                return false;
            }
        }
        return true;
    case Json::value_t::array:
        return std::all_of(value.begin(), value.end(), [](const Json& item) { return printsExactly(item); });
    case Json::value_t::null:
    case Json::value_t::boolean:
    case Json::value_t::number_integer:
        return true;
    default:
        return false;
    }
}

// Runs on a worker thread for load(); only touches the file system and the log.
struct LoadResult {
    Json values = Json::object();
    QString openError;
};

// openError is set just when the folder cannot be made; an unreadable file gives empty values
// instead, so the store still opens. The lock is freed when `lock` goes out of scope, after the
// read.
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

// Texts at least this long are escaped by appendEscapedText; shorter ones are not worth the check.
constexpr std::size_t kLongText = 4096;

// For each byte: 0 when it stands as it is, else the letter after its backslash ('u' for "\u00XX").
constexpr std::array<char, 256> kTextEscapes = [] {
    std::array<char, 256> escapes{};
    // First every control byte gets the long form, then those with a short one are overwritten:
    // '\b' is 8, so it is 'u' here and 'b' below. Bytes from 0x80 on stay 0, which lets multi-byte
    // UTF-8 through unchanged.
    for (int c = 0; c < 0x20; ++c)
        escapes[static_cast<std::size_t>(c)] = 'u';
    escapes['\b'] = 'b';
    escapes['\t'] = 't';
    escapes['\n'] = 'n';
    escapes['\f'] = 'f';
    escapes['\r'] = 'r';
    escapes['"'] = '"';
    escapes['\\'] = '\\';
    return escapes;
}();

// The escaping nlohmann's printer does without ensure_ascii, for valid UTF-8: its printer decodes every byte, which
// made a write of a long text (the calendar's cached ranges, a megabyte) cost several times printing it.
void appendEscapedText(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    // Room for the widest escape of every byte, left unwritten: only the pages the text fills are touched.
    const std::unique_ptr<char[]> buffer(new char[text.size() * 6 + 2]);
    char* to = buffer.get();
    *to++ = '"';
    for (const char byte : text) {
        // Plain char may be signed: the byte 0xC3 would then be a negative index.
        const auto c = static_cast<unsigned char>(byte);
        const char escape = kTextEscapes[c];
        if (escape == 0) {
            *to++ = byte;
            continue;
        }
        *to++ = '\\';
        *to++ = escape;
        if (escape == 'u') {
            *to++ = '0';
            *to++ = '0';
            *to++ = hex[c >> 4];
            *to++ = hex[c & 0xF];
        }
    }
    *to++ = '"';
    out.append(buffer.get(), static_cast<std::size_t>(to - buffer.get()));
}

// The file's text: the bytes of values.dump(2, ' ', false, replace) + '\n', a long valid UTF-8 text escaped here.
std::string preferencesFileText(const Json& values) {
    const auto dumped = [](const Json& value) { return value.dump(2, ' ', false, Json::error_handler_t::replace); };
    // An empty object is printed as {} by dump, while the layout below would put a line break
    // between the braces.
    if (!values.is_object() || values.empty())
        return dumped(values) + '\n';
    std::string out = "{\n";
    bool first = true;
    for (const auto& [key, value] : values.items()) {
        if (!first)
            out += ",\n";
        first = false;
        out += "  ";
        out += dumped(Json(key));
        out += ": ";
        const std::string* text = value.is_string() ? &value.get_ref<const std::string&>() : nullptr;
        if (text && text->size() >= kLongText && simdjson::validate_utf8(text->data(), text->size())) {
            appendEscapedText(out, *text);
            continue;
        }
        // A member's lines one level in; a printed text holds no line break of its own, so each is the layout's.
        const std::string member = dumped(value);
        // Printed on its own, {"a":1} has its member indented by two and its closing brace by
        // none; adding two spaces after each line break makes that four and two, as inside the
        // outer object. A value of one line has no break and is appended whole below.
        std::size_t from = 0;
        for (std::size_t at = member.find('\n'); at != std::string::npos; at = member.find('\n', from)) {
            out.append(member, from, at + 1 - from);
            out += "  ";
            from = at + 1;
        }
        out.append(member, from);
    }
    out += "\n}\n";
    return out;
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

// Reads on the calling thread, waiting up to two seconds for the lock, before any member is set:
// the lambda runs while the arguments of the other constructor are made. PreferencesOpenError
// therefore leaves no half-built store.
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

// `folder` is taken by value because the coroutine still needs it after the wait. The store is
// made after the await, not in loadFromDisk, so this QObject is not tied to the worker thread.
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
    // Checked first because nlohmann's get throws when the type does not fit.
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

// Logged once for a key, however often it is read; write() takes the key out again, so a new value
// of a wrong type is reported anew.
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
    // nlohmann counts unsigned numbers as integers and get<qint64> would wrap: 9223372036854775808
    // would read as -9223372036854775808. Such a number is treated as absent instead.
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

// The setters return whether the file was written. After false the new value is still read back
// from memory and goes out with the next flush that succeeds; setDouble's refusal is the
// exception, as it changes nothing.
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

// A key this store does not hold is still recorded and flushed, because another process may have
// put it in the file.
bool PreferencesStore::remove(const QString& key) {
    return write(key, std::nullopt);
}

// Earlier pending changes no longer matter and are dropped. The flag makes flush() start from an
// empty object instead of the file, so keys other processes stored go too; changes made after a
// failed clear are pending and are laid over that empty object.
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
    // One entry per key: a = 1, b = 2, a = 3, with nothing saved between, leaves b = 2, a = 3.
    // Replaying the list gives the state memory already shows.
    auto pending = std::find_if(m_pending.begin(), m_pending.end(), [&](const auto& p) { return p.first == name; });
    if (pending != m_pending.end()) {
        m_pending.erase(pending); // the latest change goes last, as it happened
    }
    m_pending.emplace_back(name, std::move(value));

    return saveAndSignal(before);
}

// Signals go out after the flush, so a listener reads the merged values, and also when it failed,
// since memory has changed. `before` is from before the change, so keys taken up from other
// processes are reported along with this one.
bool PreferencesStore::saveAndSignal(const Json& before) {
    QString error;
    const bool saved = flush(error);
    if (!saved) {
        logLine(kSource + QStringLiteral(" Failed to save preferences: ") + error);
    }
    emitChanges(before);
    return saved;
}

// `change` runs inside flush() on the value the file and the pending changes give, with the lock
// held. Unlike write(), nothing is recorded: when the save fails the key keeps its old value and
// the change is not tried again. An exception from `change` passes through, leaving m_values and
// m_pending as they were.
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
    // With a clear pending, m_values is not the file's content with changes laid over, so the
    // known bytes are not offered and the file is parsed.
    DiskRead disk = readDisk(m_folder, true, m_pendingClear ? std::nullopt : m_knownFile);
    if (!disk.usable) {
        return false;
    }
    const Json before = m_values;
    Json merged = m_pendingClear ? Json::object() : disk.known ? m_values : std::move(disk.values);
    for (const auto& [name, value] : m_pending) {
        if (value) {
            merged[name] = *value;
        } else {
            merged.erase(name);
        }
    }
    m_values = std::move(merged);
    // m_knownFile may be set just while m_values equals those bytes' values with m_pending laid
    // over. A pending clear breaks that, and without a file there are no bytes, so both drop it.
    if (m_pendingClear || disk.bytes.isNull()) {
        m_knownFile.reset();
    } else if (!disk.known) {
        m_knownFile = disk.bytes.toStdString();
    }
    emitChanges(before);
    return true;
}

// Each way out with false comes before m_pending, m_pendingClear and m_values are touched, so the
// next flush tries the same changes again. Creating the folder comes first because the lock file
// lies in it.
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
    // The held values are the file's with the pending changes laid over: while the file holds what this store last
    // saw, they are taken instead of parsing it (a megabyte for the calendar's cached ranges).
    DiskRead disk = readDisk(m_folder, true, m_pendingClear ? std::nullopt : m_knownFile);
    if (!disk.usable) {
        error = QStringLiteral("the unreadable file could not be moved aside");
        return false;
    }
    // With a = 1, b = 2 last seen, a = 3 pending and b = 5 written by another process, the file's
    // values are the base and the result is a = 3, b = 5.
    Json merged = m_pendingClear ? Json::object() : disk.known ? m_values : std::move(disk.values);
    for (const auto& [name, value] : m_pending) {
        if (value) {
            merged[name] = *value;
        } else {
            merged.erase(name);
        }
    }
    // After the pending changes, so `late` sees this store's unsaved value of the key. No value
    // from it removes the key.
    if (lateKey && late) {
        const std::string name = keyOf(*lateKey);
        // Moved, not copied (a value may be a megabyte): `merged` is dropped if the change throws.
        const auto current = merged.find(name);
        std::optional<Json> next =
            (*late)(current == merged.end() ? std::nullopt : std::optional<Json>(std::move(*current)));
        if (next) {
            merged[name] = std::move(*next);
        } else {
            merged.erase(name);
        }
    }

    // Holds the queued offline writes' bodies: private from its creation on.
    std::string text = preferencesFileText(merged);
    // fromRawData does not copy: `text` must stay unchanged until the call returns, which is why
    // it is moved into m_knownFile afterwards.
    if (!replaceFilePrivately(filePath(), QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())),
                              &error)) {
        return false;
    }
    m_pending.clear();
    m_pendingClear = false;
    // Checks `merged` before the next line moves it away. With no known text, the next flush or
    // reload parses the file.
    m_knownFile = printsExactly(merged) ? std::optional(std::move(text)) : std::nullopt;
    m_values = std::move(merged);
    return true;
}

void PreferencesStore::emitChanges(const Json& before) {
    QStringList changedKeys;
    for (const auto& [key, value] : before.items()) {
        const auto now = m_values.find(key);
        // nlohmann finds 1 and 1.0 equal, but getInt reads just the first, so a changed type
        // counts as a change.
        if (now == m_values.end() || now->type() != value.type() || *now != value) {
            changedKeys.append(QString::fromStdString(key));
        }
    }
    for (const auto& [key, value] : m_values.items()) {
        if (!before.contains(key)) {
            changedKeys.append(QString::fromStdString(key));
        }
    }
    // Emitted after the loops: a slot may write a preference, which would change m_values while it
    // is being walked.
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
    // The lambda holds its own share of the state, so the load can finish after the opener is
    // gone.
    return m_state->flight.run([state = m_state] { return openInto(state); });
}

// `state` is by value to live across the await. When load() throws, the store stays unset and
// open() does not take its short way. The returned pointer is not owned by the caller: the state
// keeps the store.
QCoro::Task<PreferencesStore*> PreferencesOpener::openInto(std::shared_ptr<State> state) {
    auto store = co_await PreferencesStore::load(state->folder());
    state->store = std::move(store);
    co_return state->store.get();
}

} // namespace korvella
