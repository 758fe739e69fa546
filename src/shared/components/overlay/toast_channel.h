#pragma once

#include "core/state/provider_container.h"
#include "core/state/ref.h"
#include "shared/components/overlay/toast.h"
#include "shared/components/scope/provider_scope.h"

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>

namespace korvella {

// The state container as the show functions take it: from a view (the container itself) or from inside a
// provider or notifier (its Ref).
class ToastTarget {
public:
    ToastTarget(ProviderContainer& container)
        : m_container(container) {}
    ToastTarget(Ref& ref)
        : m_container(ref.container()) {}
    ProviderContainer& container() const { return m_container; }

private:
    ProviderContainer& m_container;
};

// A toast with the given tone and no action, for 4 seconds.
void showToast(ToastTarget ref, QString message, ToastTone tone = ToastTone::success);
// A success toast with "View".
void showCreatedToast(ToastTarget ref, QString message, std::function<void()> onView);
// A toast with "Undo" and its countdown ring.
void showDestructiveToast(ToastTarget ref, QString message, std::function<void()> onUndo,
                          ToastTone tone = ToastTone::destructive);
// An error toast, with "Retry" only when `onRetry` is given.
void showErrorToast(ToastTarget ref, QString message, std::function<void()> onRetry = {},
                    std::chrono::milliseconds duration = Toast::defaultDuration);
// The user-facing text of any failure (AppFailure::from), with "Retry" only when `onRetry` is given and the
// failure is retryable, in the container of `view`'s scope. Only logs when the view is null or outside every
// live scope.
void showMutationErrorToast(QWidget* view, const std::exception_ptr& error, std::function<void()> onRetry = {});
void showPreferenceSaveFailedSnackBar(
    ToastTarget providerRef, std::function<void()> onRetry,
    QString message = QStringLiteral("Couldn't save that change \u2014 check your connection and try again."));

// The view functions below take the view that started the action; after the wait they show a toast only while
// that view still lives, in the container its scope names then.

// Awaits `action`; a failure becomes a mutation error toast while `view` is still shown and is logged once it is
// not. Never fails itself.
QCoro::Task<> runWithErrorToast(QWidget* view, std::function<QCoro::Task<>()> action,
                                std::function<void()> onRetry = {});

// An archived item's "Unarchive": awaits `restore`, then "Restored <name>" while the row is still shown; a
// failure becomes a mutation error toast without Retry. Never fails.
QCoro::Task<> unarchiveWithToast(QWidget* row, QString name, std::function<QCoro::Task<>()> restore);
// An archived item's delete, after the row's confirmation said yes: no success toast; a failure becomes a
// mutation error toast without Retry while the row is still shown. Never fails.
QCoro::Task<> deleteArchivedWithToast(QWidget* row, std::function<QCoro::Task<>()> remove);

} // namespace korvella
