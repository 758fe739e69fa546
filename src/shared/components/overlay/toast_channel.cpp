#include "shared/components/overlay/toast_channel.h"

#include "core/async/cancelled_error.h"
#include "core/async/failure_of.h"
#include "core/log/log.h"
#include "core/network/app_failure.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/utils/motion_settings.h"

#include <QPointer>

namespace korvella {

namespace {
void post(ProviderContainer& container, Toast toast) {
    container.read(toastProvider.notifier()).show(std::move(toast));
}

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        return true;
    } catch (...) {
        return false;
    }
}
} // namespace

void showToast(ToastTarget ref, QString message, ToastTone tone) {
    post(ref.container(), Toast(std::move(message), tone));
}

void showCreatedToast(ToastTarget ref, QString message, std::function<void()> onView) {
    post(ref.container(), Toast(std::move(message), ToastTone::success, ToastAction::view(std::move(onView))));
}

void showDestructiveToast(ToastTarget ref, QString message, std::function<void()> onUndo, ToastTone tone) {
    post(ref.container(), Toast(std::move(message), tone, ToastAction::undo(std::move(onUndo))));
}

void showErrorToast(ToastTarget ref, QString message, std::function<void()> onRetry,
                    std::chrono::milliseconds duration) {
    ToastAction action = onRetry ? ToastAction::retry(std::move(onRetry)) : ToastAction::none();
    post(ref.container(), Toast(std::move(message), ToastTone::error, std::move(action), duration));
}

void showMutationErrorToast(QWidget* view, const std::exception_ptr& error, std::function<void()> onRetry) {
    ProviderContainer* container = view ? providerContainerOf(view) : nullptr;
    if (!container) {
        logError(QStringLiteral("showMutationErrorToast:"), QStringLiteral("no state container to show"), error);
        return;
    }
    const AppFailure failure = AppFailure::from(error);
    ToastAction action = onRetry && failure.retryable() ? ToastAction::retry(std::move(onRetry)) : ToastAction::none();
    post(*container, Toast(failure.message(), ToastTone::error, std::move(action)));
}

void showPreferenceSaveFailedSnackBar(ToastTarget providerRef, std::function<void()> onRetry, QString message) {
    post(providerRef.container(), Toast(std::move(message), ToastTone::error, ToastAction::retry(std::move(onRetry))));
}

namespace {
// Where a toast for `view` goes now: null once the view went or its scope's container did.
ProviderContainer* liveContainerOf(const QPointer<QWidget>& view) {
    return view ? providerContainerOf(view) : nullptr;
}

// Shows `failure` while `view` is shown; logs it once nobody is left to tell, so it never vanishes unseen.
void reportFailure(const QPointer<QWidget>& view, const std::exception_ptr& failure, std::function<void()> onRetry,
                   const QString& source) {
    if (liveContainerOf(view))
        showMutationErrorToast(view, failure, std::move(onRetry));
    else if (!isCancellation(failure))
        logError(source, QStringLiteral("the view closed before its action failed"), failure);
}
} // namespace

QCoro::Task<> runWithErrorToast(QWidget* view, std::function<QCoro::Task<>()> action, std::function<void()> onRetry) {
    QPointer<QWidget> self = view;
    auto running = failureOf([&] { return action(); });
    const std::exception_ptr failure = (co_await running).failure;
    if (failure)
        reportFailure(self, failure, std::move(onRetry), QStringLiteral("runWithErrorToast:"));
}

QCoro::Task<> unarchiveWithToast(QWidget* row, QString name, std::function<QCoro::Task<>()> restore) {
    QPointer<QWidget> self = row;
    selectionFeedback();
    auto running = failureOf([&] { return restore(); });
    const std::exception_ptr failure = (co_await running).failure;
    if (failure) {
        reportFailure(self, failure, {}, QStringLiteral("unarchiveWithToast:"));
    } else if (ProviderContainer* container = liveContainerOf(self)) {
        showToast(*container, QStringLiteral("Restored ") + name, ToastTone::success);
    }
}

QCoro::Task<> deleteArchivedWithToast(QWidget* row, std::function<QCoro::Task<>()> remove) {
    QPointer<QWidget> self = row;
    if (!liveContainerOf(self))
        co_return;
    selectionFeedback();
    auto running = failureOf([&] { return remove(); });
    const std::exception_ptr failure = (co_await running).failure;
    if (failure)
        reportFailure(self, failure, {}, QStringLiteral("deleteArchivedWithToast:"));
}

} // namespace korvella
