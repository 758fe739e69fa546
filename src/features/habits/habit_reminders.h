#pragma once

#include "core/state/future_provider.h"
#include "core/state/provider.h"
#include "data/models/habit.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>

namespace korvella {

class ProviderContainer;

// Lays the habit reminder notifications out again; the default does nothing until the desktop integration puts
// its scheduler in.
class HabitReminderScheduler {
public:
    virtual ~HabitReminderScheduler() = default;
    virtual QCoro::Task<> run(ProviderContainer& container) = 0;
};
extern const Provider<std::shared_ptr<HabitReminderScheduler>> habitReminderSchedulerProvider;

// A habit's reminders in the server's order.
class HabitRemindersNotifier : public AsyncNotifier<QList<HabitReminder>> {
public:
    explicit HabitRemindersNotifier(QString habitId)
        : m_habitId(std::move(habitId)) {}
    QCoro::Task<QList<HabitReminder>> build(Ref& ref) override;
    // Adds on the server, reloads the list, then lays the notifications out again. A failure reaches the caller
    // (an offline-queued add too, so the caller can say it waits).
    QCoro::Task<> addReminder(QString remindAt);
    // Gone from the list at once; a failure is logged ("[HabitRemindersNotifier] remove reminder failed: …") and
    // the list reloaded.
    QCoro::Task<> removeReminder(QString reminderId);

private:
    QString m_habitId;
};
extern const ProviderFamily<AsyncNotifierProvider<HabitRemindersNotifier>, QString> habitRemindersProvider;

} // namespace korvella
