// Links, suggestions, feedback and aliases through the client's network layer against a live stand-in server:
// the answers the client's strict readers take, and the paths it builds from ids it does not control.
#include "core/json/json.h"
#include "core/network/api_client.h"
#include "core/network/network_transport.h"
#include "support/korvella_server_fixture.h"
#include "support/live_client.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <set>

namespace korvella {
namespace {

// A path of segments, each percent-encoded as the client's repositories write them.
QString encodedPath(std::initializer_list<QString> segments) {
    // A slash inside a segment is encoded too, so the only separators are the ones added here: the
    // segments "links" and "../tasks/t1" give "/links/..%2Ftasks%2Ft1". Dots stay as they are,
    // which leaves an id of ".." for the server to refuse.
    QString path;
    for (const QString& segment : segments)
        path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    return path;
}

// Each test runs against its own server and account, so the ids may repeat from test to test. Most
// steps go through the client; status() and the replayed writes use the fixture's plain request
// instead.
class LinkFlows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        account = server.registerUser();
        ASSERT_FALSE(account.accessToken.isEmpty());
        client = test::liveClientFor(server, account.accessToken, transport);
    }

    // The query is passed as pairs beside the path, so its values are not part of what
    // encodedPath() builds.
    Json get(const QString& path, QList<QPair<QString, QString>> query = {}) {
        return runSync(client->get(path, std::move(query))).data;
    }
    Json post(const QString& path, const Json& body) { return runSync(client->post(path, body)).data; }
    void del(const QString& path) { runSync(client->del(path)); }
    // Goes through the fixture and not the client, so that an error reply comes back as a plain
    // number to compare. A null body, the default, is sent as no bytes at all and not as the JSON
    // text "null".
    int status(const QByteArray& method, const QString& path, const Json& body = nullptr) {
        return server
            .request(method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()),
                     account.accessToken)
            .status;
    }

    // The entity route answers a page object, and this returns the list inside it; the backlinks
    // route below answers the bare list.
    Json links(const QString& kind, const QString& id) {
        const Json page = get(encodedPath({QStringLiteral("links"), QStringLiteral("entity"), kind, id}));
        EXPECT_TRUE(page.contains("links") && page.contains("has_more")) << page.dump();
        return page["links"];
    }
    Json backlinks(const QString& kind, const QString& id) {
        return get(encodedPath({QStringLiteral("links"), QStringLiteral("backlinks"), kind, id}),
                   {{QStringLiteral("limit"), QStringLiteral("20")}});
    }
    // Each call also asks the count route with the same query and expects the same number, so
    // every test that reads suggestions checks that the two routes agree, also when the list is
    // empty.
    Json suggestions(const QString& kind, const QString& id) {
        const QList<QPair<QString, QString>> query{{QStringLiteral("entity_type"), kind},
                                                   {QStringLiteral("entity_id"), id}};
        const Json list = get(QStringLiteral("/graph/suggestions"), query);
        EXPECT_EQ(get(QStringLiteral("/links/suggestions/count"), query)["count"], list.size());
        return list;
    }
    // The tests send "confirmed", "rejected" and "neutral", the last of which takes an earlier
    // verdict back.
    Json feedback(const std::string& id, const char* verdict) {
        return post(encodedPath({QStringLiteral("graph"), QStringLiteral("relationships"), QString::fromStdString(id),
                                 QStringLiteral("feedback")}),
                    Json{{"verdict", verdict}});
    }
    // The optional members are sent as explicit nulls and not left out. Returns the id from the
    // server's answer.
    std::string makePerson(const char* id, const char* name) {
        return post(QStringLiteral("/people"), Json{{"id", id},
                                                    {"name", name},
                                                    {"email", nullptr},
                                                    {"phone", nullptr},
                                                    {"avatar_url", nullptr},
                                                    {"organization_id", nullptr},
                                                    {"role", nullptr},
                                                    {"notes", nullptr}})["id"];
    }
    // A set, so neither the order of the rows nor a repeated id affects the comparison.
    static std::set<std::string> sourceIds(const Json& rows, const char* member) {
        std::set<std::string> ids;
        for (const auto& row : rows)
            ids.insert(row[member].get<std::string>());
        return ids;
    }

    // Declared before the transport and the client, so it is destroyed after them.
    testing::KorvellaServerFixture server{QStringLiteral(KORVELLA_SERVER_BIN)};
    testing::KorvellaServerFixture::Account account;
    std::shared_ptr<NetworkTransport> transport = std::make_shared<NetworkTransport>();
    std::shared_ptr<ApiClient> client;
};

TEST_F(LinkFlows, AMentionInANoteIsAnIncomingLinkWithItsSnippet) {
    makePerson("ann", "Ann Lee");
    const Json mention = {{"type", "person"}, {"id", "ann"}, {"name", "Ann Lee"}, {"triggerType", "at"}};
    // The mention is a lone "@" whose attributes name the person by id. The snippet expected below
    // puts the name in its place: "Lunch with " and "@Ann Lee" and " on Friday".
    const Json delta =
        Json::array({Json{{"insert", "Lunch with "}}, Json{{"insert", "@"}, {"attributes", {{"mention", mention}}}},
                     Json{{"insert", " on Friday"}}});
    const Json document = {
        {"document",
         {{"type", "page"}, {"children", Json::array({{{"type", "paragraph"}, {"data", {{"delta", delta}}}}})}}}};
    // The document travels as a string inside the request's JSON, hence the dump() within the
    // body.
    post(QStringLiteral("/notes"), Json{{"id", "n1"}, {"title", "Week"}, {"content_delta", document.dump()}});
    const Json incoming = backlinks(QStringLiteral("person"), QStringLiteral("ann"));
    // Fatal, because the lines below index the first row.
    ASSERT_EQ(incoming.size(), 1u) << incoming.dump();
    EXPECT_EQ(incoming[0]["source_id"], "n1");
    EXPECT_EQ(incoming[0]["relation_type"], "mentioned_in");
    EXPECT_EQ(incoming[0]["snippet"], "Lunch with @Ann Lee on Friday");
    // The member has to be present and null; a row that leaves it out fails.
    EXPECT_TRUE(incoming[0].contains("feedback_verdict") && incoming[0]["feedback_verdict"].is_null());
}

// Takes one proposal through each verdict in turn. The same id serves throughout, so each feedback
// replaces the one before it and the order of the steps matters.
TEST_F(LinkFlows, ANameInANoteIsSuggestedThenConfirmedRejectedAndUndone) {
    makePerson("ann", "Ann Lee");
    post(QStringLiteral("/notes"), Json{{"id", "n1"}, {"title", "Venue"}, {"content", "Ask Ann Lee about the hall"}});
    // The text stands in the note, but the proposal is asked for from the person's side.
    const Json proposed = suggestions(QStringLiteral("person"), QStringLiteral("ann"));
    ASSERT_EQ(proposed.size(), 1u) << proposed.dump();
    const std::string id = proposed[0]["id"];
    EXPECT_EQ(proposed[0]["relationship_state"], "inferred");

    EXPECT_EQ(feedback(id, "confirmed")["relationship_state"], "established");
    // A confirmed proposal moves from one list to the other: it is no longer suggested and shows
    // as a backlink from n1.
    EXPECT_TRUE(suggestions(QStringLiteral("person"), QStringLiteral("ann")).empty());
    EXPECT_EQ(sourceIds(backlinks(QStringLiteral("person"), QStringLiteral("ann")), "source_id"),
              (std::set<std::string>{"n1"}));

    // Rejecting after a confirmation has to remove the established link as well, so both ends are
    // checked along with the suggestions.
    EXPECT_EQ(feedback(id, "rejected")["verdict"], "rejected");
    EXPECT_TRUE(suggestions(QStringLiteral("person"), QStringLiteral("ann")).empty());
    EXPECT_TRUE(backlinks(QStringLiteral("person"), QStringLiteral("ann")).empty());
    EXPECT_TRUE(links(QStringLiteral("note"), QStringLiteral("n1")).empty());

    // Undo sends neutral: the proposal is back, with no verdict.
    EXPECT_TRUE(feedback(id, "neutral")["verdict"].is_null());
    const Json back = suggestions(QStringLiteral("person"), QStringLiteral("ann"));
    ASSERT_EQ(back.size(), 1u);
    // The same id shows that the old proposal has returned, not that a new one was made from the
    // text.
    EXPECT_EQ(back[0]["id"], id);
    EXPECT_TRUE(back[0]["feedback_verdict"].is_null());
}

// Sends the same link four times, twice through the client and twice with a key, and expects a
// single link at each end.
TEST_F(LinkFlows, ALinkIsMadeOnceAndItsDeleteRefreshesBothEnds) {
    post(QStringLiteral("/tasks"), Json{{"id", "t1"}, {"title", "Book the hall"}});
    makePerson("ann", "Ann Lee");
    const Json request = {{"source_type", "task"}, {"source_id", "t1"},      {"target_type", "person"},
                          {"target_id", "ann"},    {"link_type", "related"}, {"relation_type", nullptr}};
    const Json first = post(QStringLiteral("/links"), request);
    // The whole answers are compared, so the id and every other member must match, not just the
    // status.
    EXPECT_EQ(post(QStringLiteral("/links"), request), first) << "a repeat answers the first";
    // A replayed offline write carries its key and gets the first answer too.
    const auto key = QList<QPair<QByteArray, QByteArray>>{{"Idempotency-Key", "op-1"}};
    // Sent through the fixture, which takes extra headers as its last argument.
    const auto replayA = server.request("POST", QStringLiteral("/links"), QByteArray::fromStdString(request.dump()),
                                        account.accessToken, key);
    const auto replayB = server.request("POST", QStringLiteral("/links"), QByteArray::fromStdString(request.dump()),
                                        account.accessToken, key);
    EXPECT_EQ(replayA.body, replayB.body);

    // Read before the delete as well, so that the empty lists afterwards prove that the delete did
    // something.
    EXPECT_EQ(links(QStringLiteral("task"), QStringLiteral("t1")).size(), 1u);
    EXPECT_EQ(backlinks(QStringLiteral("person"), QStringLiteral("ann")).size(), 1u);
    del(encodedPath({QStringLiteral("links"), QString::fromStdString(first["id"].get<std::string>())}));
    EXPECT_TRUE(links(QStringLiteral("task"), QStringLiteral("t1")).empty());
    EXPECT_TRUE(backlinks(QStringLiteral("person"), QStringLiteral("ann")).empty());
}

// Covers both kinds of alias: one added by hand, which the mention search finds, and one the
// server takes from a note, which it refuses to delete.
TEST_F(LinkFlows, AnAliasFeedsTheMentionSearchAndADerivedOneStays) {
    makePerson("ann", "Ann Lee");
    const QString aliases = encodedPath({QStringLiteral("aliases"), QStringLiteral("person"), QStringLiteral("ann")});
    // The spaces around the name are trimmed before it is stored, so " Nan " comes back as "Nan".
    EXPECT_EQ(post(aliases, Json{{"alias", " Nan "}})["alias"], "Nan");
    const Json found = get(QStringLiteral("/search/mentions"), {{QStringLiteral("q"), QStringLiteral("Nan")},
                                                                {QStringLiteral("limit"), QStringLiteral("8")}});
    ASSERT_EQ(found["results"].size(), 1u) << found.dump();
    EXPECT_EQ(found["results"][0]["matched_alias"], "Nan");
    // Aliases are compared without regard to case, so "NAN" collides with the stored "Nan".
    EXPECT_EQ(status("POST", aliases, Json{{"alias", "NAN"}}), 409);

    // The name in brackets after the person's full name is what gives the server an alias to
    // derive.
    post(QStringLiteral("/notes"), Json{{"id", "n1"}, {"title", "Team"}, {"content", "Ann Lee (Annie) joins"}});
    std::string derived;
    // The derived alias has an id set by the server, so it is looked up by its source. If none is
    // found the string stays empty and the next check stops the test.
    for (const auto& alias : get(aliases))
        if (alias["source"] == "derived")
            derived = alias["id"];
    ASSERT_FALSE(derived.empty());
    EXPECT_EQ(status("DELETE", aliases + encodedPath({QString::fromStdString(derived)})), 403);
    // Two remain, the one added by hand and the derived one, so the refused delete removed
    // nothing.
    EXPECT_EQ(get(aliases).size(), 2u);
}

TEST_F(LinkFlows, AnUnsafeIdAddressesNoOtherRoute) {
    // This task is the bait: if "/links/../tasks/t1" were resolved as a path, the DELETE would
    // land on "/tasks/t1".
    post(QStringLiteral("/tasks"), Json{{"id", "t1"}, {"title", "Keep me"}});
    // Each id, once encoded, stays one segment; the server refuses those that would climb or split the path.
    for (const QString& id : {QStringLiteral(".."), QStringLiteral("."), QStringLiteral("../tasks/t1"),
                              QStringLiteral("t1/../../tasks/t1")}) {
        // Both a writing and a reading route are tried, with the id as the last segment in each.
        EXPECT_EQ(status("DELETE", encodedPath({QStringLiteral("links"), id})), 400) << id.toStdString();
        EXPECT_EQ(
            status("GET", encodedPath({QStringLiteral("links"), QStringLiteral("entity"), QStringLiteral("task"), id})),
            400)
            << id.toStdString();
    }
    // The task is still there, so none of the DELETE requests above reached its route.
    EXPECT_EQ(status("GET", QStringLiteral("/tasks/t1")), 200);
    // A query or fragment mark inside an id is refused too, never taken as the start of a query.
    EXPECT_EQ(status("GET", encodedPath({QStringLiteral("links"), QStringLiteral("entity"), QStringLiteral("task"),
                                         QStringLiteral("t1?x#y")})),
              400);
    // Other characters are only part of the id: it names nothing.
    EXPECT_EQ(status("GET", encodedPath({QStringLiteral("links"), QStringLiteral("entity"), QStringLiteral("task"),
                                         QStringLiteral("t1 x")})),
              404);
}

} // namespace
} // namespace korvella
