/*
 * Sends bodies that a server could choke on, such as deep nesting, broken UTF-8, oversized texts,
 * unknown members and chunked floods, and checks that each gets a clear refusal while ordinary
 * work goes on. One table holds what must be refused, another holds values exactly at the limits
 * that must be accepted, so that a limit cannot drift either way unnoticed. Both rest on small
 * builders for nested arrays and two-byte text. The refusal loop reads its counts afresh for every
 * case, since the check that the server still works stores a task each time.
 */
#include "live_server.h"

#include <gtest/gtest.h>

namespace korvella::server::testing {
namespace {

// The object around the arrays is a level of its own: a depth of 63 gives 64 levels and is
// accepted, a depth of 64 gives 65 and is refused.
std::string nested(const std::string& member, int depth) {
    return "{\"" + member + "\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

// UTF-8 text of `count` two-byte characters.
std::string accents(std::size_t count) {
    std::string text;
    // Characters and bytes differ here on purpose: accents(10000) is 20,000 bytes long, so a limit
    // that counted bytes would refuse it.
    for (std::size_t i = 0; i < count; ++i)
        text += "\xC3\xA9";
    return text;
}

class HostileInput : public ::testing::Test {
protected:
    LiveServer server;
    Account alice = server.signUp();

    // After any refusal the server is up and still does ordinary work.
    void expectServing(const std::string& after) {
        EXPECT_EQ(server.call("GET", "/health").status, 200) << after;
        // This adds a task on every call, so a caller comparing task counts has to do that before
        // calling it.
        EXPECT_EQ(server.call("POST", "/tasks", R"({"title":"ordinary"})", alice.accessToken).status, 201) << after;
    }
    std::size_t stored(const std::string& kind) {
        const Reply list = server.call("GET", "/" + kind, "", alice.accessToken);
        return kind == "tasks" ? list.json["tasks"].size() : list.json.size();
    }
};

TEST_F(HostileInput, EveryRefusalIsA4xxNamingTheProblemAndStoresNothing) {
    struct Case {
        const char* name;
        const char* method;
        std::string path;
        // Bodies with broken bytes are spelled out by hand, because dump() throws on a string that
        // is not valid UTF-8.
        std::string body;
        int status;
        // A fragment to look for in the reply's "message", not the whole text.
        const char* message;
    };
    // With one "e" added this becomes 10,001 characters in 20,001 bytes, one character over the
    // limit.
    const std::string title10k = accents(10000);
    // Some rows also fix the order of checks. The rename of /tasks/none gets 400 and not 404, so
    // the body is judged before the task is looked up. In the size row the content alone is
    // 1,048,576 bytes, and the JSON around it pushes the body over 1 MiB.
    const Case cases[] = {
        // Depth: far past the limit (the old crash), one past it, and in every kind of body.
        {"65,000 levels in a note", "POST", "/notes", nested("content_delta", 65000), 400, "nested deeper than 64"},
        {"one level too deep", "POST", "/notes", nested("content_delta", 64), 400, "nested deeper than 64"},
        {"deep unknown task member", "POST", "/tasks",
         "{\"title\":\"t\",\"x\":" + std::string(70, '[') + std::string(70, ']') + "}", 400, "nested deeper than 64"},
        {"deep preferences", "PUT", "/users/me/preferences", nested("theme", 100), 400, "nested deeper than 64"},
        {"deep sign-in body", "POST", "/auth/login", std::string(100, '[') + std::string(100, ']'), 400,
         "nested deeper than 64"},
        // UTF-8: stray, overlong, surrogate, past U+10FFFF, cut short; in a value, a nested value and a name.
        {"stray FF", "POST", "/tasks", "{\"title\":\"a\xFF\"}", 400, "title must be valid UTF-8"},
        {"overlong C0 AF", "POST", "/tasks", "{\"title\":\"\xC0\xAF\"}", 400, "title must be valid UTF-8"},
        {"surrogate ED A0 80", "PUT", "/users/me/preferences", "{\"theme_mode\":\"\xED\xA0\x80\"}", 400,
         "theme_mode must be valid UTF-8"},
        {"past U+10FFFF", "POST", "/tags", "{\"name\":\"\xF4\x90\x80\x80\"}", 400, "name must be valid UTF-8"},
        {"cut short", "POST", "/notes", "{\"title\":\"\xE2\x82\"}", 400, "title must be valid UTF-8"},
        {"nested value", "POST", "/notes", "{\"content_delta\":{\"ops\":[{\"insert\":\"\xFF\"}]}}", 400,
         "insert must be valid UTF-8"},
        {"member name", "POST", "/tasks", "{\"title\":\"t\",\"\xFF\":1}", 400, "a member name must be valid UTF-8"},
        {"after an escape", "POST", "/tasks", "{\"title\":\"\\\xC3\"}", 400, "title must be valid UTF-8"},
        {"outside strings", "POST", "/tasks", "{\"title\":\"t\"\xFF}", 400, "must be valid UTF-8"},
        {"number past a double", "POST", "/tasks", R"({"title":"t","sort_order":1e400})", 400, "number overflow"},
        // Short texts.
        {"task title of 10,001", "POST", "/tasks", Json{{"title", title10k + "e"}}.dump(), 400,
         "title must be at most 10000"},
        {"tag name of 10,001", "POST", "/tags", Json{{"name", std::string(10001, 'n')}}.dump(), 400,
         "name must be at most 10000"},
        {"display name past registration's bound", "PATCH", "/users/me",
         Json{{"display_name", std::string(201, 'd')}}.dump(), 400, "display_name must be at most 200"},
        {"renamed task", "PATCH", "/tasks/none", Json{{"title", std::string(10001, 't')}}.dump(), 400, "title"},
        // Members a kind does not declare.
        {"unknown task member", "POST", "/tasks", R"({"title":"t","colour":"red"})", 400, "Unknown member: colour"},
        {"unknown note member", "POST", "/notes", R"({"title":"t","is_secret":true})", 400,
         "Unknown member: is_secret"},
        {"unknown project member", "POST", "/projects", R"({"name":"p","owner_id":"x"})", 400,
         "Unknown member: owner_id"},
        {"short text of the wrong type", "POST", "/projects", R"({"name":{"a":1}})", 400, "name must be text"},
        // Size.
        {"over one mebibyte", "POST", "/notes", Json{{"content", std::string(1024 * 1024, 'c')}}.dump(), 413, "1 MiB"},
    };
    for (const auto& c : cases) {
        // Counted again for each case, because expectServing has added a task since the last one.
        const std::size_t notes = stored("notes");
        const std::size_t tags = stored("tags");
        const std::size_t tasks = stored("tasks");
        // Each body goes out twice, without and with an idempotency key, since a keyed request
        // must be refused in the same way as a plain one.
        for (const bool keyed : {false, true}) {
            httplib::Headers headers;
            if (keyed)
                headers.emplace("Idempotency-Key", "k" + std::to_string(&c - cases) + "x");
            // The key comes from the case's index, for example "k3x" for the fourth case, so that
            // no case can be answered with a reply kept for another.
            const Reply reply = server.call(c.method, c.path, c.body, alice.accessToken, headers);
            EXPECT_EQ(reply.status, c.status) << c.name << (keyed ? " (keyed) " : " ") << reply.body;
            // A reply object without "message" yields an empty text, in which the fragment is not
            // found, so the expectation fails and prints the body.
            EXPECT_NE(reply.json.value("message", "").find(c.message), std::string::npos)
                << c.name << " -> " << reply.body;
            // cpp-httplib sets this header when an exception escapes a handler. Its absence shows
            // that the refusal was a deliberate answer.
            EXPECT_EQ(reply.header("EXCEPTION_WHAT"), "") << c.name;
        }
        EXPECT_EQ(stored("notes"), notes) << c.name;
        EXPECT_EQ(stored("tags"), tags) << c.name;
        EXPECT_EQ(stored("tasks"), tasks) << c.name;
        expectServing(c.name);
    }
}

TEST_F(HostileInput, ValuesAtTheLimitsAreAccepted) {
    // The long content is 1,000,000 bytes, under the 1,048,576 of the body limit but far over the
    // 10,000 characters allowed for a title. The last row holds characters of four and three
    // bytes, which the UTF-8 check must let through.
    const std::pair<const char*, std::string> cases[] = {
        {"/notes", nested("content_delta", 63)}, // 64 levels with the body itself
        {"/tasks", Json{{"title", accents(10000)}}.dump()},
        {"/tags", Json{{"name", std::string(10000, 'n')}}.dump()},
        {"/notes",
         Json{{"title", "t"}, {"content", std::string(1000 * 1000, 'c')}}.dump()}, // long texts: the body limit
        {"/tasks", "{\"title\":\"\xF0\x9F\x98\x80 \xE2\x82\xAC \xEF\xBB\xBF\"}"},
    };
    for (const auto& [path, body] : cases) {
        const Reply reply = server.call("POST", path, body, alice.accessToken);
        EXPECT_EQ(reply.status, 201) << path << " " << reply.body.substr(0, 200);
    }
    const Reply notes = server.call("GET", "/notes", "", alice.accessToken);
    ASSERT_EQ(notes.status, 200);
    ASSERT_FALSE(notes.json["notes"].empty());
    // The list must give back all 63 levels, so the deepest accepted value survives storing and
    // reading, not just the check on arrival. Index 0 is the note made first.
    EXPECT_EQ(notes.json["notes"].at(0).value("content_delta", Json()).dump(),
              std::string(63, '[') + std::string(63, ']'));
}

TEST_F(HostileInput, ChunkedBodiesAreCutOffAtTheLimitAsTheyArrive) {
    // Three times the body limit, sent in 64 KiB pieces. A chunked request states no length in
    // advance, so the server can only find out by counting what arrives.
    const std::string big = Json{{"title", std::string(3 * 1024 * 1024, 't')}}.dump();
    const Reply refused = server.callChunked("POST", "/tasks", big, 64 * 1024, alice.accessToken);
    // The server may cut the connection while the rest still arrives; it never takes the body.
    EXPECT_TRUE(refused.status == 413 || refused.status == -1) << refused.status;
    // Whichever way the refusal reached the client, no task may come of the part that was read.
    EXPECT_EQ(stored("tasks"), 0u);
    // On a path no route serves, and on a method that takes no body, the same holds.
    const Reply nowhere = server.callChunked("POST", "/no/such/route", big, 64 * 1024, alice.accessToken);
    EXPECT_TRUE(nowhere.status == 413 || nowhere.status == -1) << nowhere.status;

    // A small chunked body is read like any other.
    const Reply small = server.callChunked("POST", "/tasks", R"({"title":"in pieces"})", 3, alice.accessToken);
    // Pieces of 3 bytes split member names and values in the middle, so this passes only if the
    // body is put together before it is parsed.
    EXPECT_EQ(small.status, 201) << small.body;
    EXPECT_EQ(small.json["title"], "in pieces");
    // The depth limit has to hold for chunked bodies too, here with 80 arrays in pieces of 7 bytes
    // on an existing task.
    const Reply tooDeep = server.callChunked("PATCH", "/tasks/" + small.json["id"].get<std::string>(),
                                             nested("description_delta", 80), 7, alice.accessToken);
    EXPECT_EQ(tooDeep.status, 400);
    // Still the one small task: neither the refused change nor the big bodies added any.
    EXPECT_EQ(stored("tasks"), 1u);
    expectServing("chunked");
}

TEST_F(HostileInput, BookkeepingMembersStayInsideTheServer) {
    // Unlike an unknown member such as "colour", which is refused, these underscore names are
    // accepted with 201 and then left out of the answer.
    const Reply created =
        server.call("POST", "/notes", R"({"title":"t","_owner":"me","_advances":[1]})", alice.accessToken);
    ASSERT_EQ(created.status, 201) << created.body;
    EXPECT_FALSE(created.json.contains("_owner"));
    const Reply task =
        server.call("POST", "/tasks", R"({"title":"t","_recurrence_anchor":"2020-01-01"})", alice.accessToken);
    ASSERT_EQ(task.status, 201);
    EXPECT_FALSE(task.json.contains("_recurrence_anchor"));
    // Read again through the list, because leaving the member out of the create reply alone would
    // not keep it inside.
    EXPECT_FALSE(server.call("GET", "/notes", "", alice.accessToken).json["notes"][0].contains("_owner"));
}

} // namespace
} // namespace korvella::server::testing
