/*
 * Maps changed entity kinds to the list refreshes and invalidations registered for them, and runs
 * them. Entries sit in two vectors keyed by provider, and they run in the order they were added. A
 * dispatch resolves wire names through kKindNames, starts the matching refreshes through
 * runGuarded, runs that kind's invalidations, and awaits the results after the last kind. The
 * refresh of everything goes by neither kinds nor invalidations.
 */
#include "core/services/change_dispatch.h"

#include "core/log/log.h"

#include <algorithm>
#include <vector>

namespace korvella {

namespace {

// Ties a kind to its two wire spellings. The plural is the canonical one: normaliseKinds produces
// it and dispatch looks up changed ids by it. A kind without a row has no wire name and cannot be
// found by kindOf.
struct KindName {
    ChangeKind kind;
    const char* plural;
    const char* singular;
};

// The full resync's order.
constexpr KindName kKindNames[] = {
    {ChangeKind::tasks, "tasks", "task"},
    {ChangeKind::notes, "notes", "note"},
    {ChangeKind::people, "people", "person"},
    {ChangeKind::organizations, "organizations", "organization"},
    {ChangeKind::projects, "projects", "project"},
    {ChangeKind::areas, "areas", "area"},
    {ChangeKind::tags, "tags", "tag"},
    {ChangeKind::sections, "sections", "section"},
    {ChangeKind::favorites, "favorites", "favorite"},
    {ChangeKind::goals, "goals", "goal"},
    {ChangeKind::habits, "habits", "habit"},
    {ChangeKind::habitCheckins, "habit_checkins", "habit_checkin"},
    {ChangeKind::links, "links", "link"},
    {ChangeKind::filters, "filters", "filter"},
};

bool touches(const std::vector<ChangeKind>& kinds, ChangeKind kind) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// A refresh that throws counts as failed; nothing escapes into the dispatch.
QCoro::Task<bool> runGuarded(SilentRefresh refresh, ProviderContainer* container, QString name) {
    try {
        // QCoro tasks start when called, so the refresh is already under way here, up to its first
        // suspension. The callable is a by-value parameter and lives in this coroutine's frame,
        // which keeps a lambda's captures alive while its own coroutine is suspended. The
        // container is only pointed at and must outlive the task.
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

void ChangeDispatch::putRefresh(detail::ProviderId key, std::vector<ChangeKind> kinds, QString label,
                                SilentRefresh refresh, RefreshCounting counting, TargetedRefresh targeted) {
    RefreshEntry entry{std::move(key),     std::move(kinds), std::move(label),
                       std::move(refresh), counting,         std::move(targeted)};
    // Replacing in place keeps the entry's position, so adding a provider again does not change
    // its turn in the order.
    for (auto& existing : m_refreshes) {
        if (existing.key == entry.key) {
            existing = std::move(entry);
            return;
        }
    }
    m_refreshes.push_back(std::move(entry));
}

void ChangeDispatch::putInvalidation(detail::ProviderId key, std::vector<ChangeKind> kinds, QString label,
                                     ProviderInvalidation invalidate) {
    InvalidationEntry entry{std::move(key), std::move(kinds), std::move(label), std::move(invalidate)};
    for (auto& existing : m_invalidations) {
        if (existing.key == entry.key) {
            existing = std::move(entry);
            return;
        }
    }
    m_invalidations.push_back(std::move(entry));
}

void ChangeDispatch::removeKey(const detail::ProviderId& key) {
    std::erase_if(m_refreshes, [&key](const RefreshEntry& e) { return e.key == key; });
    std::erase_if(m_invalidations, [&key](const InvalidationEntry& e) { return e.key == key; });
}

// The pointer leads into m_refreshes, so it is good only until an entry is added or removed.
const ChangeDispatch::RefreshEntry* ChangeDispatch::findRefresh(const detail::ProviderId& key) const {
    for (const auto& entry : m_refreshes) {
        if (entry.key == key) {
            return &entry;
        }
    }
    return nullptr;
}

QString ChangeDispatch::pluralKind(const QString& kind) {
    for (const auto& name : kKindNames) {
        if (kind == QLatin1String(name.singular)) {
            return QString::fromLatin1(name.plural);
        }
    }
    return kind;
}

// For example "task", "tasks", "note" gives "tasks", "notes". Unknown names stay in the list;
// dispatch drops them when kindOf finds nothing.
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

// Built at the first call and kept for the life of the process, which is why a reference can be
// returned.
const QStringList& ChangeDispatch::allKinds() {
    static const QStringList kinds = [] {
        QStringList out;
        for (const auto& name : kKindNames) {
            out.append(QString::fromLatin1(name.plural));
        }
        return out;
    }();
    return kinds;
}

QString ChangeDispatch::wireName(ChangeKind kind) {
    for (const auto& name : kKindNames) {
        if (name.kind == kind) {
            return QString::fromLatin1(name.plural);
        }
    }
    // Reached only by a kind that has no row in kKindNames.
    return {};
}

std::optional<ChangeKind> ChangeDispatch::kindOf(const QString& wireName) {
    // Folding the singular into the plural first lets one comparison per row serve both:
    // "habit_checkin" becomes "habit_checkins" and yields habitCheckins.
    const QString plural = pluralKind(wireName);
    for (const auto& name : kKindNames) {
        if (plural == QLatin1String(name.plural)) {
            return name.kind;
        }
    }
    return std::nullopt;
}

QStringList ChangeDispatch::refreshedLabels(ChangeKind kind) const {
    QStringList labels;
    for (const auto& entry : m_refreshes) {
        if (touches(entry.kinds, kind)) {
            labels.append(entry.label);
        }
    }
    return labels;
}

QStringList ChangeDispatch::invalidatedLabels(ChangeKind kind) const {
    QStringList labels;
    for (const auto& entry : m_invalidations) {
        if (touches(entry.kinds, kind)) {
            labels.append(entry.label);
        }
    }
    return labels;
}

void ChangeDispatch::invalidate(ProviderContainer& container, ChangeKind kind) {
    // A copy: an invalidation may rebuild a provider that adds entries.
    const auto entries = m_invalidations;
    for (const auto& entry : entries) {
        if (!touches(entry.kinds, kind)) {
            continue;
        }
        // A failure is logged here so that the remaining invalidations still run.
        try {
            entry.invalidate(container);
        } catch (const std::exception& error) {
            logError(QStringLiteral("[Sync]"), QStringLiteral("Could not invalidate ") + entry.label, error);
        }
    }
}

void ChangeDispatch::invalidateLinkProviders(ProviderContainer& container) {
    invalidate(container, ChangeKind::links);
}

// The names and ids are taken by value because the coroutine can outlive the call; the container
// is a reference and must stay valid until the task finishes. When nothing matches, the result is
// true.
QCoro::Task<bool> ChangeDispatch::dispatch(ProviderContainer& container, QStringList kinds, ChangedIdsByKind ids) {
    struct Started {
        QCoro::Task<bool> task;
        bool counts;
    };
    std::vector<Started> started;
    // Keys already started in this dispatch. If an entry covers tasks and projects and both are
    // named, the first name starts it and the second passes over it.
    std::vector<detail::ProviderId> startedKeys;
    for (const auto& name : normaliseKinds(kinds)) {
        const auto kind = kindOf(name);
        if (!kind) {
            continue;
        }
        for (const auto& entry : m_refreshes) {
            if (!touches(entry.kinds, *kind) ||
                std::find(startedKeys.begin(), startedKeys.end(), entry.key) != startedKeys.end()) {
                continue;
            }
            startedKeys.push_back(entry.key);
            const auto named = ids.constFind(name);
            // Upserts and deletes count together: 30 and 20 make 50 and still take the targeted
            // way, while 31 and 20 make 51 and fall through to the full refresh.
            if (entry.targeted && named != ids.cend() &&
                named->upserts.size() + named->deletes.size() <= kMaxTargetedIds) {
                const ChangedIds changed = *named;
                // Wrapping the call as a SilentRefresh lets runGuarded treat both sorts alike. The
                // ids are handed on by reference, so they must live as long as the refresh: the
                // lambda owns its copy, and runGuarded's frame owns the lambda.
                SilentRefresh targeted = [fn = entry.targeted, changed](ProviderContainer& c) {
                    return fn(c, changed);
                };
                started.push_back(Started{runGuarded(std::move(targeted), &container, entry.label),
                                          entry.counting == RefreshCounting::counted});
                continue;
            }
            started.push_back(Started{runGuarded(entry.refresh, &container, entry.label),
                                      entry.counting == RefreshCounting::counted});
        }
        // Done once per recognised kind, even one without a refresh, and before any result is
        // awaited.
        invalidate(container, *kind);
    }
    bool allSucceeded = true;
    for (auto& refresh : started) {
        auto& task = refresh.task;
        // Awaiting goes on after a failure, so every started refresh has finished when the
        // dispatch returns. An ignored one is waited for too, but its failure leaves the result
        // alone.
        const bool ok = co_await task;
        if (refresh.counts && !ok) {
            allSucceeded = false;
        }
    }
    co_return allSucceeded;
}

QCoro::Task<> ChangeDispatch::refreshAll(ProviderContainer& container) {
    std::vector<QCoro::Task<bool>> started;
    // All are started before the first is awaited, so their waiting times overlap instead of
    // adding up.
    for (const auto& entry : m_refreshes) {
        started.push_back(runGuarded(entry.refresh, &container, entry.label));
    }
    for (auto& task : started) {
        co_await task;
    }
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<ChangeDispatch>> changeDispatchProvider =
    Provider<std::shared_ptr<ChangeDispatch>>([](Ref&) { return std::make_shared<ChangeDispatch>(); },
                                              {.name = "changeDispatchProvider"});

} // namespace korvella
