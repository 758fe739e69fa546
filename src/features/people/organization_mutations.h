#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/time/date_time.h"
#include "data/models/organization.h"
#include "data/writes/optimistic_write.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace korvella {

class OrganizationsNotifier;

// The organization writes. Each changes the list of organizationsProvider at once, then tells the server, then
// puts the server's copy into the list. A write queued offline keeps its change; any other failure puts the
// organization back as the write found it and reaches the caller, which decides what the user sees.
class OrganizationMutations : public Notifier<std::monostate> {
public:
    std::monostate build(Ref&) override { return {}; }

    // Under a new id (whatever the request carries), first in the list at once. The server's organization, or
    // the optimistic one when the write waits in the offline queue.
    QCoro::Task<Organization> create(CreateOrganizationRequest request);
    // The request as the form made it: its expectedVersion is the version the form was filled from, so a change
    // made elsewhere meanwhile answers 409 instead of being overwritten (only a request without one takes the
    // list's). A 409 shows the server's copy (the old one when even that cannot be loaded) and still reaches the
    // caller. None, with nothing sent, for an organization the list lacks.
    QCoro::Task<std::optional<Organization>> update(QString id, UpdateOrganizationRequest request);
    QCoro::Task<std::optional<Organization>> archive(QString id);
    QCoro::Task<std::optional<Organization>> unarchive(QString id);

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
};

extern const NotifierProvider<OrganizationMutations> organizationMutationsProvider;

} // namespace korvella
