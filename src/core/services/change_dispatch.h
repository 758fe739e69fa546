#pragma once

#include "core/state/provider.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvella {

class ProviderContainer;

// Fetches a list again without a loading state and replaces it only when it differs;
// true on success (the refresh logs its own failures).
using SilentRefresh = std::function<QCoro::Task<bool>(ProviderContainer&)>;
// The ids the change feed named for one kind since the cursor.
struct ChangedIds {
    QStringList upserts;
    QStringList deletes;
    friend bool operator==(const ChangedIds&, const ChangedIds&) = default;
};
// By plural wire name; a kind the feed named without ids, or that came from elsewhere, is not in it.
using ChangedIdsByKind = QHash<QString, ChangedIds>;
// Takes in just the named records of its kind; true on success, as a SilentRefresh.
using TargetedRefresh = std::function<QCoro::Task<bool>(ProviderContainer&, const ChangedIds&)>;
// Marks providers stale so they rebuild when next watched (a family: every member).
using ProviderInvalidation = std::function<void(ProviderContainer&)>;

// The entity kinds of the change feed, in the order of a full resync.
enum class ChangeKind {
    tasks,
    notes,
    people,
    organizations,
    projects,
    areas,
    tags,
    sections,
    favorites,
    goals,
    habits,
    habitCheckins,
    links,
    filters,
};

// Whether a refresh's result decides the result of the dispatch it runs in.
enum class RefreshCounting { counted, ignored };

// Turns changed entity kinds into refreshes and invalidations of the lists that show
// them. Each list is added under its provider handle, so a list that does not exist
// cannot be added; a kind without any list costs nothing and counts as refreshed.
// The app's composition function adds the lists into the container's dispatch.
class ChangeDispatch {
public:
    // Refreshes `provider` for each of `kinds`; the global refresh runs the refreshes in
    // the order they were added. Adding the same provider again replaces its entry.
    template <detail::ProviderLike P>
    void addRefresh(std::vector<ChangeKind> kinds, const P& provider, QString label, SilentRefresh refresh,
                    RefreshCounting counting = RefreshCounting::counted) {
        putRefresh(provider.id(), std::move(kinds), std::move(label), std::move(refresh), counting, {});
    }
    // The same for a list of one kind that can also take in just the records the feed named: a dispatch that
    // knows them, and they are few, runs `targeted` in place of `refresh`.
    template <detail::ProviderLike P>
    void addRefresh(ChangeKind kind, const P& provider, QString label, SilentRefresh refresh,
                    TargetedRefresh targeted) {
        putRefresh(provider.id(), {kind}, std::move(label), std::move(refresh), RefreshCounting::counted,
                   std::move(targeted));
    }
    // Beyond this many named ids a kind's lists are read whole.
    static constexpr qsizetype kMaxTargetedIds = 50;
    // Marks `provider` (a provider or a whole family) stale for each of `kinds`.
    template <class P> void addInvalidation(std::vector<ChangeKind> kinds, const P& provider, QString label) {
        addInvalidation(std::move(kinds), provider, std::move(label),
                        [provider](ProviderContainer& c) { c.invalidate(provider); });
    }
    // The same with an action of its own in place of the invalidation.
    template <class P>
    void addInvalidation(std::vector<ChangeKind> kinds, const P& provider, QString label,
                         ProviderInvalidation invalidate) {
        putInvalidation(keyOf(provider), std::move(kinds), std::move(label), std::move(invalidate));
    }
    template <class P> void remove(const P& provider) { removeKey(keyOf(provider)); }
    template <class P> bool hasRefresh(const P& provider) const { return findRefresh(keyOf(provider)) != nullptr; }

    // Starts the refreshes of every kind together (a provider shared by two kinds once),
    // performs the invalidations at once, waits for the refreshes; true when every counted
    // refresh succeeded. Kinds are wire names, normalised with pluralKind; unknown ones
    // are ignored.
    // `ids`: what the feed named of each kind, for the lists that can take in just those.
    QCoro::Task<bool> dispatch(ProviderContainer& container, QStringList kinds, ChangedIdsByKind ids = {});

    // The global silent refresh: every refresh at once, results ignored.
    QCoro::Task<> refreshAll(ProviderContainer& container);

    // The link and graph providers, invalidated after a reconnect of the realtime stream.
    void invalidateLinkProviders(ProviderContainer& container);

    // The labels of what a kind refreshes and invalidates, in the order they were added.
    QStringList refreshedLabels(ChangeKind kind) const;
    QStringList invalidatedLabels(ChangeKind kind) const;

    // The plural wire name of a kind: "task" -> "tasks"; a plural or unknown name is kept.
    static QString pluralKind(const QString& kind);
    // Plural names in first-seen order, each once.
    static QStringList normaliseKinds(const QStringList& kinds);

    // Every kind the feed knows, in the order of a full resync.
    static const QStringList& allKinds();
    static QString wireName(ChangeKind kind);
    // The kind of a wire name (singular or plural), or none.
    static std::optional<ChangeKind> kindOf(const QString& wireName);

private:
    struct RefreshEntry {
        detail::ProviderId key;
        std::vector<ChangeKind> kinds;
        QString label;
        SilentRefresh refresh;
        RefreshCounting counting;
        TargetedRefresh targeted; // may be empty
    };
    struct InvalidationEntry {
        detail::ProviderId key;
        std::vector<ChangeKind> kinds;
        QString label;
        ProviderInvalidation invalidate;
    };

    template <detail::ProviderLike P> static detail::ProviderId keyOf(const P& provider) { return provider.id(); }
    template <detail::FamilyLike F> static detail::ProviderId keyOf(const F& family) {
        return detail::ProviderId(family.origin(), nullptr);
    }

    void putRefresh(detail::ProviderId key, std::vector<ChangeKind> kinds, QString label, SilentRefresh refresh,
                    RefreshCounting counting, TargetedRefresh targeted);
    void putInvalidation(detail::ProviderId key, std::vector<ChangeKind> kinds, QString label,
                         ProviderInvalidation invalidate);
    void removeKey(const detail::ProviderId& key);
    const RefreshEntry* findRefresh(const detail::ProviderId& key) const;
    void invalidate(ProviderContainer& container, ChangeKind kind);

    std::vector<RefreshEntry> m_refreshes;
    std::vector<InvalidationEntry> m_invalidations;
};

// The change dispatch of one container; the composition function fills it.
extern const Provider<std::shared_ptr<ChangeDispatch>> changeDispatchProvider;

} // namespace korvella
