/*
 * Sets up what a favorites view needs to run in a test: a provider container whose sources are
 * fixed lists, a fake favorite repository and a window that carries the container's scope. A test
 * builds its view in that window, acts on it, calls settle() so that pending events and provider
 * updates run, and then checks the listed keys, the toast or the calls the repository noted.
 */
#pragma once

#include "core/state/provider_container.h"
#include "features/favorites/favorite_providers.h"
#include "features/notes/notes_notifier.h"
#include "features/people/organization_providers.h"
#include "features/people/people_providers.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/utils/motion_settings.h"
#include "support/favorite_fixtures.h"
#include "support/filter_fixtures.h"
#include "support/project_overrides.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"

#include <QCoreApplication>
#include <QWidget>

#include <memory>

namespace korvella::test {

// The active tasks fixed at a list.
class FavoriteRigTasks final : public TasksNotifier {
public:
    explicit FavoriteRigTasks(QList<Task> tasks)
        : m_tasks(std::move(tasks)) {}
    // Copies the list instead of moving it out, so a rebuild of the provider gives the same tasks
    // again.
    QCoro::Task<QList<Task>> build(Ref&) override { co_return m_tasks; }

private:
    QList<Task> m_tasks;
};

// Notifier and item type are named by the caller, the provider type is deduced. The value is
// captured by copy in both lambdas because they run after this function has returned, and each
// creation of the provider gets a new notifier over the same answer.
template <class Notifier, class T, class P> ProviderOverride favoriteRigList(const P& provider, QList<T> items) {
    const AsyncValue<QList<T>> value = AsyncValue<QList<T>>::data(std::move(items));
    ListLoad<T> load = [value](Ref& ref) { return answerListWith<T>(value, ref.cancelToken()); };
    return provider.overrideWith([load] { return std::make_shared<ListFromLoad<Notifier, T>>(load); });
}

// Favorites views over a fake repository and fixed item lists, in a window with the container's scope; animations
// are off and toasts are kept.
struct FavoriteViewRig {
    explicit FavoriteViewRig(QList<Favorite> favorites, FavoriteSources sources = {})
        : repository(std::make_shared<FakeFavoriteRepository>(std::move(favorites))) {
        MotionSettings::instance().setDisableAnimations(true);
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            favoriteRepositoryProvider.overrideWithValue(repository),
            areasWithProjectsOverride(sources.areas),
            favoriteRigList<PeopleNotifier, PersonWithOrg>(peopleProvider, sources.people),
            favoriteRigList<OrganizationsNotifier, Organization>(organizationsProvider, sources.organizations),
            favoriteRigList<NotesNotifier, Note>(notesProvider, sources.notes),
            pinnedFiltersOverride(AsyncValue<QList<PinnedFilter>>::data(sources.filters)),
            tasksProvider.overrideWith([tasks = sources.tasks] { return std::make_shared<FavoriteRigTasks>(tasks); }),
        });
        // The listener does nothing itself; the subscription is held so that the toast provider
        // stays listened to and toastText() can read the toast afterwards.
        toastSub = container->listen(toastProvider, [](const auto&) {});
        window = std::make_unique<QWidget>();
        window->resize(720, 900);
        setProviderScope(window.get(), *container);
    }
    ~FavoriteViewRig() {
        // The window goes first, while the container its scope refers to is still alive and
        // animations are still off. The motion setting is reached through a shared instance, so it
        // is switched back for whatever runs next.
        window.reset();
        MotionSettings::instance().setDisableAnimations(false);
    }

    // Events and provider updates can set each other off, hence the alternating rounds. There are
    // eight at most, without waiting, so a timer that is not yet due stays pending.
    void settle() {
        for (int i = 0; i < 8; ++i) {
            QCoreApplication::processEvents();
            container->flush();
        }
    }
    std::optional<QString> toastText() {
        const auto& toast = container->read(toastProvider);
        return toast ? std::optional<QString>(toast->message()) : std::nullopt;
    }
    // Reads the notifier's current list, not the repository's, so a change shown before its write
    // has ended can be compared with `repository->favorites`.
    QStringList listed() { return favoriteKeys(container->read(favoritesProvider.notifier()).currentList()); }

    std::shared_ptr<FakeFavoriteRepository> repository;
    // Declared before `toastSub` and `window`, so it is destroyed after both of them; keep that
    // order.
    std::unique_ptr<ProviderContainer> container;
    Subscription toastSub;
    RecordingNavigator navigator;
    std::unique_ptr<QWidget> window;
};

} // namespace korvella::test
