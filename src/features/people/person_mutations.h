#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/time/date_time.h"
#include "data/models/person.h"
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

class PeopleNotifier;
class ProviderContainer;
class TimerFactory;

// The person writes. Each changes the list of peopleProvider at once, then tells the server, then puts the
// server's copy into the list (the organization's name read again with the person afterwards, since write
// answers lack it). A write queued offline keeps its change; any other failure puts the person back as the
// write found it and reaches the caller, which decides what the user sees.
class PersonMutations : public Notifier<std::monostate> {
public:
    std::monostate build(Ref&) override { return {}; }

    // Under a new id (whatever the request carries), first in the list at once. The server's person, or the
    // optimistic one when the write waits in the offline queue, so the editor can close instead of queueing a
    // second copy.
    QCoro::Task<PersonWithOrg> create(CreatePersonRequest request, std::shared_ptr<CreateAttempt> attempt = nullptr);
    // The request as the form made it: "" clears an optional text or takes the person out of its organization,
    // null leaves a member alone; its expectedVersion is the version the form was filled from (only a request
    // without one takes the list's). A 409 shows the server's copy (the old one when even that cannot be loaded)
    // and still reaches the caller. None, with nothing sent, for a person the list lacks.
    QCoro::Task<std::optional<PersonWithOrg>> update(QString id, UpdatePersonRequest request);
    QCoro::Task<std::optional<PersonWithOrg>> archive(QString id);
    QCoro::Task<std::optional<PersonWithOrg>> unarchive(QString id);
    // Out of the list at once, then DELETE; a refusal puts the person back where it was and reaches the caller.
    // Nothing is sent for a person the list lacks. The archive's delete, which offers no Undo.
    QCoro::Task<> deletePerson(QString id);
    // The organization line's and the picker's choice, an update of nothing else: "" takes the person out of its
    // organization.
    QCoro::Task<std::optional<PersonWithOrg>> setPersonOrganization(QString personId, QString organizationId);

    // A delete the user can take back: the person leaves the list at once and the DELETE goes once the Undo
    // window passed (longer than the toast's), or at once when the app quits. A refusal then puts the person back
    // and shows an error toast. False, with nothing changed, when the list lacks the person or its delete waits.
    static constexpr std::chrono::milliseconds kUndoDeleteWindow{5000};
    bool deleteWithUndo(const QString& id);
    // The Undo: the same person back where it was, nothing sent. False when no delete of it waits.
    bool undoDelete(const QString& id);
    bool isDeleteWaiting(const QString& id) const { return m_deletes.isWaiting(id); }

    // The optimistic copy of an update: the members the request sets ("" clears them); a new organization
    // shows `organizationName`; updatedAt `now`.
    static PersonWithOrg applyUpdate(const PersonWithOrg& person, const UpdatePersonRequest& request,
                                     const std::optional<QString>& organizationName, const DateTime& now);
    // A write's answer as the list holds it, with the organization's name it is known by.
    static PersonWithOrg withOrganizationName(const Person& person, std::optional<QString> organizationName);

private:
    std::shared_ptr<PersonMutations> keepAlive();
    std::shared_ptr<PeopleNotifier> people() const;
    std::optional<QString> organizationNameOf(const std::optional<QString>& organizationId) const;
    QCoro::Task<std::optional<PersonWithOrg>> runOnListed(QString id, PersonWithOrg changed,
                                                          std::function<QCoro::Task<PersonWithOrg>()> commit,
                                                          bool refetchOnConflict);
    QCoro::Task<> sendDelete(QString id, qsizetype index, PersonWithOrg before);
    template <class M, class Record>
    friend QCoro::Task<> sendDeferredDelete(std::weak_ptr<M>, typename DeferredDeletes<Record>::Taken, QString,
                                            QString);

    DeferredDeletes<PersonWithOrg> m_deletes{[this](DeferredDeletes<PersonWithOrg>::Taken taken) {
                                                 QString name = taken.record.name();
                                                 return sendDeferredDelete<PersonMutations, PersonWithOrg>(
                                                     keepAlive(), std::move(taken), std::move(name),
                                                     QStringLiteral("[PersonMutations]"));
                                             },
                                             QStringLiteral("[PersonMutations]")};
};

extern const NotifierProvider<PersonMutations> personMutationsProvider;
// The timers of the people and organization writes (the Undo windows of deletes); tests put manual ones in.
extern const Provider<TimerFactory*> peopleTimersProvider;

// The row's and the page's delete: deleteWithUndo, then the destructive toast "Deleted <name>" whose Undo brings
// the same person back. False (and no toast) when the list lacks the person or its delete already waits.
bool deletePersonShowingUndo(ProviderContainer& container, const PersonWithOrg& person);

} // namespace korvella
