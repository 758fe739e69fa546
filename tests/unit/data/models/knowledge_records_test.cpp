/*
 * Exercises the knowledge entry, the proposed patch and the small summary answers through their
 * JSON and text forms. Each test starts from a complete fixture object and removes or replaces
 * single members, so the outcome can be tied to that change. Together they fix which members may
 * be absent, which values are refused, how numbers are converted and what counts as equal. An
 * unknown category stops the read, while an unknown patch operation is kept.
 */
#include "core/json/json.h"
#include "data/models/knowledge.h"
#include "support/knowledge_fixtures.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvella {
namespace {

using test::knowledgeEntityJson;
using test::knowledgePatchJson;

TEST(KnowledgeRecords, AnEntryWithoutItsOptionalKeysReadsTheirDefaults) {
    Json json = knowledgeEntityJson(QStringLiteral("e1"));
    for (const char* key : {"attributes", "schema_version", "is_pinned", "pinned_at"})
        json.erase(key);
    // The numbers are given in the other form on purpose: an integer for a fractional field and
    // 3.0 for a count. Both must be accepted by value.
    json["confidence"] = 1;
    json["mention_count"] = 3.0;
    const KnowledgeEntity entity = KnowledgeEntity::fromJson(json);
    EXPECT_EQ(entity.attributes(), Json::object());
    EXPECT_EQ(entity.schemaVersion(), 1);
    EXPECT_FALSE(entity.isPinned());
    EXPECT_FALSE(entity.pinnedAt().has_value());
    EXPECT_DOUBLE_EQ(entity.confidence(), 1.0);
    EXPECT_EQ(entity.mentionCount(), 3);
    const Json written = entity.toJson();
    EXPECT_TRUE(written["pinned_at"].is_null());
    // Absent attributes are written as an empty object, while an absent pin time is written as
    // null, so the two defaults differ in the output.
    EXPECT_EQ(written["attributes"], Json::object());
}

TEST(KnowledgeRecords, WrittenJsonHoldsEveryKeyInOrderAndReadsBackEqual) {
    const KnowledgeEntity entity = KnowledgeEntity::fromJson(knowledgeEntityJson(QStringLiteral("e1")));
    const Json written = entity.toJson();
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it)
        keys.push_back(it.key());
    // This order is not alphabetical, so it holds only while the Json type keeps keys in the order
    // they were inserted. A sorting object type would break it.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"id", "user_id", "category", "entity_type", "subject", "content", "attributes",
                                        "schema_version", "confidence", "mention_count", "is_active", "created_at",
                                        "updated_at", "last_accessed_at", "is_pinned", "pinned_at"}));
    EXPECT_EQ(KnowledgeEntity::fromJson(written), entity);
    const KnowledgePatch patch = KnowledgePatch::fromJson(knowledgePatchJson(QStringLiteral("p1")));
    EXPECT_EQ(KnowledgePatch::fromJson(patch.toJson()), patch);
    EXPECT_EQ(patch.toJson().size(), 10u);
}

TEST(KnowledgeRecords, EqualityIgnoresAttributeOrderAndComparesNumbersByValue) {
    Json a = knowledgeEntityJson(QStringLiteral("e1"));
    // This is an independent copy, so changes to b leave a as it was.
    Json b = a;
    // The attributes are rebuilt from empty with the note put in first and the strength as 2.0.
    // Assigning to the existing object would have kept the old key order.
    b["attributes"] = Json::object();
    b["attributes"]["note"] = "x";
    b["attributes"]["strength"] = 2.0;
    EXPECT_EQ(KnowledgeEntity::fromJson(a), KnowledgeEntity::fromJson(b));
    // The hash must follow the same rules as equality: it may not depend on attribute order or on
    // whether 2 is stored as an integer or as 2.0.
    EXPECT_EQ(qHash(KnowledgeEntity::fromJson(a)), qHash(KnowledgeEntity::fromJson(b)));
    // A real change of value makes the entries differ, which shows that the attributes do take
    // part in the comparison.
    b["attributes"]["strength"] = 3;
    EXPECT_NE(KnowledgeEntity::fromJson(a), KnowledgeEntity::fromJson(b));
}

TEST(KnowledgeRecords, MalformedAnswersFailTheRead) {
    struct Case {
        const char* name;
        Json json;
        bool entity; // else a patch
    };
    // Each bad object begins as a full fixture and has one member spoiled, so no other member can
    // be the cause of the failure.
    Json unknownCategory = knowledgeEntityJson(QStringLiteral("e1"));
    unknownCategory["category"] = "health";
    Json noCategory = knowledgeEntityJson(QStringLiteral("e1"));
    noCategory.erase("category");
    Json badDate = knowledgeEntityJson(QStringLiteral("e1"));
    badDate["created_at"] = "yesterday";
    Json noConfidence = knowledgeEntityJson(QStringLiteral("e1"));
    noConfidence.erase("confidence");
    Json nullContent = knowledgePatchJson(QStringLiteral("p1"));
    nullContent["proposed_content"] = nullptr;
    Json unknownStatus = knowledgePatchJson(QStringLiteral("p1"));
    unknownStatus["status"] = "deferred";
    const Case cases[] = {
        {"unknown category", unknownCategory, true}, {"no category", noCategory, true},
        {"unparsable date", badDate, true},          {"no confidence", noConfidence, true},
        {"null content", nullContent, false},        {"unknown status", unknownStatus, false},
    };
    for (const Case& c : cases) {
        // The flag chooses the reader, since the two record types have no common read function
        // here. Any exception type is accepted, because only the refusal matters in this test.
        if (c.entity)
            EXPECT_ANY_THROW(KnowledgeEntity::fromJson(c.json)) << c.name;
        else
            EXPECT_ANY_THROW(KnowledgePatch::fromJson(c.json)) << c.name;
    }
}

TEST(KnowledgeRecords, AnUnknownCategoryNamesTheValueAndTheSupportedOnes) {
    Json json = knowledgeEntityJson(QStringLiteral("e1"));
    json["category"] = "health";
    try {
        KnowledgeEntity::fromJson(json);
        // Reached only if the read returns normally, in which case the test has to fail, as no
        // message exists to inspect.
        FAIL() << "read an unknown category";
    } catch (const std::exception& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("health"), std::string::npos) << message;
        // One of the accepted names is enough to show that the message lists the choices as well
        // as the refused value.
        EXPECT_NE(message.find("preferences"), std::string::npos) << message;
    }
}

TEST(KnowledgeRecords, APatchKeepsAnOperationItDoesNotKnow) {
    // The operation is held as text and not as an enumeration, so "merge" survives unchanged. The
    // patch status, by contrast, refuses a value it does not know.
    Json json = knowledgePatchJson(QStringLiteral("p1"), "merge");
    json.erase("entity_id");
    json.erase("reviewed_at");
    const KnowledgePatch patch = KnowledgePatch::fromJson(json);
    EXPECT_EQ(patch.operation(), QStringLiteral("merge"));
    EXPECT_FALSE(patch.entityId().has_value());
    EXPECT_FALSE(patch.reviewedAt().has_value());
}

TEST(KnowledgeRecords, TextFormsStartWithTheRecordAndPrintEnumerationsAndNulls) {
    const KnowledgeEntity entity = KnowledgeEntity::fromJson(knowledgeEntityJson(QStringLiteral("e1")));
    const QString text = entity.toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("KnowledgeEntity(id: e1, userId: u1, category: "
                                               "KnowledgeCategory.preferences")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("pinnedAt: null)"))) << text.toStdString();
    const PatchStatsResponse stats = PatchStatsResponse::fromJson(Json{{"pending_count", 2.7}});
    // A fractional count is cut and not rounded, so 2.7 gives 2.
    EXPECT_EQ(stats.pendingCount(), 2);
    EXPECT_EQ(stats.toString(), QStringLiteral("PatchStatsResponse(pendingCount: 2)"));
    // The explicit array call makes the core facts a list with one object in it. Nested braces
    // alone can be taken for either an object or a list by the Json constructor.
    const ProfileSummaryResponse summary = ProfileSummaryResponse::fromJson(Json{
        {"summary", ""}, {"core_facts", Json::array({{{"category", "work"}, {"content", "c"}, {"entity_id", "e"}}})}});
    EXPECT_TRUE(summary.toString().startsWith(QStringLiteral("ProfileSummaryResponse(summary: ")));
    EXPECT_EQ(summary.coreFacts().at(0).toString(),
              QStringLiteral("CoreFact(category: work, content: c, entityId: e)"));
}

TEST(KnowledgeRecords, CategoryLabelsFollowTheDeclarationOrder) {
    // The position in this list is the enumerator's numeric value, so the cast below relies on
    // values running from 0 to 7 without gaps. Reordering the enumeration or inserting a category
    // in the middle shifts the later labels and fails the test.
    const QStringList labels{QStringLiteral("Personal"), QStringLiteral("Preferences"), QStringLiteral("Work"),
                             QStringLiteral("People"),   QStringLiteral("Projects"),    QStringLiteral("Interests"),
                             QStringLiteral("Schedule"), QStringLiteral("Context")};
    for (int i = 0; i < labels.size(); ++i)
        EXPECT_EQ(knowledgeCategoryLabel(static_cast<KnowledgeCategory>(i)), labels[i]);
}

} // namespace
} // namespace korvella
