/*
 * Runs today's-memory widgets against a scripted repository and a real window. A provider call
 * reaches the repository, where one shared step records it, optionally parks it and then
 * optionally throws, before any answer is built. The container hands that repository and a
 * preferences store to everything under the window. A test sets the repository's fields first,
 * calls loadToday, and then inspects the top overlay, the toast or the recorded calls.
 */
#pragma once

#include "core/state/provider_container.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "data/repositories/memory_repository.h"
#include "features/memories/memory_providers.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/scope/provider_scope.h"
#include "support/memory_fixtures.h"
#include "support/pending_result.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"

#include <QHash>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <exception>
#include <memory>
#include <optional>

namespace korvella::test {

// Today's memory calls in memory: each call is recorded ("today", "seen m1", "feedback m1", "hide 2026-03-05",
// "dismiss m1"); a call fails with `failures[first word]` when set and waits for `held` while `hold` is set.
class ViewMemoryRepository : public MemoryRepository {
public:
    ViewMemoryRepository()
        : MemoryRepository(nullptr) {}

    QCoro::Task<TodayMemoryResponse> getToday(std::shared_ptr<CancelToken>) override {
        co_await step(QStringLiteral("today"));
        co_return TodayMemoryResponse({.memory = today});
    }
    QCoro::Task<> markSeen(QString id, std::shared_ptr<CancelToken>) override { co_await step("seen " + id); }
    QCoro::Task<Memory> setFeedback(QString id, MemoryFeedbackValue value, std::optional<MemoryFeedbackReason> reason,
                                    std::shared_ptr<CancelToken>) override {
        co_await step("feedback " + id);
        // Answers with an altered copy and leaves `today` untouched, so a later getToday still
        // returns the memory without this feedback.
        co_return today.value_or(sampleMemory(id))
            .copyWith({.feedback = MemoryFeedback({.value = value, .reason = reason})});
    }
    QCoro::Task<Memory> clearFeedback(QString id, std::shared_ptr<CancelToken>) override {
        co_await step("clear " + id);
        co_return today.value_or(sampleMemory(id)).copyWith({.feedback = cleared});
    }
    QCoro::Task<> hideDate(QString date, std::shared_ptr<CancelToken>) override { co_await step("hide " + date); }
    QCoro::Task<> dismiss(QString id, std::shared_ptr<CancelToken>) override { co_await step("dismiss " + id); }

    // Empty makes getToday answer with no memory, while the feedback calls fall back to a sample
    // carrying the requested id.
    std::optional<Memory> today = sampleMemory();
    QHash<QString, std::exception_ptr> failures;
    bool hold = false;
    PendingResult<void> held;
    QStringList calls;

private:
    // Takes the text by value so that it survives in the coroutine while the call is held.
    QCoro::Task<> step(QString call) {
        calls.append(call);
        if (hold)
            co_await held.wait();
        // Failures are looked up after the wait, so one set while a call is held still applies.
        // "hide 2026-03-05" is looked up as "hide".
        const QString word = call.section(QLatin1Char(' '), 0, 0);
        if (failures.contains(word))
            std::rethrow_exception(failures.value(word));
    }
};

// A window with the container's scope over the memory calls above, preferences in a folder of their own and a
// navigator that records where it was sent.
struct LookingBackViewRig {
    LookingBackViewRig()
        : store(std::make_unique<PreferencesStore>(folder.path())) {
        window.resize(640, 720);
        setProviderScope(&window, container);
        window.show();
    }
    // Loads today's memory and keeps it loaded.
    void loadToday() {
        // Subscribes before the load runs; the subscription is stored because it must outlast this
        // method.
        keep = container.listen(todayMemoryProvider, [](const auto&) {});
        runSync(container.future(todayMemoryProvider));
    }
    TodayMemoryNotifier& today() { return container.read(todayMemoryProvider.notifier()); }
    Overlay* topOverlay() { return OverlayHost::of(&window)->topOverlay(); }
    template <class W> W* shown() {
        Overlay* top = topOverlay();
        if (!top || !top->isOpen())
            return nullptr;
        // findChild searches descendants only, so the content itself is tried first.
        auto* direct = qobject_cast<W*>(top->content());
        return direct ? direct : top->content()->findChild<W*>();
    }
    QString toastText() {
        const std::optional<Toast>& toast = container.read(toastProvider);
        return toast ? toast->message() : QString();
    }

    // Comes before the store, which takes its path from it, and so is also removed after the store
    // is gone.
    QTemporaryDir folder;
    std::unique_ptr<PreferencesStore> store;
    std::shared_ptr<ViewMemoryRepository> repository = std::make_shared<ViewMemoryRepository>();
    // Built from the repository and store above, so it must follow them. The window is declared
    // later still and is destroyed while this container exists.
    ProviderContainer container{
        memoryRepositoryProvider.overrideWithValue(std::static_pointer_cast<MemoryRepository>(repository)),
        memoryCrashReportProvider.overrideWithValue(MemoryCrashReport()),
        appPreferencesProvider.overrideWithValue(store.get())};
    Subscription keep;
    RecordingNavigator navigator;
    QWidget window;
};

} // namespace korvella::test
