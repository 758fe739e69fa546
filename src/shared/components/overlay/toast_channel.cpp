#include "shared/components/overlay/toast_channel.h"

#include "core/async/cancelled_error.h"
#include "core/async/failure_of.h"
#include "core/log/log.h"
#include "core/network/app_failure.h"
#include "shared/components/overlay/toast_controller.h"

namespace korvella {

namespace {
void post(ProviderContainer& container, Toast toast) { container.read(toastProvider.notifier()).show(std::move(toast)); }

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

void showToast(ToastTarget ref, QString message, ToastTone tone) { post(ref.container(), Toast(std::move(message), tone)); }

void showCreatedToast(ToastTarget ref, QString message, std::function<void()> onView) {
    post(ref.container(), Toast(std::move(message), ToastTone::success, ToastAction::view(std::move(onView))));
}

void showDestructiveToast(ToastTarget ref, QString message, std::function<void()> onUndo, ToastTone tone) {
    post(ref.container(), Toast(std::move(message), tone, ToastAction::undo(std::move(onUndo))));
}

void showErrorToast(ToastTarget ref, QString message, std::function<void()> onRetry, std::chrono::milliseconds duration) {
    ToastAction action = onRetry ? ToastAction::retry(std::move(onRetry)) : ToastAction::none();
    post(ref.container(), Toast(std::move(message), ToastTone::error, std::move(action), duration));
}

void showMutationErrorToast(const ViewContext& context, const std::exception_ptr& error, std::function<void()> onRetry) {
    const AppFailure failure = AppFailure::from(error);
    ProviderContainer* container = context.container();
    if (!container) {
        logError(QStringLiteral("showMutationErrorToast:"), QStringLiteral("no state container to show"), error);
        return;
    }
    ToastAction action = onRetry && failure.retryable() ? ToastAction::retry(std::move(onRetry)) : ToastAction::none();
    post(*container, Toast(failure.message(), ToastTone::error, std::move(action)));
}

void showPreferenceSaveFailedSnackBar(ToastTarget providerRef, std::function<void()> onRetry, QString message) {
    post(providerRef.container(), Toast(std::move(message), ToastTone::error, ToastAction::retry(std::move(onRetry))));
}

QCoro::Task<> runWithErrorToast(ViewContext context, std::function<QCoro::Task<>()> action, std::function<void()> onRetry) {
    auto running = failureOf([&] { return action(); });
    const std::exception_ptr failure = (co_await running).failure;
    if (!failure) co_return;
    if (context.mounted()) {
        showMutationErrorToast(context, failure, std::move(onRetry));
    } else if (!isCancellation(failure)) {
        // Nobody is left to tell, but the failure must not vanish without a trace.
        logError(QStringLiteral("runWithErrorToast:"), QStringLiteral("the view closed before its action failed"), failure);
    }
}

} // namespace korvella
