// The task and note lists bring each record's tag ids, so the entity-tag cache knows an item's tags after a start;
// a list read never undoes a tag write made here after it began, nor one still queued offline.
#include "features/notes/notes_notifier.h"
#include "features/tags/entity_tags_cache.h"
#include "features/tags/tag_mutations.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/tasks_notifier.h"
#include "support/note_fixtures.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/tag_fixtures.h"
#include "support/task_fixtures.h"

#include <gtest/gtest.h>

#include <optional>

namespace korvella {
namespace {

using test::FakeTagRepository;
using test::FakeTransport;

Json idsJson(const QStringList& ids) {
    Json out = Json::array();
    for (const QString& id : ids)
        out.push_back(id.toStdString());
    return out;
}

// {"tasks": [...]}: each (id, tag ids); none leaves the member out, as an older server would.
Json taskList(const std::vector<std::pair<const char*, std::optional<QStringList>>>& tasks) {
    Json list = Json::array();
    for (const auto& [id, tags] : tasks) {
        Json task = test::taskJson(QString::fromUtf8(id));
        if (tags)
            task["tag_ids"] = idsJson(*tags);
        list.push_back(std::move(task));
    }
    return Json{{"tasks", std::move(list)}};
}

class EntityTagSeeding : public ::testing::Test {
protected:
    std::optional<QStringList> entry(const QString& key) {
        const EntityTagMap& map = container.read(entityTagsCacheProvider);
        const auto it = map.constFind(key);
        return it == map.cend() ? std::nullopt : std::optional<QStringList>(*it);
    }
    TasksNotifier& tasks() { return container.read(tasksProvider.notifier()); }
    TagMutationsNotifier& tags() { return container.read(tagMutationsProvider.notifier()); }
    void load(Json answer) {
        rig.transport->script({FakeTransport::answer(200, std::move(answer))});
        runSync(container.future(tasksProvider));
    }
    // The next list request waits until the test answers it.
    void holdLists() {
        rig.transport->setHandler([this](const HttpRequest&) { return held.wait(); });
    }

    test::TaskRepositoryRig rig;
    std::shared_ptr<FakeTagRepository> tagServer = std::make_shared<FakeTagRepository>();
    test::PendingResult<HttpResponse> held;
    ProviderContainer container{taskRepositoryProvider.overrideWithValue(rig.repository),
                                tagRepositoryProvider.overrideWithValue(tagServer)};
};

TEST_F(EntityTagSeeding, AListBringsEachTasksTagsSoTaggingKeepsTheOthers) {
    load(taskList({{"a", QStringList{"x", "y"}}, {"b", QStringList{}}, {"old", std::nullopt}}));
    EXPECT_EQ(entry(QStringLiteral("task:a")), (QStringList{"x", "y"}));
    EXPECT_EQ(entry(QStringLiteral("task:b")), QStringList{});
    EXPECT_EQ(entry(QStringLiteral("task:old")), std::nullopt) << "an answer without a list says nothing";

    // The tags are known: adding one sends the whole set, and nothing was loaded one task at a time.
    auto known = container.read(cachedEntityTagIdsProvider({QStringLiteral("task"), QStringLiteral("a")}));
    runSync(tags().setTaskTags(QStringLiteral("a"), withTagSelected(known, QStringLiteral("z"))));
    EXPECT_EQ(tagServer->taskTags.value(QStringLiteral("a")), (QStringList{"x", "y", "z"}));
    EXPECT_TRUE(tagServer->tagIdLoads.isEmpty());

    // A task the answer said nothing about is still loaded before it is written.
    tagServer->taskTags.insert(QStringLiteral("old"), {QStringLiteral("kept")});
    runSync(tags().setTaskTags(QStringLiteral("old"), {QStringLiteral("new")}));
    EXPECT_EQ(tagServer->taskTags.value(QStringLiteral("old")), (QStringList{"kept", "new"}));
}

TEST_F(EntityTagSeeding, AListReadKeepsWhatWasWrittenAfterItBeganAndTakesLaterChanges) {
    load(taskList({{"a", QStringList{"x"}}}));

    // The refresh left before the write: its answer still holds the old set.
    holdLists();
    auto refreshing = tasks().silentRefresh();
    runSync(tags().setTaskTags(QStringLiteral("a"), {QStringLiteral("x"), QStringLiteral("mine")}));
    held.resolve(FakeTransport::answer(200, taskList({{"a", QStringList{"x"}}})));
    EXPECT_TRUE(runSync(std::move(refreshing)));
    EXPECT_EQ(entry(QStringLiteral("task:a")), (QStringList{"x", "mine"}));

    // One that left after the write was answered carries the server's set, another device's change included.
    rig.transport->setHandler({});
    rig.transport->script({FakeTransport::answer(200, taskList({{"a", QStringList{"theirs"}}}))});
    EXPECT_TRUE(runSync(tasks().silentRefresh()));
    EXPECT_EQ(entry(QStringLiteral("task:a")), QStringList{"theirs"});
}

TEST_F(EntityTagSeeding, AWriteQueuedOfflineOutlivesTheListsThatDoNotHoldItYet) {
    load(taskList({{"a", QStringList{"x"}}}));
    tagServer->tagSetOutcome = FakeTagRepository::Outcome::queued;
    runSync(tags().setTaskTags(QStringLiteral("a"), {QStringLiteral("x"), QStringLiteral("offline")}));
    rig.transport->script({FakeTransport::answer(200, taskList({{"a", QStringList{"x"}}}))});
    EXPECT_TRUE(runSync(tasks().silentRefresh()));
    EXPECT_EQ(entry(QStringLiteral("task:a")), (QStringList{"x", "offline"}));
}

TEST_F(EntityTagSeeding, ACachedListFillsOnlyWhatTheCacheDoesNotKnow) {
    EntityTagsCache& cache = container.read(entityTagsCacheProvider.notifier());
    cache.adoptLoaded(QStringLiteral("task:a"), {QStringLiteral("server")}, cache.mark());
    const Task a = test::makeTask(QStringLiteral("a")).copyWith({.tagIds = QStringList{QStringLiteral("stale")}});
    const Task b = test::makeTask(QStringLiteral("b")).copyWith({.tagIds = QStringList{QStringLiteral("cached")}});
    seedEntityTags(container, QStringLiteral("task"), QList<Task>{a, b}, cache.mark(), false);
    EXPECT_EQ(entry(QStringLiteral("task:a")), QStringList{"server"});
    EXPECT_EQ(entry(QStringLiteral("task:b")), QStringList{"cached"});

    // A read that began before a sign-out puts nothing into the next user's cache.
    const quint64 before = cache.mark();
    container.invalidate(entityTagsCacheProvider);
    seedEntityTags(container, QStringLiteral("task"), QList<Task>{b}, before, true);
    EXPECT_EQ(entry(QStringLiteral("task:b")), std::nullopt);
}

// The note list seeds "note:" keys; the note tag picker's save goes through PUT /tags/note/<id>.
class NoteTagSeeding : public ::testing::Test {
protected:
    NoteTagSeeding() {
        transport->setHandler([this](const HttpRequest& request) { return serve(request); });
    }

    QCoro::Task<HttpResponse> serve(HttpRequest request) {
        if (request.pathPart() == QLatin1String("/notes")) {
            Json list = Json::array();
            for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
                Json note = test::noteJson(it.key());
                note["tag_ids"] = idsJson(it.value());
                list.push_back(std::move(note));
            }
            co_return FakeTransport::answer(200, Json{{"notes", std::move(list)}, {"has_more", false}});
        }
        sent.append(request);
        co_return FakeTransport::answer(200, Json::object());
    }
    std::optional<QStringList> entry(const QString& key) {
        const EntityTagMap& map = container.read(entityTagsCacheProvider);
        const auto it = map.constFind(key);
        return it == map.cend() ? std::nullopt : std::optional<QStringList>(*it);
    }

    QMap<QString, QStringList> listed;
    QList<HttpRequest> sent;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<ApiClient> client =
        std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport);
    ProviderContainer container{noteRepositoryProvider.overrideWithValue(std::make_shared<NoteRepository>(client)),
                                tagRepositoryProvider.overrideWithValue(std::make_shared<TagRepository>(client))};
};

TEST_F(NoteTagSeeding, TheListSeedsNoteKeysAndAPickedSetIsSentWhole) {
    listed.insert(QStringLiteral("n1"), {QStringLiteral("a"), QStringLiteral("b")});
    runSync(container.future(notesProvider));
    EXPECT_EQ(entry(QStringLiteral("note:n1")), (QStringList{"a", "b"}));

    auto& tags = container.read(tagMutationsProvider.notifier());
    EXPECT_EQ(runSync(tags.ensureNoteTagIdsLoaded(QStringLiteral("n1"))), (QStringList{"a", "b"}));
    runSync(tags.setNoteTags(QStringLiteral("n1"), {QStringLiteral("b"), QStringLiteral("c")}));
    ASSERT_EQ(sent.size(), 1) << "the list's ids were trusted: no GET before the write";
    EXPECT_EQ(sent.at(0).method, QStringLiteral("PUT"));
    EXPECT_EQ(sent.at(0).path, QStringLiteral("/tags/note/n1"));
    EXPECT_EQ((*sent.at(0).data)["tag_ids"], Json::array({"b", "c"}));
    EXPECT_EQ(entry(QStringLiteral("note:n1")), (QStringList{"b", "c"}));
}

} // namespace
} // namespace korvella
