/*
 * Runs the shared life of an editor dialog: opening it on an overlay, focusing the name,
 * submitting once at a time and closing with or without a record. The submitting flag drives the
 * add button and blocks a second create. The closed flag tells a create that finishes late to
 * leave the dialog alone.
 */
#include "features/people/people_editor_base.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_utils.h"

#include <QLayout>
#include <QTimer>

namespace korvella {

// Leaves the field and button pointers null; the subclass must set them before canSubmit or
// refreshButton runs, as both use them unchecked.
PeopleEditorDialogBase::PeopleEditorDialogBase(ProviderContainer& container, int maxWidth, QString tag, QWidget* parent)
    : PeopleDialogCard(10, parent)
    , m_container(container)
    , m_maxWidth(maxWidth)
    , m_tag(std::move(tag)) {}

bool PeopleEditorDialogBase::canSubmit() const {
    return !m_submitting && hasNonBlankText(m_name->text());
}

// Filled and enabled are set apart: while a create runs the button keeps its filled look but takes
// no press.
void PeopleEditorDialogBase::refreshButton() {
    m_add->setNameFilled(hasNonBlankText(m_name->text()));
    m_add->setSaving(m_submitting);
    m_add->setEnabled(canSubmit());
}

void PeopleEditorDialogBase::setSubmitting(bool submitting) {
    m_submitting = submitting;
    refreshButton();
}

// The flag is set before closing, so a create still running finds the dialog closed when it
// resumes.
void PeopleEditorDialogBase::cancel() {
    m_closed = true;
    closeEmpty();
}

// Static, with a guarded pointer instead of `this`, because the dialog may be destroyed during the
// wait; the pointer is tested again after it.
QCoro::Task<> PeopleEditorDialogBase::runSubmit(QPointer<PeopleEditorDialogBase> dialog) {
    if (!dialog || !dialog->canSubmit())
        co_return;
    dialog->setSubmitting(true);
    lightImpactFeedback();
    std::optional<PeopleEditorCreated> created;
    std::exception_ptr failure;
    try {
        auto creating = dialog->startCreate();
        created = co_await creating;
    } catch (const CancelledError&) {
        // Cancellation is passed on to the detached task's handling, so it shows no error toast.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // Closed meanwhile: the create completed, unseen.
    if (!dialog || !dialog->isShown())
        co_return;
    if (failure) {
        showMutationErrorToast(dialog, failure);
    } else if (created) {
        showCreatedToast(dialog->m_container, QStringLiteral("Added ") + created->name, created->onView);
        // Marked closed before the close runs, so the check at the end leaves the button alone
        // after a success.
        dialog->m_closed = true;
        if (created->close)
            created->close();
    }
    // Reached with the dialog still open after a failure or an empty result; the button becomes
    // usable again for another try.
    if (dialog && dialog->isShown())
        dialog->setSubmitting(false);
}

void PeopleEditorDialogBase::submit() {
    // Checked here too, so a second press before the first create's first wait starts nothing.
    if (!canSubmit())
        return;
    detach(runSubmit(QPointer<PeopleEditorDialogBase>(this)), m_tag);
}

// The width includes the shadow on both sides: a maximum of 400 gives 400 + 2 * 16 = 432.
QSize PeopleEditorDialogBase::sizeHint() const {
    return {m_maxWidth + 2 * shadowMargin, layout()->sizeHint().height()};
}

void PeopleEditorDialogBase::showEvent(QShowEvent* event) {
    PeopleDialogCard::showEvent(event);
    // Later shows keep whatever focus the user has set.
    if (m_focused)
        return;
    m_focused = true;
    // After the first frame the name takes the keyboard focus.
    QPointer<PeopleEditorField> name = m_name;
    QTimer::singleShot(0, this, [name] {
        if (name)
            name->setFocus(Qt::OtherFocusReason);
    });
}

void showPeopleEditorOverlay(QWidget* context, PeopleEditorDialogBase* dialog,
                             const std::shared_ptr<std::function<void()>>& closeOverlay,
                             std::function<void(bool dismissed)> finished) {
    QPointer<PeopleEditorDialogBase> guard = dialog;
    const QPointer<Overlay> overlay = showPeopleDialog(context, dialog, false);
    if (!overlay)
        return;
    *closeOverlay = [overlay] {
        // Closing twice is harmless: an overlay that is gone or no longer open is skipped.
        if (overlay && overlay->isOpen())
            overlay->close(QVariant(true));
    };
    // Covers dismissals as well, which never pass through cancel().
    QObject::connect(overlay, &Overlay::finished, dialog, [guard] {
        if (guard)
            guard->markClosed();
    });
    // With `context` as the receiver, Qt drops the connection when it is destroyed, so `finished`
    // cannot run after that.
    QObject::connect(overlay, &Overlay::finished, context,
                     [finished = std::move(finished)](const QVariant&, bool dismissed) { finished(dismissed); });
}

} // namespace korvella
