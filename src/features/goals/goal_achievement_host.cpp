/*
 * Ties the celebration provider to one overlay widget at a time. Provider changes run through
 * follow(), which updates, replaces or closes the overlay; open() also subscribes to the goal's
 * tasks and sub-goals, and updateContext() folds those into the counts the card shows. Dismissal
 * travels the other way: the overlay's fade ends, onDismissed clears the provider, and the
 * resulting empty value brings follow() to close(). m_goalId and the two goal subscriptions belong
 * to the open overlay and are reset with it.
 */
#include "features/goals/goal_achievement_host.h"

#include "core/services/desktop_services.h"
#include "core/services/service_providers.h"
#include "core/state/provider_container.h"
#include "core/time/device_timezone.h"
#include "features/goals/goal_achievement_overlay.h"
#include "features/goals/goal_celebration.h"
#include "features/goals/goal_providers.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_layer.h"

#include <QEvent>
#include <QWidget>

namespace korvella {

GoalAchievementHost::GoalAchievementHost(ProviderContainer& container, QWidget* window)
    : QObject(window)
    , m_container(container)
    , m_window(window) {
    window->installEventFilter(this);
    // fireImmediately covers a celebration already held when the host is built: its overlay opens
    // from within this constructor.
    m_celebration = container.listen(
        goalCelebrationProvider,
        [this](const std::optional<GoalCelebration>& shown) { follow(shown ? &*shown : nullptr); },
        ListenOptions{.fireImmediately = true});
}

GoalAchievementHost::~GoalAchievementHost() {
    // The overlay is the window's child, not the host's, so it has to be removed here; the
    // QPointer is null if the window deleted it first.
    if (m_overlay)
        delete m_overlay.data();
}

GoalAchievementOverlay* GoalAchievementHost::overlay() const {
    return m_overlay;
}

void GoalAchievementHost::follow(const GoalCelebration* celebration) {
    if (!celebration) {
        close();
        return;
    }
    if (m_overlay && celebration->goalId() == m_goalId) {
        m_overlay->setCelebration(*celebration);
        return;
    }
    close();
    open(*celebration);
}

void GoalAchievementHost::open(const GoalCelebration& celebration) {
    if (!m_window)
        return;
    m_goalId = celebration.goalId();
    GoalAchievementOverlay::Options options;
    options.zone = m_container.read(timezoneServiceProvider);
    QPointer<GoalAchievementHost> self(this);
    // A copy, because close() clears m_goalId while this callback still has to know which goal it
    // was made for.
    const QString goalId = m_goalId;
    options.onDismissed = [self, goalId] {
        if (!self)
            return;
        // Only the card of this goal: a newer one shown meanwhile stays.
        const std::optional<GoalCelebration>& shown = self->m_container.read(goalCelebrationProvider);
        if (shown && shown->goalId() == goalId)
            self->m_container.read(goalCelebrationProvider.notifier()).clear();
        else
            self->close();
    };
    // The celebration's own sound, as the seal lands rather than as the card opens (the completion-sound switch
    // silences it in the service).
    options.onSealLanded = [self] {
        if (self)
            self->m_container.read(audioServiceProvider)->playGoalComplete();
    };
    auto* overlay = new GoalAchievementOverlay(celebration, std::move(options), m_window);
    overlay->setGeometry(m_window->rect());
    m_overlay = overlay;
    m_tasks = m_container.listen(goalTasksProvider(goalId),
                                 [this](const AsyncValue<GoalTasksResponse>&) { updateContext(); });
    m_subgoals = m_container.listen(subgoalsProvider(goalId), [this](const QList<Goal>&) { updateContext(); });
    // The listeners above report later changes, so the values already present are pulled in once
    // here.
    updateContext();
    overlay->show();
    overlay->raise();
    // Toasts stay readable above it (a failure toast comes once it is gone, a success one may come while shown).
    OverlayHost::of(m_window)->toastLayer()->raise();
    overlay->setFocus(Qt::OtherFocusReason);
}

void GoalAchievementHost::close() {
    m_tasks = Subscription();
    m_subgoals = Subscription();
    m_goalId.clear();
    if (m_overlay) {
        GoalAchievementOverlay* overlay = m_overlay;
        // Cleared before hiding, and deleted later rather than now, because close() can run inside
        // the overlay's own onDismissed call.
        m_overlay = nullptr;
        overlay->hide();
        overlay->deleteLater();
    }
}

void GoalAchievementHost::updateContext() {
    if (!m_overlay)
        return;
    AchievementContext context;
    const AsyncValue<GoalTasksResponse> tasks = m_container.read(goalTasksProvider(m_goalId));
    // Without a value context.tasks stays unset and the card leaves the task figure out.
    if (tasks.hasValue())
        context.tasks = tasks.value().progress();
    for (const Goal& sub : m_container.read(subgoalsProvider(m_goalId))) {
        ++context.subGoals;
        if (sub.completedAt())
            ++context.completedSubGoals;
    }
    m_overlay->setContext(context);
}

bool GoalAchievementHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Resize && m_overlay)
        m_overlay->setGeometry(m_window->rect());
    return QObject::eventFilter(watched, event);
}

} // namespace korvella
