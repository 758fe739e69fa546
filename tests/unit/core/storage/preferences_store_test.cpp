/*
 * Tests a typed key-value store kept as one JSON file, on a real temporary folder. A second store
 * on the same folder plays the part of a reopened program or of another process, and raw reads of
 * the file check what has reached the disk. Behind most tests stands one write path: take the lock
 * file, read the file as it is now, lay the change over it and rename a new file into place. A
 * change that cannot be saved stays in memory and goes out with the next write that succeeds. The
 * last tests cover opening, where callers that come while an opening is pending share its result.
 */
#include "core/storage/preferences_store.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>

using korvella::Json;
using korvella::PreferencesOpener;
using korvella::PreferencesStore;
using korvella::runSync;
using korvella::test::ScopedLogCapture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Creates no store itself, because many tests must put the file in place before the constructor
// reads it. The folder and its contents are deleted with the fixture, so no state passes from one
// test to the next.
class PreferencesStoreTest : public ::testing::Test {
protected:
    QString folder() const { return m_dir.path(); }
    QString file() const { return m_dir.filePath(QStringLiteral("preferences.json")); }

    // A failed assertion here leaves this helper and not the calling test. The bytes are flushed
    // when the QFile is destroyed on return, so a store built next reads them in full.
    void writeRaw(const QByteArray& bytes) const {
        QFile out(file());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }
    // Gives empty bytes when the file cannot be opened, so a missing file looks like an empty one.
    QByteArray readRaw() const {
        QFile in(file());
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    // Files in the folder other than the preferences file itself.
    QStringList others() const {
        // Hidden entries and folders are listed too, so a leftover temporary or lock file is found
        // whatever its name.
        auto names = QDir(folder()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        names.removeAll(QStringLiteral("preferences.json"));
        return names;
    }

    QTemporaryDir m_dir;
};

QString q(const char* text) {
    return QString::fromUtf8(text);
}

} // namespace

TEST_F(PreferencesStoreTest, ValuesSurviveAReopenWithTheirTypes) {
    {
        // The inner scope ends this store before the next one is built, so the values below can
        // come from the file alone.
        PreferencesStore store(folder());
        EXPECT_TRUE(store.setString(q("server_url"), q("https://example.test")));
        EXPECT_TRUE(store.setBool(q("system_tray_enabled"), false));
        EXPECT_TRUE(store.setInt(q("big"), 9007199254740993LL)); // beyond a double's exact range
        EXPECT_TRUE(store.setDouble(q("detail_panel_width"), 2.0));
        EXPECT_TRUE(store.setStringList(q("order"), {q("today"), q("ä ✓")}));
    }
    PreferencesStore store(folder());
    EXPECT_EQ(store.getString(q("server_url")), q("https://example.test"));
    EXPECT_EQ(store.getBool(q("system_tray_enabled")), false);
    // The value is 2^53 + 1; had it passed through a double, it would read back as
    // 9007199254740992.
    EXPECT_EQ(store.getInt(q("big")), 9007199254740993LL);
    EXPECT_EQ(store.getDouble(q("detail_panel_width")), 2.0);
    EXPECT_EQ(store.getInt(q("detail_panel_width")), std::nullopt); // 2.0 stays a double
    EXPECT_EQ(store.getStringList(q("order")), (QStringList{q("today"), q("ä ✓")}));
    // Keys keep the order in which they were first written, through the file as well; they are not
    // sorted.
    EXPECT_THAT(store.keys(),
                ElementsAre(q("server_url"), q("system_tray_enabled"), q("big"), q("detail_panel_width"), q("order")));
}

TEST_F(PreferencesStoreTest, AbsentKeysReadAsNothingAndRemovalAndClearWork) {
    PreferencesStore store(folder());
    EXPECT_EQ(store.getString(q("x")), std::nullopt);
    EXPECT_EQ(store.getBool(q("x")), std::nullopt);
    EXPECT_EQ(store.getInt(q("x")), std::nullopt);
    EXPECT_EQ(store.getDouble(q("x")), std::nullopt);
    EXPECT_EQ(store.getStringList(q("x")), std::nullopt);

    store.setInt(q("a"), 1);
    store.setInt(q("b"), 2);
    EXPECT_TRUE(store.remove(q("a")));
    EXPECT_FALSE(store.contains(q("a")));
    EXPECT_TRUE(store.contains(q("b")));
    // Removing a key that is absent succeeds: the result tells whether the store's state is saved,
    // not whether the key was there.
    EXPECT_TRUE(store.remove(q("never-there")));
    EXPECT_TRUE(store.clear());
    EXPECT_TRUE(store.keys().isEmpty());
    // A fresh store reads the file again, which shows that the clearing reached the disk.
    EXPECT_TRUE(PreferencesStore(folder()).keys().isEmpty());
}

// A stored JSON value read through each typed reader.
struct ReadCase {
    // Put into the file as written, so that 2.0 and 2 stay different.
    const char* json;
    const char* reader; // string, bool, int, double, list
    // True when the reader must give nothing for this value.
    bool mismatch;
};

class PreferenceTypedRead : public PreferencesStoreTest, public ::testing::WithParamInterface<ReadCase> {};

// A value of another type (a file edited by hand, another version's value) must not stop whoever reads it: it reads
// as absent, so the caller takes its default, and the log names the key once. The value itself stays in the file.
TEST_P(PreferenceTypedRead, AMismatchReadsAsAbsentIsLoggedOnceAndStaysInTheFile) {
    const auto& param = GetParam();
    // The JSON is put together by hand so that the number literals reach the parser unchanged.
    // "other" is a well-typed neighbour that must not suffer from the bad value.
    writeRaw(QByteArray("{\"the_key\": ") + param.json + ", \"other\": \"kept\"}");
    PreferencesStore store(folder());
    const QString key = q("the_key");
    // Reduces five return types to one question, whether a value came back. at() below throws on a
    // reader name that is not in the map.
    const std::map<std::string, std::function<bool()>> readers{
        {"string", [&] { return store.getString(key).has_value(); }},
        {"bool", [&] { return store.getBool(key).has_value(); }},
        {"int", [&] { return store.getInt(key).has_value(); }},
        {"double", [&] { return store.getDouble(key).has_value(); }},
        {"list", [&] { return store.getStringList(key).has_value(); }}};
    ScopedLogCapture log;
    // Read twice on purpose: the first mismatch is logged and the second must stay silent, which
    // gives the single line expected below.
    EXPECT_EQ(readers.at(param.reader)(), !param.mismatch);
    EXPECT_EQ(readers.at(param.reader)(), !param.mismatch);
    QStringList logged;
    // Counts just the lines that name the key in quotes, so other log output does not disturb the
    // result.
    for (const QString& line : log.lines())
        if (line.contains(q("\"the_key\"")))
            logged.append(line);
    EXPECT_EQ(logged.size(), param.mismatch ? 1 : 0) << logged.join(q("\n")).toStdString();
    if (param.mismatch) {
        ASSERT_EQ(logged.size(), 1);
        EXPECT_THAT(logged.front().toStdString(), HasSubstr("read as absent"));
    }

    EXPECT_EQ(store.getString(q("other")), q("kept"));
    // This rewrites the whole file, so a store that carried over just the values it could read
    // would lose the mismatched one here.
    EXPECT_TRUE(store.setString(q("other"), q("changed")));
    EXPECT_TRUE(PreferencesStore(folder()).contains(key)) << "a write elsewhere keeps the value as it was";
}

// An integer may be read as a double, so 5 passes, but not the reverse: even 2.0 is no int.
// 18446744073709551615 is 2^64 - 1 and exceeds the signed 64-bit maximum of 9223372036854775807. A
// list must hold nothing but strings, which an empty one satisfies. A stored null counts as a
// mismatch and is logged, unlike a missing key.
INSTANTIATE_TEST_SUITE_P(Cases, PreferenceTypedRead,
                         ::testing::Values(ReadCase{"\"yes\"", "bool", true}, ReadCase{"true", "string", true},
                                           ReadCase{"1", "bool", true}, ReadCase{"5", "double", false},
                                           ReadCase{"2.5", "int", true}, ReadCase{"2.0", "int", true},
                                           ReadCase{"\"3\"", "int", true}, ReadCase{"-3", "int", false},
                                           ReadCase{"18446744073709551615", "int", true},
                                           ReadCase{"null", "string", true}, ReadCase{"[\"a\", 1]", "list", true},
                                           ReadCase{"\"a\"", "list", true}, ReadCase{"[]", "list", false},
                                           ReadCase{"{\"a\": 1}", "string", true}));

TEST_F(PreferencesStoreTest, RawValuesLetCallersAcceptSeveralTypes) {
    writeRaw(R"({"list_pref_a": "text", "list_pref_b": true, "list_pref_c": 3})");
    PreferencesStore store(folder());
    // value() hands out the stored JSON without checking its type, so the caller decides what it
    // accepts.
    EXPECT_TRUE(store.value(q("list_pref_a"))->is_string());
    EXPECT_TRUE(store.value(q("list_pref_b"))->is_boolean());
    EXPECT_EQ(store.value(q("missing")), std::nullopt);
}

class PreferenceCorruptFile : public PreferencesStoreTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PreferenceCorruptFile, IsMovedAsideAndTheStoreStartsEmpty) {
    const QByteArray original(GetParam());
    writeRaw(original);
    // The file is moved during construction, so the capture has to be running before that.
    ScopedLogCapture log;
    PreferencesStore store(folder());
    EXPECT_TRUE(store.keys().isEmpty());
    // The moved file is the one new entry in the folder; the part of its name after the prefix
    // varies and is not checked.
    const auto aside = others();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(aside.front().startsWith(q("preferences.json.corrupt-")));
    QFile kept(QDir(folder()).filePath(aside.front()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), original); // nothing of the user's file is lost
    EXPECT_TRUE(log.containsPart(q("PreferencesStore: Moved the unreadable preferences file aside to")));

    // The store must stay usable after the move: this write creates a new preferences file, which
    // the next store reads.
    EXPECT_TRUE(store.setBool(q("fresh"), true));
    EXPECT_EQ(PreferencesStore(folder()).getBool(q("fresh")), true);
}

// Among these are a cut-off object, valid JSON whose root is a list or a string, bytes that are
// not UTF-8 inside a string, and an object followed by more text.
INSTANTIATE_TEST_SUITE_P(Contents, PreferenceCorruptFile,
                         ::testing::Values("{\"a\": 1", "", "[1, 2]", "\"text\"", "{\"a\": \"\xff\xfe\"}",
                                           "{\"a\": 1} trailing"));

TEST_F(PreferencesStoreTest, TwoStoresOnOneFileKeepEachOthersKeys) {
    PreferencesStore first(folder());
    PreferencesStore second(folder());
    QStringList secondSaw;
    QObject::connect(&second, &PreferencesStore::changed, &second, [&](const QString& key) { secondSaw.append(key); });

    first.setString(q("a"), q("from first"));
    // The write reads the file first, so this store takes up "a", signals it, and then saves "b"
    // beside it.
    second.setString(q("b"), q("from second")); // knew nothing of "a"
    EXPECT_EQ(second.getString(q("a")), q("from first"));
    first.setString(q("b"), q("first wins")); // last writer wins per key
    PreferencesStore reader(folder());
    EXPECT_EQ(reader.getString(q("a")), q("from first"));
    EXPECT_EQ(reader.getString(q("b")), q("first wins"));
    // Each key is seen once: "a" was taken up from the file and "b" was its own write. The later
    // change of "b" by the first store goes unsignalled, as the second makes no further write that
    // would read it. The order of the two is left open.
    EXPECT_THAT(secondSaw, ::testing::UnorderedElementsAre(q("a"), q("b")));
}

TEST_F(PreferencesStoreTest, ARemovedKeyIsNotResurrectedByAnotherStore) {
    PreferencesStore first(folder());
    first.setString(q("offline_queue"), q("[...]"));
    PreferencesStore second(folder()); // holds offline_queue in memory
    // Without this the test would prove nothing: the second store must hold the key in memory when
    // the first removes it.
    ASSERT_TRUE(second.contains(q("offline_queue")));

    first.remove(q("offline_queue"));
    // Only the changed key may be laid over the file. Writing out all of this store's memory would
    // bring the removed key back.
    second.setString(q("sync_cursor"), q("12"));
    EXPECT_FALSE(second.contains(q("offline_queue")));
    PreferencesStore reader(folder());
    EXPECT_FALSE(reader.contains(q("offline_queue")));
    EXPECT_EQ(reader.getString(q("sync_cursor")), q("12"));

    // clear() removes what other stores wrote as well.
    first.setInt(q("other"), 1);
    second.clear();
    EXPECT_TRUE(PreferencesStore(folder()).keys().isEmpty());
}

TEST_F(PreferencesStoreTest, AWriteThatCannotLockFailsAndIsKeptForTheNextWrite) {
    PreferencesStore store(folder());
    store.setInt(q("gone_later"), 1);
    // Kept short so that the two writes that are bound to fail do not hold up the test.
    store.setLockTimeout(std::chrono::milliseconds(1));
    ScopedLogCapture log;
    {
        // Takes the same lock path as the store, in place of another process. Its destructor
        // releases the lock at the end of this scope.
        QLockFile otherProcess(file() + q(".lock"));
        ASSERT_TRUE(otherProcess.tryLock(0));
        // False means not saved, yet the value stays readable in this session; the failed removal
        // is remembered as well.
        EXPECT_FALSE(store.setString(q("kept"), q("v")));
        EXPECT_FALSE(store.remove(q("gone_later")));
        EXPECT_EQ(store.getString(q("kept")), q("v")); // still seen in this session
    }
    EXPECT_TRUE(log.containsPart(q("PreferencesStore: Failed to save preferences: ")));
    // With the lock free again, this one write also carries the pending "kept" and the pending
    // removal to the disk.
    EXPECT_TRUE(store.setBool(q("next"), true));
    PreferencesStore reader(folder());
    EXPECT_EQ(reader.getString(q("kept")), q("v"));
    EXPECT_FALSE(reader.contains(q("gone_later")));
}

// A writer killed between creating the lock file and writing its id into it leaves an empty lock file.
TEST_F(PreferencesStoreTest, AnOwnerlessLockFileIsTakenOverOnlyOnceItIsNotBrandNew) {
    // An empty lock file that is five seconds old is taken over. A brand new one is respected,
    // since its writer may be about to put its id into it.
    const struct {
        int ageMs;
        bool takenOver;
    } cases[] = {{5000, true}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ageMs);
        // Clears what the previous case wrote, as the last check of the loop asks whether "k" is
        // in the file.
        QFile::remove(file());
        PreferencesStore store(folder());
        store.setLockTimeout(std::chrono::milliseconds(20));
        QFile lockFile(file() + q(".lock"));
        ASSERT_TRUE(lockFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QDateTime stamp = QDateTime::currentDateTime().addMSecs(-c.ageMs);
        // Qt sets file times on an open file, so the age is set before closing. Nothing is
        // written, which is what leaves the lock without an owner.
        ASSERT_TRUE(lockFile.setFileTime(stamp, QFileDevice::FileModificationTime));
        lockFile.close();

        ScopedLogCapture log;
        EXPECT_EQ(store.setString(q("k"), q("v")), c.takenOver);
        EXPECT_EQ(log.containsPart(q("PreferencesStore: Taking over a lock file that names no owner: ")), c.takenOver);
        // In the case that is not taken over the file is still there and would block the next
        // store. The result is ignored because after a takeover it may be gone already.
        QFile::remove(file() + q(".lock"));
        EXPECT_EQ(PreferencesStore(folder()).getString(q("k")).has_value(), c.takenOver);
    }
}

TEST_F(PreferencesStoreTest, WritesReplaceTheFileAtomically) {
    PreferencesStore store(folder());
    store.setString(q("a"), q("old"));
    const QByteArray before = readRaw();
    // An open file keeps the old content reachable even after its name points to another file.
    QFile held(file()); // a reader that opened the file before the write
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    struct stat oldStat {};
    ASSERT_EQ(::stat(file().toLocal8Bit().constData(), &oldStat), 0);

    // Far longer than the old value, so a rewrite in place would show in what the held file reads.
    store.setString(q("a"), QString(100000, QLatin1Char('x')));
    struct stat newStat {};
    ASSERT_EQ(::stat(file().toLocal8Bit().constData(), &newStat), 0);
    EXPECT_NE(oldStat.st_ino, newStat.st_ino); // a new file renamed into place, never rewritten in place
    EXPECT_EQ(held.readAll(), before);         // the old reader still sees a whole file
    EXPECT_TRUE(others().isEmpty());           // no temporary or lock file left behind
    EXPECT_EQ(PreferencesStore(folder()).getString(q("a"))->size(), 100000);
}

// The file is printed as the JSON library prints the values, long texts included (they are escaped apart).
TEST_F(PreferencesStoreTest, TheFileIsPrintedAsTheJsonLibraryPrintsIt) {
    std::string escapes;
    // Covers the control characters 1 to 31, which JSON has to escape.
    for (int c = 1; c < 0x20; ++c)
        escapes += static_cast<char>(c);
    // Adds the quote and the backslash, which are escaped, then the slash, the delete character
    // and two- and four-byte UTF-8 characters, which the library prints as they are with these
    // settings.
    escapes += "\"\\/\x7f e\xc3\xa9 \xf0\x9f\x98\x80 ";
    std::string longText;
    // One round adds 31 + 14 + 20 = 65 bytes, so 139 rounds give 9035 bytes. The escapes thus fall
    // at many different offsets of the long text.
    while (longText.size() < 9000)
        longText += escapes + "{\"key\":[1,2.5,null]}";
    // The long text appears at the top level, nested one level deeper, and with broken UTF-8 at
    // its end, so the separate escaping is checked in each of these places.
    const Json values = {
        {"short", escapes},
        {"long", longText},
        {"long_not_utf8", longText + "\xff\xfe\xc3"},
        {"nested", {{"list", {1, "two", Json::object(), Json::array()}}, {"text", longText}, {"n", -0.5}}},
        {"empty_list", Json::array()},
        {"flag", true},
    };
    PreferencesStore store(folder());
    // The function given to update() receives the current value and returns the new one; here it
    // ignores what was there. Each call is a full write, so the file is built up key by key in the
    // order of the values.
    for (const auto& [key, value] : values.items())
        ASSERT_TRUE(
            store.update(QString::fromStdString(key), [&value = value](const auto&) { return std::optional(value); }));
    // Two spaces of indentation, characters beyond ASCII left as they are, broken bytes replaced
    // by U+FFFD, and one newline at the end.
    EXPECT_EQ(readRaw().toStdString(), values.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

// A write lays its change over the file as it is now: over what another writer left, and over what a value that
// does not print as it is held (a text that is not UTF-8) reads back as.
TEST_F(PreferencesStoreTest, AWriteTakesTheFileAsItIsNow) {
    PreferencesStore store(folder());
    store.setString(q("a"), q("one"));
    // Noticing a change by the file's size alone would miss this edit, and the next write would
    // then put "one" back.
    writeRaw(readRaw().replace("one", "two")); // the same size, by another hand
    store.setString(q("b"), q("x"));
    // The write also refreshes this store's own memory, not just the file.
    EXPECT_EQ(store.getString(q("a")), q("two"));
    EXPECT_EQ(PreferencesStore(folder()).getString(q("a")), q("two"));

    ASSERT_TRUE(store.update(q("c"), [](const auto&) { return std::optional(Json("bad \xff")); }));
    store.setString(q("b"), q("y"));
    // The byte ff cannot be printed as UTF-8 and went to the file as U+FFFD, whose bytes are ef bf
    // bd. The second write read the file back, so the store now holds that character as well.
    EXPECT_EQ(store.value(q("c")), Json("bad \xef\xbf\xbd"));
    EXPECT_EQ(PreferencesStore(folder()).getString(q("b")), q("y"));
}

TEST_F(PreferencesStoreTest, ChangesAreSignalledOncePerRealChange) {
    PreferencesStore store(folder());
    QStringList seen;
    QObject::connect(&store, &PreferencesStore::changed, &store, [&](const QString& key) { seen.append(key); });
    store.setInt(q("n"), 2);
    store.setInt(q("n"), 2);    // same value
    store.setDouble(q("n"), 2); // 2.0 is not 2
    store.remove(q("n"));
    store.remove(q("n"));
    // The three signals are the first 2, the change to 2.0 and the first removal. Setting 2 again
    // and removing an absent key change nothing.
    EXPECT_THAT(seen, ElementsAre(q("n"), q("n"), q("n")));
}

TEST_F(PreferencesStoreTest, ANonFiniteDoubleIsRefused) {
    PreferencesStore store(folder());
    store.setDouble(q("w"), 320);
    // JSON has no form for NaN or infinity, so saving one would lose the number. The refusal
    // leaves the earlier 320 in place.
    EXPECT_FALSE(store.setDouble(q("w"), std::nan("")));
    EXPECT_FALSE(store.setDouble(q("w"), INFINITY));
    EXPECT_EQ(PreferencesStore(folder()).getDouble(q("w")), 320.0);
}

TEST_F(PreferencesStoreTest, OpeningIsSharedWhilePendingAndAFailureIsForgotten) {
    // A folder that cannot be created: its parent is a regular file.
    writeRaw("{}");
    QString target = file() + q("/sub");
    // The folder is asked for through a function when an opening starts, so assigning target later
    // redirects the next attempt.
    PreferencesOpener opener([&] { return target; });
    auto failing = opener.open();
    EXPECT_THROW(runSync(std::move(failing)), korvella::PreferencesOpenError);
    // A failure leaves no store behind and is not remembered, so the next open() tries anew.
    EXPECT_EQ(opener.store(), nullptr);

    target = folder() + q("/fixed");
    // Both calls are made before either task is run, so the second joins the opening that the
    // first began and must give the same pointer.
    auto a = opener.open();
    auto b = opener.open();
    EXPECT_TRUE(opener.opening());
    PreferencesStore* first = runSync(std::move(a));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(runSync(std::move(b)), first);
    EXPECT_EQ(runSync(opener.open()), first); // already open: the same store
    EXPECT_FALSE(opener.opening());
}

// The process-wide store is opened where the test main's private data folder
// is, so no other test's folder is touched.
TEST(PreferencesStoreProcess, OpensOnceInTheApplicationSupportFolder) {
    // Comparing pointers shows that the second call reuses the open store and does not build
    // another one on the same folder.
    PreferencesStore* store = runSync(PreferencesStore::open());
    EXPECT_EQ(runSync(PreferencesStore::open()), store);
    EXPECT_EQ(store->folder(), QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + q("/Korvella"));
}
