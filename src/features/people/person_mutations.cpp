/*
 * Applies person writes to the shared people list first and then sends them to the repository.
 * Each write fills a set of steps (apply, commit, success, queued, rollback) that
 * runOptimisticWrite carries out; create builds its own set, while update, archive and unarchive
 * share runOnListed. Deletes differ, since the person is taken out of the list before the steps
 * are built, either to be sent at once or to wait for an undo. The coroutines hold the notifiers
 * through shared pointers, because the container may let go of them during a wait.
 */
#include "features/people/person_mutations.h"

#include "core/state/provider_container.h"
#include "core/time/clock.h"
#include "features/people/organization_providers.h"
#include "features/people/people_providers.h"

namespace korvella {
namespace {

// "" clears an optional text, none leaves it.
std::optional<QString> personTextAfter(const std::optional<QString>& current, const std::optional<QString>& sent) {
    // With a current role "Lead", none gives "Lead", "" gives none and "Chief" gives "Chief".
    // Absence has to be tested first, because the next check reads the text.
    if (!sent)
        return current;
    if (sent->isEmpty())
        return std::nullopt;
    return sent;
}

// Owns the write task in its frame until the answer arrives, then adds the name the caller already
// knew. A failed write throws at the co_await and passes through unchanged.
QCoro::Task<PersonWithOrg> sendPersonWrite(QCoro::Task<Person> write, std::optional<QString> organizationName) {
    Person person = co_await write;
    co_return PersonMutations::withOrganizationName(person, std::move(organizationName));
}

// The person read again for its organization's name; the list takes it if it still holds the person.
QCoro::Task<> refreshListedPerson(std::shared_ptr<PersonRepository> repository, std::weak_ptr<PeopleNotifier> list,
                                  QString id, std::shared_ptr<CancelToken> cancel) {
    auto reading = repository->getPerson(id, std::move(cancel));
    PersonWithOrg fresh = co_await reading;
    // The list is held weakly so that a slow read does not prolong its life. The lookup comes
    // after the wait because the person may have been removed in the meantime.
    if (auto notifier = list.lock(); notifier && notifier->personById(id))
        notifier->replaceLocal(fresh);
}

} // namespace

// Gives a coroutine its own share in this notifier for as long as its frame lives. It works only
// while the notifier is already owned by a shared pointer.
std::shared_ptr<PersonMutations> PersonMutations::keepAlive() {
    return std::static_pointer_cast<PersonMutations>(shared_from_this());
}

// A running write keeps the pointer it got here and captures it in its steps, so applying,
// replacing and rolling back all reach the same list.
std::shared_ptr<PeopleNotifier> PersonMutations::people() const {
    return std::static_pointer_cast<PeopleNotifier>(
        ref().container().read(peopleProvider.notifier()).shared_from_this());
}

std::optional<QString> PersonMutations::organizationNameOf(const std::optional<QString>& organizationId) const {
    if (!organizationId || organizationId->isEmpty())
        return std::nullopt;
    ProviderContainer& container = ref().container();
    // The name is a convenience for the optimistic copy, so it is taken only from an organizations
    // provider that already exists. When none is found, the person shows no organization name
    // until the read after the write brings one.
    if (!container.exists(organizationsProvider))
        return std::nullopt;
    if (auto organization = container.read(organizationsProvider.notifier()).organizationById(*organizationId))
        return organization->name();
    return std::nullopt;
}

// Copies member by member from one model to the other, so a member added to Person has to be added
// here too, or it is lost from the list after each write.
PersonWithOrg PersonMutations::withOrganizationName(const Person& person, std::optional<QString> organizationName) {
    PersonWithOrg::Fields f;
    f.id = person.id();
    f.name = person.name();
    f.email = person.email();
    f.phone = person.phone();
    f.avatarUrl = person.avatarUrl();
    f.organizationId = person.organizationId();
    // A name without an organization id would show a membership that no longer exists, so the name
    // is dropped together with the id.
    f.organizationName = person.organizationId() ? std::move(organizationName) : std::nullopt;
    f.role = person.role();
    f.notes = person.notes();
    f.createdAt = person.createdAt();
    f.updatedAt = person.updatedAt();
    f.archivedAt = person.archivedAt();
    f.version = person.version();
    return PersonWithOrg(std::move(f));
}

PersonWithOrg PersonMutations::applyUpdate(const PersonWithOrg& person, const UpdatePersonRequest& request,
                                           const std::optional<QString>& organizationName, const DateTime& now) {
    PersonWithOrg::Fields f = person.fields();
    // Unlike the optional texts below, the name cannot be cleared to none: whatever the request
    // carries replaces it.
    if (request.name())
        f.name = *request.name();
    f.email = personTextAfter(f.email, request.email());
    f.phone = personTextAfter(f.phone, request.phone());
    f.avatarUrl = personTextAfter(f.avatarUrl, request.avatarUrl());
    // Only a different id touches the organization, so sending the same id keeps the name already
    // shown even when the lookup found none. From "o1" named "North", a request with "" clears
    // both id and name, while "o2" with an unknown name sets the id and leaves the name empty.
    if (request.organizationId() && request.organizationId() != person.organizationId()) {
        f.organizationId = personTextAfter(f.organizationId, request.organizationId());
        f.organizationName = f.organizationId ? organizationName : std::nullopt;
    }
    f.role = personTextAfter(f.role, request.role());
    f.notes = personTextAfter(f.notes, request.notes());
    // The version stays the one of the record passed in; the server's answer brings the new one.
    f.updatedAt = now;
    return PersonWithOrg(std::move(f));
}

QCoro::Task<PersonWithOrg> PersonMutations::create(CreatePersonRequest request,
                                                   std::shared_ptr<CreateAttempt> attempt) {
    auto self = keepAlive();
    // One id serves the placeholder, the request, the read by id and the rollback, so all of them
    // mean the same person.
    CreateSend send = CreateSend::begin(attempt);
    const QString id = send.id;
    // Both timestamps are local guesses that last until the server's record replaces the
    // placeholder.
    const DateTime at = Clock::system().nowUtc();
    PersonWithOrg::Fields f;
    f.id = id;
    f.name = request.name();
    f.email = request.email();
    f.phone = request.phone();
    f.avatarUrl = request.avatarUrl();
    f.organizationId = request.organizationId();
    f.organizationName = organizationNameOf(request.organizationId());
    f.role = request.role();
    f.notes = request.notes();
    f.createdAt = at;
    f.updatedAt = at;
    const PersonWithOrg placeholder(std::move(f));
    auto list = people();
    auto repo = ref().read(personRepositoryProvider);
    OptimisticWrite<PersonWithOrg> steps;
    steps.alive = [self] { return self->mounted(); };
    steps.apply = [list, placeholder] { list->insertFirst(placeholder); };
    const CreatePersonRequest sent = request.copyWith({.id = id});
    // The key is worked out from the request with its final id, so this has to follow the copy
    // above and precede the capture of the key below.
    send.keyFor(sent.toJson());
    // The placeholder is removed by its own id and the answer inserted as a new entry, instead of
    // replacing in place. This leaves a single entry even if the server answers with another id.
    steps.onSuccess = [list, id](const PersonWithOrg& created) {
        list->removeById(id);
        list->insertFirst(created);
    };
    steps.afterSuccess = [repo, weak = std::weak_ptr<PeopleNotifier>(list),
                          token = requestToken()](const PersonWithOrg& created) {
        return refreshListedPerson(repo, weak, created.id(), token);
    };
    steps.onQueued = [placeholder] { return placeholder; };
    steps.rollback = [list, id] { list->removeById(id); };
    // The first callable sends the request with the key, the second reads the person back by the
    // same id. The answer carries the placeholder's organization name until the refresh after
    // success.
    steps = withCreateSend<PersonWithOrg>(
        std::move(steps), send,
        [repo, sent, key = send.idempotencyKey, name = placeholder.organizationName(), token = requestToken()] {
            return sendPersonWrite(repo->createPerson(sent, token, key), name);
        },
        [repo, id, token = requestToken()] { return repo->getPerson(id, token); });
    auto run = runOptimisticWrite<PersonWithOrg>(std::move(steps));
    PersonWithOrg created = co_await run;
    co_return created;
}

// The common path of the writes to a person already in the list. The caller supplies the finished
// optimistic copy and the function that sends the write, and this method adds the snapshot, the
// replacement and the way back.
QCoro::Task<std::optional<PersonWithOrg>>
PersonMutations::runOnListed(QString id, PersonWithOrg changed, std::function<QCoro::Task<PersonWithOrg>()> commit,
                             bool refetchOnConflict) {
    auto self = keepAlive();
    auto list = people();
    // The snapshot is taken before the steps run, since the rollback needs the record from before
    // the change. If the person is not in the list, commit is never called and nothing is sent.
    const std::optional<PersonWithOrg> before = list->personById(id);
    if (!before)
        co_return std::nullopt;
    auto repo = ref().read(personRepositoryProvider);
    OptimisticWrite<PersonWithOrg> steps;
    steps.alive = [self] { return self->mounted(); };
    steps.apply = [list, changed] { list->replaceLocal(changed); };
    steps.commit = std::move(commit);
    steps.onSuccess = [list](const PersonWithOrg& answer) { list->replaceLocal(answer); };
    steps.afterSuccess = [repo, weak = std::weak_ptr<PeopleNotifier>(list),
                          token = requestToken()](const PersonWithOrg& answer) {
        return refreshListedPerson(repo, weak, answer.id(), token);
    };
    steps.onQueued = [changed] { return changed; };
    // Puts the whole old record back, not single members, so anything that changed in this entry
    // during the write is overwritten too.
    steps.rollback = [list, old = *before] { list->replaceLocal(old); };
    // Only update() asks for this. archive() and unarchive() pass false, and they send no version
    // with their calls.
    if (refetchOnConflict) {
        steps.refetch = [repo, id, token = requestToken()] { return repo->getPerson(id, token); };
        steps.onConflict = [list](const PersonWithOrg& server) { list->replaceLocal(server); };
    }
    auto run = runOptimisticWrite<PersonWithOrg>(std::move(steps));
    PersonWithOrg answer = co_await run;
    co_return answer;
}

QCoro::Task<std::optional<PersonWithOrg>> PersonMutations::update(QString id, UpdatePersonRequest request) {
    const std::optional<PersonWithOrg> listed = people()->personById(id);
    if (!listed)
        co_return std::nullopt;
    // A version given by the form is kept. If the form was filled from version 3 and the list has
    // moved on to 5, then 3 is sent, so the server can notice the conflict; taking 5 would hide
    // it.
    if (!request.expectedVersion())
        request = request.copyWith({.expectedVersion = listed->version()});
    const PersonWithOrg changed =
        applyUpdate(*listed, request, organizationNameOf(request.organizationId()), Clock::system().nowUtc());
    // The commit runs later, so it captures copies of the id, the request and the name. The name
    // comes from the changed copy, so it belongs to the new organization when that was switched.
    auto running = runOnListed(
        id, changed,
        [repo = ref().read(personRepositoryProvider), id, request, name = changed.organizationName(),
         token = requestToken()] { return sendPersonWrite(repo->updatePerson(id, request, token), name); },
        true);
    std::optional<PersonWithOrg> answer = co_await running;
    co_return answer;
}

QCoro::Task<std::optional<PersonWithOrg>> PersonMutations::archive(QString id) {
    const std::optional<PersonWithOrg> listed = people()->personById(id);
    if (!listed)
        co_return std::nullopt;
    // Only archivedAt changes in the optimistic copy, with the local time standing until the
    // server's answer replaces the record.
    PersonWithOrg::Fields f = listed->fields();
    f.archivedAt = Clock::system().nowUtc();
    auto running = runOnListed(
        id, PersonWithOrg(std::move(f)),
        [repo = ref().read(personRepositoryProvider), id, name = listed->organizationName(), token = requestToken()] {
            return sendPersonWrite(repo->archivePerson(id, token), name);
        },
        false);
    std::optional<PersonWithOrg> answer = co_await running;
    co_return answer;
}

QCoro::Task<std::optional<PersonWithOrg>> PersonMutations::unarchive(QString id) {
    const std::optional<PersonWithOrg> listed = people()->personById(id);
    if (!listed)
        co_return std::nullopt;
    PersonWithOrg::Fields f = listed->fields();
    // Clearing the time is the whole optimistic change; the rollback brings the old time back with
    // the rest of the record.
    f.archivedAt = std::nullopt;
    auto running = runOnListed(
        id, PersonWithOrg(std::move(f)),
        [repo = ref().read(personRepositoryProvider), id, name = listed->organizationName(), token = requestToken()] {
            return sendPersonWrite(repo->unarchivePerson(id, token), name);
        },
        false);
    std::optional<PersonWithOrg> answer = co_await running;
    co_return answer;
}

// Builds a request with one member and lets update() do the work. As no version is given, update()
// fills in the one from the list. The empty text is passed on as it is, because none would mean no
// change.
QCoro::Task<std::optional<PersonWithOrg>> PersonMutations::setPersonOrganization(QString personId,
                                                                                 QString organizationId) {
    UpdatePersonRequest::Fields f;
    f.organizationId = std::move(organizationId);
    auto running = update(std::move(personId), UpdatePersonRequest(std::move(f)));
    std::optional<PersonWithOrg> answer = co_await running;
    co_return answer;
}

QCoro::Task<> PersonMutations::deletePerson(QString id) {
    auto self = keepAlive();
    // Taking the person out also yields its index, which the rollback needs to restore the
    // position.
    std::optional<DeferredDeletes<PersonWithOrg>::Taken> taken = DeferredDeletes<PersonWithOrg>::takeOut(*people(), id);
    if (!taken)
        co_return;
    auto sending = sendDelete(id, taken->index, taken->record);
    co_await sending;
}

// The record and its place wait in m_deletes until the window ends or undoDelete() claims them.
// The timers come from a provider so that they can be replaced.
bool PersonMutations::deleteWithUndo(const QString& id) {
    ProviderContainer& c = ref().container();
    return m_deletes.takeAndStart(c, *c.read(peopleTimersProvider), *people(), id, kUndoDeleteWindow);
}

bool PersonMutations::undoDelete(const QString& id) {
    return m_deletes.undoInto(ref().container(), *people(), id);
}

// Has no apply step, because the caller has already taken the person out of the list. It needs the
// record and its index for the way back, and a refusal reaches the awaiter after the rollback.
QCoro::Task<> PersonMutations::sendDelete(QString id, qsizetype index, PersonWithOrg before) {
    auto self = keepAlive();
    auto list = people();
    OptimisticWrite<void> steps;
    steps.alive = [self] { return self->mounted(); };
    steps.commit = [repo = ref().read(personRepositoryProvider), id, token = requestToken()] {
        return repo->deletePerson(id, token);
    };
    // Back where it was; a refresh meanwhile may have brought it already (insertLocalAt keeps one copy).
    steps.rollback = [list, index, before] { list->insertLocalAt(index, before); };
    auto run = runOptimisticWrite<void>(std::move(steps));
    co_await run;
}

// The toast's text comes from the record passed in, so it does not depend on the list, which drops
// the person at this moment.
bool deletePersonShowingUndo(ProviderContainer& container, const PersonWithOrg& person) {
    return startDeleteShowingUndo(container, container.read(personMutationsProvider.notifier()), person.id(),
                                  QStringLiteral("Deleted ") + person.name());
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const NotifierProvider<PersonMutations> personMutationsProvider =
    NotifierProvider<PersonMutations>(ProviderOptions{.name = "personMutations"});

// Hands out a plain pointer without ownership, so a factory put in its place has to outlive its
// users.
extern const Provider<TimerFactory*> peopleTimersProvider =
    Provider<TimerFactory*>([](Ref&) { return &systemTimers(); });

} // namespace korvella
