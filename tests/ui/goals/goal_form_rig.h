/*
 * Lets a form test run against goals in memory, with the time and the local zone held fixed. A
 * test calls start(), opens its form over the window, acts, calls settle() and then reads the
 * recorded requests, the toast or the listed goals. Writes are answered but do not change the
 * repository's own goals, so a new or changed goal shows in listedGoals() only when the mutations
 * put it there.
 */
#pragma once
// Goal forms in a shown window over a fake goal repository: the goal list loads through it, and the real goal
// mutations write through it, so what the forms send is what the repository records.

#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "core/time/clock.h"
#include "core/time/device_timezone.h"
#include "core/time/zone_provider.h"
#include "data/repositories/goal_repository.h"
#include "features/goals/goal_providers.h"
#include "features/goals/goals_notifier.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/utils/motion_settings.h"
#include "support/manual_frame_time.h"
#include "support/run_sync.h"

#include <QApplication>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

namespace korvella::test {

// Goals held in memory; writes are recorded and answered from the request, or fail with `writeFailure`.
class GoalFormRepository : public GoalRepository {
public:
    // The base class gets a null pointer, so a form under test should reach only the methods
    // overridden here.
    explicit GoalFormRepository(QList<Goal> goals)
        : GoalRepository(nullptr)
        , goals(std::move(goals)) {}

    QCoro::Task<CachedListRead<Goal>> readAllGoals(bool, std::shared_ptr<CancelToken>) override {
        co_return CachedListRead<Goal>{goals, true};
    }
    // An unknown id fails with a 404, which reaches the caller when it awaits the task.
    QCoro::Task<Goal> getGoal(QString goalId, std::shared_ptr<CancelToken>) override {
        for (const Goal& goal : goals)
            if (goal.id() == goalId)
                co_return goal;
        throw ApiError(QStringLiteral("Not found"), 404);
    }
    // The history is empty for every goal; the count lets a test see whether something read it
    // again.
    QCoro::Task<QList<GoalProgressEntry>> getProgressHistory(QString, std::shared_ptr<CancelToken>) override {
        ++historyReads;
        co_return QList<GoalProgressEntry>{};
    }
    QCoro::Task<Goal> createGoal(CreateGoalRequest request, std::shared_ptr<CancelToken>,
                                 std::optional<QString>) override {
        // Recorded before the failure check, so a refused write can still be inspected.
        creates.append(request);
        if (writeFailure)
            std::rethrow_exception(writeFailure);
        // A request without an id, kind or status comes back as "created", "binary" and "active".
        // The new goal is not added to `goals`, so getGoal() does not find it afterwards.
        co_return Goal(Goal::Fields{
            .id = request.id().value_or(QStringLiteral("created")),
            .userId = QStringLiteral("u1"),
            .title = request.title(),
            .description = request.description(),
            .goalType = request.goalType().value_or(QStringLiteral("binary")),
            .status = request.status().value_or(QStringLiteral("active")),
            .targetValue = request.targetValue(),
            .unit = request.unit(),
            .targetDate = request.targetDate(),
            .startDate = request.startDate(),
            .parentGoalId = request.parentGoalId(),
            .version = 1,
            .createdAt = DateTime::utc(2026, 3, 10),
            .updatedAt = DateTime::utc(2026, 3, 10),
        });
    }
    QCoro::Task<Goal> updateProgress(QString goalId, GoalProgressRequest request,
                                     std::shared_ptr<CancelToken>) override {
        progress.append({goalId, request});
        if (writeFailure)
            std::rethrow_exception(writeFailure);
        // The answer is a changed copy and the stored goal stays as it was: two writes to a goal
        // at version 1 both come back as version 2.
        for (const Goal& goal : goals)
            if (goal.id() == goalId)
                co_return goal.copyWith({.currentValue = request.value(), .version = goal.version() + 1});
        throw ApiError(QStringLiteral("Not found"), 404);
    }

    QList<Goal> goals;
    QList<CreateGoalRequest> creates;
    QList<std::pair<QString, GoalProgressRequest>> progress;
    // Null lets writes succeed. Once set, it fails every write until the test clears it.
    std::exception_ptr writeFailure;
    int historyReads = 0;
};

// A failure the user should hear about: the server refused the write.
inline std::exception_ptr goalServerRefusal() {
    return std::make_exception_ptr(ApiError(QStringLiteral("The server could not save that."), 500));
}

class GoalFormTest : public testing::ManualFrameTime {
protected:
    // The order matters: the subscriptions close while their container is alive, and the window
    // goes before the container its widgets read. The animation switch is shared by the whole
    // process, so it is put back for the next test.
    void TearDown() override {
        m_toasts.close();
        m_goals.close();
        window.reset();
        container.reset();
        MotionSettings::instance().setDisableAnimations(false);
        testing::ManualFrameTime::TearDown();
    }

    // The goal list `goals`, loaded, and a shown window in the container's scope; "now" is 2026-03-10 12:00 UTC.
    void start(QList<Goal> goals = {}) {
        repository = std::make_shared<GoalFormRepository>(std::move(goals));
        // The container gets plain pointers to the clock and the zone service, which are members
        // of the fixture and outlive it.
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            goalRepositoryProvider.overrideWithValue(std::static_pointer_cast<GoalRepository>(repository)),
            goalClockProvider.overrideWithValue(static_cast<const Clock*>(&clock)),
            timezoneServiceProvider.overrideWithValue(&zoneService)});
        m_goals = container->listen(goalsProvider, [](const auto&) {});
        // Waits for the first load, so a form never opens over a list that is still loading.
        runSync(container->future(goalsProvider));
        window = std::make_unique<QWidget>();
        window->resize(720, 640);
        setProviderScope(window.get(), *container);
        window->show();
        // Qt gives keyboard focus only within the active window, and forms may put it in a field
        // when they open.
        QApplication::setActiveWindow(window.get());
        m_toasts = container->listen(toastProvider, [](const auto&) {});
        settle();
    }
    // Repeats because handling events and flushing providers can each give the other new work. It
    // needs the container, so start() has to come first.
    void settle() {
        for (int i = 0; i < 8; ++i) {
            QCoreApplication::processEvents();
            container->flush();
        }
    }
    Overlay* topOverlay() { return OverlayHost::of(window.get())->topOverlay(); }
    // Finds the top overlay's content as a W, either the content itself or the first W inside it.
    // The result is null without an overlay or a match, so tests should check it before use.
    template <class W> W* topContent() {
        Overlay* top = topOverlay();
        if (!top)
            return nullptr;
        QWidget* content = top->content();
        if (auto* w = qobject_cast<W*>(content))
            return w;
        return content ? content->findChild<W*>() : nullptr;
    }
    std::optional<Toast> toast() { return container->read(toastProvider); }
    // Empty when no toast is showing, which spares a test the check before comparing.
    QString toastText() {
        const std::optional<Toast> t = toast();
        return t ? t->message() : QString();
    }
    QList<Goal> listedGoals() { return container->read(goalsProvider.notifier()).currentList(); }

    // Berlin is one hour ahead of UTC on this date, so the clock below reads 13:00 locally and
    // both zones agree on the day.
    ScopedLocalZone localZone{QByteArrayLiteral("Europe/Berlin")};
    TimezoneService zoneService{[] { return QString(); }};
    ManualClock clock{DateTime::utc(2026, 3, 10, 12)};
    std::shared_ptr<GoalFormRepository> repository;
    // Views go first, then the container they read.
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> window;

private:
    Subscription m_goals;
    Subscription m_toasts;
};

} // namespace korvella::test
