/*
 * Loads a habit's reminders from the server and keeps the shown list and the device's
 * notifications in step with each write. Adding asks the server first, then reads the whole list
 * back and has the notifications laid out again. Removing goes the other way round: the entry
 * leaves the list first, the server is asked next, and the list is read back only after a failure.
 * Both writes share two helper coroutines that stop without touching the state once the notifier
 * is unmounted.
 */
#include "features/habits/habit_reminders.h"

#include "core/async/cancelled_error.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "data/sync/sync_providers.h"
#include "features/habits/habit_providers.h"

namespace korvella {
namespace {

const QString kHabitRemindersTag = QStringLiteral("[HabitRemindersNotifier]");

// The habit pass of the sync service's reminder object; nothing before the service made one (at its first start).
class SyncHabitReminderScheduler final : public HabitReminderScheduler {
public:
    QCoro::Task<> run(ProviderContainer&) override {
        if (ReminderRescheduler* reminders = sharedSyncService().reminderRescheduler()) {
            auto running = reminders->rescheduleHabitReminders();
            co_await running;
        }
    }
};

} // namespace

// Watching the repository, not just reading it, ties the list to it: a replaced repository builds
// the list anew. The held `self` keeps the notifier alive while the request is pending.
QCoro::Task<QList<HabitReminder>> HabitRemindersNotifier::build(Ref& ref) {
    auto self = shared_from_this();
    auto repository = ref.watch(habitRepositoryProvider);
    auto reading = repository->getReminders(m_habitId, ref.cancelToken());
    QList<HabitReminder> reminders = co_await reading;
    co_return reminders;
}

// The list as the server now has it, or the error state when it cannot be read; never throws.
static QCoro::Task<> reloadReminders(std::shared_ptr<HabitRemindersNotifier> self, QString habitId,
                                     std::shared_ptr<HabitRepository> repository) {
    // The result and the failure are kept in locals so that the mounted test and the state change
    // happen in one place for both outcomes.
    std::exception_ptr failure;
    QList<HabitReminder> reminders;
    try {
        auto reading = repository->getReminders(std::move(habitId), self->requestToken());
        reminders = co_await reading;
    } catch (const CancelledError&) {
        // A cancelled request says nothing about the reminders, so the present state stays.
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self->mounted())
        co_return;
    self->setState(failure ? AsyncValue<QList<HabitReminder>>::error(failure)
                           : AsyncValue<QList<HabitReminder>>::data(std::move(reminders)));
}

// The scheduler is looked up at each call, so an overridden provider value takes effect without
// rebuilding the notifier.
static QCoro::Task<> rescheduleHabitNotifications(std::shared_ptr<HabitRemindersNotifier> self) {
    if (!self->mounted())
        co_return;
    auto scheduler = self->ref().container().read(habitReminderSchedulerProvider);
    auto running = scheduler->run(self->ref().container());
    co_await running;
}

QCoro::Task<> HabitRemindersNotifier::addReminder(QString remindAt) {
    auto self = std::static_pointer_cast<HabitRemindersNotifier>(shared_from_this());
    auto repository = ref().read(habitRepositoryProvider);
    // A failure (one queued offline too) reaches the caller, which says the reminder is not set.
    auto adding = repository->addReminder(m_habitId, std::move(remindAt), requestToken());
    co_await adding;
    // The notifier can be disposed during any await. `self` keeps its memory valid, but the state
    // and `ref()` are used again only after this test.
    if (!mounted())
        co_return;
    auto reloading = reloadReminders(self, m_habitId, repository);
    co_await reloading;
    if (!mounted())
        co_return;
    auto scheduling = rescheduleHabitNotifications(self);
    co_await scheduling;
}

QCoro::Task<> HabitRemindersNotifier::removeReminder(QString reminderId) {
    auto self = std::static_pointer_cast<HabitRemindersNotifier>(shared_from_this());
    const QList<HabitReminder>* shown = state().valuePtr();
    QList<HabitReminder> rest = shown ? *shown : QList<HabitReminder>{};
    // The filter runs on a copy of the loaded list, so the state changes once, in the `setState`
    // below. An id that isn't listed removes nothing.
    rest.removeIf([&reminderId](const HabitReminder& reminder) { return reminder.id() == reminderId; });
    setState(AsyncValue<QList<HabitReminder>>::data(std::move(rest)));
    auto repository = ref().read(habitRepositoryProvider);
    std::exception_ptr failure;
    try {
        auto deleting = repository->deleteReminder(m_habitId, std::move(reminderId), requestToken());
        co_await deleting;
        // This stands inside the `try`, so a failed rescheduling is also logged and answered with
        // a reload.
        auto scheduling = rescheduleHabitNotifications(self);
        co_await scheduling;
    } catch (const CancelledError&) {
        // Cancellation goes on to the caller without a log entry or a reload.
        throw;
    } catch (...) {
        // C++ doesn't allow `co_await` inside a handler, so the failure is carried out of it and
        // the reload is awaited below.
        failure = std::current_exception();
    }
    if (!failure || !mounted())
        co_return;
    logError(kHabitRemindersTag, QStringLiteral("remove reminder failed"), failure);
    // The server may still have it: show what it says.
    auto reloading = reloadReminders(self, m_habitId, repository);
    co_await reloading;
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<HabitReminderScheduler>> habitReminderSchedulerProvider =
    Provider<std::shared_ptr<HabitReminderScheduler>>(
        [](Ref&) -> std::shared_ptr<HabitReminderScheduler> { return std::make_shared<SyncHabitReminderScheduler>(); });

// One notifier per habit id, disposed automatically once unused, which is why the writes test
// `mounted()` after awaiting.
extern const ProviderFamily<AsyncNotifierProvider<HabitRemindersNotifier>, QString> habitRemindersProvider =
    AsyncNotifierProvider<HabitRemindersNotifier>::family<QString>(
        ProviderOptions{.autoDispose = true, .name = "habitRemindersProvider"});

} // namespace korvella
