#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "data/models/section.h"
#include "data/writes/create_attempt.h"
#include "data/writes/optimistic_write.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <variant>

namespace korvella {

// The section writes of a project: each changes that project's section list at once, then tells the server.
// A write queued offline keeps its change; any other failure puts the list back and reaches the caller.
class SectionMutations : public Notifier<std::monostate> {
public:
    std::monostate build(Ref&) override { return {}; }

    // A new section at the end (sort order 999999 until the server's record replaces it). The created section,
    // or the optimistic one when queued offline. Callers send a trimmed, non-empty name.
    QCoro::Task<Section> createSection(QString name, QString projectId,
                                       std::shared_ptr<CreateAttempt> attempt = nullptr);
    // The name and collapsed flag of the request show at once. A section the list does not hold is sent as it
    // is. The updated section, or the optimistic one when queued offline.
    QCoro::Task<Section> updateSection(QString sectionId, QString projectId, UpdateSectionRequest request);
    // Flips the collapsed flag stored with the section; nothing for a section the list does not hold.
    QCoro::Task<> toggleCollapsed(QString sectionId, QString projectId);
    // The section's tasks keep their section id until the task lists are next loaded.
    QCoro::Task<> deleteSection(QString sectionId, QString projectId);
    // The sections in `sectionIds` order, numbered 0, 1000, 2000, …; those not named stay after them.
    QCoro::Task<> reorderSections(QString projectId, QStringList sectionIds);

private:
    std::shared_ptr<SectionMutations> keepAlive();
    template <class T> OptimisticWrite<T> write();
};

extern const NotifierProvider<SectionMutations> sectionMutationsProvider;

} // namespace korvella
