/*
 * Turns a quick add draft into a request, sends it and tells the user where the new task or note
 * went. createTask and createNote are plain functions: they reject a blank title, build the
 * request and fetch the notifiers at once, then pass these on to a coroutine. From there on the
 * container is reached only through a notifier that is still mounted, and the view only through a
 * QPointer, since both may go during a send. An empty result means nothing is reported as created;
 * a QuickAddResult tells the modal to close. A task's tags are set in a second request, whose
 * failure does not undo the task.
 */
#include "features/quick_add/quick_add_create.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "core/time/device_timezone.h"
#include "data/repositories/due_date_wire.h"
#include "features/notes/note_mutations.h"
#include "features/quick_add/quick_add_title.h"
#include "features/tags/tag_mutations.h"
#include "features/tasks/task_link_refresh.h"
#include "features/tasks/task_location_name.h"
#include "features/tasks/task_mutations.h"
#include "shared/components/overlay/toast_channel.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace korvella::QuickAddCreate {
namespace {

// "View" may be pressed after the container went: it reaches one only through a notifier still mounted.
template <class N>
std::function<void()> viewAction(std::weak_ptr<N> owner, QuickAddRouteOpener openRoute, QString location) {
    return [owner = std::move(owner), openRoute = std::move(openRoute), location = std::move(location)] {
        auto live = owner.lock();
        // The locked pointer keeps the notifier alive for the whole call, and the container is
        // looked up at the press, not stored when the toast is made. An empty opener makes "View"
        // do nothing.
        if (live && live->mounted() && openRoute)
            openRoute(live->ref().container(), location);
    };
}

// Runs detached from a toast button, so its arguments are taken by value and stay in the coroutine
// frame. A second failure goes to the log and raises no further toast.
QCoro::Task<> retryTags(std::weak_ptr<TagMutationsNotifier> owner, QString taskId, QStringList tagIds) {
    auto tags = owner.lock();
    if (!tags || !tags->mounted())
        co_return;
    try {
        auto setting = tags->setTaskTags(taskId, tagIds);
        co_await setting;
    } catch (const CancelledError&) {
        // Cancellation is passed on and not logged as a failed retry. Handlers are tried in order,
        // so this one has to stay ahead of the general one.
        throw;
    } catch (const std::exception& error) {
        logLine(QStringLiteral("QuickAddCreate: tag retry failed: ") + QString::fromUtf8(error.what()));
    }
}

// Order matters here: the task must exist before its id can refresh the link providers, take tags
// or appear in the toast. The shared pointers keep both notifiers alive across the awaits, but not
// mounted, hence the check after each of them.
QCoro::Task<std::optional<QuickAddResult>> runTaskCreate(CreateTaskRequest request, QStringList tagIds,
                                                         std::shared_ptr<TaskMutations> mutations,
                                                         std::shared_ptr<TagMutationsNotifier> tags,
                                                         QPointer<QWidget> view, QuickAddRouteOpener openRoute,
                                                         std::shared_ptr<CreateAttempt> attempt) {
    auto creating = mutations->createTask(std::move(request), std::move(attempt));
    const std::optional<Task> created = co_await creating;
    if (!created || !mutations->mounted())
        co_return std::nullopt;
    const QString id = created->id();
    invalidateEntityLinkProviders(mutations->ref().container(), QStringLiteral("task"), id);
    if (!tagIds.isEmpty()) {
        // A tag failure is kept here and not thrown: the task exists by now, and an exception
        // would reach runSubmit as a failed create and leave the modal open.
        std::exception_ptr failure;
        try {
            tags->noteNewTask(id);
            auto assigning = tags->setTaskTags(id, tagIds);
            co_await assigning;
        } catch (const CancelledError&) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && view) {
            // The toast may stay up for a while, so its retry holds the notifier weakly and does
            // not keep it alive.
            std::weak_ptr<TagMutationsNotifier> weak = tags;
            showMutationErrorToast(view, failure, [weak, id, tagIds] {
                detach(retryTags(weak, id, tagIds), QStringLiteral("[QuickAddCreate]"));
            });
        }
    }
    // Tagging may have suspended, so the notifier is checked again. Unlike the check after the
    // create, this one still answers with a result, because the task is known to exist.
    if (!mutations->mounted())
        co_return QuickAddResult{};
    ProviderContainer& container = mutations->ref().container();
    if (view) {
        const QString place = locationDisplayName(container, created->areaId(), created->projectId());
        showCreatedToast(
            container, QStringLiteral("Task added to ") + place,
            viewAction(std::weak_ptr<TaskMutations>(mutations), openRoute, QStringLiteral("/tasks/") + id));
    }
    co_return QuickAddResult{};
}

QCoro::Task<std::optional<QuickAddResult>> runNoteCreate(CreateNoteRequest request,
                                                         std::shared_ptr<NoteMutations> notes, QPointer<QWidget> view,
                                                         QuickAddRouteOpener openRoute,
                                                         std::shared_ptr<CreateAttempt> attempt) {
    // The request is copied, not moved as for a task: its area and project are read again after
    // the await for the toast.
    auto creating = notes->createNote(request, std::move(attempt));
    const std::optional<Note> created = co_await creating;
    if (!created || !notes->mounted())
        co_return std::nullopt;
    if (view) {
        ProviderContainer& container = notes->ref().container();
        const QString place = locationDisplayName(container, request.areaId(), request.projectId());
        showCreatedToast(
            container, QStringLiteral("Note added to ") + place,
            viewAction(std::weak_ptr<NoteMutations>(notes), openRoute, QStringLiteral("/notes/") + created->id()));
    }
    co_return QuickAddResult{};
}

// Wraps the empty answer in a task, which createTask and createNote need because they are not
// coroutines themselves.
QCoro::Task<std::optional<QuickAddResult>> nothingCreated() {
    co_return std::nullopt;
}

// The cast is unchecked, so N must be the notifier type that the provider really holds.
template <class N, class P> std::shared_ptr<N> notifierOf(ProviderContainer& container, const P& provider) {
    return std::static_pointer_cast<N>(container.read(provider.notifier()).shared_from_this());
}

} // namespace

// Each parsed token becomes a cut with an exclusive end: "tomorrow" in "Call Bob tomorrow" is the
// cut 9 to 17. Without a parse there are no cuts and the text is only cleaned.
QString encodedTaskTitle(const QuickAddTaskDraft& draft) {
    QList<TitleCut> cuts;
    if (draft.parse)
        for (const QuickAddToken& token : draft.parse->tokens())
            cuts.append({int(token.start()), int(token.end())});
    // The links were placed in the text as typed; they move with the words the cleaning keeps.
    const CleanedTitle cleaned = cleanTitle(draft.rawTitle, cuts, draft.titleLinks);
    return MentionMarkup::encode(cleaned.text, cleaned.links);
}

CreateTaskRequest taskRequest(const QuickAddTaskDraft& draft, const TimezoneService& zone) {
    CreateTaskRequest::Fields f;
    f.title = encodedTaskTitle(draft);
    // The description takes the same cleaning with no cuts, as phrases are parsed in the title
    // alone. If nothing remains, the field stays unset.
    const CleanedTitle description = cleanTitle(draft.description, {}, draft.descriptionLinks);
    if (!description.text.isEmpty())
        f.description = MentionMarkup::encode(description.text, description.links);
    if (draft.dueDate)
        f.dueDate = toDueDateWire(*draft.dueDate, draft.hasTime, zone);
    f.hasDueTime = draft.hasTime;
    f.durationMinutes = draft.durationMinutes;
    f.priority = draft.priority;
    f.areaId = draft.areaId;
    f.projectId = draft.projectId;
    f.sectionId = draft.sectionId;
    f.reminderOffsets = draft.reminderOffsets;
    if (draft.recurrence) {
        SetRecurrenceRequest rule = *draft.recurrence;
        // The rule's end date is given in the user's zone and sent in UTC. The change is made on a
        // copy, so the draft keeps the local date for another try.
        if (rule.endDate())
            rule = rule.copyWith({.endDate = userZoneToUtc(*rule.endDate(), zone)});
        f.recurrence = rule;
    }
    return CreateTaskRequest(std::move(f));
}

// The container reference and the raw view pointer are used up here and never enter the coroutine,
// which may outlive both.
QCoro::Task<std::optional<QuickAddResult>> createTask(QuickAddTaskDraft draft, ProviderContainer& container,
                                                      QWidget* view, QuickAddRouteOpener openRoute,
                                                      std::shared_ptr<CreateAttempt> attempt) {
    if (draft.rawTitle.trimmed().isEmpty())
        return nothingCreated();
    const CreateTaskRequest request = taskRequest(draft, *container.read(timezoneServiceProvider));
    return runTaskCreate(request, draft.tagIds, notifierOf<TaskMutations>(container, taskMutationsProvider),
                         notifierOf<TagMutationsNotifier>(container, tagMutationsProvider), QPointer<QWidget>(view),
                         std::move(openRoute), std::move(attempt));
}

QCoro::Task<std::optional<QuickAddResult>> createNote(std::optional<QString> areaId, QString description, QWidget* view,
                                                      std::optional<QString> projectId, ProviderContainer& container,
                                                      QString title, QuickAddRouteOpener openRoute,
                                                      std::shared_ptr<CreateAttempt> attempt) {
    const QString trimmedTitle = title.trimmed();
    if (trimmedTitle.isEmpty())
        return nothingCreated();
    // No link markup is written for a note.
    const QString content = description.trimmed();
    CreateNoteRequest::Fields f;
    f.title = trimmedTitle;
    if (!content.isEmpty())
        f.content = content;
    f.areaId = std::move(areaId);
    f.projectId = std::move(projectId);
    f.isPinned = false;
    return runNoteCreate(CreateNoteRequest(std::move(f)), notifierOf<NoteMutations>(container, noteMutationsProvider),
                         QPointer<QWidget>(view), std::move(openRoute), std::move(attempt));
}

} // namespace korvella::QuickAddCreate
