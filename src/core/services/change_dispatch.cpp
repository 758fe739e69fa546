#include "core/services/change_dispatch.h"

#include "core/log/log.h"

#include <QSet>

#include <vector>

namespace korvella {

namespace {

struct RefreshEntry {
    const char* provider;
    bool counts; // whether its result decides the dispatch's result
};

struct KindRow {
    const char* kind;
    std::vector<RefreshEntry> refreshes;
    std::vector<const char*> invalidations;
};

const std::vector<const char*>& linkProviders() {
    static const std::vector<const char*> names{"entityLinksProvider", "entitySuggestionsProvider",
                                                "entityBacklinksProvider", "suggestionsCountProvider",
                                                "graphDataProvider"};
    return names;
}

const std::vector<KindRow>& table() {
    static const std::vector<KindRow> rows{
        {"tasks", {{"tasksProvider", true}, {"completedTasksProvider", true}}, {}},
        {"goals", {{"goalsProvider", true}}, {}},
        {"habits", {{"habitsProvider", true}}, {}},
        {"habit_checkins", {{"habitsProvider", true}}, {}},
        {"notes", {{"notesProvider", true}, {"dailyNoteProvider", false}}, {}},
        {"people", {{"peopleProvider", true}}, {}},
        {"organizations", {{"organizationsProvider", true}}, {}},
        {"projects", {{"projectsProvider", true}}, {}},
        {"areas", {{"areasWithProjectsProvider", true}}, {}},
        {"tags", {{"tagsProvider", true}}, {}},
        {"favorites", {{"favoritesProvider", true}}, {}},
        {"sections", {}, {"projectSectionsProvider"}},
        {"links", {}, linkProviders()},
    };
    return rows;
}

const KindRow* rowFor(const QString& kind) {
    for (const auto& row : table()) {
        if (kind == QLatin1String(row.kind)) {
            return &row;
        }
    }
    return nullptr;
}

// The order of the global silent refresh.
const std::vector<const char*>& globalRefreshOrder() {
    static const std::vector<const char*> names{
        "tasksProvider",   "completedTasksProvider", "notesProvider",  "dailyNoteProvider",
        "peopleProvider",  "organizationsProvider",  "projectsProvider", "areasWithProjectsProvider",
        "goalsProvider",   "habitsProvider",         "tagsProvider",   "favoritesProvider"};
    return names;
}

// A refresh that throws counts as failed; nothing escapes into the dispatch.
QCoro::Task<bool> runGuarded(SilentRefresh refresh, ProviderContainer* container, QString name) {
    try {
        auto task = refresh(*container);
        co_return co_await task;
    } catch (const std::exception& error) {
        logError(QStringLiteral("[Sync]"), QStringLiteral("Refresh of ") + name + QStringLiteral(" failed"), error);
    } catch (...) {
        logLine(QStringLiteral("[Sync] Refresh of ") + name + QStringLiteral(" failed"));
    }
    co_return false;
}

} // namespace

ChangeDispatch& ChangeDispatch::shared() {
    static ChangeDispatch dispatch;
    return dispatch;
}

void ChangeDispatch::registerRefresh(const QString& providerName, SilentRefresh refresh) {
    m_refreshes.insert(providerName, std::move(refresh));
}

void ChangeDispatch::registerInvalidation(const QString& providerName, ProviderInvalidation invalidate) {
    m_invalidations.insert(providerName, std::move(invalidate));
}

void ChangeDispatch::unregister(const QString& providerName) {
    m_refreshes.remove(providerName);
    m_invalidations.remove(providerName);
}

QString ChangeDispatch::pluralKind(const QString& kind) {
    static const QHash<QString, QString> singular{
        {QStringLiteral("task"), QStringLiteral("tasks")},
        {QStringLiteral("note"), QStringLiteral("notes")},
        {QStringLiteral("person"), QStringLiteral("people")},
        {QStringLiteral("organization"), QStringLiteral("organizations")},
        {QStringLiteral("project"), QStringLiteral("projects")},
        {QStringLiteral("area"), QStringLiteral("areas")},
        {QStringLiteral("tag"), QStringLiteral("tags")},
        {QStringLiteral("section"), QStringLiteral("sections")},
        {QStringLiteral("favorite"), QStringLiteral("favorites")},
        {QStringLiteral("goal"), QStringLiteral("goals")},
        {QStringLiteral("habit"), QStringLiteral("habits")},
        {QStringLiteral("habit_checkin"), QStringLiteral("habit_checkins")},
        {QStringLiteral("link"), QStringLiteral("links")},
    };
    return singular.value(kind, kind);
}

QStringList ChangeDispatch::normaliseKinds(const QStringList& kinds) {
    QStringList out;
    for (const auto& kind : kinds) {
        const QString plural = pluralKind(kind);
        if (!out.contains(plural)) {
            out.append(plural);
        }
    }
    return out;
}

const QStringList& ChangeDispatch::allKinds() {
    static const QStringList kinds{
        QStringLiteral("tasks"),    QStringLiteral("notes"),     QStringLiteral("people"),
        QStringLiteral("organizations"), QStringLiteral("projects"), QStringLiteral("areas"),
        QStringLiteral("tags"),     QStringLiteral("sections"),  QStringLiteral("favorites"),
        QStringLiteral("goals"),    QStringLiteral("habits"),    QStringLiteral("habit_checkins"),
        QStringLiteral("links")};
    return kinds;
}

QStringList ChangeDispatch::refreshedProviders(const QString& kind) {
    QStringList names;
    if (const KindRow* row = rowFor(pluralKind(kind))) {
        for (const auto& entry : row->refreshes) {
            names.append(QLatin1String(entry.provider));
        }
    }
    return names;
}

QStringList ChangeDispatch::invalidatedProviders(const QString& kind) {
    QStringList names;
    if (const KindRow* row = rowFor(pluralKind(kind))) {
        for (const char* name : row->invalidations) {
            names.append(QLatin1String(name));
        }
    }
    return names;
}

void ChangeDispatch::invalidate(ProviderContainer& container, const QStringList& providerNames) {
    for (const auto& name : providerNames) {
        const auto it = m_invalidations.constFind(name);
        if (it == m_invalidations.constEnd()) {
            continue;
        }
        try {
            (*it)(container);
        } catch (const std::exception& error) {
            logError(QStringLiteral("[Sync]"), QStringLiteral("Could not invalidate ") + name, error);
        }
    }
}

void ChangeDispatch::invalidateLinkProviders(ProviderContainer& container) {
    invalidate(container, invalidatedProviders(QStringLiteral("links")));
}

QCoro::Task<bool> ChangeDispatch::dispatch(ProviderContainer& container, QStringList kinds) {
    struct Started {
        QCoro::Task<bool> task;
        bool counts;
    };
    std::vector<Started> started;
    QSet<QString> startedNames;
    for (const auto& kind : normaliseKinds(kinds)) {
        const KindRow* row = rowFor(kind);
        if (!row) {
            continue;
        }
        for (const auto& entry : row->refreshes) {
            const QString name = QLatin1String(entry.provider);
            const auto it = m_refreshes.constFind(name);
            if (it == m_refreshes.constEnd() || startedNames.contains(name)) {
                continue;
            }
            startedNames.insert(name);
            started.push_back(Started{runGuarded(*it, &container, name), entry.counts});
        }
        invalidate(container, invalidatedProviders(kind));
    }
    bool allSucceeded = true;
    for (auto& refresh : started) {
        auto& task = refresh.task;
        const bool ok = co_await task;
        if (refresh.counts && !ok) {
            allSucceeded = false;
        }
    }
    co_return allSucceeded;
}

QCoro::Task<> ChangeDispatch::refreshAll(ProviderContainer& container) {
    std::vector<QCoro::Task<bool>> started;
    for (const char* provider : globalRefreshOrder()) {
        const QString name = QLatin1String(provider);
        if (const auto it = m_refreshes.constFind(name); it != m_refreshes.constEnd()) {
            started.push_back(runGuarded(*it, &container, name));
        }
    }
    for (auto& task : started) {
        co_await task;
    }
}

void registerSilentRefresh(const QString& providerName, SilentRefresh refresh) {
    ChangeDispatch::shared().registerRefresh(providerName, std::move(refresh));
}

void registerProviderInvalidation(const QString& providerName, ProviderInvalidation invalidate) {
    ChangeDispatch::shared().registerInvalidation(providerName, std::move(invalidate));
}

} // namespace korvella
