/*
 * Checks the rules that read a request's path, method and body: which paths are excluded from
 * idempotency keys or from the offline queue, which writes may be queued, and what a queued write
 * and its circuit breaker are called. Each rule gets a table of cases and a loop that runs one
 * function over it, naming the case when it fails. The list lookups rest on matching by whole path
 * segments, and the queue decision adds the method and body to that. The last test covers how a
 * request joins its base URL, path and query parameters.
 */
#include "core/network/circuit_breaker_interceptor.h"
#include "core/network/request_paths.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Builds a request from only the parts the queue rules look at. The method keeps the case it is
// given, so a table can pass "post" as well as "POST", and without a body data stays nullopt
// rather than JSON null.
HttpRequest write(const char* method, const char* path, std::optional<Json> body = std::nullopt) {
    HttpRequest request;
    request.method = QString::fromUtf8(method);
    request.path = QString::fromUtf8(path);
    request.data = std::move(body);
    return request;
}

TEST(RequestPaths, MatchWholeEntriesOrEntriesFollowedByASlash) {
    struct Case {
        const char* path;
        bool excludedFromKeys;
        bool excludedFromQueue;
    };
    // "/chatter" begins with "/chat" but goes on without a slash, so it matches nothing.
    // "/graph/relationships" is where the two lists differ: it still gets a key but may not be
    // queued.
    const Case cases[] = {
        {"/chat", true, true},
        {"/chat/sessions/9/messages", true, true},
        {"/chatter", false, false},
        {"/auth/login?next=1", true, true},
        {"/graph/relationships", false, true},
        {"/graph/relationships/4", false, true},
        {"/graph/clicks/batch", true, true},
        {"/tasks", false, false},
        {"/health", true, true},
    };
    for (const auto& c : cases) {
        const QString path = QString::fromUtf8(c.path);
        // Both lists are asked about the same path, so an entry added to the wrong list fails here
        // even when the other answer stays right.
        EXPECT_EQ(requestPaths::matchesAny(path, requestPaths::idempotencyExcluded()), c.excludedFromKeys) << c.path;
        EXPECT_EQ(requestPaths::matchesAny(path, requestPaths::queueExcluded()), c.excludedFromQueue) << c.path;
    }
}

TEST(RequestPaths, MatchPatternEntriesSegmentBySegment) {
    struct Case {
        const char* part;
        const char* entry;
        bool matches;
    };
    // "*" stands for exactly one non-empty segment: "t1" fits, while "t1/extra" shifts the later
    // segments and fails. The last three rows show that an entry without "*" follows the same
    // segment rule.
    const Case cases[] = {
        {"/tasks/t1/versions/v1/restore", "/tasks/*/versions/*/restore", true},
        {"/tasks/a%2F..%2Fb/versions/v%231/restore", "/tasks/*/versions/*/restore", true}, // escaped ids: one segment
        {"/tasks/t1/versions/v1/restore/again", "/tasks/*/versions/*/restore", true},      // as a prefix entry does
        {"/tasks/t1/versions/v1", "/tasks/*/versions/*/restore", false},
        {"/tasks/t1/versions/v1/restored", "/tasks/*/versions/*/restore", false},
        {"/tasks//versions/v1/restore", "/tasks/*/versions/*/restore", false}, // "*" takes no empty segment
        {"/tasks/t1/extra/versions/v1/restore", "/tasks/*/versions/*/restore", false},
        {"/notes/t1/versions/v1/restore", "/tasks/*/versions/*/restore", false},
        {"/tasks/t1/complete", "/tasks/*/versions/*/restore", false},
        {"/tasks/x*/versions/v/restore", "/tasks/x*/versions/*/restore", true}, // "*" inside a segment is itself
        {"/tasks/xy/versions/v/restore", "/tasks/x*/versions/*/restore", false},
        {"/chat", "/chat", true},
        {"/chat/sessions", "/chat", true},
        {"/chatter", "/chat", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(requestPaths::matchesEntry(QString::fromUtf8(c.part), QString::fromUtf8(c.entry)), c.matches)
            << c.part << " against " << c.entry;
    }
}

TEST(RequestPaths, NeverQueueAccountDeletionOrCredentials) {
    struct Case {
        const char* name;
        HttpRequest request;
        bool queueable;
    };
    // Method, path and body all count: PATCH on /users/me may be queued, while DELETE on it may
    // not, with or without a body or query. Method and body field names are compared without
    // regard to case, as "post" and "Password" show. A list body has no field names and stays
    // queueable.
    const Case cases[] = {
        {"a task write", write("post", "/tasks", Json{{"title", "x"}}), true},
        {"a read", write("GET", "/tasks"), false},
        {"account deletion", write("DELETE", "/users/me", Json{{"password", "pw"}}), false},
        {"account deletion without body", write("DELETE", "/users/me?x=1"), false},
        {"profile edit", write("PATCH", "/users/me", Json{{"timezone", "UTC"}}), true},
        {"password change", write("PUT", "/users/me/password", Json{{"current_password", "a"}, {"new_password", "b"}}),
         false},
        {"e-mail change with password", write("PATCH", "/users/me/email", Json{{"email", "e"}, {"Password", "p"}}),
         false},
        {"one session revoked", write("DELETE", "/users/me/sessions/abc"), false},
        {"knowledge wiped", write("DELETE", "/knowledge/entities/all"), false},
        {"one knowledge entry deleted", write("DELETE", "/knowledge/entities/e1"), true},
        {"every session revoked", write("DELETE", "/users/me/sessions"), false},
        {"a path that only begins alike", write("DELETE", "/users/me/sessionsx"), true},
        {"list body", write("PUT", "/tasks/reorder", Json::array({1, 2})), true},
        {"relationships", write("POST", "/graph/relationships", Json::object()), false},
        {"a task restore", write("POST", "/tasks/t1/versions/v1/restore"), false},
        {"a note restore with an escaped id", write("POST", "/notes/a%2Fb/versions/v1/restore?x=1"), false},
        {"another task write under its id", write("POST", "/tasks/t1/complete"), true},
        {"a note update", write("PUT", "/notes/n1", Json{{"title", "x"}}), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(requestPaths::isQueueable(c.request), c.queueable) << c.name;
    }
    // Built outside the table because write() only makes JSON bodies. Here data stays empty and
    // the multipart field alone has to rule the request out.
    HttpRequest upload = write("POST", "/notes/1/files");
    upload.multipart.append(MultipartField{QStringLiteral("file"), QStringLiteral("a.txt"), {}, "abc"});
    EXPECT_FALSE(requestPaths::isQueueable(upload)) << "a multipart body cannot be stored";
}

TEST(RequestPaths, NameQueuedOperationsByMethodAndFirstSegment) {
    struct Case {
        const char* path;
        const char* method;
        const char* name;
    };
    // POST gives "create", PUT "update", DELETE "delete" and PATCH "patch", in either case. Later
    // segments are ignored, so completing task 5 is still "create_tasks", and "/" leaves nothing
    // after the underscore.
    const Case cases[] = {
        {"/tasks/5/complete", "POST", "create_tasks"},
        {"/notes/2", "put", "update_notes"},
        {"/people/3", "DELETE", "delete_people"},
        {"/tasks?limit=5", "PATCH", "patch_tasks"},
        {"/", "POST", "create_"},
        {"tasks/x", "POST", "create_tasks"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(queuedOperationName(QString::fromUtf8(c.path), QString::fromUtf8(c.method)),
                  QString::fromUtf8(c.name))
            << c.path;
    }
}

TEST(RequestPaths, BreakerKeysIgnoreTheQuery) {
    struct Case {
        const char* path;
        const char* key;
    };
    // The key is the first non-empty segment, so "/tasks/7" and "/tasks?limit=5" share one
    // breaker. A path with no segment gives an empty key.
    const Case cases[] = {
        {"/tasks?limit=5", "tasks"}, {"/tasks/7", "tasks"}, {"//notes/1", "notes"}, {"/", ""}, {"?x=1", ""}, {"", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(CircuitBreakerInterceptor::breakerKey(QString::fromUtf8(c.path)), QString::fromUtf8(c.key)) << c.path;
    }
}

TEST(HttpRequestUrl, AppendsQueryParametersToAnyQueryInThePath) {
    HttpRequest request;
    request.baseUrl = QStringLiteral("http://127.0.0.1:8080/api/");
    request.path = QStringLiteral("/search?q=a");
    // The path already has a query, so the parameters must join with "&", not a second "?". The
    // "&" inside "a&b c" has to become %26, or it would start a new parameter.
    request.queryParameters = {{QStringLiteral("limit"), QStringLiteral("20")},
                               {QStringLiteral("tag"), QStringLiteral("a&b c")}};
    EXPECT_EQ(request.pathWithQuery(), QStringLiteral("/search?q=a&limit=20&tag=a%26b%20c"));
    // The base URL ends with a slash and the path begins with one; the joined URL keeps just one
    // of them.
    EXPECT_EQ(request.url().toString(QUrl::FullyEncoded),
              QStringLiteral("http://127.0.0.1:8080/api/search?q=a&limit=20&tag=a%26b%20c"));
}

} // namespace
} // namespace korvella
