#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/time/date_time.h"
#include "data/models/person.h"
#include "data/writes/optimistic_write.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace korvella {

class PeopleNotifier;

// The person writes. Each changes the list of peopleProvider at once, then tells the server, then puts the
// server's copy into the list (the organization's name read again with the person afterwards, since write
// answers lack it). A write queued offline keeps its change; any other failure puts the person back as the
// write found it and reaches the caller, which decides what the user sees.
class PeopleMutations : public Notifier<std::monostate> {
public:
    std::monostate build(Ref&) override { return {}; }

    // Under a new id (whatever the request carries), first in the list at once. The server's person, or the
    // optimistic one when the write waits in the offline queue, so the editor can close instead of queueing a
    // second copy.
    QCoro::Task<PersonWithOrg> create(CreatePersonRequest request);
    // The request as the form made it: "" clears an optional text or takes the person out of its organization,
    // null leaves a member alone; its expectedVersion is the version the form was filled from (only a request
    // without one takes the list's). A 409 shows the server's copy (the old one when even that cannot be loaded)
    // and still reaches the caller. None, with nothing sent, for a person the list lacks.
    QCoro::Task<std::optional<PersonWithOrg>> update(QString id, UpdatePersonRequest request);
    QCoro::Task<std::optional<PersonWithOrg>> archive(QString id);
    QCoro::Task<std::optional<PersonWithOrg>> unarchive(QString id);

    // The optimistic copy of an update: the members the request sets ("" clears them); a new organization
    // shows `organizationName`; updatedAt `now`.
    static PersonWithOrg applyUpdate(const PersonWithOrg& person, const UpdatePersonRequest& request,
                                     const std::optional<QString>& organizationName, const DateTime& now);
    // A write's answer as the list holds it, with the organization's name it is known by.
    static PersonWithOrg withOrganizationName(const Person& person, std::optional<QString> organizationName);

private:
    std::shared_ptr<PeopleMutations> keepAlive();
    std::shared_ptr<PeopleNotifier> people() const;
    std::optional<QString> organizationNameOf(const std::optional<QString>& organizationId) const;
    QCoro::Task<std::optional<PersonWithOrg>> runOnListed(QString id, PersonWithOrg changed,
                                                          std::function<QCoro::Task<PersonWithOrg>()> commit,
                                                          bool refetchOnConflict);
};

extern const NotifierProvider<PeopleMutations> peopleMutationsProvider;

} // namespace korvella
