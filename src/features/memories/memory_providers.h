#pragma once

#include "core/state/future_provider.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "data/models/memory.h"
#include "data/repositories/memory_repository.h"
#include "features/settings/synced_toggles.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace korvella {

class ProviderContainer;

// The memory repository over the main client; rebuilt when the client changes.
extern const Provider<std::shared_ptr<MemoryRepository>> memoryRepositoryProvider;

// Hands a failure to the crash-report client and completes once it is handed over (tests replace it).
using MemoryCrashReport = std::function<void(std::exception_ptr error, const QString& source)>;
extern const Provider<MemoryCrashReport> memoryCrashReportProvider;

// Looking Back on or off ("memory_enabled", default on): the server copy wins when it can be read, read again at
// every sign-in (not at token refreshes); a change shows at once, a queued one stands, a refused one flips back
// and offers "Retry".
class LookingBackNotifier final : public SyncedToggleNotifier {
public:
    LookingBackNotifier();
};
extern const NotifierProvider<LookingBackNotifier> memoryEnabledProvider;

// The one memory shown today, none while Looking Back is off, and what the user does to it. Every change shows
// at once and is put back on a failure while the memory is still the current one.
class TodayMemoryNotifier : public AsyncNotifier<std::optional<Memory>> {
public:
    QCoro::Task<std::optional<Memory>> build(Ref& ref) override;

    std::optional<Memory> currentMemory() const;
    // Once per memory id while this notifier lives, even when the request failed.
    QCoro::Task<> markSeen();
    // A positive verdict carries no reason.
    QCoro::Task<> setFeedback(MemoryFeedbackValue value, std::optional<MemoryFeedbackReason> reason = std::nullopt);
    QCoro::Task<> clearFeedback();
    // True when the server hid the memory's date; false with the memory back after a failure, or with none.
    QCoro::Task<bool> hideThisDate();
    QCoro::Task<> hideMemory();
    // Takes `memory` when it has the current memory's id.
    void replaceMemory(const Memory& memory);

private:
    void showMemory(std::optional<Memory> memory);

    QSet<QString> m_seen;
};
extern const AsyncNotifierProvider<TodayMemoryNotifier> todayMemoryProvider;

// The Looking Back history in the server's order, twenty at a time, with removals that show at once.
class MemoriesHistoryNotifier : public AsyncNotifier<MemoriesHistoryState> {
public:
    QCoro::Task<MemoriesHistoryState> build(Ref& ref) override;

    std::optional<MemoriesHistoryState> currentData() const;
    // Loads the first page again; the value is loading meanwhile.
    QCoro::Task<> refresh();
    // Appends the next page without repeating listed ids; a failure ends paging silently. Never fails.
    QCoro::Task<> loadMore();
    // True when the server removed it; after a failure the item is back at its place unless it reappeared.
    QCoro::Task<bool> remove(QString memoryId);
    // True when the server cleared the history; after a failure the list is back while it is still empty.
    QCoro::Task<bool> clearAll();
    // Replaces the listed memory of the same id, in place.
    void replaceItem(const Memory& memory);

private:
    void showData(MemoriesHistoryState state);
};
extern const AsyncNotifierProvider<MemoriesHistoryNotifier> memoriesHistoryProvider;

// What does not belong to one list: rating a memory everywhere it is shown, and the hidden-memories calls.
class MemoryActionsNotifier : public Notifier<std::monostate> {
public:
    std::monostate build(Ref&) override { return {}; }

    // Changes every live copy at once and undoes only its own change on a failure, which then reaches the caller.
    QCoro::Task<> setFeedback(QString memoryId, MemoryFeedbackValue value,
                              std::optional<MemoryFeedbackReason> reason = std::nullopt);
    QCoro::Task<> clearFeedback(QString memoryId);
    QCoro::Task<QList<HiddenDate>> getHiddenDates();
    QCoro::Task<QList<SuppressedItem>> getSuppressions();
    QCoro::Task<> restoreSuppressedItem(QString entityType, QString entityId);
    QCoro::Task<> unhideDate(QString dateKey);

private:
    QCoro::Task<> updateFeedbackEverywhere(QString memoryId, std::optional<MemoryFeedback> feedback);
};
extern const NotifierProvider<MemoryActionsNotifier> memoryActionsProvider;

// Registers the memory state as one user's (reset at sign-out).
void registerMemoryProviders(ProviderContainer& container);

} // namespace korvella
