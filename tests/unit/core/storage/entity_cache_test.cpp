#include "core/storage/editor_draft_store.h"
#include "core/storage/entity_cache.h"
#include "support/log_capture.h"
#include "support/run_sync.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

Json entity(const char* id, const char* title) {
    return Json{{"id", id}, {"title", title}};
}

class EntityCacheTest : public ::testing::Test {
protected:
    void SetUp() override { cache.setUser(QStringLiteral("u1")); }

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
    EntityCache cache{dir.path() + QStringLiteral("/Korvella/entity_cache")};
};

TEST_F(EntityCacheTest, KeepsInsertionOrderAndTheLastContentOfARepeatedId) {
    runSync(cache.putAll(QStringLiteral("task"), {entity("b", "1"), entity("a", "2"), entity("b", "3")}));
    runSync(cache.put(QStringLiteral("task"), QStringLiteral("c"), entity("c", "4")));
    const auto tasks = read("task");
    ASSERT_EQ(tasks.size(), 3u);
    EXPECT_EQ(tasks[0], entity("b", "3"));
    EXPECT_EQ(tasks[1]["id"], "a");
    EXPECT_EQ(tasks[2]["id"], "c");
    EXPECT_EQ(fileContent(QStringLiteral("task")).dump(),
              R"({"b":{"id":"b","title":"3"},"a":{"id":"a","title":"2"},"c":{"id":"c","title":"4"}})");
}

TEST_F(EntityCacheTest, AnEmptyListReplacesThePreviousContent) {
    runSync(cache.putAll(QStringLiteral("note"), {entity("n1", "x")}));
    runSync(cache.putAll(QStringLiteral("note"), {}));
    EXPECT_TRUE(read("note").empty());
    EXPECT_EQ(fileContent(QStringLiteral("note")), Json::object());
}

TEST_F(EntityCacheTest, SkipsEntitiesWithoutAnIdAndKeysNumbersByTheirText) {
    runSync(cache.putAll(QStringLiteral("tag"), {Json{{"name", "x"}}, Json{{"name", "y"}}, Json{{"id", 42}}}));
    const auto tags = read("tag");
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_TRUE(runSync(cache.get(QStringLiteral("tag"), QStringLiteral("42"))).has_value());
}

TEST_F(EntityCacheTest, ReadsACorruptFileAsNoCacheWithOneLineAndRewritesItOnTheNextRefresh) {
    const char* const contents[] = {"[1,2]", "{\"a\":", ""};
    for (const char* content : contents) {
        EntityCache fresh(cache.rootDir());
        fresh.setUser(QStringLiteral("u1"));
        QDir().mkpath(QFileInfo(fresh.kindFile(QStringLiteral("project"))).absolutePath());
        QFile file(fresh.kindFile(QStringLiteral("project")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        test::ScopedLogCapture log;
        EXPECT_TRUE(runSync(fresh.read(QStringLiteral("project"))).empty()) << content;
        EXPECT_EQ(log.lines().size(), 1) << content;
        EXPECT_TRUE(log.lines().value(0).startsWith(QStringLiteral("[EntityCache] Cache read failed for project: ")));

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
        cache.setUser(QString::fromUtf8(user));
        EXPECT_FALSE(cache.userId()) << user;
        runSync(cache.put(QStringLiteral("task"), QStringLiteral("1"), entity("1", "x")));
        EXPECT_TRUE(read("task").empty()) << user;
    }
    cache.setUser(QStringLiteral("u1"));
    runSync(cache.putAll(QStringLiteral("../escape"), {entity("1", "x")}));
    runSync(cache.whenWritesSettle());
    EXPECT_TRUE(cache.kindFile(QStringLiteral("../escape")).isEmpty());
    EXPECT_FALSE(QFile::exists(cache.rootDir() + QStringLiteral("/escape.json")));
}

TEST_F(EntityCacheTest, AnotherUserReadsOwnFilesAndCopiesDoNotChangeTheCache) {
    runSync(cache.putAll(QStringLiteral("task"), {entity("t1", "mine")}));
    auto copy = read("task");
    copy[0]["title"] = "changed";
    EXPECT_EQ(read("task")[0]["title"], "mine");
    cache.setUser(QStringLiteral("u1"));
    EXPECT_EQ(read("task").size(), 1u) << "the same user keeps memory";

    cache.setUser(QStringLiteral("u2"));
    EXPECT_TRUE(read("task").empty());
}

TEST_F(EntityCacheTest, OverlappingWritesEndWithTheNewestContent) {
    for (int i = 0; i < 20; ++i) {
        cache.put(QStringLiteral("task"), QStringLiteral("t%1").arg(i), entity("t", "x"));
    }
    EXPECT_EQ(fileContent(QStringLiteral("task")).size(), 20u);
}

TEST_F(EntityCacheTest, WipeDeletesEveryUsersFolder) {
    runSync(cache.putAll(QStringLiteral("task"), {entity("t1", "x")}));
    cache.setUser(QStringLiteral("u2"));
    runSync(cache.putAll(QStringLiteral("task"), {entity("t2", "y")}));
    runSync(cache.wipe());
    EXPECT_TRUE(QDir(cache.rootDir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    EXPECT_TRUE(read("task").empty());
}

TEST_F(EntityCacheTest, DraftsStoreTitleOnlyWhenGivenAndClearRewritesTheFile) {
    ManualClock clock(DateTime::utc(2026, 3, 8, 9, 30, 0, 250000));
    EditorDraftStore drafts(cache, clock);
    runSync(drafts.save(QStringLiteral("note"), QStringLiteral("7"), QStringLiteral("[{\"insert\":\"hi\"}]")));
    const auto draft = runSync(cache.get(QStringLiteral("editor_draft"), QStringLiteral("note:7")));
    ASSERT_TRUE(draft);
    EXPECT_FALSE(draft->contains("title"));
    EXPECT_EQ((*draft)["saved_at"], "2026-03-08T09:30:00.250Z");
    runSync(drafts.clear(QStringLiteral("note"), QStringLiteral("7")));
    EXPECT_EQ(fileContent(QStringLiteral("editor_draft")), Json::object());
}

} // namespace
} // namespace korvella
