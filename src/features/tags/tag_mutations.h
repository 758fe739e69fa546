#pragma once

#include "core/async/single_flight.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/state/provider_container.h"
#include "core/time/clock.h"
#include "data/models/tag.h"
#include "data/writes/create_attempt.h"
#include "features/tags/tag_providers.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <variant>

namespace korvella {

// "Now" of the tag writes (a tag queued offline is stamped with it), replaced in tests.
extern const Provider<const Clock*> tagClockProvider;

// Tag writes that keep the tag list and the entity-tag cache in step with the server. Owned by the container;
// a write that resumes after its container went unwinds with a CancelledError.
class TagMutationsNotifier : public Notifier<std::monostate> {
public:
    std::monostate build(Ref&) override { return {}; }

    // Creates the tag under an id made here (the request's own when it has one), so a create sent again
    // cannot make a second tag, and appends it to the tag list. A create queued offline counts as made: the
    // tag is listed (and cached) as it was sent. Any other failure is thrown on and lists nothing.
    QCoro::Task<Tag> createTag(CreateTagRequest request, std::shared_ptr<CreateAttempt> attempt = nullptr);
    // The tag itself, or for a draft (no id yet) the tag created from its name.
    QCoro::Task<Tag> resolveTag(Tag tag);

    // Shows the task's new tags at once; a write queued offline keeps them, any other failure
    // puts the previous entry back (or removes it when there was none) and is thrown on. For a task whose tags
    // were never loaded, `tagIds` was built without the server's set: they are loaded first and kept, and
    // `tagIds` is added to them, so no tag the task has is dropped unseen.
    QCoro::Task<> setTaskTags(QString taskId, QStringList tagIds);
    // The same for a note (PUT /tags/note/<id>, cache key "note:" + id).
    QCoro::Task<> setNoteTags(QString noteId, QStringList tagIds);

    // The task's tag ids, loaded from the server into the entity-tag cache once per task and session (loads
    // asked for together share one request). An entry the cache already has, loaded or written here, answers at
    // once, and a load never replaces an entry written while it was on its way. Throws the load's ApiError.
    QCoro::Task<QStringList> ensureTaskTagIdsLoaded(QString taskId);
    QCoro::Task<QStringList> ensureNoteTagIdsLoaded(QString noteId);
    // A task just created here has no tags: its entry is known to be empty, so tagging it loads nothing.
    void noteNewTask(const QString& taskId);

private:
    static QCoro::Task<QStringList> loadTagIds(std::shared_ptr<TagMutationsNotifier> self, QString kind, QString id);
    QCoro::Task<QStringList> ensureTagIdsLoaded(QString kind, QString id);
    QCoro::Task<> setEntityTags(QString kind, QString id, QStringList tagIds);

    QHash<QString, std::shared_ptr<SingleFlight<QStringList>>> m_tagLoads;
};

extern const NotifierProvider<TagMutationsNotifier> tagMutationsProvider;

// The task's tag ids once the cache can be trusted with them: TagMutationsNotifier::ensureTaskTagIdsLoaded.
inline QCoro::Task<QStringList> ensureTaskTagIdsLoaded(ProviderContainer& container, QString taskId) {
    return container.read(tagMutationsProvider.notifier()).ensureTaskTagIdsLoaded(std::move(taskId));
}

// A draft tag: the name the user typed, without an id until it is created.
Tag draftTag(const QString& name, const DateTime& now);

// `ids` with `id` added at the end, or unchanged when it holds it already.
QStringList withTagSelected(QStringList ids, const QString& id);

} // namespace korvella
