#include "core/async/cancelled_error.h"
#include "core/state/provider_container.h"
#include "features/filters/filter_editor_sheet.h"
#include "features/filters/filter_providers.h"
#include "support/filter_repository_rig.h"
#include "support/held_requests.h"
#include "support/log_capture.h"
#include "support/pump_until.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::FakeTransport;
using test::FilterRepositoryRig;
using test::pinnedFilterJson;
using test::pinnedFilterListJson;

QStringList filterIdsOf(const QList<PinnedFilter>& filters) {
    QStringList ids;
    for (const PinnedFilter& filter : filters)
        ids << filter.id();
    return ids;
}

QStringList cachedFilterIds(EntityCache& cache) {
    QStringList ids;
    for (const Json& entry : runSync(cache.read(QStringLiteral("filter"))))
        ids << QString::fromStdString(entry.value("id", std::string()));
    return ids;
}

// ---- the list read: answer shapes ----------------------------------------------------------------

struct FilterShapeCase {
    const char* name;
    Json answer;
    QStringList expected; // the list read, or empty when the read fails
    bool fails;
    QStringList cachedAfter;
};

class FilterListShapes : public ::testing::TestWithParam<FilterShapeCase> {};

TEST_P(FilterListShapes, ReadTheTwoListFormsAndRefuseTheRest) {
    FilterRepositoryRig rig;
    runSync(rig.cache.putAll(QStringLiteral("filter"), {pinnedFilterJson(QStringLiteral("old"))}));
    rig.transport->script({FakeTransport::answer(200, GetParam().answer)});
    if (GetParam().fails) {
        try {
            runSync(rig.repository->getFilters());
            ADD_FAILURE() << "the answer must not read";
        } catch (const ApiError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Invalid response format: expected list of filters"));
        }
    } else {
        EXPECT_EQ(filterIdsOf(runSync(rig.repository->getFilters())), GetParam().expected);
    }
    runSync(rig.cache.whenWritesSettle());
    EXPECT_EQ(cachedFilterIds(rig.cache), GetParam().cachedAfter);
    ASSERT_EQ(rig.transport->sent.size(), 1);
    EXPECT_EQ(rig.transport->sent[0].method, QStringLiteral("GET"));
    EXPECT_EQ(rig.transport->sent[0].path, QStringLiteral("/filters"));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FilterListShapes,
    ::testing::Values(
        FilterShapeCase{
            "object", Json{{"filters", pinnedFilterListJson({"f2", "f1"})}}, {"f2", "f1"}, false, {"f2", "f1"}},
        FilterShapeCase{"bareList", pinnedFilterListJson({"f2", "f1"}), {"f2", "f1"}, false, {"f2", "f1"}},
        FilterShapeCase{"noBodyKeepsTheCache", Json(nullptr), {"old"}, false, {"old"}},
        FilterShapeCase{"objectWithoutFilters", Json{{"items", Json::array()}}, {}, true, {"old"}},
        FilterShapeCase{"filtersNotAList", Json{{"filters", "f1"}}, {}, true, {"old"}},
        FilterShapeCase{"aNumber", Json(7), {}, true, {"old"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FilterRepositoryFallback, AFailedReadFallsBackToTheCacheOnlyWhenItHoldsFilters) {
    FilterRepositoryRig cached;
    runSync(
        cached.cache.putAll(QStringLiteral("filter"), pinnedFilterListJson({"a", "b", "c"}).get<std::vector<Json>>()));
    cached.transport->script({TransportFailureKind::connectionError});
    const CachedListRead<PinnedFilter> read = runSync(cached.repository->readFilters());
    EXPECT_EQ(filterIdsOf(read.items), (QStringList{"a", "b", "c"}));
    EXPECT_FALSE(read.fromServer);

    FilterRepositoryRig empty;
    empty.transport->script({TransportFailureKind::connectionError});
    EXPECT_THROW(runSync(empty.repository->readFilters()), ApiError);
}

// One filter "f<n>", the server's list for its `n`th request.
Json heldFilterList(int n) {
    return Json{{"filters", Json::array({pinnedFilterJson(QStringLiteral("f%1").arg(n))})}};
}

// The list's build and the sync's refresh at start: reads that overlap share one request and its answer, a caller
// whose token was cancelled still ends with its CancelledError, and a read after the shared one ended asks again.
TEST(FilterReadsShared, OverlappingReadsSendOneRequestAndACancelledCallerStillEnds) {
    FilterRepositoryRig rig;
    auto held = std::make_shared<test::HeldRequests>();
    test::HeldRequests::install(*rig.transport, held, &heldFilterList);
    const auto token = CancelToken::create();
    QCoro::Task<CachedListRead<PinnedFilter>> first = rig.repository->readFilters();
    QCoro::Task<CachedListRead<PinnedFilter>> cancelled = rig.repository->readFilters(token);
    QCoro::Task<QList<PinnedFilter>> third = rig.repository->getFilters();
    token->cancel(QStringLiteral("the screen left"));
    held->release(1);
    const CachedListRead<PinnedFilter> read = runSync(std::move(first));
    EXPECT_TRUE(read.fromServer);
    EXPECT_EQ(filterIdsOf(read.items), QStringList{"f1"});
    EXPECT_EQ(filterIdsOf(runSync(std::move(third))), QStringList{"f1"});
    EXPECT_THROW(runSync(std::move(cancelled)), CancelledError);
    EXPECT_EQ(rig.transport->countFor(QStringLiteral("/filters")), 1);
    runSync(rig.cache.whenWritesSettle());
    EXPECT_EQ(cachedFilterIds(rig.cache), QStringList{"f1"});

    held->release(2);
    EXPECT_EQ(filterIdsOf(runSync(rig.repository->getFilters())), QStringList{"f2"});
    EXPECT_THROW(runSync(rig.repository->readFilters(token)), CancelledError) << "cancelled before: nothing is sent";
    EXPECT_EQ(rig.transport->countFor(QStringLiteral("/filters")), 2);
}

// After a change of user a read does not join the earlier user's, and that one's answer, coming last, is not
// stored in the next user's cache.
TEST(FilterReadsShared, AReadForTheNextUserIsItsOwnAndTheEarlierAnswerIsNotStoredForIt) {
    FilterRepositoryRig rig;
    auto held = std::make_shared<test::HeldRequests>();
    test::HeldRequests::install(*rig.transport, held, &heldFilterList);
    QCoro::Task<QList<PinnedFilter>> earlier = rig.repository->getFilters();
    ASSERT_TRUE(test::pumpUntil([&held] { return held->served() == 1; }));
    rig.cache.setUser(QStringLiteral("u2"));
    QCoro::Task<QList<PinnedFilter>> later = rig.repository->getFilters();
    ASSERT_TRUE(test::pumpUntil([&held] { return held->served() == 2; })) << "the next user's read is its own";
    held->release(2);
    EXPECT_EQ(filterIdsOf(runSync(std::move(later))), QStringList{"f2"});
    held->release(1);
    EXPECT_EQ(filterIdsOf(runSync(std::move(earlier))), QStringList{"f1"});
    runSync(rig.cache.whenWritesSettle());
    EXPECT_EQ(cachedFilterIds(rig.cache), QStringList{"f2"});
}

TEST(FilterRepositoryDefaults, OnlyABareListOrNoBodyReads) {
    const std::vector<std::pair<Json, std::optional<QStringList>>> answers = {
        {pinnedFilterListJson({"d1", "d2"}), QStringList{"d1", "d2"}},
        {Json(nullptr), QStringList{}},
        {Json{{"filters", pinnedFilterListJson({"d1"})}}, std::nullopt},
    };
    for (const auto& [answer, expected] : answers) {
        FilterRepositoryRig rig;
        rig.transport->script({FakeTransport::answer(201, answer)});
        if (expected) {
            EXPECT_EQ(filterIdsOf(runSync(rig.repository->createDefaultFilters())), *expected);
        } else {
            EXPECT_THROW(runSync(rig.repository->createDefaultFilters()), ApiError);
        }
        ASSERT_EQ(rig.transport->sent.size(), 1);
        EXPECT_EQ(rig.transport->sent[0].method, QStringLiteral("POST"));
        EXPECT_EQ(rig.transport->sent[0].path, QStringLiteral("/filters/defaults"));
        EXPECT_FALSE(rig.transport->sent[0].data.has_value() && !rig.transport->sent[0].data->is_null());
    }
}

TEST(FilterRepositoryPaths, AnIdIsOnePathSegment) {
    FilterRepositoryRig rig;
    rig.transport->script({FakeTransport::answer(204)});
    runSync(rig.repository->deleteFilter(QStringLiteral("../tags/x?y")));
    ASSERT_EQ(rig.transport->sent.size(), 1);
    EXPECT_EQ(rig.transport->sent[0].path, QStringLiteral("/filters/..%2Ftags%2Fx%3Fy"));
}

// ---- the list state ------------------------------------------------------------------------------

class FilterListState : public ::testing::Test {
protected:
    explicit FilterListState(ConnectivityStatus status = ConnectivityStatus::online)
        : rig(status) {}
    void serve(std::function<HttpResponse(const HttpRequest&)> answer) {
        m_answer = std::move(answer);
        rig.transport->setHandler([this](const HttpRequest& request) { return handle(request); });
    }
    QCoro::Task<HttpResponse> handle(HttpRequest request) {
        paths << request.method + QLatin1Char(' ') + request.path;
        co_return m_answer(request);
    }
    ProviderContainer& make() {
        container = std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride>{filterRepositoryProvider.overrideWithValue(rig.repository)});
        return *container;
    }
    QList<PinnedFilter> load() { return runSync(container->future(pinnedFiltersProvider)); }
    PinnedFiltersNotifier& list() { return container->read(pinnedFiltersProvider.notifier()); }
    FilterMutations& mutations() { return container->read(filterMutationsProvider.notifier()); }

    FilterRepositoryRig rig;
    QStringList paths;
    std::function<HttpResponse(const HttpRequest&)> m_answer;
    std::unique_ptr<ProviderContainer> container;
};

TEST_F(FilterListState, AnEmptyAccountGetsItsDefaultsOnceAndASecondEmptyAnswerStaysEmpty) {
    int defaultsAsked = 0;
    serve([&defaultsAsked](const HttpRequest& request) {
        if (request.path == QLatin1String("/filters/defaults"))
            return FakeTransport::answer(201,
                                         ++defaultsAsked == 1 ? pinnedFilterListJson({"d1", "d2"}) : Json::array());
        return FakeTransport::answer(200, Json{{"filters", Json::array()}});
    });
    make();
    EXPECT_EQ(filterIdsOf(load()), (QStringList{"d1", "d2"}));
    EXPECT_EQ(paths, (QStringList{"GET /filters", "POST /filters/defaults"}));
    container->invalidate(pinnedFiltersProvider);
    EXPECT_TRUE(load().isEmpty());
    EXPECT_EQ(defaultsAsked, 2);
}

// The change feed's re-read: only the server's answer counts as taken in, so a read that fell back to the cache
// asks again; a refresh that brought a filter before its create's answer leaves it listed once.
TEST_F(FilterListState, ASilentRefreshTakesInOnlyTheServersAnswer) {
    Json served = pinnedFilterListJson({"f1"});
    int status = 200;
    serve([&](const HttpRequest& request) {
        if (request.method == QLatin1String("POST"))
            return FakeTransport::answer(201, pinnedFilterListJson({"f2"})[0]);
        return FakeTransport::answer(status, status == 200 ? Json{{"filters", served}} : Json());
    });
    make();
    EXPECT_EQ(filterIdsOf(load()), QStringList{"f1"});

    served = pinnedFilterListJson({"f1", "f2"});
    EXPECT_TRUE(runSync(list().silentRefresh()));
    EXPECT_EQ(filterIdsOf(list().currentList()), (QStringList{"f1", "f2"}));

    status = 500;
    EXPECT_FALSE(runSync(list().silentRefresh())) << "the cached list is no answer";
    EXPECT_EQ(filterIdsOf(list().currentList()), (QStringList{"f1", "f2"}));
    EXPECT_FALSE(container->read(pinnedFiltersProvider).hasError());

    status = 200;
    runSync(mutations().createFilter(CreatePinnedFilterRequest({.name = QStringLiteral("Two")})));
    EXPECT_EQ(filterIdsOf(list().currentList()), (QStringList{"f1", "f2"}));
}

class OfflineFilterListState : public FilterListState {
protected:
    OfflineFilterListState()
        : FilterListState(ConnectivityStatus::offline) {}
};

TEST_F(OfflineFilterListState, AnEmptyCacheOfflineAsksForNoDefaults) {
    serve([](const HttpRequest&) { return FakeTransport::answer(500); });
    make();
    EXPECT_TRUE(load().isEmpty());
    EXPECT_TRUE(paths.isEmpty()) << "offline, nothing is sent or queued";
    EXPECT_FALSE(container->read(pinnedFiltersProvider).hasError());
}

TEST_F(FilterListState, ATransportFailureWithoutCacheIsTheErrorState) {
    rig.transport->script({TransportFailureKind::connectionError});
    make();
    EXPECT_THROW(load(), ApiError);
    EXPECT_TRUE(container->read(pinnedFiltersProvider).hasError());
}

// ---- writes ----------------------------------------------------------------------------------------

enum class FilterWriteOutcome { accepted, queued, refused };

struct FilterUpdateCase {
    const char* name;
    FilterWriteOutcome outcome;
    std::optional<QString> sentColor;   // none: absent
    QString listedName;                 // what the list shows afterwards
    std::optional<QString> listedColor; // and its colour
    bool throws;
};

class FilterUpdate : public FilterListState, public ::testing::WithParamInterface<FilterUpdateCase> {};

TEST_P(FilterUpdate, ShowsTheChangeAtOnceAndKeepsOrRestoresIt) {
    const FilterUpdateCase& c = GetParam();
    QString nameWhileSending;
    serve([this, &c, &nameWhileSending](const HttpRequest& request) {
        if (request.method == QLatin1String("GET"))
            return FakeTransport::answer(
                200, Json{{"filters",
                           Json::array({pinnedFilterJson("f0", "Zero"), pinnedFilterJson("f1", "Old", "#EF4444")})}});
        nameWhileSending = list().currentList().value(1).name();
        if (c.outcome == FilterWriteOutcome::queued)
            throw test::filterQueuedFailure(request);
        if (c.outcome == FilterWriteOutcome::refused)
            return FakeTransport::answer(500, Json{{"message", "Server error"}});
        Json answer = pinnedFilterJson("f1", "New");
        answer["color"] = request.data->at("color");
        return FakeTransport::answer(200, answer);
    });
    make();
    load();
    UpdatePinnedFilterRequest::Fields f;
    f.name = QStringLiteral("New");
    f.color = c.sentColor;
    f.criteria = FilterCriteria();
    bool threw = false;
    try {
        runSync(mutations().updateFilter(QStringLiteral("f1"), UpdatePinnedFilterRequest(std::move(f))));
    } catch (const ApiError&) {
        threw = true;
    }
    EXPECT_EQ(threw, c.throws);
    EXPECT_EQ(nameWhileSending, QStringLiteral("New"));
    const QList<PinnedFilter> after = list().currentList();
    EXPECT_EQ(filterIdsOf(after), (QStringList{"f0", "f1"})) << "the filter keeps its place";
    EXPECT_EQ(after[1].name(), c.listedName);
    EXPECT_EQ(after[1].color(), c.listedColor);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, FilterUpdate,
    ::testing::Values(FilterUpdateCase{"acceptedTakesTheAnswer", FilterWriteOutcome::accepted,
                                       QStringLiteral("#10B981"), "New", QStringLiteral("#10B981"), false},
                      FilterUpdateCase{"queuedKeepsTheColourWhenNoneIsSent", FilterWriteOutcome::queued, std::nullopt,
                                       "New", QStringLiteral("#EF4444"), false},
                      FilterUpdateCase{"queuedClearsTheColourForEmptyText", FilterWriteOutcome::queued, QString(),
                                       "New", std::nullopt, false},
                      FilterUpdateCase{"refusedPutsTheOldFilterBack", FilterWriteOutcome::refused,
                                       QStringLiteral("#10B981"), "Old", QStringLiteral("#EF4444"), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilterListState, ACreateQueuedOfflineIsListedUnderTheIdItWasSentWith) {
    std::optional<Json> sent;
    serve([&sent](const HttpRequest& request) {
        if (request.method == QLatin1String("GET"))
            return FakeTransport::answer(200, pinnedFilterListJson({"f0"}));
        sent = request.data;
        throw test::filterQueuedFailure(request);
    });
    make();
    load();
    CreatePinnedFilterRequest::Fields f;
    f.name = QStringLiteral("Waiting");
    FilterCriteria::Fields criteria;
    criteria.completionStatus = CompletionStatus::all;
    f.criteria = FilterCriteria(std::move(criteria));
    const PinnedFilter created = runSync(mutations().createFilter(CreatePinnedFilterRequest(std::move(f))));
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(QString::fromStdString(sent->at("id").get<std::string>()), created.id());
    EXPECT_EQ(sent->at("name"), "Waiting");
    EXPECT_TRUE(sent->at("icon").is_null());
    EXPECT_EQ(filterIdsOf(list().currentList()), (QStringList{"f0", created.id()}));
}

TEST_F(FilterListState, ARefusedCreateAddsNothing) {
    serve([](const HttpRequest& request) {
        if (request.method == QLatin1String("GET"))
            return FakeTransport::answer(200, pinnedFilterListJson({"f0"}));
        return FakeTransport::answer(400, Json{{"message", "name must be non-empty text"}});
    });
    make();
    load();
    CreatePinnedFilterRequest::Fields f;
    f.name = QStringLiteral("x");
    EXPECT_THROW(runSync(mutations().createFilter(CreatePinnedFilterRequest(std::move(f)))), ApiError);
    EXPECT_EQ(filterIdsOf(list().currentList()), (QStringList{"f0"}));
}

TEST_F(FilterListState, ARefusedDeletePutsTheFilterBackAtItsPlaceAndLeavesTheActiveFilterCleared) {
    serve([](const HttpRequest& request) {
        if (request.method == QLatin1String("GET"))
            return FakeTransport::answer(200, pinnedFilterListJson({"f0", "f1", "f2"}));
        return FakeTransport::answer(500, Json{{"message", "Server error"}});
    });
    make();
    load();
    container->read(activePinnedFilterIdProvider.notifier()).setState(QStringLiteral("f1"));
    container->read(activeFilterProvider.notifier()).setState(FilterCriteria());
    EXPECT_THROW(runSync(mutations().deleteFilter(QStringLiteral("f1"))), ApiError);
    EXPECT_EQ(filterIdsOf(list().currentList()), (QStringList{"f0", "f1", "f2"}));
    EXPECT_FALSE(container->read(activePinnedFilterIdProvider).has_value());
    EXPECT_FALSE(container->read(activeFilterProvider).has_value());
}

TEST_F(FilterListState, DeletingAnUnlistedFilterSendsNothing) {
    serve([](const HttpRequest&) { return FakeTransport::answer(200, pinnedFilterListJson({"f0"})); });
    make();
    load();
    runSync(mutations().deleteFilter(QStringLiteral("nope")));
    EXPECT_EQ(paths, QStringList{"GET /filters"});
}

// ---- the editor's requests -----------------------------------------------------------------------

TEST(FilterEditorRequests, AnEditKeepsWhatTheFormCannotShow) {
    Json stored = pinnedFilterJson(QStringLiteral("f1"), QStringLiteral("Trip"), QStringLiteral("#3B82F6"));
    stored["icon"] = "flight";
    stored["sort_order"] = 7;
    stored["criteria"]["due_date_range"] =
        Json{{"start", "2026-03-01T00:00:00.000Z"}, {"end", "2026-03-09T00:00:00.000Z"}};
    stored["criteria"]["priorities"] = Json::array({"high"});
    const PinnedFilter filter = PinnedFilter::fromJson(stored);

    FilterEditorState state = FilterEditorState::from(filter);
    state.name = QStringLiteral("  Trip plans ");
    const Json kept = filterEditorUpdateRequest(filter, state).toJson();
    EXPECT_EQ(kept.at("name"), "Trip plans");
    EXPECT_EQ(kept.at("icon"), "flight");
    EXPECT_EQ(kept.at("sort_order"), 7);
    EXPECT_EQ(kept.at("color"), "#3B82F6");
    EXPECT_EQ(kept.at("criteria").at("due_date_range"), stored["criteria"]["due_date_range"]);

    state.color.reset();
    EXPECT_EQ(filterEditorUpdateRequest(filter, state).toJson().at("color"), "") << "taken away: cleared";
    const PinnedFilter colourless = PinnedFilter::fromJson(pinnedFilterJson(QStringLiteral("f2")));
    EXPECT_TRUE(
        filterEditorUpdateRequest(colourless, FilterEditorState::from(colourless)).toJson().at("color").is_null());
}

struct EditorCriteriaCase {
    const char* name;
    const char* filterName;
    const char* contains;
    QStringList types;
    CompletionStatus status;
    bool buildsSomething;
    bool saves;
};

class FilterEditorCriteria : public ::testing::TestWithParam<EditorCriteriaCase> {};

TEST_P(FilterEditorCriteria, SaveNeedsANameAndCriteria) {
    FilterEditorState state;
    state.name = QString::fromUtf8(GetParam().filterName);
    state.contains = QString::fromUtf8(GetParam().contains);
    state.entityTypes = GetParam().types;
    state.status = GetParam().status;
    EXPECT_EQ(!isEmpty(state.buildCriteria()), GetParam().buildsSomething);
    EXPECT_EQ(state.canSave(), GetParam().saves);
    EXPECT_FALSE(state.buildCriteria().titleContains() && state.buildCriteria().titleContains()->isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, FilterEditorCriteria,
    ::testing::Values(
        EditorCriteriaCase{"nameWithoutCriteria", "Work", "", {}, CompletionStatus::active, false, false},
        EditorCriteriaCase{"completedAlone", "Done", "", {}, CompletionStatus::completed, true, true},
        EditorCriteriaCase{"oneTypeAlone", "Notes", "", {"note"}, CompletionStatus::active, true, true},
        EditorCriteriaCase{"blankName", "   ", "", {"task"}, CompletionStatus::active, true, false},
        EditorCriteriaCase{"blankTextBuildsNoText", "Work", "   ", {}, CompletionStatus::active, false, false},
        EditorCriteriaCase{"textIsTrimmed", "Work", " standup ", {}, CompletionStatus::active, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvella
