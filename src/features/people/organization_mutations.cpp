/*
 * Turns organization writes into sets of steps (apply, commit, onSuccess, onQueued, rollback) that
 * runOptimisticWrite carries out against the list held by OrganizationsNotifier. Update, archive
 * and unarchive each prepare a changed copy and a server call and pass both to runOnListed, while
 * create and sendDelete assemble their own steps. Deletes take the record out of the list before
 * sendDelete or m_deletes takes over, so the index and record taken then are what a rollback
 * needs. The steps hold the list, the repository and the request token by value, so they do not
 * depend on locals of the method that built them.
 */
#include "features/people/organization_mutations.h"

#include "core/state/provider_container.h"
#include "core/time/clock.h"
#include "features/people/organization_providers.h"
#include "features/people/people_providers.h"
#include "features/people/person_mutations.h"

namespace korvella {
namespace {

// "" clears an optional text, none leaves it.
std::optional<QString> organizationTextAfter(const std::optional<QString>& current,
                                             const std::optional<QString>& sent) {
    if (!sent)
        return current;
    // Presence is tested before emptiness, so "not sent" and "sent empty" stay apart: with "a.com"
    // stored, none keeps "a.com", "" gives none and "b.com" gives "b.com".
    if (sent->isEmpty())
        return std::nullopt;
    return sent;
}

} // namespace

// The coroutines keep this pointer in a local, so the object outlives their suspensions even if
// the container lets go of it meanwhile. shared_from_this yields the base type, hence the cast; it
// also requires that a shared_ptr already owns the object.
std::shared_ptr<OrganizationMutations> OrganizationMutations::keepAlive() {
    return std::static_pointer_cast<OrganizationMutations>(shared_from_this());
}

// Returns an owning pointer rather than a reference, because the steps of a running write capture
// the list and may use it long after the calling method has suspended.
std::shared_ptr<OrganizationsNotifier> OrganizationMutations::organizations() const {
    return std::static_pointer_cast<OrganizationsNotifier>(
        ref().container().read(organizationsProvider.notifier()).shared_from_this());
}

Organization OrganizationMutations::applyUpdate(const Organization& organization,
                                                const UpdateOrganizationRequest& request, const DateTime& now) {
    // Starting from a full copy carries over whatever the request cannot name, such as the id and
    // createdAt.
    Organization::Fields f = organization.fields();
    if (request.name())
        f.name = *request.name();
    f.domain = organizationTextAfter(f.domain, request.domain());
    f.logoUrl = organizationTextAfter(f.logoUrl, request.logoUrl());
    f.color = organizationTextAfter(f.color, request.color());
    f.icon = organizationTextAfter(f.icon, request.icon());
    f.notes = organizationTextAfter(f.notes, request.notes());
    // The clear flag wins over a parent id sent along with it. With neither, the parent stays; an
    // empty parent id clears it too, through organizationTextAfter.
    if (request.clearParentOrganization())
        f.parentOrganizationId = std::nullopt;
    else if (request.parentOrganizationId())
        f.parentOrganizationId = organizationTextAfter(f.parentOrganizationId, request.parentOrganizationId());
    f.updatedAt = now;
    return Organization(std::move(f));
}

QCoro::Task<Organization> OrganizationMutations::create(CreateOrganizationRequest request,
                                                        std::shared_ptr<CreateAttempt> attempt) {
    auto self = keepAlive();
    CreateSend send = CreateSend::begin(attempt);
    // The same id goes into the placeholder, the request and the rollback, which is how the later
    // steps find the placeholder in the list again.
    const QString id = send.id;
    const DateTime at = Clock::system().nowUtc();
    Organization::Fields f;
    f.id = id;
    f.name = request.name();
    f.domain = request.domain();
    f.logoUrl = request.logoUrl();
    f.color = request.color();
    f.icon = request.icon();
    f.notes = request.notes();
    f.parentOrganizationId = request.parentOrganizationId();
    f.createdAt = at;
    f.updatedAt = at;
    const Organization placeholder(std::move(f));
    auto list = organizations();
    OptimisticWrite<Organization> steps;
    steps.alive = [self] { return self->mounted(); };
    steps.apply = [list, placeholder] { list->insertFirst(placeholder); };
    // The copy overrides an id the caller may have put in the request, so the server stores the
    // organization under the placeholder's id.
    const CreateOrganizationRequest sent = request.copyWith({.id = id});
    // Runs on the body that is really sent, id included, and before send.idempotencyKey is copied
    // into the commit step below.
    send.keyFor(sent.toJson());
    // The placeholder goes before the server's copy comes in, so the list never keeps both. The
    // answer lands first in the list, even if other entries were put ahead of the placeholder
    // meanwhile.
    steps.onSuccess = [list, id](const Organization& created) {
        list->removeById(id);
        list->insertFirst(created);
    };
    steps.onQueued = [placeholder] { return placeholder; };
    steps.rollback = [list, id] { list->removeById(id); };
    // Two calls are handed over: the create itself, and a lookup of the same id, which is possible
    // because the id is chosen before anything is sent. Repository and token are read here, so
    // neither call needs ref() later.
    steps = withCreateSend<Organization>(
        std::move(steps), send,
        [repo = ref().read(organizationRepositoryProvider), sent, key = send.idempotencyKey, token = requestToken()] {
            return repo->createOrganization(sent, token, key);
        },
        [repo = ref().read(organizationRepositoryProvider), id, token = requestToken()] {
            return repo->getOrganization(id, token);
        });
    auto run = runOptimisticWrite<Organization>(std::move(steps));
    Organization created = co_await run;
    co_return created;
}

// The parameters are taken by value because the coroutine frame then owns them; references to a
// caller's locals could dangle once the write suspends.
QCoro::Task<std::optional<Organization>>
OrganizationMutations::runOnListed(QString id, Organization changed, std::function<QCoro::Task<Organization>()> commit,
                                   bool refetchOnConflict) {
    auto self = keepAlive();
    auto list = organizations();
    // The record as it stands before apply. The rollback puts this whole copy back, so it has to
    // be read before the steps run.
    const std::optional<Organization> before = list->organizationById(id);
    if (!before)
        co_return std::nullopt;
    OptimisticWrite<Organization> steps;
    steps.alive = [self] { return self->mounted(); };
    steps.apply = [list, changed] { list->replaceLocal(changed); };
    steps.commit = std::move(commit);
    steps.onSuccess = [list](const Organization& answer) { list->replaceLocal(answer); };
    steps.onQueued = [changed] { return changed; };
    steps.rollback = [list, old = *before] { list->replaceLocal(old); };
    // Update asks for this because its request carries an expectedVersion that can conflict;
    // archive and unarchive send just the id and pass false.
    if (refetchOnConflict) {
        steps.refetch = [repo = ref().read(organizationRepositoryProvider), id, token = requestToken()] {
            return repo->getOrganization(id, token);
        };
        steps.onConflict = [list](const Organization& server) { list->replaceLocal(server); };
    }
    auto run = runOptimisticWrite<Organization>(std::move(steps));
    Organization answer = co_await run;
    co_return answer;
}

QCoro::Task<std::optional<Organization>> OrganizationMutations::update(QString id, UpdateOrganizationRequest request) {
    const std::optional<Organization> listed = organizations()->organizationById(id);
    if (!listed)
        co_return std::nullopt;
    // Has to happen before the commit step below copies the request, or the call would go out
    // without a version.
    if (!request.expectedVersion())
        request = request.copyWith({.expectedVersion = listed->version()});
    const Organization changed = applyUpdate(*listed, request, Clock::system().nowUtc());
    auto running = runOnListed(
        id, changed,
        [repo = ref().read(organizationRepositoryProvider), id, request, token = requestToken()] {
            return repo->updateOrganization(id, request, token);
        },
        true);
    std::optional<Organization> answer = co_await running;
    co_return answer;
}

QCoro::Task<std::optional<Organization>> OrganizationMutations::archive(QString id) {
    const std::optional<Organization> listed = organizations()->organizationById(id);
    if (!listed)
        co_return std::nullopt;
    // A provisional time from the local clock; the server's answer replaces the whole record,
    // archivedAt included.
    const DateTime at = Clock::system().nowUtc();
    auto running = runOnListed(
        id, listed->copyWith({.archivedAt = at}),
        [repo = ref().read(organizationRepositoryProvider), id, token = requestToken()] {
            return repo->archiveOrganization(id, token);
        },
        false);
    std::optional<Organization> answer = co_await running;
    co_return answer;
}

QCoro::Task<std::optional<Organization>> OrganizationMutations::unarchive(QString id) {
    const std::optional<Organization> listed = organizations()->organizationById(id);
    if (!listed)
        co_return std::nullopt;
    Organization::Fields f = listed->fields();
    f.archivedAt = std::nullopt;
    auto running = runOnListed(
        id, Organization(std::move(f)),
        [repo = ref().read(organizationRepositoryProvider), id, token = requestToken()] {
            return repo->unarchiveOrganization(id, token);
        },
        false);
    std::optional<Organization> answer = co_await running;
    co_return answer;
}

QCoro::Task<> OrganizationMutations::deleteOrganization(QString id) {
    auto self = keepAlive();
    // takeOut already removes the row, so sendDelete needs no apply step, just the index and
    // record to undo the removal.
    std::optional<DeferredDeletes<Organization>::Taken> taken =
        DeferredDeletes<Organization>::takeOut(*organizations(), id);
    if (!taken)
        co_return;
    auto sending = sendDelete(id, taken->index, taken->record);
    co_await sending;
}

// Starts the wait and returns without sending. The DELETE goes out later through the sender that
// m_deletes was built with in the header, so a true result says that the row left the list, not
// that the server has deleted it.
bool OrganizationMutations::deleteWithUndo(const QString& id) {
    ProviderContainer& c = ref().container();
    return m_deletes.takeAndStart(c, *c.read(peopleTimersProvider), *organizations(), id, kUndoDeleteWindow);
}

bool OrganizationMutations::undoDelete(const QString& id) {
    return m_deletes.undoInto(ref().container(), *organizations(), id);
}

QCoro::Task<> OrganizationMutations::sendDelete(QString id, qsizetype index, Organization before) {
    auto self = keepAlive();
    auto list = organizations();
    OptimisticWrite<void> steps;
    steps.alive = [self] { return self->mounted(); };
    steps.commit = [repo = ref().read(organizationRepositoryProvider), id, token = requestToken()] {
        return repo->deleteOrganization(id, token);
    };
    // Goes back to the index it was taken from, not to the front: a record taken from index 3 is
    // inserted at 3 again.
    steps.rollback = [list, index, before] { list->insertLocalAt(index, before); };
    auto run = runOptimisticWrite<void>(std::move(steps));
    co_await run;
    // A failed delete leaves through the exception at the co_await and skips the refreshes. After
    // a successful one, self still keeps the object alive, but it may have been unmounted, and
    // ref() is needed below.
    if (!mounted())
        co_return;
    // The server lifted the children and freed the people; both lists follow without waiting for the sync.
    ProviderContainer& c = ref().container();
    // The people list is refreshed when the container already holds it; one that does not exist
    // has no outdated links to an organization to correct.
    if (c.exists(peopleProvider))
        detach(c.read(peopleProvider.notifier()).silentRefresh(), QStringLiteral("[OrganizationMutations]"));
    detach(list->silentRefresh(), QStringLiteral("[OrganizationMutations]"));
}

// The delete finds its record by id, while the toast's name comes from the caller's copy of the
// organization.
bool deleteOrganizationShowingUndo(ProviderContainer& container, const Organization& organization) {
    return startDeleteShowingUndo(container, container.read(organizationMutationsProvider.notifier()),
                                  organization.id(), QStringLiteral("Deleted ") + organization.name());
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// extern gives this const external linkage, which uses through the header need; the initializer
// makes it the definition.
extern const NotifierProvider<OrganizationMutations> organizationMutationsProvider =
    NotifierProvider<OrganizationMutations>(ProviderOptions{.name = "organizationMutations"});

} // namespace korvella
