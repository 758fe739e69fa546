/*
 * Holds a project's section list and the state of its unsectioned group, and derives from them the
 * task order of the list and board views. Sections are read from the repository, merged with
 * queued creates, then edited locally by replacing the whole state value. The derived providers
 * watch the sorted sections, the collapsed flags, the filters and the sorts, so a change in what
 * they watched makes them compute again. Labels and collapsed flags start as empty maps and are
 * filled from the preferences after the build, with projects changed in between left alone.
 */
#include "features/projects/section_providers.h"

#include "core/log/log.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "features/projects/project_providers.h"
#include "features/tasks/task_lists.h"
#include "features/tasks/task_view_options.h"

#include <QHash>

#include <algorithm>

namespace korvella {
namespace {

const QString kUnsectionedLabelPrefix = QStringLiteral("unsectioned_label_");
const QString kUnsectionedCollapsedPrefix = QStringLiteral("unsectioned_collapsed_");
const QString kUnsectionedSource = QStringLiteral("[UnsectionedGroup]");

// Filters before sorting, so only the tasks that remain are ordered. Both settings are watched on
// the caller's ref, which ties the calling provider to the filter and sort of this key.
QList<Task> sortedAndFilteredForKey(Ref& ref, const QString& key, const QList<Task>& tasks) {
    return sortTasks(filterByPriority(tasks, ref.watch(taskPriorityFilterProvider(key))),
                     ref.watch(taskSortProvider(key)));
}

} // namespace

QCoro::Task<QList<Section>> ProjectSectionsNotifier::build(Ref& ref) {
    auto repository = ref.watch(sectionRepositoryProvider);
    // Keeps the notifier alive across the wait, since m_projectId and m_queuedCreates are used
    // around it and the provider may be disposed meanwhile.
    auto keep = shared_from_this();
    auto reading = repository->getSections(m_projectId, ref.cancelToken());
    QList<Section> sections = co_await reading;
    if (!ref.mounted())
        co_return sections; // stale: this build's outcome is dropped
    co_return withQueuedSections(ref.container(), std::move(sections));
}

QList<Section> ProjectSectionsNotifier::withQueuedSections(ProviderContainer& container, QList<Section> read) {
    static const QString path = QStringLiteral("/sections");
    // Null when the notifier is not mounted or has no value yet, as on a first load. Otherwise it
    // points into the current state, so it is only good until the state is next set.
    const QList<Section>* held = mounted() ? state().valuePtr() : nullptr;
    return m_queuedCreates.listed(container, path, std::move(read), held,
                                  [weak = weak_from_this(), projectId = m_projectId] {
                                      // Sent, or given up: the server's list says which.
                                      if (auto self = weak.lock(); self && self->mounted())
                                          self->ref().container().invalidate(projectSectionsProvider(projectId));
                                  });
}

// Gives a copy that the local edits can change freely before setting it as the new state.
// Unmounted and not yet loaded both look like an empty list to the caller.
QList<Section> ProjectSectionsNotifier::currentList() const {
    if (!mounted())
        return {};
    const QList<Section>* list = state().valuePtr();
    return list ? *list : QList<Section>{};
}

// Does not look for an existing entry with the same id: appending a section already listed gives
// two entries. Callers that swap a record remove the old one first.
void ProjectSectionsNotifier::appendLocal(const Section& section) {
    QList<Section> next = currentList();
    next.append(section);
    setState(AsyncValue<QList<Section>>::data(std::move(next)));
}

void ProjectSectionsNotifier::removeLocal(const QString& sectionId) {
    QList<Section> next = currentList();
    next.removeIf([&sectionId](const Section& s) { return s.id() == sectionId; });
    setState(AsyncValue<QList<Section>>::data(std::move(next)));
}

// An id that is not in the list changes no entry, though the state is still set.
void ProjectSectionsNotifier::replaceLocal(const Section& section) {
    QList<Section> next = currentList();
    for (Section& entry : next)
        if (entry.id() == section.id())
            entry = section;
    setState(AsyncValue<QList<Section>>::data(std::move(next)));
}

// Works in two passes over a lookup by id. With sections A, B, C and the ids C, X, A, where X is
// unknown, C gets 0, X uses up position 1, A gets 2000, and B follows with 3000.
QList<Section> ProjectSectionsNotifier::reordered(const QList<Section>& sections, const QStringList& sectionIds) {
    QHash<QString, Section> byId;
    for (const Section& section : sections)
        byId.insert(section.id(), section);
    QList<Section> out;
    QSet<QString> placed;
    qint64 position = 0;
    for (const QString& id : sectionIds) {
        const auto it = byId.constFind(id);
        // The placed check makes a repeated id count once: the first mention places the section,
        // later ones only advance the position.
        if (it != byId.cend() && !placed.contains(id)) {
            out.append(it->copyWith({.sortOrder = position * 1000}));
            placed.insert(id);
        }
        ++position;
    }
    // A section the list did not name (one created meanwhile) stays, after the named ones.
    for (const Section& section : sections)
        if (!placed.contains(section.id())) {
            out.append(section.copyWith({.sortOrder = position * 1000}));
            placed.insert(section.id());
            ++position;
        }
    return out;
}

void ProjectSectionsNotifier::reorderLocal(const QStringList& sectionIds) {
    setState(AsyncValue<QList<Section>>::data(reordered(currentList(), sectionIds)));
}

QMap<QString, QString> UnsectionedLabelNotifier::build(Ref& ref) {
    // A rebuild starts again from an empty map, so old marks must go too. A mark left behind would
    // make load() skip the stored label, and the project would fall back to the default.
    m_setHere.clear();
    afterBuild<UnsectionedLabelNotifier>(ref, [](UnsectionedLabelNotifier& self) { self.load(); });
    return {};
}

void UnsectionedLabelNotifier::load() {
    // Runs after the build, when the notifier may already be gone, so mounted() is checked before
    // ref() is used.
    if (!mounted())
        return;
    PreferencesStore* store = ref().read(appPreferencesProvider);
    if (!store)
        return;
    QMap<QString, QString> loaded;
    for (const QString& key : store->keys()) {
        if (!key.startsWith(kUnsectionedLabelPrefix))
            continue;
        // What follows the prefix is the project id: "unsectioned_label_p1" gives "p1".
        const QString projectId = key.mid(kUnsectionedLabelPrefix.size());
        // The try sits inside the loop so that one unreadable value costs only its own project's
        // label, and the others still load.
        try {
            loaded.insert(projectId, store->getString(key).value_or(kDefaultUnsectionedLabel));
        } catch (const std::exception& error) {
            logError(kUnsectionedSource, QStringLiteral("Stored label unreadable"), error);
        }
    }
    if (loaded.isEmpty())
        return;
    // Merges into the current state instead of replacing it, because setLabel may have run since
    // the build. Projects in m_setHere keep the value they have.
    QMap<QString, QString> next = state();
    for (auto it = loaded.cbegin(); it != loaded.cend(); ++it)
        if (!m_setHere.contains(it.key()))
            next.insert(it.key(), it.value());
    setState(std::move(next));
}

QString UnsectionedLabelNotifier::labelFor(const QString& projectId) const {
    return state().value(projectId, kDefaultUnsectionedLabel);
}

void UnsectionedLabelNotifier::setLabel(const QString& projectId, const QString& label) {
    // Marked before anything else, so a load() that comes later does not put the stored label over
    // this one.
    m_setHere.insert(projectId);
    QMap<QString, QString> next = state();
    next.insert(projectId, label);
    setState(std::move(next));
    // The state is already set by now, so a failed write only costs persistence. Without a store
    // the label is likewise kept in memory, but nothing is logged.
    if (PreferencesStore* store = ref().read(appPreferencesProvider);
        store && !store->setString(kUnsectionedLabelPrefix + projectId, label))
        logLine(kUnsectionedSource + QStringLiteral(" Label kept for this run only: the preferences were not written"));
}

QMap<QString, bool> UnsectionedCollapsedNotifier::build(Ref& ref) {
    m_setHere.clear();
    afterBuild<UnsectionedCollapsedNotifier>(ref, [](UnsectionedCollapsedNotifier& self) { self.load(); });
    return {};
}

// Same steps as for the labels: skip foreign keys, drop unreadable values one by one, then merge
// without touching projects toggled since the build.
void UnsectionedCollapsedNotifier::load() {
    if (!mounted())
        return;
    PreferencesStore* store = ref().read(appPreferencesProvider);
    if (!store)
        return;
    QMap<QString, bool> loaded;
    for (const QString& key : store->keys()) {
        if (!key.startsWith(kUnsectionedCollapsedPrefix))
            continue;
        try {
            loaded.insert(key.mid(kUnsectionedCollapsedPrefix.size()), store->getBool(key).value_or(false));
        } catch (const std::exception& error) {
            logError(kUnsectionedSource, QStringLiteral("Stored collapsed flag unreadable"), error);
        }
    }
    if (loaded.isEmpty())
        return;
    QMap<QString, bool> next = state();
    for (auto it = loaded.cbegin(); it != loaded.cend(); ++it)
        if (!m_setHere.contains(it.key()))
            next.insert(it.key(), it.value());
    setState(std::move(next));
}

void UnsectionedCollapsedNotifier::toggle(const QString& projectId) {
    m_setHere.insert(projectId);
    QMap<QString, bool> next = state();
    // A project without an entry counts as expanded, so its first toggle stores true and the next
    // one false.
    const bool collapsed = !next.value(projectId, false);
    next.insert(projectId, collapsed);
    setState(std::move(next));
    if (PreferencesStore* store = ref().read(appPreferencesProvider);
        store && !store->setBool(kUnsectionedCollapsedPrefix + projectId, collapsed))
        logLine(kUnsectionedSource +
                QStringLiteral(" Collapsed state kept for this run only: the preferences were not written"));
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const ProviderFamily<AsyncNotifierProvider<ProjectSectionsNotifier>, QString> projectSectionsProvider =
    AsyncNotifierProvider<ProjectSectionsNotifier>::family<QString>(
        ProviderOptions{.autoDispose = true, .name = "projectSectionsProvider"});

extern const ProviderFamily<Provider<QList<Section>>, QString> sortedProjectSectionsProvider =
    Provider<QList<Section>>::family<QString>(
        [](Ref& ref, const QString& projectId) {
            // Takes its own copy of the list, so sorting here leaves the notifier's order as it
            // is.
            QList<Section> sections = ref.watch(projectSectionsProvider(projectId)).valueOr({});
            // Needed because the list order need not follow the sort order: sections at 0, 2000
            // and 1000 come out as 0, 1000, 2000.
            std::stable_sort(sections.begin(), sections.end(),
                             [](const Section& a, const Section& b) { return a.sortOrder() < b.sortOrder(); });
            return sections;
        },
        {.autoDispose = true});

extern const NotifierProvider<UnsectionedLabelNotifier> unsectionedLabelProvider =
    NotifierProvider<UnsectionedLabelNotifier>(ProviderOptions{.name = "unsectionedLabelProvider"});

extern const NotifierProvider<UnsectionedCollapsedNotifier> unsectionedCollapsedProvider =
    NotifierProvider<UnsectionedCollapsedNotifier>(ProviderOptions{.name = "unsectionedCollapsedProvider"});

extern const ProviderFamily<Provider<QList<Task>>, QString> projectListOrderedTasksProvider =
    Provider<QList<Task>>::family<QString>(
        [](Ref& ref, const QString& projectId) {
            const QString key = projectListKey(projectId);
            const QList<Section> sections = ref.watch(sortedProjectSectionsProvider(projectId));
            QList<Task> out;
            // Tasks of a collapsed section are not watched at all. Expanding it changes the
            // watched section list, which runs this again and picks them up.
            for (const Section& section : sections)
                if (!section.isCollapsed())
                    out.append(
                        sortedAndFilteredForKey(ref, key, ref.watch(sectionTasksProvider({projectId, section.id()}))));
            const bool unsectionedCollapsed = ref.watch(unsectionedCollapsedProvider).value(projectId, false);
            // The flag counts only when there are sections, so a collapsed flag kept from earlier
            // cannot hide the tasks of a project that has none.
            if (sections.isEmpty() || !unsectionedCollapsed)
                out.append(sortedAndFilteredForKey(ref, key, ref.watch(unsectionedProjectTasksProvider(projectId))));
            // Completed tasks are added as their provider gives them, without the priority filter
            // and sort used above.
            if (ref.watch(showCompletedProvider).value(key, false))
                out.append(ref.watch(completedProjectTasksProvider(projectId)));
            return out;
        },
        kDerivedTaskList);

extern const ProviderFamily<Provider<QList<Task>>, QString> projectBoardOrderedTasksProvider =
    Provider<QList<Task>>::family<QString>(
        [](Ref& ref, const QString& projectId) {
            const QString key = projectListKey(projectId);
            // Uses the same key as the list view, so a filter or sort chosen for the project
            // applies to both. The unsectioned collapsed flag is not read here.
            QList<Task> out = sortedAndFilteredForKey(ref, key, ref.watch(unsectionedProjectTasksProvider(projectId)));
            for (const Section& section : ref.watch(sortedProjectSectionsProvider(projectId)))
                if (!section.isCollapsed())
                    out.append(
                        sortedAndFilteredForKey(ref, key, ref.watch(sectionTasksProvider({projectId, section.id()}))));
            return out;
        },
        kDerivedTaskList);

extern const StateProvider<BoardDragState> boardDragProvider =
    StateProvider<BoardDragState>([](Ref&) { return BoardDragState{}; });

} // namespace korvella
