/*
 * Runs the tag list, the tag mutations and the entity-tag cache together in one provider container
 * over a fake repository. The tests load a list of three tags, then refresh it, append to it or
 * create tags, and check both what the list shows and what reached the repository. A create goes
 * out with an id chosen on the client, and that id keeps a repeated create from listing the tag
 * twice. The last test joins the cache to the list, where cached ids become tags.
 */
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "features/tags/entity_tags_cache.h"
#include "features/tags/tag_mutations.h"
#include "features/tags/tag_providers.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/tag_fixtures.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::FakeTagRepository;
using test::makeTag;
using test::tagNames;

class TagState : public ::testing::Test {
protected:
    TagState() { repository->tags = {makeTag("a", "work"), makeTag("b", "home"), makeTag("c", "errands")}; }

    // The list arrives after the first read, as a server's answer does.
    void load() {
        repository->holdLoad = true;
        // The read starts before the answer is released, so the provider has to wait for the list
        // instead of finding it ready at once.
        auto loaded = container.future(tagsProvider);
        repository->held.resolve();
        runSync(std::move(loaded));
        ASSERT_EQ(listed(), (QStringList{"work", "home", "errands"}));
    }
    TagsNotifier& tags() { return container.read(tagsProvider.notifier()); }
    TagMutationsNotifier& mutations() { return container.read(tagMutationsProvider.notifier()); }
    QStringList listed() { return tagNames(tags().currentList()); }

    std::shared_ptr<FakeTagRepository> repository = std::make_shared<FakeTagRepository>();
    // Declared before the container, which is given a pointer to it, and so destroyed after it.
    // The fixed time lets a test compare a creation time exactly.
    ManualClock clock{DateTime::utc(2026, 3, 9, 12)};
    ProviderContainer container{tagRepositoryProvider.overrideWithValue(repository),
                                tagClockProvider.overrideWithValue(&clock)};
};

TEST_F(TagState, ASilentRefreshOfAnEqualListNotifiesNobodyAndAFailedOneKeepsTheList) {
    load();
    int notified = 0;
    auto sub = container.listen(tagsProvider, [&notified](const auto&) { ++notified; });
    EXPECT_TRUE(runSync(tags().silentRefresh()));
    // Flushed before the count is checked, so that a notification still pending would be counted.
    container.flush();
    EXPECT_EQ(notified, 0);

    repository->failLoad = true;
    // The capture has to start before the failing refresh, which returns false instead of throwing
    // and leaves its reason in the log.
    test::ScopedLogCapture log;
    EXPECT_FALSE(runSync(tags().silentRefresh()));
    container.flush();
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(listed(), (QStringList{"work", "home", "errands"}));
    EXPECT_TRUE(log.containsPart(QStringLiteral("[TagsNotifier] Silent refresh failed: ")));

    repository->failLoad = false;
    repository->tags.append(makeTag("d", "later"));
    EXPECT_TRUE(runSync(tags().silentRefresh()));
    EXPECT_EQ(listed(), (QStringList{"work", "home", "errands", "later"}));
}

TEST_F(TagState, ASilentRefreshReplacesAFailedLoad) {
    repository->failLoad = true;
    EXPECT_ANY_THROW(runSync(container.future(tagsProvider)));
    ASSERT_TRUE(container.read(tagsProvider).hasError());
    repository->failLoad = false;
    EXPECT_TRUE(runSync(tags().silentRefresh()));
    EXPECT_EQ(listed(), (QStringList{"work", "home", "errands"}));
}

// F20: a refresh that lands while a create is on its way brings the new tag first; the append then adds nothing.
TEST_F(TagState, AppendSkipsAnIdTheListHoldsAndTurnsAFailedLoadIntoData) {
    load();
    tags().appendTag(makeTag("b", "home"));
    EXPECT_EQ(listed(), (QStringList{"work", "home", "errands"}));

    // A second container, since the fixture's has already loaded its list. The lambda is called on
    // the spot, so the repository is set to fail before a provider can read from it. With no
    // earlier list to keep, the appended tag becomes the whole list.
    ProviderContainer failed{tagRepositoryProvider.overrideWithValue([] {
        auto r = std::make_shared<FakeTagRepository>();
        r->failLoad = true;
        return r;
    }())};
    EXPECT_ANY_THROW(runSync(failed.future(tagsProvider)));
    failed.read(tagsProvider.notifier()).appendTag(makeTag("n", "new"));
    const auto& state = failed.read(tagsProvider);
    ASSERT_TRUE(state.hasValue());
    EXPECT_FALSE(state.hasError());
    EXPECT_EQ(tagNames(*state.valuePtr()), QStringList{"new"});
}

struct TagCreateCase {
    const char* name;
    FakeTagRepository::Outcome outcome;
    bool throws;
    QStringList listedAfter;
    bool remembered; // put into the cache as sent, for an offline start
};

// TagState already brings in testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CreateTagFlow : public TagState, public ::testing::WithParamInterface<TagCreateCase> {};

TEST_P(CreateTagFlow, SendsAClientIdAndListsTheTagUnlessTheCreateFailed) {
    const TagCreateCase& c = GetParam();
    load();
    repository->createOutcome = c.outcome;
    std::optional<Tag> created;
    bool threw = false;
    try {
        // The request has no id, so the one checked below must come from createTag.
        created = runSync(mutations().createTag(CreateTagRequest({.name = QStringLiteral("Errands 2")})));
    } catch (const ApiError&) {
        threw = true;
    }
    EXPECT_EQ(threw, c.throws) << c.name;
    ASSERT_EQ(repository->sentCreates.size(), 1);
    const CreateTagRequest& sent = repository->sentCreates[0];
    ASSERT_TRUE(sent.id().has_value());
    // fromString() gives a null QUuid for text it cannot parse, so this proves the id has the form
    // of a UUID.
    EXPECT_FALSE(QUuid::fromString(*sent.id()).isNull()) << sent.id()->toStdString();
    EXPECT_EQ(sent.toJson().dump(),
              R"({"id":")" + sent.id()->toStdString() + R"(","name":"Errands 2","color":null,"icon":null})");
    EXPECT_EQ(listed(), c.listedAfter) << c.name;
    if (created) {
        EXPECT_EQ(created->id(), *sent.id());
        EXPECT_EQ(created->name(), QStringLiteral("Errands 2"));
    }
    // An ASSERT, because the next check reads the first remembered tag.
    ASSERT_EQ(!repository->remembered.isEmpty(), c.remembered) << c.name;
    if (c.remembered) {
        EXPECT_EQ(repository->remembered[0].createdAt(), clock.nowUtc());
    }
}

// Test names cannot hold spaces, as "queued offline" does, so the cases are named by index, case0
// to case2, and the checks print the label.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, CreateTagFlow,
    ::testing::Values(
        TagCreateCase{
            "accepted", FakeTagRepository::Outcome::succeed, false, {"work", "home", "errands", "Errands 2"}, false},
        // F10: queued offline is made; the user has no reason to try again and make a second.
        TagCreateCase{"queued offline",
                      FakeTagRepository::Outcome::queued,
                      false,
                      {"work", "home", "errands", "Errands 2"},
                      true},
        TagCreateCase{"refused", FakeTagRepository::Outcome::fail, true, {"work", "home", "errands"}, false}),
    [](const ::testing::TestParamInfo<TagCreateCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(TagState, ACreateSentAgainKeepsTheIdItWasGiven) {
    load();
    const CreateTagRequest request({.id = QStringLiteral("fixed-1"), .name = QStringLiteral("x")});
    runSync(mutations().createTag(request));
    // The repeat does reach the repository, with the same id, but the list already holds that id
    // and so still shows one "x".
    runSync(mutations().createTag(request));
    ASSERT_EQ(repository->sentCreates.size(), 2);
    EXPECT_EQ(repository->sentCreates[1].id(), QStringLiteral("fixed-1"));
    EXPECT_EQ(listed().count(QStringLiteral("x")), 1);
}

TEST_F(TagState, ResolvingADraftCreatesItAndAKnownTagIsKept) {
    load();
    EXPECT_EQ(runSync(mutations().resolveTag(makeTag("b", "home"))).id(), QStringLiteral("b"));
    EXPECT_TRUE(repository->sentCreates.isEmpty());
    const Tag made = runSync(mutations().resolveTag(draftTag(QStringLiteral("Garden"), clock.nowUtc())));
    ASSERT_EQ(repository->sentCreates.size(), 1);
    EXPECT_EQ(repository->sentCreates[0].name(), QStringLiteral("Garden"));
    EXPECT_EQ(repository->sentCreates[0].color(), std::nullopt);
    EXPECT_EQ(repository->sentCreates[0].icon(), std::nullopt);
    EXPECT_FALSE(made.id().isEmpty());
    const QStringList selected = withTagSelected({QStringLiteral("b")}, made.id());
    EXPECT_EQ(selected, (QStringList{QStringLiteral("b"), made.id()}));
    // Selecting a tag that is already in the set changes neither its members nor their order.
    EXPECT_EQ(withTagSelected(selected, QStringLiteral("b")), selected);
}

TEST_F(TagState, ATasksTagsFollowTheTagListsOrderAndIgnoreUnknownIds) {
    load();
    EXPECT_TRUE(container.read(cachedEntityTagIdsProvider({QStringLiteral("task"), QStringLiteral("T")})).isEmpty());
    EXPECT_TRUE(container.read(entityTagsFromCacheProvider(QStringLiteral("T"))).isEmpty());
    // The entry keeps its ids as written, "gone" included. Turning them into tags follows the tag
    // list: a (work) comes before b (home), and "gone" matches no tag and is left out. Both
    // providers were read empty above, so they must also notice this write.
    container.read(entityTagsCacheProvider.notifier())
        .setEntry(QStringLiteral("task:T"), {QStringLiteral("b"), QStringLiteral("gone"), QStringLiteral("a")});
    EXPECT_EQ(container.read(cachedEntityTagIdsProvider({QStringLiteral("task"), QStringLiteral("T")})),
              (QStringList{"b", "gone", "a"}));
    EXPECT_EQ(tagNames(container.read(entityTagsFromCacheProvider(QStringLiteral("T")))),
              (QStringList{"work", "home"}));
}

} // namespace
} // namespace korvella
