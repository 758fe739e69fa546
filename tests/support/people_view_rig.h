/*
 * Lets a test drive the people pages against a server in memory. A page's write goes through the
 * real providers and repositories to the fake transport, whose handler passes it to the server
 * fake; the answer comes back the same way and settle() lets it reach the widgets. Dialogs are
 * answered from preset values, and everything opened, pushed or sent is recorded for checks. Fill
 * the server, construct and load() the rig, then call showColumnWindow() before place(). The views
 * depend on the container and the container on the rig's other members, so they are torn down in
 * that order.
 */
#pragma once

#include "app/app_router.h"
#include "core/network/api_error.h"
#include "core/network/transport_failure.h"
#include "core/state/provider_container.h"
#include "core/storage/preferences_store.h"
#include "data/preferences/list_preferences.h"
#include "features/onboarding/onboarding_controller.h"
#include "features/people/organization_providers.h"
#include "features/people/people_dialogs.h"
#include "features/people/people_providers.h"
#include "features/people/person_mutations.h"
#include "shared/components/menus/context_menu.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/platform_clipboard.h"
#include "support/manual_timers.h"
#include "support/pending_result.h"
#include "support/people_fixtures.h"
#include "support/run_sync.h"
#include "support/settle_sync.h"
#include "support/shell_fakes.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace korvella::test {

// The people and organization routes of the server, in memory, behind the repositories' transport: lists with the
// organization's name joined, one record, create, update (null leaves a member alone, "" clears it), archive,
// unarchive and delete. `failWritesWith` answers every write with that status; `failReadsWith` every read;
// `queueWrites` has every write wait in the offline queue; a write waits for `heldWrites` while `holdWrites` is set.
class PeopleServerFake {
public:
    // Records are stored without a joined organization name; joined() adds it to a copy on each
    // read.
    std::vector<Json> people;        // the server's order
    std::vector<Json> organizations; // the server's order
    std::optional<int> failWritesWith;
    std::optional<int> failReadsWith;
    bool queueWrites = false;
    bool holdWrites = false;
    // Opens once: resolving it resumes the waiting writes in the order they came, and later writes
    // pass straight through even while `holdWrites` is still set.
    PendingResult<void> heldWrites;
    QStringList writes;      // "PUT /people/p1", in order
    QList<Json> writeBodies; // the bodies of `writes`, in order (null without one)

    // The request is taken by value because the coroutine can be suspended on a held write, long
    // after the caller's reference has ended.
    QCoro::Task<HttpResponse> handle(HttpRequest request) {
        const QString path = request.pathPart();
        const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const bool isPeople = !parts.isEmpty() && parts[0] == QStringLiteral("people");
        // Whatever does not start with "people" is served from the organizations, so
        // "/organizations/o1" and an unknown first segment take the same path.
        std::vector<Json>& records = isPeople ? people : organizations;
        if (request.method != QStringLiteral("GET")) {
            // A write is recorded before it is held, queued or refused, so `writes` lists attempts
            // and not only the changes that were made.
            writes << request.method + QStringLiteral(" ") + path;
            writeBodies << request.data.value_or(Json());
            if (holdWrites)
                co_await heldWrites.wait();
            // The faults are read after the wait, so a test can decide how a held write ends while
            // it is waiting. Queueing comes before refusal when both are set, and neither touches
            // the records.
            if (queueWrites)
                throw TransportFailure(request, TransportFailureKind::connectionError, OfflineQueuedMarker::text(),
                                       std::nullopt, OfflineQueuedMarker{});
            if (failWritesWith)
                co_return FakeTransport::answer(*failWritesWith, Json{{"message", "The server refused it"}});
        } else if (failReadsWith) {
            co_return FakeTransport::answer(*failReadsWith, Json{{"message", "The server is down"}});
        }
        if (parts.size() == 1 && request.method == QStringLiteral("GET")) {
            Json list = Json::array();
            for (const Json& record : records)
                list.push_back(isPeople ? joined(record) : record);
            co_return FakeTransport::answer(200, Json{{isPeople ? "people" : "organizations", list}});
        }
        // No id is made up here: the new record has the one sent in the body.
        if (parts.size() == 1 && request.method == QStringLiteral("POST")) {
            Json created = request.data.value_or(Json::object());
            created["created_at"] = "2026-03-09T12:00:00.000Z";
            created["updated_at"] = "2026-03-09T12:00:00.000Z";
            created["archived_at"] = nullptr;
            created["version"] = 1;
            if (isPeople)
                created.erase("organization_name");
            // A new record goes to the front, so it is the first one in the next list.
            records.insert(records.begin(), created);
            co_return FakeTransport::answer(201, created);
        }
        // The lookup comes after any wait, because the pointer leads into the vector and another
        // write could have moved or removed the record meanwhile. A path without an id gives an
        // empty string here and normally ends in the 404.
        Json* record = find(records, parts.value(1));
        if (!record)
            co_return FakeTransport::answer(404, Json{{"message", "Not found"}});
        if (parts.size() == 2 && request.method == QStringLiteral("GET"))
            co_return FakeTransport::answer(200, isPeople ? joined(*record) : *record);
        if (parts.size() == 2 && request.method == QStringLiteral("DELETE")) {
            // The id is copied out first, since erasing shifts the very records that `record`
            // points into.
            const std::string id = (*record)["id"].get<std::string>();
            std::erase_if(records, [&id](const Json& r) { return r["id"] == id; });
            co_return FakeTransport::answer(204);
        }
        if (parts.size() == 2 && request.method == QStringLiteral("PUT")) {
            // A missing or null expected_version skips the check. With a stored version of 3, a
            // body expecting 2 gets 409 along with the stored record, and nothing changes.
            const Json body = request.data.value_or(Json::object());
            if (body.contains("expected_version") && !body["expected_version"].is_null() &&
                body["expected_version"] != (*record)["version"])
                co_return FakeTransport::answer(409, Json{{"message", "Version conflict"}, {"current", *record}});
            // For example, {"expected_version": 3, "role": "", "phone": null} on version 3 clears
            // the role, leaves the phone alone and ends at version 4. An empty name is stored as
            // an empty string, because a name is not cleared to null.
            for (const auto& [key, value] : body.items()) {
                if (key == "expected_version" || value.is_null())
                    continue;
                // Null already means "leave alone", so taking an organization out from under its
                // parent needs this flag of its own; it is not stored as a member.
                if (key == "clear_parent_organization") {
                    if (value == true)
                        (*record)["parent_organization_id"] = nullptr;
                    continue;
                }
                (*record)[key] =
                    value.is_string() && value.get<std::string>().empty() && key != "name" ? Json() : value;
            }
            (*record)["version"] = (*record)["version"].get<int>() + 1;
            // The answer is the bare record: a person comes back without the joined organization
            // name, unlike in the GET answers.
            co_return FakeTransport::answer(200, *record);
        }
        // Any third segment other than "archive" clears the date. There is no version check here,
        // but the version still goes up by one.
        if (parts.size() == 3 && request.method == QStringLiteral("POST")) {
            (*record)["archived_at"] =
                parts[2] == QStringLiteral("archive") ? Json("2026-03-09T12:00:00.000Z") : Json(nullptr);
            (*record)["version"] = (*record)["version"].get<int>() + 1;
            co_return FakeTransport::answer(200, *record);
        }
        // Reached only when the record exists but the method or path length fits no route, such as
        // GET /people/p1/x.
        co_return FakeTransport::answer(500, Json{{"message", "unscripted"}});
    }

private:
    // The pointer is good only until the vector next changes; null means that no record has the
    // id.
    static Json* find(std::vector<Json>& records, const QString& id) {
        for (Json& record : records)
            if (record["id"] == id.toStdString())
                return &record;
        return nullptr;
    }
    // Works on its own copy, so the stored person is unchanged. The name is null for a person
    // without an organization and for one whose organization is no longer in the list, and a
    // renamed organization shows its new name on the next read.
    Json joined(Json person) {
        person["organization_name"] = nullptr;
        if (person["organization_id"].is_string())
            if (Json* organization = find(organizations, QString::fromStdString(person["organization_id"])))
                person["organization_name"] = (*organization)["name"];
        return person;
    }
};

// Dialogs of the people screens answered from the test: each records that it opened and answers at once with
// what the test put in its answer (none: closed).
struct ScriptedPeopleDialogs {
    // Answers are read when a dialog opens and are not used up, so a test can set them after the
    // container is built, and each one stands until it is changed.
    std::optional<QString> organizationPickerAnswer;
    std::optional<PersonWithOrg> existingPersonAnswer;
    std::optional<PersonWithOrg> personEditorAnswer;
    std::optional<Organization> organizationEditorAnswer;
    std::optional<ParentOrganizationChoice> parentPickerAnswer;
    QStringList opened; // "organizationPicker(o1)", "parentPicker(o2; a,b)", …
    QList<Organization> customized;

    // The callbacks capture this object, so it must stay in place and outlive the container that
    // holds them.
    std::shared_ptr<PeopleDialogs> dialogs() {
        auto set = std::make_shared<PeopleDialogs>();
        set->organizationPicker = [this](QWidget*, ProviderContainer&, std::optional<QString> current,
                                         std::function<void(std::optional<QString>)> onResult) {
            // The opening is recorded before the result is delivered, so if the result opens
            // another dialog the two stay in order. An absent current id leaves the brackets
            // empty.
            opened << QStringLiteral("organizationPicker(%1)").arg(current.value_or(QString()));
            onResult(organizationPickerAnswer);
        };
        set->existingPersonPicker = [this](QWidget*, ProviderContainer&, QString organizationId,
                                           std::function<void(std::optional<PersonWithOrg>)> onResult) {
            opened << QStringLiteral("existingPersonPicker(%1)").arg(organizationId);
            onResult(existingPersonAnswer);
        };
        set->personEditor = [this](QWidget*, ProviderContainer&, std::optional<QString> preset,
                                   std::function<void(std::optional<PersonWithOrg>)> onResult) {
            opened << QStringLiteral("personEditor(%1)").arg(preset.value_or(QString()));
            onResult(personEditorAnswer);
        };
        set->organizationEditor = [this](QWidget*, ProviderContainer&,
                                         std::function<void(std::optional<Organization>)> onResult) {
            opened << QStringLiteral("organizationEditor");
            onResult(organizationEditorAnswer);
        };
        set->customizeOrganization = [this](QWidget*, ProviderContainer&, Organization organization) {
            // This dialog has no result to deliver, so the organization it was given is kept for
            // the test to inspect.
            opened << QStringLiteral("customizeOrganization(%1)").arg(organization.id());
            customized << organization;
        };
        set->parentPicker = [this](QWidget*, QList<Organization> candidates, std::optional<QString> current,
                                   std::function<void(std::optional<ParentOrganizationChoice>)> onResult) {
            QStringList ids;
            for (const Organization& candidate : candidates)
                ids << candidate.id();
            // Both values go into one arg() call, so a percent marker inside an id is not replaced
            // in turn. Without a current parent or candidates the entry is "parentPicker(; )".
            opened
                << QStringLiteral("parentPicker(%1; %2)").arg(current.value_or(QString()), ids.join(QLatin1Char(',')));
            onResult(parentPickerAnswer);
        };
        return set;
    }
};

// A container serving PeopleServerFake to the people views: the real repositories, lists and writes; manual
// timers for the delete windows; list preferences (the sorts) in a folder; a clipboard in memory; scripted dialogs
// (`realDialogs` keeps the real ones); a recording navigator, which the dialogs' "View" also pushes on, and a window
// with the container's scope. Animations are off. With `appRouter` the container is signed in past the welcome page
// and `router()` is the app's own router, which runs the pages' leave guards before every way out.
struct PeopleViewRig {
    struct Options {
        bool realDialogs = false;
        bool appRouter = false;
    };
    // The short form for tests that only choose between scripted and real dialogs; it leaves
    // `appRouter` off.
    explicit PeopleViewRig(bool useRealDialogs = false)
        : PeopleViewRig(Options{.realDialogs = useRealDialogs}) {}
    explicit PeopleViewRig(Options options) {
        // This setting is shared by the whole process, so the destructor turns animations back on
        // for the tests that follow.
        MotionSettings::instance().setDisableAnimations(true);
        // The handler keeps a pointer to the rig, so the rig must not be moved or copied while
        // requests can arrive.
        repos.transport->setHandler([this](const HttpRequest& request) { return server.handle(request); });
        store = std::make_unique<PreferencesStore>(dir.path());
        std::vector<ProviderOverride> overrides{
            personRepositoryProvider.overrideWithValue(repos.people),
            organizationRepositoryProvider.overrideWithValue(repos.organizations),
            peopleTimersProvider.overrideWithValue(&timers),
            listPreferencesStoreProvider.overrideWithValue(store.get()),
            platformClipboardProvider.overrideWithValue(std::shared_ptr<PlatformClipboard>(clipboard))};
        // The overrides are complete before the container is built from them; without this one the
        // container keeps its own dialogs.
        if (!options.realDialogs)
            overrides.push_back(peopleDialogsProvider.overrideWithValue(scripted.dialogs()));
        if (options.appRouter) {
            appStore = std::make_unique<PreferencesStore>(appDir.path());
            overrides.push_back(
                authStateProvider.overrideWith([] { return std::make_shared<FixedSession>(QStringLiteral("u1")); }));
            overrides.push_back(userRepositoryProvider.overrideWithValue(std::shared_ptr<UserRepository>(users)));
            overrides.push_back(appPreferencesProvider.overrideWithValue(appStore.get()));
            overrides.push_back(navCountsProvider.overrideWithValue(NavCounts{}));
            overrides.push_back(projectTaskCountsProvider.overrideWithValue(QHash<QString, int>{}));
        }
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        if (options.appRouter) {
            // The onboarding state is loaded before it is completed, and both are waited for, so
            // onboarding is already complete when the constructor returns.
            runSync(container->future(onboardingControllerProvider));
            runSync(container->read(onboardingControllerProvider.notifier()).complete());
        }
        toastSub = container->listen(toastProvider, [](const auto&) {});
        *container->read(peopleRouteOpenerProvider) = [this](ProviderContainer&, const QString& location) {
            navigator.push(location);
        };
        // The window starts hidden and without a layout; its scope is how the pages placed in it
        // find the container.
        window = std::make_unique<QWidget>();
        window->resize(720, 900);
        setProviderScope(window.get(), *container);
    }
    ~PeopleViewRig() {
        // Deleting the window deletes the pages in it, which has to happen while the container
        // they read is still alive.
        window.reset();
        // The cache writes its files on a worker: the folder goes only once they are written.
        test::settleSync(repos.cache.whenWritesSettle());
        MotionSettings::instance().setDisableAnimations(false);
    }

    // Loads both lists as the server has them now.
    void load() {
        // Both lists get their listeners before either wait, and the subscriptions are kept so the
        // lists still have one after load() returns.
        peopleSub = container->listen(peopleProvider, [](const auto&) {});
        organizationsSub = container->listen(organizationsProvider, [](const auto&) {});
        runSync(container->future(peopleProvider));
        runSync(container->future(organizationsProvider));
    }
    void settle() {
        // An answer handled as an event can change providers, and flushing them can post further
        // events, hence several rounds. A write held by the server stays held through all of them.
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
            container->flush();
        }
    }
    // The window as a column that the pages fill, shown.
    void showColumnWindow() {
        // Call it once, before the first place(), which needs the layout made here.
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        window->show();
    }
    // `page` at the end of the column window, shown and settled.
    void place(QWidget* page) {
        window->layout()->addWidget(page);
        page->show();
        settle();
    }
    // The context menu opened last in the window, if any.
    ContextMenu* topMenu() const {
        // The search covers the whole widget tree under the window, and a closed menu still counts
        // until its widget is deleted.
        const QList<ContextMenu*> menus = window->findChildren<ContextMenu*>();
        return menus.isEmpty() ? nullptr : menus.back();
    }
    std::optional<QString> toastText() {
        const auto& toast = container->read(toastProvider);
        return toast ? std::optional<QString>(toast->message()) : std::nullopt;
    }
    std::optional<PersonWithOrg> person(const QString& id) {
        // Looks in the list the views show and not in the server's records, so a change made
        // directly in `server` does not appear here by itself.
        return container->read(peopleProvider.notifier()).personById(id);
    }
    std::optional<Organization> organization(const QString& id) {
        return container->read(organizationsProvider.notifier()).organizationById(id);
    }
    // The app's router (only with `appRouter`).
    AppRouter& router() { return *container->read(appRouterProvider); }
    // The bodies of the writes sent to `path` ("/people/p1"), in order.
    QList<Json> bodiesSentTo(const QString& method, const QString& path) const {
        // A matching request without a body keeps its place as null, so the second entry belongs
        // to the second matching request.
        QList<Json> bodies;
        for (const HttpRequest& request : repos.transport->sent)
            if (request.method == method && request.pathPart() == path)
                bodies << request.data.value_or(Json());
        return bodies;
    }

    // Holds the list preferences; the app preferences and the entity cache have folders of their
    // own. It is declared before the store that writes in it, so it is removed after that store is
    // gone.
    QTemporaryDir dir;
    QTemporaryDir appDir;
    std::shared_ptr<FakeUserRepository> users = std::make_shared<FakeUserRepository>();
    // Null unless `appRouter` is set.
    std::unique_ptr<PreferencesStore> appStore;
    PeopleRepositoryRig repos;
    PeopleServerFake server;
    ScriptedPeopleDialogs scripted;
    ManualTimers timers;
    std::shared_ptr<InMemoryClipboard> clipboard = std::make_shared<InMemoryClipboard>();
    std::unique_ptr<PreferencesStore> store;
    // Declared after the stores, timers, server and scripted dialogs that its overrides point to,
    // so it is destroyed before them.
    std::unique_ptr<ProviderContainer> container;
    RecordingNavigator navigator;
    std::unique_ptr<QWidget> window;
    Subscription toastSub;
    Subscription peopleSub;
    Subscription organizationsSub;
};

} // namespace korvella::test
