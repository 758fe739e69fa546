/*
 * Sends the user's verdict on a relationship and reports the outcome in toasts that offer Undo or
 * Retry. There are two paths: submitRelationshipFeedback serves rows that stay where they are, and
 * SuggestionActionRunner serves suggestions that leave their list before the answer is known and
 * return on failure or undo. Both end in coroutines that own copies of their inputs and hold
 * notifiers weakly, because a toast's action may be pressed long after the caller has gone. A
 * cancelled send ends either path without a toast.
 */
#include "features/connections/suggestion_feedback.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "features/connections/link_mutations.h"
#include "features/connections/link_providers.h"
#include "shared/components/overlay/toast_controller.h"

namespace korvella {

namespace {

// Rethrowing is how the type behind an exception_ptr can be examined. The pointer must not be
// null, since rethrowing a null one is undefined; the callers test it first.
bool isCancelledFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        return true;
    } catch (...) {
        return false;
    }
}

QString quotedTitleMessage(const QString& before, const QString& title, const QString& after) {
    return before + QLatin1Char('"') + title + QLatin1Char('"') + after;
}

// Declared ahead because the Undo action of submitFeedbackWith starts this coroutine.
QCoro::Task<> undoFeedbackWith(std::weak_ptr<LinkMutations> weak, LinkToastChannel toasts, FeedbackTarget target);

QCoro::Task<> submitFeedbackWith(std::weak_ptr<LinkMutations> weak, FeedbackTarget target, LinkToastChannel toasts,
                                 RelationshipVerdict verdict) {
    std::exception_ptr failure;
    try {
        std::shared_ptr<LinkMutations> mutations = weak.lock();
        // A notifier that is gone or unmounted ends the flow before anything is sent. Otherwise
        // the locked pointer keeps it alive until the send has finished, since it lives to the end
        // of the try block.
        if (!mutations || !mutations->mounted())
            co_return;
        auto sending = sendFeedbackFor(*mutations, target, verdict);
        co_await sending;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (!isCancelledFailure(failure))
            reportFeedbackFailure(toasts, failure);
        co_return;
    }
    // Confirmed and neutral verdicts succeed without a message.
    if (verdict != RelationshipVerdict::rejected)
        co_return;
    // The action captures the weak pointer and copies, so a toast on screen does not prolong the
    // life of the mutations. Pressing Undo after they went finds nothing to lock and sends
    // nothing.
    std::function<void()> onUndo = [weak, toasts, target] {
        detach(undoFeedbackWith(weak, toasts, target), QStringLiteral("undoRelationshipFeedback"));
    };
    toasts.show(Toast(quotedTitleMessage(QStringLiteral("Marked "), target.title, QStringLiteral(" as not related")),
                      ToastTone::destructive, ToastAction::undo(std::move(onUndo))));
}

QCoro::Task<> undoFeedbackWith(std::weak_ptr<LinkMutations> weak, LinkToastChannel toasts, FeedbackTarget target) {
    std::exception_ptr failure;
    try {
        std::shared_ptr<LinkMutations> mutations = weak.lock();
        if (!mutations || !mutations->mounted())
            co_return;
        auto sending = sendFeedbackFor(*mutations, target, RelationshipVerdict::neutral);
        co_await sending;
    } catch (...) {
        failure = std::current_exception();
    }
    // A successful undo shows nothing; a failed one is reported without a Retry.
    if (failure && !isCancelledFailure(failure))
        reportFeedbackFailure(toasts, failure);
}

// shared_from_this needs a notifier that is already owned by a shared_ptr. The static cast is
// sound because the argument is a LinkMutations to begin with.
std::weak_ptr<LinkMutations> weakMutations(LinkMutations& mutations) {
    return std::static_pointer_cast<LinkMutations>(mutations.shared_from_this());
}

// The runner's steps as free coroutines over a copy of it, so a toast's action never reaches a runner that went.
struct RunnerRun {
    SuggestionActionRunner runner;
    QString failureText;
    QString successText;
    LinkedEntity entity;
    // Run by Retry alone; the removal of the first attempt is done by start before this struct
    // exists.
    SuggestionActionRunner::LocalStep remove;
    // Run after a failed send, and again after a successful undo.
    SuggestionActionRunner::LocalStep restore;
    ToastTone tone = ToastTone::success;
    RelationshipVerdict verdict = RelationshipVerdict::confirmed;
};

QCoro::Task<> runnerUndo(SuggestionActionRunner runner, LinkedEntity entity, SuggestionActionRunner::LocalStep restore);

// Sends the verdict for a row that is already out of its list. Success leaves the row out and
// offers Undo; failure puts it back and offers Retry; cancellation does neither. The run is taken
// by value, so the coroutine and the toast actions copied from it depend on no outside object.
QCoro::Task<> runnerRun(RunnerRun run) {
    std::exception_ptr failure;
    try {
        // Thrown inside the try, so a runner without a send step takes the ordinary failure path:
        // log line, restored row, toast.
        if (!run.runner.send)
            throw std::logic_error("the runner has no send step");
        auto sending = run.runner.send(run.entity, run.verdict);
        co_await sending;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (isCancelledFailure(failure))
            co_return;
        logLine(QStringLiteral("SuggestionActionRunner: feedback failed: ") + errorText(failure));
        // The row returns before the toast appears, so that the list matches the failed state by
        // the time Retry, which takes the row out again, can be pressed.
        SuggestionActionRunner::runLocal(run.restore, QStringLiteral("restore"));
        // One Retry per toast: later presses of the same toast do nothing.
        auto used = std::make_shared<bool>(false);
        // The flag is shared through a pointer because std::function copies its captures, and each
        // copy of the action has to see the same flag. A retried run that fails makes a new flag,
        // so its own toast has a working Retry.
        std::function<void()> onRetry = [run, used] {
            if (*used)
                return;
            *used = true;
            // runnerRun does not remove the row itself, so Retry repeats what start did first.
            SuggestionActionRunner::runLocal(run.remove, QStringLiteral("remove"));
            detach(runnerRun(run), QStringLiteral("SuggestionActionRunner"));
        };
        run.runner.toasts.show(Toast(run.failureText, ToastTone::error, ToastAction::retry(std::move(onRetry))));
        co_return;
    }
    std::function<void()> onUndo = [runner = run.runner, entity = run.entity, restore = run.restore] {
        detach(runnerUndo(runner, entity, restore), QStringLiteral("SuggestionActionRunner"));
    };
    run.runner.toasts.show(Toast(run.successText, run.tone, ToastAction::undo(std::move(onUndo))));
}

// Takes a verdict back by sending neutral. The row returns only once that send has succeeded, the
// reverse of the run, where the list changes first. After a failure the row therefore stays out,
// and Retry starts this coroutine again with the same inputs.
QCoro::Task<> runnerUndo(SuggestionActionRunner runner, LinkedEntity entity,
                         SuggestionActionRunner::LocalStep restore) {
    std::exception_ptr failure;
    try {
        if (!runner.send)
            throw std::logic_error("the runner has no send step");
        auto sending = runner.send(entity, RelationshipVerdict::neutral);
        co_await sending;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        SuggestionActionRunner::runLocal(restore, QStringLiteral("restore"));
        co_return;
    }
    if (isCancelledFailure(failure))
        co_return;
    logLine(QStringLiteral("SuggestionActionRunner: undo failed: ") + errorText(failure));
    std::function<void()> onRetry = [runner, entity, restore] {
        detach(runnerUndo(runner, entity, restore), QStringLiteral("SuggestionActionRunner"));
    };
    runner.toasts.show(Toast(QStringLiteral("Couldn't undo that feedback."), ToastTone::error,
                             ToastAction::retry(std::move(onRetry))));
}

QCoro::Task<> sendSuggestionFeedback(std::weak_ptr<LinkMutations> weak, QString kind, QString id,
                                     LinkedEntity suggestion, RelationshipVerdict verdict) {
    std::shared_ptr<LinkMutations> mutations = weak.lock();
    // Throwing matters here: a plain return would look like a successful send, and the runner
    // would show its success toast. As a cancellation it ends the run quietly instead.
    if (!mutations || !mutations->mounted())
        throw CancelledError("the link mutations went away");
    auto sending =
        mutations->sendFeedback(suggestion.id(), kind, id, suggestion.entityType(), suggestion.entityId(), verdict);
    co_await sending;
}

} // namespace

LinkToastChannel::LinkToastChannel(ProviderContainer& container)
    : m_controller(
          std::static_pointer_cast<ToastController>(container.read(toastProvider.notifier()).shared_from_this())) {}

void LinkToastChannel::show(Toast toast) const {
    // The controller can outlive its mounting, so both the lock and mounted() have to hold. The
    // local pointer keeps it alive during the call.
    std::shared_ptr<ToastController> controller = m_controller.lock();
    if (controller && controller->mounted())
        controller->show(std::move(toast));
}

void reportFeedbackFailure(const LinkToastChannel& toasts, const std::exception_ptr& error) {
    // No stack trace travels with a C++ exception: the error's text is what there is to log.
    logLine(QStringLiteral("Relationship feedback failed: ") + errorText(error));
    toasts.show(Toast(QStringLiteral("Couldn't save that feedback."), ToastTone::error));
}

QCoro::Task<> submitRelationshipFeedback(LinkMutations& mutations, FeedbackTarget target, LinkToastChannel toasts,
                                         RelationshipVerdict verdict) {
    // The reference is turned into a weak pointer at the call, so the coroutine does not hold a
    // reference that could dangle.
    return submitFeedbackWith(weakMutations(mutations), std::move(target), std::move(toasts), verdict);
}

QCoro::Task<> undoRelationshipFeedback(LinkMutations& mutations, LinkToastChannel toasts, FeedbackTarget target) {
    return undoFeedbackWith(weakMutations(mutations), std::move(toasts), std::move(target));
}

QCoro::Task<> SuggestionActionRunner::start(QString failureText, QString successText, LinkedEntity entity,
                                            LocalStep remove, LocalStep restore, ToastTone tone,
                                            RelationshipVerdict verdict) const {
    // The row goes before the send is started, so the list reacts at once. The step is passed by
    // reference here and moved into the run afterwards, where Retry needs it.
    runLocal(remove, QStringLiteral("remove"));
    return run(std::move(failureText), std::move(successText), std::move(entity), std::move(remove), std::move(restore),
               tone, verdict);
}

QCoro::Task<> SuggestionActionRunner::run(QString failureText, QString successText, LinkedEntity entity,
                                          LocalStep remove, LocalStep restore, ToastTone tone,
                                          RelationshipVerdict verdict) const {
    RunnerRun run;
    // The copy is essential: confirmSuggestion and rejectSuggestion call this on a parameter that
    // is destroyed when they return, while the coroutine may still be waiting.
    run.runner = *this;
    run.failureText = std::move(failureText);
    run.successText = std::move(successText);
    run.entity = std::move(entity);
    run.remove = std::move(remove);
    run.restore = std::move(restore);
    run.tone = tone;
    run.verdict = verdict;
    return runnerRun(std::move(run));
}

QCoro::Task<> SuggestionActionRunner::undo(LinkedEntity entity, LocalStep restore) const {
    return runnerUndo(*this, std::move(entity), std::move(restore));
}

// A failing list edit must not stop the feedback, so exceptions end here. An empty step counts as
// nothing to do.
void SuggestionActionRunner::runLocal(const LocalStep& step, const QString& name) {
    if (!step)
        return;
    try {
        step();
    } catch (const std::exception& error) {
        logLine(QStringLiteral("SuggestionActionRunner: local ") + name + QStringLiteral(" skipped: ") +
                errorText(error));
    } catch (...) {
        logLine(QStringLiteral("SuggestionActionRunner: local ") + name + QStringLiteral(" skipped: ") +
                errorText(std::current_exception()));
    }
}

QCoro::Task<> confirmSuggestion(SuggestionActionRunner runner, LinkedEntity entity,
                                SuggestionActionRunner::LocalStep remove, SuggestionActionRunner::LocalStep restore) {
    // Read before the call, because the entity is moved in the same argument list and the order in
    // which arguments are evaluated is not fixed.
    const QString title = entity.title();
    return runner.start(QStringLiteral("Couldn't confirm that connection."),
                        quotedTitleMessage(QStringLiteral("Confirmed "), title, {}), std::move(entity),
                        std::move(remove), std::move(restore), ToastTone::success, RelationshipVerdict::confirmed);
}

QCoro::Task<> rejectSuggestion(SuggestionActionRunner runner, LinkedEntity entity,
                               SuggestionActionRunner::LocalStep remove, SuggestionActionRunner::LocalStep restore) {
    // Copied first for the same reason as in confirmSuggestion: the entity is moved away in the
    // call below.
    const QString title = entity.title();
    return runner.start(QStringLiteral("Couldn't save that feedback."),
                        quotedTitleMessage(QStringLiteral("Marked "), title, QStringLiteral(" as not related")),
                        std::move(entity), std::move(remove), std::move(restore), ToastTone::destructive,
                        RelationshipVerdict::rejected);
}

SuggestionActionRunner suggestionRunnerFor(ProviderContainer& container, const QString& kind, const QString& id) {
    SuggestionActionRunner runner;
    std::weak_ptr<LinkMutations> weak = weakMutations(container.read(linkMutationsProvider.notifier()));
    // The step owns the item's kind and id and refers to the mutations weakly, so copies of the
    // runner can be kept without keeping the notifier.
    runner.send = [weak, kind, id](LinkedEntity suggestion, RelationshipVerdict verdict) {
        return sendSuggestionFeedback(weak, kind, id, std::move(suggestion), verdict);
    };
    runner.toasts = LinkToastChannel(container);
    return runner;
}

SuggestionLocalSteps suggestionLocalSteps(ProviderContainer& container, const QString& kind, const QString& id,
                                          const LinkedEntity& suggestion) {
    EntitySuggestionsNotifier& notifier = container.read(entitySuggestionsProvider(EntityKey{kind, id}).notifier());
    // Call this while the suggestion is still listed, as the index is taken now. In [a, b, c] the
    // index of c is 2; after its removal a restore gives [a, b, c] again. If a has left meanwhile,
    // the list is [b] and 2 is clamped to 1, so c still comes last.
    const qsizetype index = notifier.indexOf(suggestion.id());
    std::weak_ptr<EntitySuggestionsNotifier> weak =
        std::static_pointer_cast<EntitySuggestionsNotifier>(notifier.shared_from_this());
    SuggestionLocalSteps steps;
    steps.remove = [weak, suggestionId = suggestion.id()] {
        if (auto list = weak.lock())
            list->removeLocal(suggestionId);
    };
    // The whole suggestion is captured, since the list no longer holds its data after the removal.
    // Once the notifier has gone, both steps do nothing.
    steps.restore = [weak, suggestion, index] {
        if (auto list = weak.lock())
            list->restoreLocal(suggestion, index);
    };
    return steps;
}

} // namespace korvella
