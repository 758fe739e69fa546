#pragma once

#include "core/state/provider.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

namespace korvella {

// The ids of tasks, goals, habits, people and organizations whose deletion is in flight, so detail screens
// can show an empty page instead of "not found" the moment a delete starts. Every change replaces the set.
class PendingDeleteIds final : public Notifier<QSet<QString>> {
public:
    QSet<QString> build(Ref& ref) override;

    // Adds `id` and returns the new set. Each add is one hold on the id.
    QSet<QString> add(const QString& id);
    // Releases one hold; the id leaves the set when its last hold goes, so of two overlapping deletes of
    // one item the first to finish does not make it show again. Does nothing for an id not in the set.
    void remove(const QString& id);

private:
    QHash<QString, int> m_holds;
};

extern const NotifierProvider<PendingDeleteIds> pendingDeleteIdsProvider;

// Holds `id` in the pending-delete set while `deleteAction` runs, and passes its failure on unchanged.
QCoro::Task<> runWithPendingDelete(ProviderContainer& container, QString id,
                                   std::function<QCoro::Task<>()> deleteAction);
QCoro::Task<> runWithPendingDelete(Ref& ref, QString id, std::function<QCoro::Task<>()> deleteAction);

} // namespace korvella
