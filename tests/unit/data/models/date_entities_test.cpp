/*
 * Checks that the entities of a date read from JSON text, write back to an equal record and print
 * their fields, and that leaving out a required member fails the read. The failure cases go
 * through one helper that turns the outcome of a read into text, so a table of inputs can be
 * matched against the member each error should name.
 */
#include "core/json/json_reader.h"
#include "data/models/date_entities.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <string>

namespace korvella {
namespace {

constexpr const char* kDateEntity =
    R"({"entity_type":"task_completed","entity_id":"t1","title":"Ship it","created_at":"2025-03-01T14:07:00Z"})";

// Gives the error text of a failed read, or "read" when the text is accepted. Only ReadError is
// caught, so another exception type escapes and fails the calling test.
std::string dateEntitiesReadError(const std::string& text) {
    try {
        DateEntitiesResponse::fromJsonText(text);
    } catch (const ReadError& e) {
        return e.what();
    }
    return "read";
}

TEST(DateEntitiesRecords, ReadsWritesBackAndNamesItsFields) {
    const std::string text =
        std::string(R"({"date":"2025-03-01","entities":[)") + kDateEntity +
        R"(,{"entity_type":"gadget","entity_id":"g1","title":"","created_at":"2025-03-01T08:00:00Z"}],"total":7})";
    const DateEntitiesResponse response = DateEntitiesResponse::fromJsonText(text);
    ASSERT_EQ(response.entities().size(), 2);
    EXPECT_EQ(response.entities()[0].entityType(), QStringLiteral("task_completed"));
    EXPECT_EQ(response.entities()[0].createdAt(), DateTime::utc(2025, 3, 1, 14, 7));
    EXPECT_EQ(response.entities()[1].entityType(), QStringLiteral("gadget")) << "an unknown kind is kept as sent";
    // The total is 7 although two entities are listed, so it must come from the member and not
    // from counting the list.
    EXPECT_EQ(response.total(), 7);
    EXPECT_EQ(DateEntitiesResponse::fromJsonText(response.toJsonText()), response);
    EXPECT_EQ(qHash(DateEntitiesResponse::fromJsonText(text)), qHash(response));
    EXPECT_EQ(response.entities()[0].toString(),
              QStringLiteral("DateEntity(entityType: task_completed, entityId: t1, title: Ship it, createdAt: "
                             "2025-03-01 14:07:00.000Z)"));
    EXPECT_TRUE(response.toString().startsWith(QStringLiteral("DateEntitiesResponse(date: 2025-03-01, entities: [")));
    EXPECT_TRUE(response.toString().endsWith(QStringLiteral(", total: 7)")));
}

TEST(DateEntitiesRecords, EveryFieldIsRequired) {
    const struct {
        const char* name;
        const char* text;
        const char* missing;
    } cases[] = {
        {"no entities", R"({"date":"2025-03-01","total":0})", "entities"},
        {"no total", R"({"date":"2025-03-01","entities":[]})", "total"},
        {"no date", R"({"entities":[],"total":0})", "date"},
        {"entity without created_at",
         R"({"date":"d","entities":[{"entity_type":"note","entity_id":"n1","title":"x"}],"total":1})", "created_at"},
        {"entity without type",
         R"({"date":"d","entities":[{"entity_id":"n1","title":"x","created_at":"2025-03-01T08:00:00Z"}],"total":1})",
         "entity_type"},
    };
    // An input that is accepted yields "read", which holds none of the member names, so it fails
    // this check as well.
    for (const auto& c : cases)
        EXPECT_NE(dateEntitiesReadError(c.text).find(c.missing), std::string::npos) << c.name;
}

} // namespace
} // namespace korvella
