// Two processes' stores on one folder (the main window and a secondary window): the entity cache, the offline queue
// and a preference changed in parts never lose what the other store wrote.
#include "core/storage/editor_draft_store.h"
#include "core/storage/entity_cache.h"
#include "core/storage/offline_queue_service.h"
#include "core/storage/preferences_queue_storage.h"
#include "core/storage/preferences_store.h"
#include "support/run_sync.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

Json sharedEntity(const char* id, const char* title) {
    return Json{{"id", id}, {"title", title}};
}

// Keeps the order of the entities, so the comparisons below check order as well as content. An
// entity without an "id" makes at() throw.
QStringList idsOf(const std::vector<Json>& entities) {
    QStringList ids;
    for (const Json& entity : entities)
        ids.append(QString::fromStdString(entity.at("id").get<std::string>()));
    return ids;
}

// Stands in for two windows with two caches in one process, both on the same folder and for the
// same user.
class SharedCacheFolder : public ::testing::Test {
protected:
    void SetUp() override {
        main.setUser(QStringLiteral("u1"));
        secondary.setUser(QStringLiteral("u1"));
    }
    // Waits for the pending writes of both caches, so that what follows finds their results in the
    // files.
    void settle() {
        runSync(main.whenWritesSettle());
        runSync(secondary.whenWritesSettle());
    }
    // Reads through a third, new cache, so the answer comes from the files and not from what main
    // or secondary holds in memory.
    QStringList onDisk(const char* kind) {
        settle();
        EntityCache reader(root());
        reader.setUser(QStringLiteral("u1"));
        return idsOf(runSync(reader.read(QString::fromUtf8(kind))));
    }
    QString root() const { return dir.path() + QStringLiteral("/entity_cache"); }

    // Must stay declared before the caches: their initialisers call root(), which reads dir. It is
    // also destroyed after them, so the folder outlives both.
    QTemporaryDir dir;
    EntityCache main{root()};
    EntityCache secondary{root()};
};

TEST_F(SharedCacheFolder, APutOrRemoveOfOneCacheKeepsTheOthersEntries) {
    // Both read the kind before either wrote, so each holds a copy without the other's entry.
    EXPECT_TRUE(runSync(main.read(QStringLiteral("note"))).empty());
    EXPECT_TRUE(runSync(secondary.read(QStringLiteral("note"))).empty());

    // Settling here puts "a" on disk before secondary writes. Secondary's copy is still the empty
    // one it read above, so writing that copy plus "b" would lose "a".
    runSync(main.put(QStringLiteral("note"), QStringLiteral("a"), sharedEntity("a", "main")));
    settle();
    runSync(secondary.put(QStringLiteral("note"), QStringLiteral("b"), sharedEntity("b", "secondary")));
    EXPECT_EQ(onDisk("note"), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // A remove takes out only its own id, also one this cache never read.
    runSync(main.remove(QStringLiteral("note"), QStringLiteral("b")));
    // No settle() stands between main's remove and this put, so the two changes must combine: a
    // and b, less b, plus c, leaves a and c.
    runSync(secondary.put(QStringLiteral("note"), QStringLiteral("c"), sharedEntity("c", "secondary")));
    EXPECT_EQ(onDisk("note"), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));

    // Each sees the other's writes on its next read.
    EXPECT_EQ(idsOf(runSync(main.read(QStringLiteral("note")))),
              (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    // The title "main" shows that secondary gets the entry as the other cache wrote it, and not
    // just its id.
    EXPECT_EQ(runSync(secondary.get(QStringLiteral("note"), QStringLiteral("a"))), sharedEntity("a", "main"));
    // Secondary put "b" itself, yet must drop it from its own view once main has removed it.
    EXPECT_FALSE(runSync(secondary.get(QStringLiteral("note"), QStringLiteral("b"))).has_value());
}

// The drafts of both windows go into a single kind of the entity cache, so each save touches a
// file that also holds the other window's drafts.
TEST_F(SharedCacheFolder, ADraftSavedInOneWindowSurvivesTheOthersDraftsAndIsRestorableThere) {
    EditorDraftStore mainDrafts(main);
    EditorDraftStore secondaryDrafts(secondary);
    runSync(mainDrafts.save(QStringLiteral("note"), QStringLiteral("n1"), QStringLiteral("{\"ops\":[1]}")));
    runSync(secondaryDrafts.save(QStringLiteral("note"), QStringLiteral("scratch"), QStringLiteral("{\"ops\":[2]}")));
    runSync(mainDrafts.save(QStringLiteral("note"), QStringLiteral("n2"), QStringLiteral("{\"ops\":[3]}")));
    runSync(secondaryDrafts.clear(QStringLiteral("note"), QStringLiteral("n9"))); // none there: removes nothing else
    settle();

    // A new cache and draft store show what a later start would find. The local onDisk hides the
    // fixture's method of that name.
    EntityCache reader(root());
    reader.setUser(QStringLiteral("u1"));
    EditorDraftStore onDisk(reader);
    for (const char* id : {"n1", "scratch", "n2"})
        EXPECT_TRUE(runSync(onDisk.read(QStringLiteral("note"), QString::fromLatin1(id))).has_value()) << id;
    // Main never saved "scratch", so its content can only have come from secondary's write.
    const auto seen = runSync(mainDrafts.read(QStringLiteral("note"), QStringLiteral("scratch")));
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->contentDelta, QStringLiteral("{\"ops\":[2]}"));
}

// Main's full list drops "old", which secondary had put. Secondary's next put must add t3 to the
// list as stored, giving t1, t2, t3; written from its own earlier copy, it would bring "old" back.
TEST_F(SharedCacheFolder, AFullListReplacesTheKindAndLaterPutsOfTheOtherStay) {
    runSync(secondary.put(QStringLiteral("task"), QStringLiteral("old"), sharedEntity("old", "x")));
    settle();
    runSync(main.putAll(QStringLiteral("task"), {sharedEntity("t1", "server"), sharedEntity("t2", "server")}));
    settle();
    runSync(secondary.put(QStringLiteral("task"), QStringLiteral("t3"), sharedEntity("t3", "new")));
    EXPECT_EQ(onDisk("task"), (QStringList{QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3")}));
}

TEST_F(SharedCacheFolder, ALockFileAKilledWriterLeftEmptyDoesNotBlockTheNextWrite) {
    // Killed between creating the lock file and writing its id into it.
    const QString lockPath = main.kindFile(QStringLiteral("note")) + QStringLiteral(".lock");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(lockPath).absolutePath()));
    QFile stale(lockPath);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    // Dates the lock five seconds back, so it looks abandoned and not just created. The time is
    // set while the file is open, as setFileTime requires.
    stale.setFileTime(QDateTime::currentDateTime().addSecs(-5), QFileDevice::FileModificationTime);
    stale.close();
    runSync(main.put(QStringLiteral("note"), QStringLiteral("a"), sharedEntity("a", "main")));
    EXPECT_EQ(onDisk("note"), QStringList{QStringLiteral("a")});
    // onDisk() has settled the writes by now, so the put must have both got past the stale lock
    // and cleared it away.
    EXPECT_FALSE(QFile::exists(lockPath));
}

// Two preference stores on one folder, each with its own view of the values. As above, dir comes
// first because both stores are built from its path.
class SharedQueueFolder : public ::testing::Test {
protected:
    QTemporaryDir dir;
    PreferencesStore mainStore{dir.path()};
    PreferencesStore secondaryStore{dir.path()};
};

// Operation ids are made when an operation is queued, so the tests name operations by their type.
QStringList typesOf(const QList<QueuedOperation>& operations) {
    QStringList types;
    for (const auto& op : operations)
        types.append(op.type);
    return types;
}

TEST_F(SharedQueueFolder, EachQueueAddsAndRemovesOnlyItsOwnOperations) {
    // Both queues load while nothing is stored, so each starts from an empty list.
    OfflineQueueService main(preferencesQueueStorage(mainStore));
    OfflineQueueService secondary(preferencesQueueStorage(secondaryStore));

    const QString first = runSync(main.enqueue(Json{{"name", "a"}}, QStringLiteral("/tags"), std::nullopt,
                                               QStringLiteral("POST"), QStringLiteral("create_tags")));
    // The secondary queue still holds the empty list it loaded; its write must not drop the main queue's one.
    runSync(secondary.enqueue(Json{{"name", "b"}}, QStringLiteral("/tags"), std::nullopt, QStringLiteral("POST"),
                              QStringLiteral("from_secondary")));
    EXPECT_EQ(typesOf(secondary.operations()),
              (QStringList{QStringLiteral("create_tags"), QStringLiteral("from_secondary")}));

    // The main window takes up what the other queued before it replays, and removes only what it replayed.
    main.reload();
    EXPECT_EQ(typesOf(main.operations()),
              (QStringList{QStringLiteral("create_tags"), QStringLiteral("from_secondary")}));
    // Queued after main's reload, so main does not know of "late" when it removes the first
    // operation. The removal must work on the stored list, which leaves from_secondary and late,
    // and main's own list must show both.
    runSync(secondary.enqueue(std::nullopt, QStringLiteral("/tags/x"), std::nullopt, QStringLiteral("DELETE"),
                              QStringLiteral("late")));
    runSync(main.remove(first));
    EXPECT_EQ(typesOf(main.operations()), (QStringList{QStringLiteral("from_secondary"), QStringLiteral("late")}));

    // A retry counted here for an operation the other queue has removed meanwhile does not bring it back.
    const QString late = main.operations().last().id;
    secondary.reload();
    runSync(secondary.remove(late));
    // Recording the failure still reports success although the operation is gone; the reopened
    // queue below shows that nothing was written back for it.
    EXPECT_TRUE(runSync(main.recordFailure(late, QStringLiteral("503"))));
    PreferencesStore reopened(dir.path());
    OfflineQueueService restarted(preferencesQueueStorage(reopened));
    EXPECT_EQ(typesOf(restarted.operations()), (QStringList{QStringLiteral("from_secondary")}));

    // Sign-out clears the whole shared queue.
    runSync(main.clear());
    secondary.reload();
    EXPECT_TRUE(secondary.operations().isEmpty());
}

TEST_F(SharedQueueFolder, APreferenceChangedInPartsSeesTheFileAsItIsNow) {
    mainStore.setString(QStringLiteral("list"), QStringLiteral("a"));
    // Builds an updater that receives the stored value and returns the new one. A missing value,
    // or one that is not text, counts as empty.
    const auto append = [](const char* part) {
        return [part](const std::optional<Json>& current) -> std::optional<Json> {
            const std::string before = current && current->is_string() ? current->get<std::string>() : "";
            return Json(before + part);
        };
    };
    // Each update must start from the file: "a" becomes "ab" here, then "abc" through mainStore,
    // whose own last value was still "a".
    ASSERT_TRUE(secondaryStore.update(QStringLiteral("list"), append("b"))); // it never read "a"
    ASSERT_TRUE(mainStore.update(QStringLiteral("list"), append("c")));
    EXPECT_EQ(PreferencesStore(dir.path()).getString(QStringLiteral("list")), QStringLiteral("abc"));
    // An updater that returns nullopt removes the key altogether, so it does not linger with an
    // empty value.
    ASSERT_TRUE(mainStore.update(QStringLiteral("list"), [](const std::optional<Json>&) { return std::nullopt; }));
    EXPECT_FALSE(PreferencesStore(dir.path()).contains(QStringLiteral("list")));

    // reload() shows another store's values without writing.
    mainStore.setInt(QStringLiteral("n"), 1);
    // A store keeps its own view until it reloads or updates, so main's new value does not show
    // here yet.
    EXPECT_FALSE(secondaryStore.contains(QStringLiteral("n")));
    QStringList changed;
    QObject::connect(&secondaryStore, &PreferencesStore::changed, &secondaryStore,
                     [&changed](const QString& key) { changed.append(key); });
    ASSERT_TRUE(secondaryStore.reload());
    EXPECT_EQ(secondaryStore.getInt(QStringLiteral("n")), 1);
    EXPECT_FALSE(secondaryStore.contains(QStringLiteral("list")));
    // Secondary last knew "list" as "ab", so its removal is reported as a change along with the
    // arrival of "n", one signal for each key.
    EXPECT_EQ(changed, (QStringList{QStringLiteral("list"), QStringLiteral("n")}));
}

} // namespace
} // namespace korvella
