/*
 * Checks when a locally saved editor draft is offered again, refused or deleted, using a real
 * EntityCache in a temporary folder and a clock that stands still. Records are planted either
 * straight into the cache, which allows malformed ones, or through the store's own save. The tests
 * then look at three results: what the callbacks received, whether the record is still in the
 * cache, and what was logged. The helpers all work on one record, that of note n1 for user u1.
 */
#include "core/storage/editor_draft_store.h"
#include "core/storage/entity_cache.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

class EditorDraftStoreTest : public ::testing::Test {
protected:
    // Without a user the cache keeps nothing, and every lookup would come back empty.
    void SetUp() override { cache.setUser(QStringLiteral("u1")); }

    // Writes past the store, so a record can have fields missing or of the wrong type.
    void putDraft(Json value) {
        runSync(cache.put(QStringLiteral("editor_draft"), QStringLiteral("note:n1"), std::move(value)));
    }
    // Asks the cache and not the store, because the store refuses a malformed draft that is still
    // there.
    bool draftStored() {
        return runSync(cache.get(QStringLiteral("editor_draft"), QStringLiteral("note:n1"))).has_value();
    }
    // Mind the argument order: restoreInto takes the id before the kind, while save, read and
    // clear take the kind first. The callbacks append to the fixture's lists, so a test can also
    // see how often they were called.
    bool restore(DateTime serverUpdatedAt, std::optional<qint64> serverVersion, bool shouldRestore = true) {
        return runSync(drafts.restoreInto(
            QStringLiteral("n1"), QStringLiteral("note"), [shouldRestore] { return shouldRestore; }, serverUpdatedAt,
            serverVersion, [this](const Json& document) { restored.push_back(document); },
            [this](const QString& title) { titles << title; }));
    }

    QTemporaryDir dir;
    // The order of these members matters: the cache needs the folder's path and the store needs
    // the cache and the clock, so each must be declared after what it uses.
    EntityCache cache{dir.path() + QStringLiteral("/Korvella/entity_cache")};
    ManualClock clock{DateTime::utc(2026, 3, 8, 10, 0, 5)};
    EditorDraftStore drafts{cache, clock};
    std::vector<Json> restored;
    QStringList titles;
};

// A draft holds its content as text inside the JSON record, so this string is parsed a second time
// when the document is restored.
const char* const edsDocument = R"({"document":{"type":"page","children":[{"type":"paragraph"}]}})";

// A null time or an empty version leaves the key out altogether, which is not the same as storing
// a null.
Json edsDraft(const char* savedAt, std::optional<qint64> version = std::nullopt, const char* content = edsDocument) {
    Json draft{{"content_delta", content}, {"title", "Plan"}};
    if (savedAt)
        draft["saved_at"] = savedAt;
    if (version)
        draft["version"] = *version;
    return draft;
}

TEST_F(EditorDraftStoreTest, RestoresOnlyWhatIsNewerThanTheServerCopy) {
    const DateTime server = DateTime::utc(2026, 3, 8, 10, 0, 5);
    // Each case gives a draft, the server's state and the expected results. Times are compared as
    // instants: 09:00:05 at -01:00 is 10:00:05 UTC, so a draft saved at that second is not newer.
    const struct {
        const char* name;
        Json draft;
        DateTime serverUpdatedAt;
        // When both sides have a version, it outranks the time. Version 5 against 5 is restored
        // though saved at 09:00:06, before the server's 10:00:05; version 4 against 5 is deleted
        // though saved at 11:00:00.
        std::optional<qint64> serverVersion;
        bool shouldRestore;
        bool restored;
        // Separate from restored, because a refusal does not always delete: a draft the server has
        // overtaken goes, while one that is malformed or not wanted now stays.
        bool stays;
        QStringList logStarts = {}; // each logged line starts with its entry
    } cases[] = {
        {"same instant: the server has it, the draft goes", edsDraft("2026-03-08T10:00:05.000Z"), server, std::nullopt,
         true, false, false},
        {"a second later: restored", edsDraft("2026-03-08T10:00:06.000Z"), server, std::nullopt, true, true, true},
        {"same instant written in another zone: not newer", edsDraft("2026-03-08T10:00:05.000Z"),
         DateTime::parse(std::string_view("2026-03-08T09:00:05.000-01:00")), std::nullopt, true, false, false},
        {"no saved time: malformed, left in place",
         edsDraft(nullptr),
         server,
         std::nullopt,
         true,
         false,
         true,
         {QStringLiteral("EditorDraftStore: discarding malformed draft for note:n1")}},
        {"an unparsable saved time: malformed",
         edsDraft("yesterday"),
         server,
         std::nullopt,
         true,
         false,
         true,
         {QStringLiteral("EditorDraftStore: discarding malformed draft for note:n1")}},
        {"an old-style list of operations is no document: kept, not restored",
         edsDraft("2026-03-08T10:00:06.000Z", std::nullopt, R"([{"insert":"hi\n"}])"), server, std::nullopt, true,
         false, true},
        {"the host no longer wants it (moved on or typed): kept", edsDraft("2026-03-08T10:00:06.000Z"), server,
         std::nullopt, false, false, true},
        {"content that is not JSON: logged, kept",
         edsDraft("2026-03-08T10:00:06.000Z", std::nullopt, "{not json"),
         server,
         std::nullopt,
         true,
         false,
         true,
         {QStringLiteral("EditorDraftStore: draft restore failed (non-fatal): ")}},
        // Versions decide when both sides have one, whatever the client's clock said.
        {"same version, client clock an hour behind: restored", edsDraft("2026-03-08T09:00:06.000Z", 5), server, 5,
         true, true, true},
        {"draft on an older version, however recent: deleted", edsDraft("2026-03-08T11:00:00.000Z", 4), server, 5, true,
         false, false},
        {"server without a version: the time decides", edsDraft("2026-03-08T09:00:06.000Z", 5), server, std::nullopt,
         true, false, false},
        {"draft without a version: the time decides", edsDraft("2026-03-08T10:00:06.000Z"), server, 5, true, true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture serves all cases, so the lists are emptied; the draft itself is overwritten
        // under the same id.
        restored.clear();
        titles.clear();
        putDraft(c.draft);
        // Capturing starts after the draft is planted, so the lines counted below come from the
        // restore and the lookup after it.
        test::ScopedLogCapture logs;
        EXPECT_EQ(restore(c.serverUpdatedAt, c.serverVersion, c.shouldRestore), c.restored);
        EXPECT_EQ(draftStored(), c.stays);
        if (c.restored) {
            ASSERT_EQ(restored.size(), 1u);
            // The callback receives the parsed document, not the text held in the record.
            EXPECT_EQ(restored[0], Json::parse(edsDocument));
            EXPECT_EQ(titles, QStringList{QStringLiteral("Plan")});
        } else {
            EXPECT_TRUE(restored.empty());
            // A refused draft must not hand over its title either, or the host would show the
            // draft's title above the server's content.
            EXPECT_TRUE(titles.isEmpty());
        }
        const QStringList lines = logs.lines();
        // The sizes must agree before the loop, which uses one index for both lists.
        ASSERT_EQ(lines.size(), c.logStarts.size()) << lines.join(QLatin1Char('\n')).toStdString();
        for (qsizetype i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].startsWith(c.logStarts[i])) << lines[i].toStdString();
    }
}

TEST_F(EditorDraftStoreTest, NoDraftRestoresNothing) {
    EXPECT_FALSE(restore(DateTime::utc(2026, 1, 1), std::nullopt));
    EXPECT_TRUE(restored.empty());
}

TEST_F(EditorDraftStoreTest, SavesTheBaseVersionAfterTheTimeAndReadsItBack) {
    runSync(drafts.save(QStringLiteral("note"), QStringLiteral("n1"), QString::fromUtf8(edsDocument),
                        QStringLiteral("Plan"), 7));
    const auto stored = runSync(cache.get(QStringLiteral("editor_draft"), QStringLiteral("note:n1")));
    ASSERT_TRUE(stored);
    // The keys are collected in stored order, so this checks their sequence as well as their
    // presence.
    std::vector<std::string> keys;
    for (const auto& [key, value] : stored->items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"content_delta", "title", "saved_at", "version"}));

    const auto draft = runSync(drafts.read(QStringLiteral("note"), QStringLiteral("n1")));
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->contentDelta, QString::fromUtf8(edsDocument));
    EXPECT_EQ(draft->title, QStringLiteral("Plan"));
    // The time comes from the fixture's clock, which nothing moves, so it can be compared exactly.
    EXPECT_EQ(draft->savedAt, DateTime::utc(2026, 3, 8, 10, 0, 5));
    EXPECT_EQ(draft->version, 7);
}

TEST_F(EditorDraftStoreTest, ReadTakesANullTitleAndRefusesWrongTypes) {
    // A null title reads as no title, a missing version as no version, and a time without
    // fractions of a second is accepted.
    putDraft(Json{{"content_delta", "x"}, {"title", nullptr}, {"saved_at", "2026-03-08T10:00:05Z"}});
    const auto draft = runSync(drafts.read(QStringLiteral("note"), QStringLiteral("n1")));
    ASSERT_TRUE(draft);
    EXPECT_FALSE(draft->title);
    EXPECT_FALSE(draft->version);

    // Each record has one field of the wrong type: a number as content, a number as time, and the
    // text "5" as version, which is refused and not converted.
    for (const Json& bad : {Json{{"content_delta", 3}, {"saved_at", "2026-03-08T10:00:05Z"}},
                            Json{{"content_delta", "x"}, {"saved_at", 12}},
                            Json{{"content_delta", "x"}, {"saved_at", "2026-03-08T10:00:05Z"}, {"version", "5"}}}) {
        SCOPED_TRACE(bad.dump());
        putDraft(bad);
        test::ScopedLogCapture logs;
        EXPECT_FALSE(runSync(drafts.read(QStringLiteral("note"), QStringLiteral("n1"))));
        EXPECT_EQ(logs.lines(),
                  QStringList{QStringLiteral("EditorDraftStore: discarding malformed draft for note:n1")});
        // Reading never deletes: the refused record is still in the cache afterwards.
        EXPECT_TRUE(draftStored());
    }
}

} // namespace
} // namespace korvella
