#pragma once

#include "data/models/link.h"
#include "shared/components/overlay/toast.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace korvella {

class LinkMutations;
class ProviderContainer;
class ToastController;

// The toast channel as the feedback flows hold it: weakly, so a toast's Undo or Retry pressed after the
// container went shows nothing.
class LinkToastChannel {
public:
    LinkToastChannel() = default;
    explicit LinkToastChannel(ProviderContainer& container);
    // Shown only while the channel's container is there.
    void show(Toast toast) const;

private:
    std::weak_ptr<ToastController> m_controller;
};

// Logs "Relationship feedback failed: <error>" and shows "Couldn't save that feedback." (error, no action).
void reportFeedbackFailure(const LinkToastChannel& toasts, const std::exception_ptr& error);

// Feedback on a row that stays in place (a link, a backlink): sends it; only a rejection shows
// "Marked "<title>" as not related" with Undo, which sends neutral for the same target. Any failure goes to
// reportFeedbackFailure. Never throws.
QCoro::Task<> submitRelationshipFeedback(LinkMutations& mutations, FeedbackTarget target, LinkToastChannel toasts,
                                         RelationshipVerdict verdict);
// Sends neutral for the target; a failure goes to reportFeedbackFailure. Never throws.
QCoro::Task<> undoRelationshipFeedback(LinkMutations& mutations, LinkToastChannel toasts, FeedbackTarget target);

// Feedback on a suggestion that leaves its list at once: the send step, and the toasts it reports through.
// Copies share nothing but the steps; runs on different suggestions may overlap.
struct SuggestionActionRunner {
    using SendStep = std::function<QCoro::Task<>(LinkedEntity, RelationshipVerdict)>;
    using LocalStep = std::function<void()>;

    SendStep send;
    LinkToastChannel toasts;

    // The remove step (runLocal "remove"), then run.
    QCoro::Task<> start(QString failureText, QString successText, LinkedEntity entity, LocalStep remove,
                        LocalStep restore, ToastTone tone, RelationshipVerdict verdict) const;
    // Sends; on success the success text (the tone, 4 s) with Undo; on failure logs, restores and shows the
    // failure text (error, 4 s) with a Retry that works once: the remove step, then this run again. Never throws.
    QCoro::Task<> run(QString failureText, QString successText, LinkedEntity entity, LocalStep remove,
                      LocalStep restore, ToastTone tone, RelationshipVerdict verdict) const;
    // Sends neutral, then restores; on failure "Couldn't undo that feedback." with a Retry that undoes again.
    QCoro::Task<> undo(LinkedEntity entity, LocalStep restore) const;
    // Runs a local step; a throw is logged as "SuggestionActionRunner: local <name> skipped: …" and swallowed.
    static void runLocal(const LocalStep& step, const QString& name);
};

// The connections panel's two flows over a runner: confirmed with "Confirmed "<title>"" (success) or
// "Couldn't confirm that connection."; rejected with "Marked "<title>" as not related" (destructive) or
// "Couldn't save that feedback.".
QCoro::Task<> confirmSuggestion(SuggestionActionRunner runner, LinkedEntity entity,
                                SuggestionActionRunner::LocalStep remove, SuggestionActionRunner::LocalStep restore);
QCoro::Task<> rejectSuggestion(SuggestionActionRunner runner, LinkedEntity entity,
                               SuggestionActionRunner::LocalStep remove, SuggestionActionRunner::LocalStep restore);

// The panel's runner for one item's suggestions: sends through the link mutations (held weakly) with the item
// as source, and its local steps edit entitySuggestionsProvider for the item.
SuggestionActionRunner suggestionRunnerFor(ProviderContainer& container, const QString& kind, const QString& id);
// The remove and restore steps of a suggestion of that item; the restore puts it back at the index it had when
// the steps were made.
struct SuggestionLocalSteps {
    SuggestionActionRunner::LocalStep remove;
    SuggestionActionRunner::LocalStep restore;
};
SuggestionLocalSteps suggestionLocalSteps(ProviderContainer& container, const QString& kind, const QString& id,
                                          const LinkedEntity& suggestion);

} // namespace korvella
