/*
 * Checks what creating, updating and archiving an organization do to the shown list and to the
 * caller for different server answers. A change is shown in the list at once; the server's answer
 * then confirms it, replaces it or rolls it back, and a refusal also reaches the caller as an
 * ApiError. A write queued offline counts as a success and keeps the optimistic copy. The tests
 * share a rig that loads a list of one organization, "Old", over a fake transport before the write
 * under test begins.
 */
#include "core/network/api_error.h"
#include "core/network/transport_failure.h"
#include "core/state/provider_container.h"
#include "features/people/organization_mutations.h"
#include "features/people/organization_providers.h"
#include "support/people_fixtures.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <string>

namespace korvella {
namespace {

using test::FakeTransport;
using test::organizationJson;

// The failure a write ends with when it was put in the offline queue. It carries the
// OfflineQueuedMarker besides its text, which sets it apart from a plain connection error.
TransportFailure queuedOrganizationWrite(const HttpRequest& request) {
    return TransportFailure(request, TransportFailureKind::connectionError, OfflineQueuedMarker::text(), std::nullopt,
                            OfflineQueuedMarker{});
}

struct OrganizationWriteRig {
    OrganizationWriteRig()
        : container({organizationRepositoryProvider.overrideWithValue(repos.organizations)}) {
        // The first load is answered, awaited and then wiped from sent, so that sent[0] in a test
        // is its own write and not this GET.
        repos.transport->script(
            {FakeTransport::answer(200, Json{{"organizations", Json::array({organizationJson("o1", "Old")})}})});
        sub = container.listen(organizationsProvider, [](const auto&) {});
        runSync(container.future(organizationsProvider));
        repos.transport->sent.clear();
    }
    OrganizationMutations& mutations() { return container.read(organizationMutationsProvider.notifier()); }
    // Dereferences the lookup without a check, so it may only be used while "o1" is in the list.
    Organization shown() { return *container.read(organizationsProvider.notifier()).organizationById("o1"); }

    // Members are built in this order, and the container's override needs repos.organizations, so
    // repos has to stay first. On destruction the subscription goes before the container it came
    // from.
    test::PeopleRepositoryRig repos;
    ProviderContainer container;
    Subscription sub;
};

// What a rename shows and returns for each answer of the server.
TEST(OrganizationWrites, AnUpdateSettlesByTheServersAnswer) {
    struct OutcomeCase {
        const char* name;
        FakeTransport::Handler server;
        std::optional<int> status; // the ApiError's status reaching the caller; none: no error
        QString shownName;         // what the list shows afterwards
        QStringList requests;      // method and path of each request
    };
    Json renamed = organizationJson("o1", "New");
    renamed["version"] = 3;
    Json elsewhere = organizationJson("o1", "Elsewhere");
    elsewhere["version"] = 5;
    // Answers with the responses in order and repeats the last one for further requests. The queue
    // sits behind a shared_ptr so that copies of the handler draw from the same one.
    const auto answers = [](std::vector<HttpResponse> list) {
        auto queue = std::make_shared<std::vector<HttpResponse>>(std::move(list));
        return [queue](const HttpRequest&) -> QCoro::Task<HttpResponse> {
            // Copied, not moved, because the last response stays in the queue and may be needed
            // again.
            HttpResponse next = queue->front();
            if (queue->size() > 1)
                queue->erase(queue->begin());
            co_return next;
        };
    };
    const std::vector<OutcomeCase> cases = {
        {"success", answers({FakeTransport::answer(200, renamed)}), std::nullopt, "New", {"PUT /organizations/o1"}},
        {"queued offline",
         [](const HttpRequest& request) -> QCoro::Task<HttpResponse> { throw queuedOrganizationWrite(request); },
         std::nullopt,
         "New",
         {"PUT /organizations/o1"}},
        {"409, the server's copy loads",
         answers({FakeTransport::answer(409, Json{{"message", "Version conflict"}}),
                  FakeTransport::answer(200, elsewhere)}),
         409,
         "Elsewhere",
         {"PUT /organizations/o1", "GET /organizations/o1"}},
        {"409, the server's copy does not load",
         answers({FakeTransport::answer(409, Json{{"message", "Version conflict"}}),
                  FakeTransport::answer(404, Json{{"message", "gone"}})}),
         409,
         "Old",
         {"PUT /organizations/o1", "GET /organizations/o1"}},
        {"404",
         answers({FakeTransport::answer(404, Json{{"message", "gone"}})}),
         404,
         "Old",
         {"PUT /organizations/o1"}},
        {"500", answers({FakeTransport::answer(500, Json{{"message", "down"}})}), 500, "Old", {}},
    };
    for (const OutcomeCase& c : cases) {
        OrganizationWriteRig rig;
        // Set once the rig has loaded its list, so the answers go to the update and to whatever it
        // requests afterwards.
        rig.repos.transport->setHandler(c.server);
        try {
            const std::optional<Organization> answer =
                runSync(rig.mutations().update("o1", UpdateOrganizationRequest({.name = "New", .expectedVersion = 1})));
            // Reaching this line means that nothing was thrown, which is right only for a case
            // without a status. The queued write gets here too, with the optimistic copy as its
            // answer.
            EXPECT_FALSE(c.status) << c.name << ": must fail";
            ASSERT_TRUE(answer) << c.name;
            EXPECT_EQ(answer->name(), QStringLiteral("New")) << c.name;
        } catch (const ApiError& error) {
            EXPECT_EQ(error.statusCode(), c.status) << c.name;
        }
        // After a 409 the server's copy is fetched and shown as "Elsewhere", not the refused
        // "New". If that fetch fails as well, the list goes back to "Old".
        EXPECT_EQ(rig.shown().name(), c.shownName) << c.name;
        QStringList sent;
        for (const HttpRequest& request : rig.repos.transport->sent)
            sent << request.method + QStringLiteral(" ") + request.pathPart();
        // An empty list skips this check, as in the 500 case. Otherwise only the first requests
        // are compared, so later ones do no harm.
        if (!c.requests.isEmpty()) {
            EXPECT_EQ(sent.mid(0, c.requests.size()), c.requests) << c.name;
        }
        ASSERT_FALSE(rig.repos.transport->sent.isEmpty()) << c.name;
        EXPECT_EQ((*rig.repos.transport->sent[0].data)["expected_version"], 1)
            << c.name << ": the version the form was filled from";
    }
}

TEST(OrganizationWrites, TheOptimisticCopyClearsWhatTheRequestEmpties) {
    Organization listed = Organization::fromJson(organizationJson("o1", "Acme", QStringLiteral("p")));
    listed = listed.copyWith({.domain = QStringLiteral("acme.io"), .notes = QStringLiteral("n")});
    const DateTime now = DateTime::utc(2026, 3, 1);
    // An empty string clears a text field and an unset one leaves it alone: domain "" removes
    // acme.io, while notes keeps "n". The parent has a flag of its own for clearing, and an id
    // such as "q" replaces it.
    const Organization cleared = OrganizationMutations::applyUpdate(
        listed, UpdateOrganizationRequest({.domain = "", .color = "#112233", .clearParentOrganization = true}), now);
    EXPECT_EQ(cleared.domain(), std::nullopt);
    EXPECT_EQ(cleared.notes(), std::optional<QString>("n")) << "null leaves it";
    EXPECT_EQ(cleared.color(), std::optional<QString>("#112233"));
    EXPECT_EQ(cleared.parentOrganizationId(), std::nullopt);
    EXPECT_EQ(cleared.name(), QStringLiteral("Acme"));
    EXPECT_EQ(OrganizationMutations::applyUpdate(listed, UpdateOrganizationRequest({.parentOrganizationId = "q"}), now)
                  .parentOrganizationId(),
              std::optional<QString>("q"));
}

TEST(OrganizationWrites, ACreateQueuedOfflineReturnsTheOptimisticOrganization) {
    OrganizationWriteRig rig;
    rig.repos.transport->setHandler(
        [](const HttpRequest& request) -> QCoro::Task<HttpResponse> { throw queuedOrganizationWrite(request); });
    const Organization made =
        runSync(rig.mutations().create(CreateOrganizationRequest({.id = "ignored", .name = "Fresh"})));
    // The id in the request is not used; the mutation makes its own. The list and the request body
    // must carry the same new id, or the queued write would create a different organization from
    // the one shown.
    EXPECT_NE(made.id(), QStringLiteral("ignored"));
    EXPECT_EQ(made.name(), QStringLiteral("Fresh"));
    const QList<Organization> shown = rig.container.read(organizationsProvider.notifier()).currentList();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].id(), made.id());
    EXPECT_EQ((*rig.repos.transport->sent[0].data)["id"], made.id().toStdString());
}

TEST(OrganizationWrites, ARefusedArchiveShowsTheOrganizationActiveAgain) {
    OrganizationWriteRig rig;
    rig.repos.transport->script({FakeTransport::answer(404, Json{{"message", "gone"}})});
    EXPECT_THROW(runSync(rig.mutations().archive("o1")), ApiError);
    EXPECT_FALSE(rig.shown().archivedAt());
    // An id that is not in the list gives a false result instead of an error.
    EXPECT_FALSE(runSync(rig.mutations().archive("nowhere")));
}

} // namespace
} // namespace korvella
