/*
 * Checks a cache that keeps JSON records per user and kind, in memory and in one file for each
 * kind. A change is visible in memory before it reaches the disk, so tests that look at the file
 * first wait for the writes to settle. To see only what the file holds, they open a second cache
 * on the same folder, which starts with no memory of its own. A user must be set before anything
 * is read or stored. The later tests use long lists, which are read on a worker and whose changes
 * are written after a delay driven by manual timers.
 */
#include "core/storage/editor_draft_store.h"
#include "core/storage/entity_cache.h"
#include "support/log_capture.h"
#include "support/manual_timers.h"
#include "support/run_sync.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace korvella {
namespace {

// The id comes before the title, and that order shows in the texts compared below.
Json entity(const char* id, const char* title) {
    return Json{{"id", id}, {"title", title}};
}

// Makes a file of a chosen size: with its 120-character title an entry takes at least 147
// characters, so 3,000 of them come to more than 440,000. The ids run from t0 upwards without a
// repeat.
std::vector<Json> longList(int count) {
    std::vector<Json> all;
    const std::string text(120, 'x');
    for (int i = 0; i < count; ++i) {
        all.push_back(entity(("t" + std::to_string(i)).c_str(), text.c_str()));
    }
    return all;
}

class EntityCacheTest : public ::testing::Test {
protected:
    void SetUp() override { cache.setUser(QStringLiteral("u1")); }

    // Reads the file without going through a cache. It waits for pending writes first, or it could
    // see the previous content. A file that cannot be opened gives a null value, which differs
    // from the empty object of an emptied kind.
    Json fileContent(const QString& kind) {
        runSync(cache.whenWritesSettle());
        QFile file(cache.kindFile(kind));
        if (!file.open(QIODevice::ReadOnly)) {
            return Json();
        }
        return Json::parse(file.readAll().toStdString());
    }
    std::vector<Json> read(const char* kind) { return runSync(cache.read(QString::fromUtf8(kind))); }

    QTemporaryDir dir;
    // Declared after the folder, so it is destroyed first and its last writes still find the
    // folder there.
    EntityCache cache{dir.path() + QStringLiteral("/Korvella/entity_cache")};
};

TEST_F(EntityCacheTest, KeepsInsertionOrderAndTheLastContentOfARepeatedId) {
    runSync(cache.putAll(QStringLiteral("task"), {entity("b", "1"), entity("a", "2"), entity("b", "3")}));
    runSync(cache.put(QStringLiteral("task"), QStringLiteral("c"), entity("c", "4")));
    const auto tasks = read("task");
    ASSERT_EQ(tasks.size(), 3u);
    // The second "b" replaces the content but not the place: b, a, b gives b with title 3 and then
    // a.
    EXPECT_EQ(tasks[0], entity("b", "3"));
    EXPECT_EQ(tasks[1]["id"], "a");
    EXPECT_EQ(tasks[2]["id"], "c");
    // Compared as text, so the order of the ids and of the fields within each record counts too.
    EXPECT_EQ(fileContent(QStringLiteral("task")).dump(),
              R"({"b":{"id":"b","title":"3"},"a":{"id":"a","title":"2"},"c":{"id":"c","title":"4"}})");
}

TEST_F(EntityCacheTest, AnEmptyListReplacesThePreviousContent) {
    runSync(cache.putAll(QStringLiteral("note"), {entity("n1", "x")}));
    runSync(cache.putAll(QStringLiteral("note"), {}));
    EXPECT_TRUE(read("note").empty());
    // An emptied kind leaves a file with an empty object, not a missing file.
    EXPECT_EQ(fileContent(QStringLiteral("note")), Json::object());
}

TEST_F(EntityCacheTest, SkipsEntitiesWithoutAnIdAndKeysNumbersByTheirText) {
    // Two records have no id and are dropped; the number 42 is kept and is found under the text
    // "42".
    runSync(cache.putAll(QStringLiteral("tag"), {Json{{"name", "x"}}, Json{{"name", "y"}}, Json{{"id", 42}}}));
    const auto tags = read("tag");
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_TRUE(runSync(cache.get(QStringLiteral("tag"), QStringLiteral("42"))).has_value());
}

// Entries are held as text: every kind of value reads back as it was put, from memory, from the file and from
// a long list parsed on a worker.
TEST_F(EntityCacheTest, ValuesKeepTheirKindsThroughTheHeldTextAndTheFile) {
    // Picked to break a careless round trip: 18446744073709551615 is the largest unsigned 64-bit
    // number and would change as a double, and the text holds quotes, a backslash, control
    // characters and a surrogate pair.
    const Json values = Json::parse(R"({
        "real": 2.0, "fraction": -0.125, "integer": 3, "negative": -7, "large": 18446744073709551615,
        "text": "caf\u00e9 \"quoted\" \\ tab\t line\n \u0001 \ud83d\ude00", "empty": "", "none": null,
        "yes": true, "list": [1, 2.5, "x", [], {}], "nested": {"b": 1, "a": {"c": [null]}}})");
    Json record = values;
    // The id goes into a copy, so the comparison below runs over the listed values alone.
    record["id"] = "v";
    std::vector<Json> list = longList(2000); // over the size read on a worker
    // Placed last so that back() finds it in each list read below.
    list.push_back(record);
    runSync(cache.putAll(QStringLiteral("task"), list));
    // The ASSERT inside leaves only this lambda, not the test, so the later calls still run after
    // a failure.
    const auto sameKinds = [&values](const Json& read) {
        for (const auto& [key, value] : values.items()) {
            SCOPED_TRACE(key);
            ASSERT_TRUE(read.contains(key));
            // The JSON library compares 2 and 2.0 as equal, so the comparison of values alone
            // would miss a real that came back as an integer.
            EXPECT_EQ(read[key].is_number_float(), value.is_number_float()); // 2.0 stays a real
            EXPECT_EQ(read[key], value);
        }
    };
    const std::optional<Json> held = runSync(cache.get(QStringLiteral("task"), QStringLiteral("v")));
    ASSERT_TRUE(held.has_value());
    sameKinds(*held);
    const std::vector<Json> all = read("task");
    ASSERT_EQ(all.size(), 2001u);
    sameKinds(all.back());
    runSync(cache.whenWritesSettle());

    // The checks so far could be answered from memory; this cache has to parse the file.
    EntityCache fresh(cache.rootDir());
    fresh.setUser(QStringLiteral("u1"));
    const std::vector<Json> fromFile = runSync(fresh.read(QStringLiteral("task")));
    ASSERT_EQ(fromFile.size(), 2001u);
    EXPECT_EQ(fromFile.front(), list.front());
    sameKinds(fromFile.back());
}

// A long file goes out in pieces: the text reads back whole, in order, whatever falls on a piece's edge.
TEST_F(EntityCacheTest, AFileWrittenInPiecesReadsBackWholeAndInOrder) {
    const std::string longText(300 * 1024, 'y'); // longer than one piece
    const struct {
        const char* name;
        std::vector<Json> records;
    } cases[] = {
        {"one piece", longList(3)},
        {"several pieces", longList(3000)},
        {"a record longer than a piece, between others",
         [&] {
             std::vector<Json> all = longList(1500);
             // With 700 records before it and 800 after it, the long one has ordinary entries on
             // both sides.
             all.insert(all.begin() + 700, entity("long", longText.c_str()));
             return all;
         }()},
        {"a record longer than a piece, first and alone", {entity("long", longText.c_str())}},
        {"ids that need escapes", {entity("say \"hi\"", "1"), entity("back\\slash", "2"), entity("tab\t", "3")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runSync(cache.putAll(QStringLiteral("task"), c.records));
        // No id repeats within a case, so assigning them one by one builds the object in the order
        // of the list.
        Json expected = Json::object();
        for (const Json& record : c.records) {
            expected[record["id"].get<std::string>()] = record;
        }
        // The whole file is parsed here, so a piece that is lost, doubled or out of place fails
        // either the parse or the comparison.
        EXPECT_EQ(fileContent(QStringLiteral("task")), expected);
    }
}

// Another writer may leave an id twice in a file: as a parsed object would, the last copy counts, in the first
// one's place.
TEST_F(EntityCacheTest, AFileThatRepeatsAnIdKeepsItsLastCopy) {
    // Writing a seed creates the folder and the file. Waiting for it to settle matters, since a
    // later write of the cache would cover the text put in by hand.
    runSync(cache.putAll(QStringLiteral("tag"), {entity("seed", "0")}));
    runSync(cache.whenWritesSettle());
    QFile file(cache.kindFile(QStringLiteral("tag")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"a":{"id":"a","title":"1"},"b":{"id":"b","title":"2"},"a":{"id":"a","title":"3"}})");
    file.close();
    // The first cache still holds the seed in memory and would not show the new text.
    EntityCache fresh(cache.rootDir());
    fresh.setUser(QStringLiteral("u1"));
    const std::vector<Json> tags = runSync(fresh.read(QStringLiteral("tag")));
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0], entity("a", "3"));
    EXPECT_EQ(tags[1], entity("b", "2"));
}

// A reader decodes the records it was handed on workers while the cache goes on changing: what it holds stays as
// it was handed out, and the cache's next reader sees the changes.
TEST_F(EntityCacheTest, RecordsHandedOutStayAsTheyWereWhileTheCacheChanges) {
    runSync(cache.putAll(QStringLiteral("tag"), {entity("a", "1"), entity("b", "2")}));
    // Taken before the changes and kept through them; the checks below read it only after the
    // cache has moved on.
    const EntityCache::SharedKindMap before = runSync(cache.readRecords(QStringLiteral("tag")));
    // One change of each sort: a record replaced, one removed and one appended.
    runSync(cache.put(QStringLiteral("tag"), QStringLiteral("a"), entity("a", "changed")));
    runSync(cache.remove(QStringLiteral("tag"), QStringLiteral("b")));
    runSync(cache.put(QStringLiteral("tag"), QStringLiteral("c"), entity("c", "3")));
    // Still two records, a with title 1 and b, though b has been removed from the cache by now.
    ASSERT_EQ(before->size(), 2u);
    EXPECT_EQ(Json::parse(before->at(0).text), entity("a", "1"));
    EXPECT_EQ(before->at(1).id, "b");
    const EntityCache::SharedKindMap after = runSync(cache.readRecords(QStringLiteral("tag")));
    // Also two, but different ones: b has gone and c has joined at the end.
    ASSERT_EQ(after->size(), 2u);
    EXPECT_EQ(Json::parse(after->at(0).text), entity("a", "changed"));
    EXPECT_EQ(after->at(1).id, "c");
    runSync(cache.whenWritesSettle());
    EntityCache fresh(cache.rootDir());
    fresh.setUser(QStringLiteral("u1"));
    EXPECT_EQ(runSync(fresh.read(QStringLiteral("tag"))),
              (std::vector<Json>{entity("a", "changed"), entity("c", "3")}));
}

// The file is split into records without checking what lies inside each: one record that does not parse is left
// out when it is read, and the records around it are kept.
TEST_F(EntityCacheTest, ARecordThatDoesNotParseIsLeftOutAndTheOthersAreKept) {
    runSync(cache.putAll(QStringLiteral("tag"), {entity("seed", "0")}));
    runSync(cache.whenWritesSettle());
    QFile file(cache.kindFile(QStringLiteral("tag")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The broken word "tru" lies inside the braces of b, so the file still splits cleanly into
    // three records and only the middle one fails to parse.
    file.write(R"({"a":{"id":"a","title":"1"},"b":{"id":"b","title":tru},"c":{"id":"c","title":"3"}})");
    file.close();
    EntityCache fresh(cache.rootDir());
    fresh.setUser(QStringLiteral("u1"));
    // Set up before the read, because the line is logged while the records are parsed.
    test::ScopedLogCapture log;
    const std::vector<Json> tags = runSync(fresh.read(QStringLiteral("tag")));
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0], entity("a", "1"));
    EXPECT_EQ(tags[1], entity("c", "3"));
    // One line for the one bad record; the file as a whole does not count as unreadable.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().value(0).startsWith(QStringLiteral("[EntityCache] Unreadable entry skipped: ")));
}

TEST_F(EntityCacheTest, ReadsACorruptFileAsNoCacheWithOneLineAndRewritesItOnTheNextRefresh) {
    // In turn: an array where an object belongs, an object cut off after a key, an empty file, a
    // whole object with more text after it, and an object without its last brace.
    const char* const contents[] = {"[1,2]", "{\"a\":", "", "{\"a\":{\"id\":\"a\"}} []", "{\"a\":{\"id\":\"a\""};
    for (const char* content : contents) {
        // A new cache in each round, so nothing is answered from the memory of the round before.
        EntityCache fresh(cache.rootDir());
        fresh.setUser(QStringLiteral("u1"));
        // Nothing has been written for this user in the first round, so the folder may not exist
        // yet.
        QDir().mkpath(QFileInfo(fresh.kindFile(QStringLiteral("project"))).absolutePath());
        QFile file(fresh.kindFile(QStringLiteral("project")));
        // Opening for writing alone also empties the file, so nothing of the last round's content
        // is left behind the new text.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        test::ScopedLogCapture log;
        EXPECT_TRUE(runSync(fresh.read(QStringLiteral("project"))).empty()) << content;
        EXPECT_EQ(log.lines().size(), 1) << content;
        EXPECT_TRUE(log.lines().value(0).startsWith(QStringLiteral("[EntityCache] Cache read failed for project: ")));

        // The failed read must not block the kind: a new list replaces the broken file, and a
        // third cache then reads it from disk.
        runSync(fresh.putAll(QStringLiteral("project"), {entity("p1", "x")}));
        runSync(fresh.whenWritesSettle());
        EntityCache reader(cache.rootDir());
        reader.setUser(QStringLiteral("u1"));
        EXPECT_EQ(runSync(reader.read(QStringLiteral("project"))).size(), 1u) << content;
    }
}

TEST_F(EntityCacheTest, AnInvalidUserOrKindWritesNothing) {
    const char* const badUsers[] = {"", "a/b", "a.b", "a b", ".."};
    for (const char* user : badUsers) {
        // A refused name leaves the cache with no user at all, not with the one before, so the put
        // that follows has nowhere to go.
        cache.setUser(QString::fromUtf8(user));
        EXPECT_FALSE(cache.userId()) << user;
        runSync(cache.put(QStringLiteral("task"), QStringLiteral("1"), entity("1", "x")));
        EXPECT_TRUE(read("task").empty()) << user;
    }
    // A valid user again, so that the kind's name alone is the reason for the refusal.
    cache.setUser(QStringLiteral("u1"));
    runSync(cache.putAll(QStringLiteral("../escape"), {entity("1", "x")}));
    runSync(cache.whenWritesSettle());
    EXPECT_TRUE(cache.kindFile(QStringLiteral("../escape")).isEmpty());
    // This is where "../" would lead from a user's folder directly below the root.
    EXPECT_FALSE(QFile::exists(cache.rootDir() + QStringLiteral("/escape.json")));
}

TEST_F(EntityCacheTest, AnotherUserReadsOwnFilesAndCopiesDoNotChangeTheCache) {
    runSync(cache.putAll(QStringLiteral("task"), {entity("t1", "mine")}));
    auto copy = read("task");
    // Changes only the caller's list; the next read must still show the title as it was stored.
    copy[0]["title"] = "changed";
    EXPECT_EQ(read("task")[0]["title"], "mine");
    // Setting the user who is already set must not be taken as a change of user.
    cache.setUser(QStringLiteral("u1"));
    EXPECT_EQ(read("task").size(), 1u) << "the same user keeps memory";

    cache.setUser(QStringLiteral("u2"));
    EXPECT_TRUE(read("task").empty());
}

TEST_F(EntityCacheTest, OverlappingWritesEndWithTheNewestContent) {
    for (int i = 0; i < 20; ++i) {
        // The returned tasks are not awaited, so twenty changes overlap. Records are filed under
        // the id passed to put, t0 to t19, and not under the "id" inside, which is "t" in all of
        // them; hence 20 entries.
        cache.put(QStringLiteral("task"), QStringLiteral("t%1").arg(i), entity("t", "x"));
    }
    EXPECT_EQ(fileContent(QStringLiteral("task")).size(), 20u);
}

// A list whose file is long enough to be read on a worker.
// Puts and removes laid over a long list, in the cache and in its file as another process reads it: changes of
// ids in place, removed ids dropped, an unknown id removed, a new id appended.
TEST_F(EntityCacheTest, ChangesOverALongListKeepTheOrderOfAPlainList) {
    const std::vector<Json> all = longList(3000);
    // A plain list that goes through the same changes by simple means and serves as the model for
    // the result.
    std::vector<std::pair<std::string, Json>> expected;
    for (const Json& item : all) {
        expected.emplace_back(item["id"].get<std::string>(), item);
    }
    runSync(cache.putAll(QStringLiteral("task"), all));
    runSync(cache.whenWritesSettle());
    // Finds an entry by walking through the list. The loop below visits each index once, so the id
    // it asks for is still there and the result can be used unchecked.
    const auto place = [&](const std::string& id) {
        return std::find_if(expected.begin(), expected.end(), [&](const auto& entry) { return entry.first == id; });
    };
    // Steps through 0, 7, 14 and so on up to 2996, which is 429 ids. The 215 even ones are removed
    // and the 214 odd ones changed, so with the new entry the list ends at 3000 - 215 + 1 = 2786.
    for (int i = 0; i < 3000; i += 7) {
        const std::string id = "t" + std::to_string(i);
        if (i % 2 == 0) {
            // Not awaited, so the changes pile up on one another as they would in quick use.
            cache.remove(QStringLiteral("task"), QString::fromStdString(id));
            expected.erase(place(id));
        } else {
            cache.put(QStringLiteral("task"), QString::fromStdString(id), entity(id.c_str(), "changed"));
            place(id)->second = entity(id.c_str(), "changed");
        }
    }
    // The model is left alone here: removing an id that is not there must change nothing.
    cache.remove(QStringLiteral("task"), QStringLiteral("unknown"));
    cache.put(QStringLiteral("task"), QStringLiteral("new"), entity("new", "y"));
    expected.emplace_back("new", entity("new", "y"));

    EntityCache reader(cache.rootDir());
    reader.setUser(QStringLiteral("u1"));
    // The reader exists already but has read nothing, so it is enough to let the writes settle
    // before its first read.
    runSync(cache.whenWritesSettle());
    // The list from memory and the list from the file are held against the same model.
    for (const auto& list : {read("task"), runSync(reader.read(QStringLiteral("task")))}) {
        ASSERT_EQ(list.size(), expected.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            ASSERT_EQ(list[i], expected[i].second) << i;
        }
    }
}

// A long file is read on a worker: a put waits for the read and lands on what it read, while a server list put
// meanwhile wins over the read, which then installs nothing.
TEST_F(EntityCacheTest, AWorkerReadYieldsToAListPutMeanwhileAndPutsWaitForIt) {
    runSync(cache.putAll(QStringLiteral("task"), longList(3000)));
    runSync(cache.whenWritesSettle());
    {
        // Alone, the put lands on the file's 3,000 entries.
        EntityCache other(cache.rootDir());
        other.setUser(QStringLiteral("u1"));
        // The first call on this cache, so the put itself has to bring in the file before it can
        // add to it: 3000 + 1 = 3001.
        runSync(other.put(QStringLiteral("task"), QStringLiteral("more"), entity("more", "w")));
        EXPECT_EQ(runSync(other.read(QStringLiteral("task"))).size(), 3001u);
        runSync(other.whenWritesSettle());
    }

    EntityCache fresh(cache.rootDir());
    fresh.setUser(QStringLiteral("u1"));
    // Neither this read nor the put after it is awaited yet, so the new list arrives while both
    // are under way.
    auto reading = fresh.read(QStringLiteral("task"));
    auto putting = fresh.put(QStringLiteral("task"), QStringLiteral("extra"), entity("extra", "y"));
    runSync(fresh.putAll(QStringLiteral("task"), {entity("only", "z")}));
    const std::vector<Json> read = runSync(std::move(reading));
    runSync(std::move(putting));
    // The new list replaces the long one, and the put that was waiting lands on top of it: "only"
    // and then "extra". The read returns that result, not the thousands of entries in the file.
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0]["id"], "only");
    EXPECT_EQ(read[1]["id"], "extra");

    EntityCache later(cache.rootDir());
    later.setUser(QStringLiteral("u1"));
    // The file must have caught up before the next cache reads it.
    runSync(fresh.whenWritesSettle());
    EXPECT_EQ(runSync(later.read(QStringLiteral("task"))).size(), 2u);
}

TEST_F(EntityCacheTest, WipeDeletesEveryUsersFolder) {
    runSync(cache.putAll(QStringLiteral("task"), {entity("t1", "x")}));
    cache.setUser(QStringLiteral("u2"));
    runSync(cache.putAll(QStringLiteral("task"), {entity("t2", "y")}));
    runSync(cache.wipe());
    // The current user is u2, but the folder of u1 must be gone as well.
    EXPECT_TRUE(QDir(cache.rootDir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    // Memory is emptied along with the disk, or t2 would still be listed.
    EXPECT_TRUE(read("task").empty());
}

TEST_F(EntityCacheTest, DraftsStoreTitleOnlyWhenGivenAndClearRewritesTheFile) {
    ManualClock clock(DateTime::utc(2026, 3, 8, 9, 30, 0, 250000));
    EditorDraftStore drafts(cache, clock);
    runSync(drafts.save(QStringLiteral("note"), QStringLiteral("7"), QStringLiteral("[{\"insert\":\"hi\"}]")));
    const auto draft = runSync(cache.get(QStringLiteral("editor_draft"), QStringLiteral("note:7")));
    ASSERT_TRUE(draft);
    // A draft saved without a title has no such key, not a null one.
    EXPECT_FALSE(draft->contains("title"));
    // The 250000 given to the clock shows up as .250, so the time is stored to the millisecond.
    EXPECT_EQ((*draft)["saved_at"], "2026-03-08T09:30:00.250Z");
    runSync(drafts.clear(QStringLiteral("note"), QStringLiteral("7")));
    EXPECT_EQ(fileContent(QStringLiteral("editor_draft")), Json::object());
}

// A long file is rewritten whole, so the changes of one moment wait a second and go to disk together.
class LongFileWritesTest : public ::testing::Test {
public: // the cases below act on the fixture
    // Brings the long file to disk before the test starts, so that a later change falls on a file
    // already known to be long. The path must be set before the file's number is taken.
    void SetUp() override {
        cache->setUser(QStringLiteral("u1"));
        runSync(cache->putAll(QStringLiteral("task"), longList(3000)));
        runSync(cache->whenWritesSettle());
        path = cache->kindFile(QStringLiteral("task"));
        written = fileNumber();
    }
    // The inode number, or 0 when the file cannot be examined. A file replaced by a new one has
    // another number, so an equal number shows that no new file took its place.
    quint64 fileNumber() const {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? quint64(info.st_ino) : 0;
    }
    // Opens a new cache each time, so it shows what another process would find and not what the
    // tested cache holds in memory.
    std::vector<Json> onDisk() const {
        EntityCache reader(dir.path() + QStringLiteral("/Korvella/entity_cache"));
        reader.setUser(QStringLiteral("u1"));
        return runSync(reader.read(QStringLiteral("task")));
    }
    static bool holds(const std::vector<Json>& list, const char* id) {
        return std::any_of(list.begin(), list.end(), [id](const Json& item) { return item["id"] == id; });
    }

    ManualTimers timers;
    QTemporaryDir dir;
    // Held by pointer so that a case can replace or destroy it. With the manual timers a delay
    // runs only when the test advances them, and being declared last of the three, the cache goes
    // before the timers and the folder.
    std::unique_ptr<EntityCache> cache =
        std::make_unique<EntityCache>(dir.path() + QStringLiteral("/Korvella/entity_cache"), nullptr, timers);
    QString path;
    quint64 written = 0;
};

TEST_F(LongFileWritesTest, TheChangesOfAMomentAreWrittenTogetherASecondAfterTheFirst) {
    // This first change starts the wait; the removal after it joins the same write and does not
    // start the second anew.
    runSync(cache->put(QStringLiteral("task"), QStringLiteral("new"), entity("new", "y")));
    runSync(cache->remove(QStringLiteral("task"), QStringLiteral("t1")));
    QSignalSpy idle(cache.get(), &EntityCache::writesIdle);
    // One millisecond short of the wait: the file is untouched, the removed t1 is still in it, and
    // the cache has not reported itself idle.
    timers.advance(std::chrono::milliseconds(999));
    EXPECT_EQ(fileNumber(), written);
    EXPECT_TRUE(holds(onDisk(), "t1"));
    EXPECT_EQ(idle.count(), 0);

    timers.advance(std::chrono::milliseconds(1));
    // The write may be done when advance returns or may finish later from the event loop, so the
    // signal is counted first and then waited for. This wait runs in real time, up to ten seconds.
    ASSERT_TRUE(idle.count() > 0 || idle.wait(10000));
    const std::vector<Json> stored = onDisk();
    // One added and one removed: 3000 + 1 - 1 = 3000.
    EXPECT_EQ(stored.size(), 3000u);
    EXPECT_EQ(stored.back()["id"], "new");
    EXPECT_FALSE(holds(stored, "t1"));
}

// Whatever ends the wait early writes the change into the file of the user it was made for.
TEST_F(LongFileWritesTest, AWaitingChangeIsWrittenAtOnceWhenTheWritesAreAwaitedTheUserGoesOrTheCacheEnds) {
    // Each case ends the wait in another way, without advancing the timers. The functions take the
    // fixture because one of them destroys the cache itself.
    const std::vector<std::pair<const char*, std::function<void(LongFileWritesTest&)>>> cases = {
        {"writes awaited", [](LongFileWritesTest& t) { runSync(t.cache->whenWritesSettle()); }},
        {"another user",
         [](LongFileWritesTest& t) {
             // The change was made for u1, and onDisk reads the file of u1, so a write into the
             // new user's folder would fail the check.
             t.cache->setUser(QStringLiteral("u2"));
             runSync(t.cache->whenWritesSettle());
         }},
        {"signed out",
         [](LongFileWritesTest& t) {
             t.cache->clearUser();
             runSync(t.cache->whenWritesSettle());
         }},
        {"the quit", [](LongFileWritesTest& t) { t.cache->writeWaitingNow(); }},
        {"the cache's end", [](LongFileWritesTest& t) { t.cache.reset(); }},
    };
    int round = 0;
    for (const auto& [name, act] : cases) {
        // Each case on a cache of its own that has seen the long file.
        cache = std::make_unique<EntityCache>(dir.path() + QStringLiteral("/Korvella/entity_cache"), nullptr, timers);
        cache->setUser(QStringLiteral("u1"));
        // The changes of earlier rounds are in the file too: 3000 in the first round, 3001 in the
        // second. The read also makes the cache aware that the file is long, without which the put
        // might not wait.
        ASSERT_EQ(runSync(cache->read(QStringLiteral("task"))).size(), 3000u + round) << name;
        const std::string id = "change" + std::to_string(++round);
        // Awaiting the put does not wait for the file; the write is still pending when the case
        // acts.
        runSync(cache->put(QStringLiteral("task"), QString::fromStdString(id), entity(id.c_str(), "y")));
        act(*this);
        // After the last case the cache pointer is null, so these checks use only the disk and the
        // timers.
        EXPECT_TRUE(holds(onDisk(), id.c_str())) << name;
        // A timer left running would mean that the wait had been bypassed but not ended.
        EXPECT_EQ(timers.activeCount(), 0u) << name;
    }
}

// Past the quit no timer may run again, and a draft is the only copy of what it holds: both are written at once.
TEST_F(LongFileWritesTest, AfterTheQuitAndForDraftsAChangeIsWrittenAtOnce) {
    // Nothing is waiting at this point; the call matters for what follows, as later changes no
    // longer wait.
    cache->writeWaitingNow();
    runSync(cache->put(QStringLiteral("task"), QStringLiteral("late"), entity("late", "y")));
    EXPECT_EQ(timers.activeCount(), 0u);

    // A separate cache that has not been told of the quit, since the first one would write at once
    // whatever the kind.
    EntityCache drafts(dir.path() + QStringLiteral("/Korvella/entity_cache"), nullptr, timers);
    drafts.setUser(QStringLiteral("u1"));
    EditorDraftStore store(drafts);
    // Makes the draft file long, so that the delay would apply if drafts were treated like other
    // kinds.
    runSync(drafts.putAll(QString::fromLatin1(EditorDraftStore::draftKind), longList(3000)));
    runSync(drafts.whenWritesSettle());
    runSync(store.save(QStringLiteral("note"), QStringLiteral("7"), QStringLiteral("[]")));
    // No timer was started for the save, so its write did not have to wait for one.
    EXPECT_EQ(timers.activeCount(), 0u);
    runSync(cache->whenWritesSettle());
    runSync(drafts.whenWritesSettle());
    EXPECT_TRUE(holds(onDisk(), "late"));
}

} // namespace
} // namespace korvella
