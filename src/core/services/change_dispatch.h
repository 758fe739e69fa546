#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

namespace korvella {

class ProviderContainer;

// Fetches a list again without a loading state and replaces it only when it differs;
// true on success (the refresh logs its own failures).
using SilentRefresh = std::function<QCoro::Task<bool>(ProviderContainer&)>;
// Marks providers stale so they rebuild when next watched (a family: every member).
using ProviderInvalidation = std::function<void(ProviderContainer&)>;

// Turns changed entity kinds into refreshes and invalidations of the lists that show
// them. Lists register themselves by provider name ("tasksProvider"); the table of which
// kind touches which provider is fixed here, and a kind whose lists are not registered
// costs nothing and counts as refreshed.
class ChangeDispatch {
public:
    // The process-wide table that start-up code registers into.
    static ChangeDispatch& shared();

    // Replaces any earlier registration of the same name.
    void registerRefresh(const QString& providerName, SilentRefresh refresh);
    void registerInvalidation(const QString& providerName, ProviderInvalidation invalidate);
    void unregister(const QString& providerName);
    bool hasRefresh(const QString& providerName) const { return m_refreshes.contains(providerName); }

    // Starts the refreshes of every kind together (a provider shared by two kinds once),
    // performs the invalidations at once, waits for the refreshes; true when every counted
    // refresh succeeded. Kinds are normalised with pluralKind.
    QCoro::Task<bool> dispatch(ProviderContainer& container, QStringList kinds);

    // The global silent refresh: every main list at once, results ignored.
    QCoro::Task<> refreshAll(ProviderContainer& container);

    // The link and graph providers, invalidated after a reconnect of the realtime stream.
    void invalidateLinkProviders(ProviderContainer& container);

    // The plural wire name of a kind: "task" -> "tasks"; a plural or unknown name is kept.
    static QString pluralKind(const QString& kind);
    // Plural names in first-seen order, each once.
    static QStringList normaliseKinds(const QStringList& kinds);

    // Every kind the feed knows, in the order of a full resync.
    static const QStringList& allKinds();
    // The providers refreshed (counted or not) and invalidated for one kind.
    static QStringList refreshedProviders(const QString& kind);
    static QStringList invalidatedProviders(const QString& kind);

private:
    void invalidate(ProviderContainer& container, const QStringList& providerNames);

    QHash<QString, SilentRefresh> m_refreshes;
    QHash<QString, ProviderInvalidation> m_invalidations;
};

// Registers into ChangeDispatch::shared(); call from start-up code (not from a static
// initialiser, which a static library may leave out of the link).
void registerSilentRefresh(const QString& providerName, SilentRefresh refresh);
void registerProviderInvalidation(const QString& providerName, ProviderInvalidation invalidate);

} // namespace korvella
