/*
 * Turns section edits into optimistic writes: a method gathers an apply, a commit and a rollback
 * step, and runOptimisticWrite carries them out while the method waits. The steps edit the list
 * held by ProjectSectionsNotifier and reach the server through the section repository. What the
 * rollback needs is read from the list before the run starts, because apply overwrites it.
 * Toggling goes through updateSection, which also sends directly, without these steps, when the
 * list lacks the section.
 */
#include "features/projects/section_mutations.h"

#include "core/async/cancelled_error.h"
#include "core/state/provider_container.h"
#include "features/projects/project_mutations.h"
#include "features/projects/project_providers.h"
#include "features/projects/section_providers.h"

namespace korvella {
namespace {

// The container hands out a plain reference; the shared pointer made from it lets the step lambdas
// hold the notifier across waits. The static cast relies on projectSectionsProvider being declared
// for exactly this notifier type.
std::shared_ptr<ProjectSectionsNotifier> sectionsNotifierOf(ProviderContainer& container, const QString& projectId) {
    return std::static_pointer_cast<ProjectSectionsNotifier>(
        container.read(projectSectionsProvider(projectId).notifier()).shared_from_this());
}

// Returns a copy, not a pointer into the list, so callers may pass the temporary that
// currentList() gives. The first match wins; an unknown id gives nullopt.
std::optional<Section> sectionIn(const QList<Section>& sections, const QString& id) {
    for (const Section& section : sections)
        if (section.id() == id)
            return section;
    return std::nullopt;
}

QStringList sectionIdsOf(const QList<Section>& sections) {
    QStringList ids;
    for (const Section& section : sections)
        ids.append(section.id());
    return ids;
}

} // namespace

// The object must already be owned by a shared pointer, otherwise shared_from_this throws. The
// coroutines hold the result in a local so that members stay valid after a wait.
std::shared_ptr<SectionMutations> SectionMutations::keepAlive() {
    return std::static_pointer_cast<SectionMutations>(shared_from_this());
}

template <class T> OptimisticWrite<T> SectionMutations::write() {
    OptimisticWrite<T> steps;
    // Holding the object and being mounted are different things: the strong reference makes it
    // possible to ask mounted() late, and the answer may then be false.
    steps.alive = [self = keepAlive()] { return self->mounted(); };
    return steps;
}

// Parameters are taken by value because the coroutine frame must own them: a reference could
// dangle once the caller goes on after the first suspension.
QCoro::Task<Section> SectionMutations::createSection(QString name, QString projectId,
                                                     std::shared_ptr<CreateAttempt> attempt) {
    auto self = keepAlive();
    ProviderContainer& c = ref().container();
    CreateSend send = CreateSend::begin(attempt);
    // The same id goes into the optimistic section, the request and the lookup, and it is how
    // success and rollback find the local entry again.
    const QString id = send.id;
    // One clock reading serves both timestamps, so the new section starts with equal created and
    // updated times.
    const DateTime at = c.read(projectClockProvider)->nowUtc();
    Section::Fields f;
    f.id = id;
    f.projectId = projectId;
    f.name = name;
    f.sortOrder = 999999;
    f.isCollapsed = false;
    f.createdAt = at;
    f.updatedAt = at;
    const Section optimistic(std::move(f));
    CreateSectionRequest::Fields r;
    r.id = id;
    r.name = name;
    r.projectId = projectId;
    const CreateSectionRequest sent(std::move(r));
    auto sections = sectionsNotifierOf(c, projectId);
    OptimisticWrite<Section> steps = write<Section>();
    steps.apply = [sections, optimistic] { sections->appendLocal(optimistic); };
    // The lambda further down copies the idempotency key at the moment it is built, so this call
    // has to come first. It takes the body of the very request that is sent.
    send.keyFor(sent.toJson());
    steps.onSuccess = [sections, id](const Section& server) {
        // Remove first, then append. In the other order a server record with the same id would be
        // removed along with the optimistic one.
        sections->removeLocal(id);
        sections->appendLocal(server);
    };
    steps.onQueued = [optimistic] { return optimistic; };
    steps.rollback = [sections, id] { sections->removeLocal(id); };
    // The first function sends the create, the second reads the section by the id it was sent
    // with. Both own the repository and token, so neither goes back to the container when called.
    steps = withCreateSend<Section>(
        std::move(steps), send,
        [repo = c.read(sectionRepositoryProvider), sent, key = send.idempotencyKey, token = requestToken()] {
            return repo->createSection(sent, token, key);
        },
        [repo = c.read(sectionRepositoryProvider), id, token = requestToken()] { return repo->getSection(id, token); });
    auto run = runOptimisticWrite<Section>(std::move(steps));
    Section created = co_await run;
    co_return created;
}

QCoro::Task<Section> SectionMutations::updateSection(QString sectionId, QString projectId,
                                                     UpdateSectionRequest request) {
    auto self = keepAlive();
    ProviderContainer& c = ref().container();
    auto sections = sectionsNotifierOf(c, projectId);
    auto repo = c.read(sectionRepositoryProvider);
    const std::optional<Section> found = sectionIn(sections->currentList(), sectionId);
    // With no entry to change there is nothing to show early or to restore, so the request goes
    // straight out and a failure passes to the caller through the wait.
    if (!found) {
        auto sending = repo->updateSection(sectionId, request, requestToken());
        Section updated = co_await sending;
        co_return updated;
    }
    // The whole section is kept for the rollback, and the shown copy starts from its fields. A
    // request with only the collapsed flag thus leaves the name as it was.
    const Section before = *found;
    Section::Fields f = before.fields();
    if (request.name())
        f.name = *request.name();
    if (request.isCollapsed())
        f.isCollapsed = *request.isCollapsed();
    f.updatedAt = c.read(projectClockProvider)->nowUtc();
    const Section copy(std::move(f));
    OptimisticWrite<Section> steps = write<Section>();
    steps.apply = [sections, copy] { sections->replaceLocal(copy); };
    steps.commit = [repo, sectionId, request, token = requestToken()] {
        return repo->updateSection(sectionId, request, token);
    };
    // replaceLocal only overwrites an entry with a matching id, so a section removed from the list
    // during the wait is not brought back, here or in the rollback.
    steps.onSuccess = [sections](const Section& server) { sections->replaceLocal(server); };
    steps.onQueued = [copy] { return copy; };
    steps.rollback = [sections, before] { sections->replaceLocal(before); };
    auto run = runOptimisticWrite<Section>(std::move(steps));
    Section updated = co_await run;
    co_return updated;
}

QCoro::Task<> SectionMutations::toggleCollapsed(QString sectionId, QString projectId) {
    auto self = keepAlive();
    const std::optional<Section> found =
        sectionIn(sectionsNotifierOf(ref().container(), projectId)->currentList(), sectionId);
    if (!found)
        co_return;
    UpdateSectionRequest::Fields f;
    // Only the flag is set in the request, so updateSection leaves the shown name alone. The new
    // value is the opposite of the list's value at the time of the call.
    f.isCollapsed = !found->isCollapsed();
    const UpdateSectionRequest request(std::move(f));
    auto updating = updateSection(sectionId, projectId, request);
    co_await updating;
}

QCoro::Task<> SectionMutations::deleteSection(QString sectionId, QString projectId) {
    auto self = keepAlive();
    ProviderContainer& c = ref().container();
    auto sections = sectionsNotifierOf(c, projectId);
    // Read before apply removes it. If the list does not hold the section, the delete is still
    // sent and the rollback has nothing to put back.
    const std::optional<Section> found = sectionIn(sections->currentList(), sectionId);
    OptimisticWrite<void> steps = write<void>();
    steps.apply = [sections, sectionId] { sections->removeLocal(sectionId); };
    steps.commit = [repo = c.read(sectionRepositoryProvider), sectionId, token = requestToken()] {
        return repo->deleteSection(sectionId, token);
    };
    // Its sort order puts it back in its place among the sorted sections.
    steps.rollback = [sections, found] {
        if (found)
            sections->appendLocal(*found);
    };
    auto run = runOptimisticWrite<void>(std::move(steps));
    co_await run;
}

QCoro::Task<> SectionMutations::reorderSections(QString projectId, QStringList sectionIds) {
    auto self = keepAlive();
    ProviderContainer& c = ref().container();
    auto sections = sectionsNotifierOf(c, projectId);
    // Only ids are kept, not sections: one created during the wait survives the rollback, placed
    // after those named here.
    const QStringList before = sectionIdsOf(sections->currentList());
    OptimisticWrite<void> steps = write<void>();
    steps.apply = [sections, sectionIds] { sections->reorderLocal(sectionIds); };
    steps.commit = [repo = c.read(sectionRepositoryProvider), projectId, sectionIds, token = requestToken()] {
        return repo->reorderSections(projectId, sectionIds, token);
    };
    steps.rollback = [sections, before] { sections->reorderLocal(before); };
    auto run = runOptimisticWrite<void>(std::move(steps));
    co_await run;
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const NotifierProvider<SectionMutations> sectionMutationsProvider =
    NotifierProvider<SectionMutations>(ProviderOptions{.name = "sectionMutationsProvider"});

} // namespace korvella
