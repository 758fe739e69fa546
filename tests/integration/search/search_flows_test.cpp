// The search calls against a live stand-in server: scopes, options, escaping of LIKE's own characters, the
// hybrid search's word hits and a tag's contents.
#include "data/repositories/note_repository.h"
#include "data/repositories/search_repository.h"
#include "data/repositories/tag_repository.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/notes/notes_notifier.h"
#include "features/tags/tag_providers.h"
#include "integration/live_session.h"

#include <algorithm>

namespace korvella::testing {
namespace {

// The tests seed most data with plain requests to the server and then search through the app's own
// repository, so a wrong result points at the search call or its parsing and not at the code that
// created the items.
class SearchFlows : public LiveServerTest {
protected:
    std::shared_ptr<SearchRepository> repository() { return session->container().read(searchRepositoryProvider); }
    // Creates an item and returns its id. It uses EXPECT because gtest's fatal assertions need a
    // function returning void. The parse is told not to throw, so an unreadable body gives an
    // empty id beside the recorded failure.
    QString make(const char* path, const QByteArray& body) {
        const auto reply = server.request("POST", QString::fromLatin1(path), body, account.accessToken);
        EXPECT_EQ(reply.status, 201) << path << " " << reply.body.toStdString();
        const Json made = Json::parse(reply.body.toStdString(), nullptr, false);
        return made.contains("id") ? QString::fromStdString(made["id"].get<std::string>()) : QString();
    }
    // Turns the hits into sorted "type:name" strings, so one comparison covers kind and name while
    // the server's ranking stays out of it. A failed call is recorded and gives an empty list.
    QStringList keyword(const QString& query, bool includeArchived = false, const char* status = "active") {
        auto call =
            session->run(repository()->keywordSearch(query, nullptr, includeArchived, QString::fromLatin1(status)));
        EXPECT_TRUE(call->done && !call->error) << query.toStdString();
        QStringList names;
        if (call->done && !call->error)
            for (const SearchResult& hit : call->get().results())
                names << hit.entityType() + QLatin1Char(':') + hit.name();
        // Expected lists have to be written in this sorted order: note, person, project, task, and
        // by name within a kind, as in "task:Plan a party" before "task:Plan the move".
        names.sort();
        return names;
    }
};

TEST_F(SearchFlows, TheKeywordSearchFindsEveryKindAndHonoursStatusAndArchived) {
    const QString done = make("/tasks", R"({"title":"Plan the move"})");
    make("/tasks", R"({"title":"Plan a party"})");
    make("/notes", R"({"title":"Planning notes"})");
    make("/people", R"({"name":"Plantagenet"})");
    const QString project = make("/projects", R"({"name":"Plan B"})");
    make("/tasks", R"({"title":"Unrelated"})");
    // One task becomes completed and one project archived, so each of the two filters has an item
    // of its own to hide or show.
    ASSERT_EQ(server.request("POST", "/tasks/" + done + "/complete", "{}", account.accessToken).status, 200);
    ASSERT_EQ(server.request("PUT", "/projects/" + project, R"({"archived":true})", account.accessToken).status, 200);

    // The completed task appears just under status "all" and the archived project just with
    // includeArchived set. "Planning notes" and "Plantagenet" show that the lower-case query also
    // matches the start of a longer word, and "Unrelated" must stay out of each list.
    const struct {
        const char* name;
        bool includeArchived;
        const char* status;
        QStringList hits;
    } cases[] = {
        {"active, unarchived", false, "active", {"note:Planning notes", "person:Plantagenet", "task:Plan a party"}},
        {"all", false, "all", {"note:Planning notes", "person:Plantagenet", "task:Plan a party", "task:Plan the move"}},
        {"archived too",
         true,
         "active",
         {"note:Planning notes", "person:Plantagenet", "project:Plan B", "task:Plan a party"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyword(QStringLiteral("plan"), c.includeArchived, c.status), c.hits) << c.name;
    EXPECT_EQ(keyword(QStringLiteral("   ")), QStringList()) << "blanks find nothing";
    // Sent as a plain request to see the server's own answer: the status "done" is refused with
    // 400 instead of giving an empty list.
    EXPECT_EQ(server.request("GET", "/search?q=plan&status=done", {}, account.accessToken).status, 400);
}

TEST_F(SearchFlows, PercentAndUnderscoreMatchOnlyThemselves) {
    // The C++ literal "back\\slash" holds one backslash, which has to be doubled again to be valid
    // inside the JSON body. The other titles contain nothing that JSON needs escaped.
    for (const char* title : {"100% sure", "1000 sure", "a_b", "axb", "back\\slash", "quote ' mark"})
        make("/tasks", QByteArray(R"({"title":")") + QByteArray(title).replace("\\", "\\\\") + R"("})");
    // Each near miss would show up if a character acted as a wildcard: "100%" would also find
    // "1000 sure", "a_b" would find "axb", and "%" alone would find all six titles.
    const struct {
        const char* query;
        QStringList hits;
    } cases[] = {
        {"100%", {"task:100% sure"}}, {"%", {"task:100% sure"}},      {"a_b", {"task:a_b"}},
        {"_", {"task:a_b"}},          {"k\\s", {"task:back\\slash"}}, {"' mark", {"task:quote ' mark"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyword(QString::fromUtf8(c.query)), c.hits) << c.query;
}

TEST_F(SearchFlows, TheHybridSearchPutsWholeQueryHitsBeforeHitsOnOneWord) {
    make("/tasks", R"({"title":"Trip to Rome"})");
    make("/notes", R"({"title":"Plan trip budget"})");
    make("/tasks", R"({"title":"Plan the week"})");
    make("/tasks", R"({"title":"Groceries"})");
    // "Plan trip budget" contains the whole query, "Trip to Rome" and "Plan the week" contain one
    // of its words each, and "Groceries" contains neither, which leaves three results.
    auto call =
        session->run(repository()->hybridSearch(QStringLiteral("plan trip"), nullptr, false, QStringLiteral("active")));
    ASSERT_TRUE(call->done && !call->error);
    const HybridSearchResponse answer = call->get();
    ASSERT_EQ(answer.results().size(), 3);
    EXPECT_EQ(answer.results()[0].title(), QStringLiteral("Plan trip budget"));
    // The two one-word hits are sorted before comparing, since their order among themselves is not
    // part of what is tested.
    QStringList rest{answer.results()[1].title(), answer.results()[2].title()};
    rest.sort();
    EXPECT_EQ(rest, (QStringList{"Plan the week", "Trip to Rome"}));
    // The whole-query hit is counted as a keyword match and the two one-word hits as semantic
    // matches, so 1 + 2 gives the three results above.
    EXPECT_EQ(answer.totalKeywordMatches(), 1);
    EXPECT_EQ(answer.totalSemanticMatches(), 2);
    EXPECT_EQ(answer.query(), QStringLiteral("plan trip"));
    EXPECT_FALSE(answer.degraded());
}

TEST_F(SearchFlows, AnEmptyMentionQueryListsTheLatestItems) {
    make("/tasks", R"({"title":"First"})");
    make("/notes", R"({"title":"Second"})");
    // With no text to match, both items must come back whatever their titles and kinds. Their
    // order is not checked.
    auto call = session->run(session->container().read(mentionSearchProvider)->search(QString(), nullptr));
    ASSERT_TRUE(call->done && !call->error);
    EXPECT_EQ(call->get().size(), 2);
}

TEST_F(SearchFlows, ATagsContentsListItsTasksAndAnIdWithASlashReachesNoOtherRoute) {
    // The tag's id is chosen by the request, so the calls below can name "home" without reading it
    // from a reply.
    ASSERT_EQ(server.request("POST", "/tags", R"({"id":"home","name":"Home"})", account.accessToken).status, 201);
    const QString sweep = make("/tasks", R"({"title":"Sweep"})");
    make("/tasks", R"({"title":"Untagged"})");
    ASSERT_EQ(server.request("PUT", "/tags/task/" + sweep, R"({"tag_ids":["home"]})", account.accessToken).status, 200);
    auto call = session->run(repository()->getTagContents(QStringLiteral("home")));
    ASSERT_TRUE(call->done && !call->error);
    const TagContents contents = call->get();
    EXPECT_EQ(contents.tagName(), QStringLiteral("Home"));
    ASSERT_EQ(contents.tasks().size(), 1);
    EXPECT_EQ(contents.tasks()[0].name(), QStringLiteral("Sweep"));
    EXPECT_TRUE(contents.notes().isEmpty());

    // If the slashes of the first id went into the path unescaped, the dots could climb out of the
    // tag's route and reach the task list. It has to end in the same 404 as an id that simply does
    // not exist.
    for (const QString& id : {QStringLiteral("home/../../tasks"), QStringLiteral("nope")}) {
        auto other = session->run(repository()->getTagContents(id));
        ASSERT_TRUE(other->done);
        ASSERT_TRUE(other->error) << id.toStdString();
        // The call keeps its failure as an exception pointer, so it is rethrown to reach the
        // status code. An exception of another type leaves the test body and fails the test.
        try {
            std::rethrow_exception(other->error);
        } catch (const ApiError& error) {
            EXPECT_EQ(error.statusCode(), std::optional<int>(404)) << id.toStdString();
        }
    }
}

// A note as the app makes it: created with a title, its text saved as the editor's document, tagged through the
// note's tag set. A word of its text finds it, and its tag's page lists it.
TEST_F(SearchFlows, ANotesTextFindsItAndItsTagsPageListsIt) {
    const std::shared_ptr<NoteRepository> notes = session->container().read(noteRepositoryProvider);
    auto created = session->run(notes->createNote(CreateNoteRequest({.title = QStringLiteral("Standup")})));
    ASSERT_TRUE(created->done && !created->error);
    const QString noteId = created->get().id();
    // The text is turned into the editor's document, and the update sets no field besides that
    // document. A hit on one of its words therefore shows that the search reads text out of the
    // saved document.
    const auto editor = UnifiedEditorController::fromContent(QStringLiteral("Agreed on the quarterly budget"), {});
    auto saved = session->run(notes->updateNote(noteId, UpdateNoteRequest({.contentDelta = editor->toJsonString()})));
    ASSERT_TRUE(saved->done && !saved->error);
    // A second note without the searched word, so that the single hits below prove a match and not
    // just that one note exists.
    make("/notes", R"({"title":"Lunch"})");

    // The query's capital letter differs from the text, and the hit is listed under the note's
    // title, which does not contain the word.
    EXPECT_EQ(keyword(QStringLiteral("Quarterly")), QStringList{"note:Standup"});
    // The note holds "quarterly" but not the whole phrase "quarterly plans", so it is found here
    // by one word alone. This shows that word hits cover a note's text as well as its title.
    auto hybrid = session->run(
        repository()->hybridSearch(QStringLiteral("quarterly plans"), nullptr, false, QStringLiteral("active")));
    ASSERT_TRUE(hybrid->done && !hybrid->error);
    ASSERT_EQ(hybrid->get().results().size(), 1);
    EXPECT_EQ(hybrid->get().results()[0].id(), noteId);

    ASSERT_EQ(server.request("POST", "/tags", R"({"id":"work","name":"Work"})", account.accessToken).status, 201);
    const std::shared_ptr<TagRepository> tags = session->container().read(tagRepositoryProvider);
    auto tagged = session->run(tags->setNoteTags(noteId, {QStringLiteral("work")}));
    ASSERT_TRUE(tagged->done && !tagged->error);
    auto contents = session->run(repository()->getTagContents(QStringLiteral("work")));
    ASSERT_TRUE(contents->done && !contents->error);
    ASSERT_EQ(contents->get().notes().size(), 1);
    EXPECT_EQ(contents->get().notes()[0].id(), noteId);
    EXPECT_EQ(contents->get().notes()[0].name(), QStringLiteral("Standup"));
    EXPECT_TRUE(contents->get().tasks().isEmpty());
}

} // namespace
} // namespace korvella::testing
