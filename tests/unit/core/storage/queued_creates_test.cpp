/*
 * Checks which queued operations count as creating a record in a given collection, and which
 * record ids they yield. Operations are built in memory and passed straight to the functions under
 * test. One test judges single operations, the other a mixed list whose matching ids come back as
 * a set.
 */
#include "core/storage/queued_creates.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Each operation gets the same id, "key", so the ids the tests expect can come only from the body.
QueuedOperation operation(const char* method, const char* endpoint, std::optional<Json> data) {
    QueuedOperation op;
    op.id = QStringLiteral("key");
    op.method = QString::fromLatin1(method);
    op.endpoint = QString::fromLatin1(endpoint);
    op.data = std::move(data);
    return op;
}

TEST(QueuedCreates, TellsTheRecordACreateOfTheCollectionMakes) {
    struct Case {
        const char* name;
        QueuedOperation op;
        std::optional<QString> id;
    };
    const Json body = {{"id", "t1"}, {"title", "x"}};
    // A match needs a POST in either letter case, a path equal to the collection once a query or
    // trailing slash is set aside, and an object body with a non-empty text id. A shared prefix is
    // not enough: "/tasks-archive" gives nothing, nor does "/tasks/t1/complete", though its body
    // holds the id "t1".
    const Case cases[] = {
        {"a create", operation("POST", "/tasks", body), QStringLiteral("t1")},
        {"a create with a query", operation("POST", "/tasks?source=quick_add", body), QStringLiteral("t1")},
        {"a create with a trailing slash", operation("POST", "/tasks/", body), QStringLiteral("t1")},
        {"the method in lower case", operation("post", "/tasks", body), QStringLiteral("t1")},
        {"an action under a record", operation("POST", "/tasks/t1/complete", body), std::nullopt},
        {"another collection", operation("POST", "/tasks-archive", body), std::nullopt},
        {"an update", operation("PUT", "/tasks", body), std::nullopt},
        {"a body without an id", operation("POST", "/tasks", Json{{"title", "x"}}), std::nullopt},
        {"an id that is not text", operation("POST", "/tasks", Json{{"id", 7}}), std::nullopt},
        {"an empty id", operation("POST", "/tasks", Json{{"id", ""}}), std::nullopt},
        {"a list body", operation("POST", "/tasks", Json::array({body})), std::nullopt},
        {"no body", operation("POST", "/tasks", std::nullopt), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(queuedCreateId(c.op, QStringLiteral("/tasks")), c.id);
    }
}

TEST(QueuedCreates, CollectsTheIdsOfOneCollection) {
    // One list is asked twice: "/tasks" gives a and c, "/notes" gives n, and the DELETE adds b to
    // neither.
    const QList<QueuedOperation> ops{
        operation("POST", "/tasks", Json{{"id", "a"}}), operation("POST", "/notes", Json{{"id", "n"}}),
        operation("DELETE", "/tasks/b", std::nullopt), operation("POST", "/tasks", Json{{"id", "c"}})};
    EXPECT_EQ(queuedCreateIds(ops, QStringLiteral("/tasks")),
              (QSet<QString>{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(queuedCreateIds(ops, QStringLiteral("/notes")), (QSet<QString>{QStringLiteral("n")}));
}

} // namespace
} // namespace korvella
