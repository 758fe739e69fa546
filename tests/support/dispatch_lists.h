#pragma once

#include "core/services/change_dispatch.h"
#include "core/state/provider.h"

#include <QStringList>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace korvella::test {

// Stand-ins for the app's lists, so the sync engine's tests run a full table without the
// features: each is labelled with the name of the list it stands for.
struct ModelList {
    Provider<int> provider;
    const char* label;
    std::vector<ChangeKind> kinds;
    RefreshCounting counting = RefreshCounting::counted;
};

inline Provider<int> modelProvider() {
    return Provider<int>([](Ref&) { return 0; });
}

// The lists of the full table in the order of the global refresh, each with the kinds that
// refresh it.
inline const std::vector<ModelList>& modelRefreshedLists() {
    static const std::vector<ModelList> lists{
        {modelProvider(), "tasksProvider", {ChangeKind::tasks}},
        {modelProvider(), "completedTasksProvider", {ChangeKind::tasks}},
        {modelProvider(), "notesProvider", {ChangeKind::notes}},
        {modelProvider(), "dailyNoteProvider", {ChangeKind::notes}, RefreshCounting::ignored},
        {modelProvider(), "peopleProvider", {ChangeKind::people}},
        {modelProvider(), "organizationsProvider", {ChangeKind::organizations}},
        {modelProvider(), "projectsProvider", {ChangeKind::projects}},
        {modelProvider(), "areasWithProjectsProvider", {ChangeKind::areas, ChangeKind::projects}},
        {modelProvider(), "goalsProvider", {ChangeKind::goals}},
        {modelProvider(), "habitsProvider", {ChangeKind::habits, ChangeKind::habitCheckins}},
        {modelProvider(), "tagsProvider", {ChangeKind::tags}},
        {modelProvider(), "favoritesProvider", {ChangeKind::favorites}},
    };
    return lists;
}

// The lists a kind only marks stale.
inline const std::vector<ModelList>& modelInvalidatedLists() {
    static const std::vector<ModelList> lists{
        {modelProvider(), "projectSectionsProvider", {ChangeKind::sections}},
        {modelProvider(), "entityLinksProvider", {ChangeKind::links}},
        {modelProvider(), "entitySuggestionsProvider", {ChangeKind::links}},
        {modelProvider(), "entityBacklinksProvider", {ChangeKind::links}},
        {modelProvider(), "suggestionsCountProvider", {ChangeKind::links}},
        {modelProvider(), "graphDataProvider", {ChangeKind::links}},
    };
    return lists;
}

// Every refreshed list's label in the order they were added: the order of the global refresh.
inline QStringList globalRefreshOrder() {
    QStringList names;
    for (const auto& list : modelRefreshedLists()) {
        names.append(QString::fromLatin1(list.label));
    }
    return names;
}

// Every refreshed list, each once, in the order of a full resync.
inline QStringList everyRefreshedList() {
    QStringList names;
    for (const auto& kind : ChangeDispatch::allKinds()) {
        for (const auto& list : modelRefreshedLists()) {
            const QString name = QString::fromLatin1(list.label);
            const auto wanted = ChangeDispatch::kindOf(kind);
            if (wanted && std::find(list.kinds.begin(), list.kinds.end(), *wanted) != list.kinds.end() &&
                !names.contains(name)) {
                names.append(name);
            }
        }
    }
    return names;
}

// Registers `refresh` (given the list's label) for every refreshed list of the table.
inline void registerEveryList(ChangeDispatch& dispatch, std::function<QCoro::Task<bool>(QString name)> refresh) {
    for (const auto& list : modelRefreshedLists()) {
        const QString name = QString::fromLatin1(list.label);
        dispatch.addRefresh(
            list.kinds, list.provider, name, [refresh, name](ProviderContainer&) { return refresh(name); },
            list.counting);
    }
}

// Registers `invalidate` (given the list's label) for every list a kind marks stale, or for
// those of one kind.
inline void registerEveryInvalidation(ChangeDispatch& dispatch, std::function<void(QString name)> invalidate,
                                      std::optional<ChangeKind> only = std::nullopt) {
    for (const auto& list : modelInvalidatedLists()) {
        if (only && list.kinds[0] != *only) {
            continue;
        }
        const QString name = QString::fromLatin1(list.label);
        dispatch.addInvalidation({list.kinds[0]}, list.provider, name,
                                 [invalidate, name](ProviderContainer&) { invalidate(name); });
    }
}

} // namespace korvella::test
