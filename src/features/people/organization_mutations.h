#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/time/date_time.h"
#include "data/models/organization.h"
#include "data/writes/create_attempt.h"
#include "data/writes/optimistic_write.h"
#include "shared/utils/deferred_deletes.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

namespace korvella {

class OrganizationsNotifier;
class ProviderContainer;

// The organization writes. Each changes the list of organizationsProvider at once, then tells the server, then
// puts the server's copy into the list. A write queued offline keeps its change; any other failure puts the
// organization back as the write found it and reaches the caller, which decides what the user sees.
class OrganizationMutations : public Notifier<std::monostate> {
public:
    std::monostate build(Ref&) override { return {}; }

    // Under a new id (whatever the request carries), first in the list at once. The server's organization, or
    // the optimistic one when the write waits in the offline queue.
    QCoro::Task<Organization> create(CreateOrganizationRequest request,
                                     std::shared_ptr<CreateAttempt> attempt = nullptr);
    // The request as the form made it: its expectedVersion is the version the form was filled from, so a change
    // made elsewhere meanwhile answers 409 instead of being overwritten (only a request without one takes the
    // list's). A 409 shows the server's copy (the old one when even that cannot be loaded) and still reaches the
    // caller. None, with nothing sent, for an organization the list lacks.
    QCoro::Task<std::optional<Organization>> update(QString id, UpdateOrganizationRequest request);
    QCoro::Task<std::optional<Organization>> archive(QString id);
    QCoro::Task<std::optional<Organization>> unarchive(QString id);
    // Out of the list at once, then DELETE (the server lifts its children to the top level and frees its people);
    // a refusal puts the organization back where it was and reaches the caller. Nothing is sent for an
    // organization the list lacks. The archive's delete, which offers no Undo.
    QCoro::Task<> deleteOrganization(QString id);

    // A delete the user can take back, as PersonMutations::deleteWithUndo: out of the list at once, the DELETE
    // once the Undo window passed (at once on quit); a refusal then puts it back with an error toast.
    static constexpr std::chrono::milliseconds kUndoDeleteWindow{5000};
    bool deleteWithUndo(const QString& id);
    // The Undo: the same organization back where it was, nothing sent (its children and people never moved).
    bool undoDelete(const QString& id);
    bool isDeleteWaiting(const QString& id) const { return m_deletes.isWaiting(id); }

    // The optimistic copy of an update: the members the request sets ("" clears an optional text), the parent
    // set or cleared; updatedAt `now`.
    static Organization applyUpdate(const Organization& organization, const UpdateOrganizationRequest& request,
                                    const DateTime& now);

private:
    std::shared_ptr<OrganizationMutations> keepAlive();
    std::shared_ptr<OrganizationsNotifier> organizations() const;
    // Shows `changed` at once, sends `commit`, takes the answer; a 409 loads the server's copy when asked to.
    QCoro::Task<std::optional<Organization>> runOnListed(QString id, Organization changed,
                                                         std::function<QCoro::Task<Organization>()> commit,
                                                         bool refetchOnConflict);
    QCoro::Task<> sendDelete(QString id, qsizetype index, Organization before);
    template <class M, class Record>
    friend QCoro::Task<> sendDeferredDelete(std::weak_ptr<M>, typename DeferredDeletes<Record>::Taken, QString,
                                            QString);

    DeferredDeletes<Organization> m_deletes{[this](DeferredDeletes<Organization>::Taken taken) {
                                                QString name = taken.record.name();
                                                return sendDeferredDelete<OrganizationMutations, Organization>(
                                                    keepAlive(), std::move(taken), std::move(name),
                                                    QStringLiteral("[OrganizationMutations]"));
                                            },
                                            QStringLiteral("[OrganizationMutations]")};
};

extern const NotifierProvider<OrganizationMutations> organizationMutationsProvider;

// The row's and the page's delete: deleteWithUndo, then the destructive toast "Deleted <name>" whose Undo brings
// the same organization back. False (and no toast) when the list lacks it or its delete already waits.
bool deleteOrganizationShowingUndo(ProviderContainer& container, const Organization& organization);

} // namespace korvella
