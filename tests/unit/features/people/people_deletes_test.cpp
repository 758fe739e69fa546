/*
 * Checks deleting people and organizations, both with an undo window and at once. A delete with
 * undo takes the record out of the list, marks its id as pending and shows a toast; the DELETE
 * request goes out when the window ends or when the app quits, and undo before that sends nothing.
 * A refused request puts the record back in its place. Each test runs the same steps for both
 * kinds through the kKinds table, with a fresh rig each time, manual timers for the window and a
 * small fake server that remembers its records.
 */
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "features/people/organization_mutations.h"
#include "features/people/organization_providers.h"
#include "features/people/people_providers.h"
#include "features/people/person_mutations.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/utils/pending_delete.h"
#include "shared/utils/quit_saves.h"
#include "support/manual_timers.h"
#include "support/people_fixtures.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvella {
namespace {

using test::FakeTransport;

// Three people and three organizations; "b" of each kind is the one deleted.
struct PeopleDeleteRig {
    PeopleDeleteRig()
        : container({personRepositoryProvider.overrideWithValue(repos.people),
                     organizationRepositoryProvider.overrideWithValue(repos.organizations),
                     peopleTimersProvider.overrideWithValue(&timers)}) {
        Json people = Json::array();
        Json organizations = Json::array();
        for (const char* id : {"a", "b", "c"}) {
            people.push_back(test::personJson(QString::fromLatin1(id), QStringLiteral("Person ") + id));
            organizations.push_back(test::organizationJson(QString::fromLatin1(id), QStringLiteral("Org ") + id));
        }
        listed = {{"people", people}};
        listedOrganizations = {{"organizations", organizations}};
        // The handler holds a pointer to this rig and reads the lists when a request arrives, so a
        // refresh sees what earlier deletes left. The rig therefore has to stay where it was
        // built.
        repos.transport->setHandler([this](const HttpRequest& request) { return answer(request); });
        peopleSub = container.listen(peopleProvider, [](const auto&) {});
        organizationsSub = container.listen(organizationsProvider, [](const auto&) {});
        toastSub = container.listen(toastProvider, [](const auto&) {});
        runSync(container.future(peopleProvider));
        runSync(container.future(organizationsProvider));
        repos.transport->sent.clear();
    }

    // The lists as the server still has them; DELETE answers deleteStatus.
    QCoro::Task<HttpResponse> answer(const HttpRequest& request) {
        if (request.method == QStringLiteral("GET") && request.pathPart() == QStringLiteral("/people"))
            co_return FakeTransport::answer(200, listed);
        if (request.method == QStringLiteral("GET") && request.pathPart() == QStringLiteral("/organizations"))
            co_return FakeTransport::answer(200, listedOrganizations);
        if (request.method == QStringLiteral("DELETE")) {
            // A refusal returns before the records are touched, so the server still lists "b"
            // afterwards.
            if (deleteStatus >= 300)
                co_return FakeTransport::answer(deleteStatus, Json{{"message", "refused"}});
            const bool person = request.pathPart().startsWith(QStringLiteral("/people/"));
            Json& records = person ? listed["people"] : listedOrganizations["organizations"];
            // The last part of the path is the id: "/people/b" gives "b".
            const std::string id = request.pathPart().section(QLatin1Char('/'), -1).toStdString();
            for (auto it = records.begin(); it != records.end(); ++it)
                if ((*it)["id"] == id) {
                    // Erasing invalidates the iterator, so the loop has to end here.
                    records.erase(it);
                    break;
                }
            co_return FakeTransport::answer(204);
        }
        // Any request the rig doesn't know fails, so a call a test didn't expect isn't answered as
        // a success.
        co_return FakeTransport::answer(500, Json{{"message", "unscripted"}});
    }

    QStringList sentDeletes() const {
        QStringList paths;
        for (const HttpRequest& request : repos.transport->sent)
            if (request.method == QStringLiteral("DELETE"))
                paths << request.pathPart();
        return paths;
    }
    std::optional<QString> toastText() {
        const auto& toast = container.read(toastProvider);
        return toast ? std::optional<QString>(toast->message()) : std::nullopt;
    }
    bool pending(const char* id) { return container.read(pendingDeleteIdsProvider).contains(QString::fromLatin1(id)); }

    // Both repos and timers stand before the container because its overrides use them, and they
    // are destroyed after it for the same reason.
    test::PeopleRepositoryRig repos;
    ManualTimers timers;
    ProviderContainer container;
    // The server's records, kept apart from what the providers show; only an accepted DELETE
    // removes one.
    Json listed;
    Json listedOrganizations;
    // Read when the DELETE arrives, so a test can set it up to that moment.
    int deleteStatus = 204;
    Subscription peopleSub;
    Subscription organizationsSub;
    Subscription toastSub;
};

// One kind's delete as the rows and pages start it.
struct DeleteKind {
    const char* name;
    const char* path;                                                 // the DELETE of "b"
    // Returns false when the record is no longer in the list.
    std::function<bool(PeopleDeleteRig&)> start;                      // the delete with its toast
    std::function<bool(PeopleDeleteRig&)> undo;                       // the toast's Undo
    std::function<QStringList(PeopleDeleteRig&)> ids;                 // the list shown, in order
    std::function<QCoro::Task<>(PeopleDeleteRig&)> deleteWithoutUndo; // the archive's delete
    const char* deletedToast;
    const char* refusedToast;
};

QStringList personIds(PeopleDeleteRig& rig) {
    QStringList ids;
    for (const PersonWithOrg& person : rig.container.read(peopleProvider.notifier()).currentList())
        ids << person.id();
    return ids;
}
QStringList organizationIds(PeopleDeleteRig& rig) {
    QStringList ids;
    for (const Organization& organization : rig.container.read(organizationsProvider.notifier()).currentList())
        ids << organization.id();
    return ids;
}

// The two entries take the same steps through different providers. Both records have the id "b"
// and sit in the middle of their list, so one put back at either end would show up as a wrong
// order.
const DeleteKind kKinds[] = {
    {"person", "/people/b",
     [](PeopleDeleteRig& rig) {
         // Looked up in the list on each call, so a second start finds nothing and returns false
         // without touching the missing record.
         auto person = rig.container.read(peopleProvider.notifier()).personById(QStringLiteral("b"));
         return person && deletePersonShowingUndo(rig.container, *person);
     },
     [](PeopleDeleteRig& rig) {
         return rig.container.read(personMutationsProvider.notifier()).undoDelete(QStringLiteral("b"));
     },
     &personIds,
     [](PeopleDeleteRig& rig) {
         return rig.container.read(personMutationsProvider.notifier()).deletePerson(QStringLiteral("b"));
     },
     "Deleted Person b", "Couldn't delete Person b"},
    {"organization", "/organizations/b",
     [](PeopleDeleteRig& rig) {
         auto organization = rig.container.read(organizationsProvider.notifier()).organizationById(QStringLiteral("b"));
         return organization && deleteOrganizationShowingUndo(rig.container, *organization);
     },
     [](PeopleDeleteRig& rig) {
         return rig.container.read(organizationMutationsProvider.notifier()).undoDelete(QStringLiteral("b"));
     },
     &organizationIds,
     [](PeopleDeleteRig& rig) {
         return rig.container.read(organizationMutationsProvider.notifier()).deleteOrganization(QStringLiteral("b"));
     },
     "Deleted Org b", "Couldn't delete Org b"},
};

TEST(PeopleDeleteWithUndo, UndoBringsTheSameRecordBackAndSendsNothing) {
    for (const DeleteKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        PeopleDeleteRig rig;
        ASSERT_TRUE(kind.start(rig));
        EXPECT_EQ(rig.toastText(), QString::fromLatin1(kind.deletedToast));
        EXPECT_EQ(kind.ids(rig), (QStringList{"a", "c"}));
        EXPECT_TRUE(rig.pending("b"));
        EXPECT_FALSE(kind.start(rig)) << "gone from the list, so nothing to delete again";
        // A refresh meanwhile brings the server's copy, which must not show early.
        runSync(rig.container.read(peopleProvider.notifier()).silentRefresh());
        // The server still has "b", as no DELETE went out. The fresh list must leave it out while
        // its id is pending.
        runSync(rig.container.read(organizationsProvider.notifier()).silentRefresh());
        EXPECT_EQ(kind.ids(rig), (QStringList{"a", "c"}));

        EXPECT_TRUE(kind.undo(rig));
        EXPECT_EQ(kind.ids(rig), (QStringList{"a", "b", "c"})) << "the same id, where it was";
        // Well past the window, to show that undo called the timer off and didn't just bring the
        // row back.
        rig.timers.advance(PersonMutations::kUndoDeleteWindow * 2);
        EXPECT_TRUE(rig.sentDeletes().isEmpty());
        EXPECT_FALSE(rig.pending("b"));
    }
}

TEST(PeopleDeleteWithUndo, TheDeleteGoesOutOnceTheWindowPassed) {
    for (const DeleteKind& kind : kKinds) {
        for (const bool refused : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (refused ? " refused" : " accepted"));
            PeopleDeleteRig rig;
            rig.deleteStatus = refused ? 500 : 204;
            ASSERT_TRUE(kind.start(rig));
            // One millisecond short of the window, then exactly at it, to pin the moment of
            // sending. Organizations are measured with the constant of PersonMutations as well, so
            // the two windows have to be equally long.
            rig.timers.advance(PersonMutations::kUndoDeleteWindow - std::chrono::milliseconds(1));
            EXPECT_TRUE(rig.sentDeletes().isEmpty()) << "nothing before the window ends";
            rig.timers.advance(std::chrono::milliseconds(1));
            EXPECT_EQ(rig.sentDeletes(), QStringList{QString::fromLatin1(kind.path)});
            // Once the request is out there is nothing left to take back, whether the server
            // accepts it or not.
            EXPECT_FALSE(kind.undo(rig)) << "too late to take back";
            EXPECT_FALSE(rig.pending("b"));
            if (refused) {
                EXPECT_EQ(kind.ids(rig), (QStringList{"a", "b", "c"})) << "back where it was";
                // The refusal's message takes the place of the "Deleted" toast, and the record has
                // returned to the middle of the list.
                EXPECT_EQ(rig.toastText(), QString::fromLatin1(kind.refusedToast));
            } else {
                EXPECT_EQ(kind.ids(rig), (QStringList{"a", "c"}));
            }
        }
    }
}

TEST(PeopleDeleteWithUndo, QuittingInsideTheWindowSendsTheDelete) {
    for (const DeleteKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        PeopleDeleteRig rig;
        ASSERT_TRUE(kind.start(rig));
        // The delete waits among the quit saves for as long as the window is open, so flushing
        // them sends it without waiting for the timer.
        runSync(rig.container.read(quitSavesProvider)->flushAll(std::chrono::seconds(5)));
        EXPECT_EQ(rig.sentDeletes(), QStringList{QString::fromLatin1(kind.path)});
        EXPECT_TRUE(rig.container.read(quitSavesProvider)->isEmpty()) << "nothing waits any more";
        // The flush must also settle the timer. If it still fired, a second DELETE would go out
        // here.
        rig.timers.advance(PersonMutations::kUndoDeleteWindow * 2);
        EXPECT_EQ(rig.sentDeletes().size(), 1) << "sent once";
    }
}

TEST(PeopleDeleteWithUndo, TheArchivesDeleteGoesAtOnceAndARefusalPutsTheRecordBack) {
    for (const DeleteKind& kind : kKinds) {
        for (const bool refused : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (refused ? " refused" : " accepted"));
            PeopleDeleteRig rig;
            rig.deleteStatus = refused ? 500 : 204;
            // With no toast involved, the caller learns of the refusal through the ApiError, and
            // the list must have the record again by then.
            if (refused)
                EXPECT_THROW(runSync(kind.deleteWithoutUndo(rig)), ApiError);
            else
                runSync(kind.deleteWithoutUndo(rig));
            EXPECT_EQ(rig.sentDeletes(), QStringList{QString::fromLatin1(kind.path)});
            // The timers were never advanced, so these results can't come from a window running
            // out.
            EXPECT_EQ(kind.ids(rig), refused ? (QStringList{"a", "b", "c"}) : (QStringList{"a", "c"}));
        }
    }
}

} // namespace
} // namespace korvella
