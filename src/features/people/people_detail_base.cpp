/*
 * Runs the editing life of a record's screen and the page state around it. Every way out, the quit
 * save and the archive go through saveEdits, which sends the form's texts, turns a failure into a
 * toast and reports whether the caller may go on; a delete sets m_discarded so that leaving skips
 * that save. The page half swaps one body widget at a time, either the record's screen or a state
 * body, and rebuilds when the pending deletes change. Coroutines hold the screen through a
 * QPointer, since it can be destroyed while they wait.
 */
#include "features/people/people_detail_base.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/people/people_detail_parts.h"
#include "features/tasks/task_link_refresh.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/page_states/error_state_view.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/pending_delete.h"

#include <QPainter>
#include <QVBoxLayout>

namespace korvella {

namespace {

// Rethrows the stored exception to learn its type: an ApiError with status 409 gives true, another
// status or exception type false. The pointer must not be null.
bool peopleDetailIsConflict(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        return error.statusCode() == 409;
    } catch (...) {
        return false;
    }
}

} // namespace

// ---- PeopleDetailScreenBase ------------------------------------------------------------------------

PeopleDetailScreenBase::PeopleDetailScreenBase(ProviderContainer& container, RouteNavigator* navigator,
                                               qsizetype fieldCount, Kind kind, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_location(navigator ? navigator->location() : QString())
    , m_form(fieldCount)
    , m_kind(std::move(kind)) {
    m_leave = [this] { leave(); };
}

// Both registrations are kept in members, so they last as long as the screen. Without a navigator
// there is no leave guard, and without a QuitSaves no quit save.
void PeopleDetailScreenBase::guardEdits() {
    if (m_navigator)
        m_leaveGuard =
            m_navigator->installLeaveGuard(m_location, [this](Leaving way) { return leaveGuardRun(this, way); });
    if (const std::shared_ptr<QuitSaves> saves = m_container.read(quitSavesProvider))
        m_quitSave = saves->add([self = QPointer(this)] { return saveOnQuit(self); });
}

void PeopleDetailScreenBase::offerListed() {
    // A save on its way shows its outcome first; the copy is offered again once it answered.
    if (m_saving)
        return;
    // The fields are rewritten only when the form answers true to the offer, so a refused copy
    // leaves them untouched.
    if (m_form.offer(recordTexts(), recordVersion()))
        showFormTexts();
}

void PeopleDetailScreenBase::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).background);
}

// Static, with the page passed as a QPointer: after the co_await the page may be gone, so self is
// tested again before each use.
QCoro::Task<bool> PeopleDetailScreenBase::saveEdits(QPointer<PeopleDetailScreenBase> self) {
    if (!self || !self->m_form.isDirty())
        co_return true;
    // One save at a time: the way out that started it leaves once it is done.
    if (self->m_saving)
        co_return false;
    // Two copies are needed: the trimmed texts go to the server, while markSaved gets the texts as
    // they stood in the form when the save began.
    const QStringList sent = self->m_form.texts();
    const QStringList trimmed = DetailTextForm::trimmed(sent);
    if (trimmed[0].isEmpty()) {
        showErrorToast(self->m_container, self->m_kind.nameRequired);
        co_return false;
    }
    // Taken before the wait, so the conflict lookup and the link refresh concern the record that
    // was sent.
    const QString id = self->recordId();
    self->m_saving = true;
    std::optional<qint64> answer;
    std::exception_ptr failure;
    try {
        auto running = self->startUpdate(trimmed, self->m_form.version());
        answer = co_await running;
    } catch (const CancelledError&) {
        // A cancelled save shows no toast, but the flag must be cleared or every later save would
        // be refused.
        if (self)
            self->m_saving = false;
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // With the page gone there is no form to update or toast to show; only the outcome is
    // returned.
    if (!self)
        co_return !failure;
    // Cleared before offerListed, which does nothing while a save is running.
    self->m_saving = false;
    if (failure) {
        // Changed elsewhere: the list holds the server's copy now. The user is told and keeps the text; the next
        // save builds on that copy.
        if (peopleDetailIsConflict(failure))
            if (const std::optional<std::pair<QStringList, qint64>> server = self->listedCopy(id))
                self->m_form.rebase(server->first, server->second);
        showMutationErrorToast(self, failure);
        self->offerListed();
        co_return false;
    }
    invalidateEntityLinkProviders(self->m_container, self->m_kind.linkKind, id);
    // An answer without a version keeps the form's own: from version 7, an answer of 8 gives 8 and
    // an empty one stays at 7.
    self->m_form.markSaved(sent, answer.value_or(self->m_form.version()));
    self->offerListed();
    co_return true;
}

QCoro::Task<> PeopleDetailScreenBase::saveOnQuit(QPointer<PeopleDetailScreenBase> self) {
    co_await saveEdits(self);
}

// The discarded test comes before the save, since a dirty form would otherwise be sent for a
// record being deleted.
QCoro::Task<bool> PeopleDetailScreenBase::leaveGuardRun(QPointer<PeopleDetailScreenBase> self, Leaving) {
    // Every way out saves first (back, the sidebar, a link, the palette); a failed save keeps the page.
    if (!self || self->m_discarded)
        co_return true;
    const bool saved = co_await saveEdits(self);
    co_return saved;
}

void PeopleDetailScreenBase::leave() {
    leavePeopleDetailPage(m_navigator, m_location, m_kind.fallback);
}

void PeopleDetailScreenBase::runMenuChoice(const QString& value) {
    if (value == QLatin1String("archive"))
        toggleArchive();
    else if (value == QLatin1String("delete"))
        confirmDelete();
}

void PeopleDetailScreenBase::toggleArchive() {
    detach(toggleArchiveRun(QPointer<PeopleDetailScreenBase>(this)), m_kind.tag);
}

// Saves first and stops if that fails, so a record is not archived or restored while its edits are
// unsaved.
QCoro::Task<> PeopleDetailScreenBase::toggleArchiveRun(QPointer<PeopleDetailScreenBase> self) {
    const bool saved = co_await saveEdits(self);
    if (!self || !saved)
        co_return;
    const QString id = self->recordId();
    const QString shownName = self->recordName();
    // The direction and the name are fixed before the wait, because the record may have changed by
    // the time the toast is worded.
    const bool archiving = !self->recordArchived();
    std::exception_ptr failure;
    try {
        auto running = self->startArchive(id, archiving);
        co_await running;
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        showMutationErrorToast(self, failure);
        co_return;
    }
    showToast(self->m_container, (archiving ? QStringLiteral("Archived ") : QStringLiteral("Restored ")) + shownName);
    // Only archiving leaves the page; a restored record stays open.
    if (archiving && self->m_leave)
        self->m_leave();
}

void PeopleDetailScreenBase::confirmDelete() {
    // The delete can be taken back (its toast's Undo brings back the same record), so the question says no more
    // than it is.
    askChoice(this, m_kind.deleteTitle,
              QStringLiteral("Are you sure you want to delete ") + recordName() + QStringLiteral("?"),
              {DialogChoice{QStringLiteral("Cancel"), QStringLiteral("cancel")},
               DialogChoice{QStringLiteral("Delete"), QStringLiteral("delete"), kPeopleDestructiveColor}},
              [this](std::optional<QString> answer) {
                  // A question closed without an answer gives an empty optional, which equals no
                  // text, so nothing is deleted.
                  if (answer == QStringLiteral("delete"))
                      deleteRecord();
              });
}

void PeopleDetailScreenBase::deleteRecord() {
    // The edits go with the record; Undo brings back the same record, as it was saved.
    m_discarded = true;
    // The flag is already set here, so leaving finds it whenever the guard runs. If no delete
    // started it is taken back, and the edits are saved on leaving again.
    if (!startDeleteShowingUndo()) {
        m_discarded = false;
        return;
    }
    if (m_leave)
        m_leave();
}

// ---- PeopleDetailPageBase --------------------------------------------------------------------------

PeopleDetailPageBase::PeopleDetailPageBase(ProviderContainer& container, RouteNavigator* navigator, QString recordId,
                                           Kind kind, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_recordId(std::move(recordId))
    , m_location(navigator ? navigator->location() : QString())
    , m_kind(std::move(kind))
    , m_root(new QVBoxLayout(this)) {
    setObjectName(m_kind.objectName);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);
}

void PeopleDetailPageBase::start() {
    m_pending = watch(m_container, pendingDeleteIdsProvider, this, [this](const auto&) { changed(); });
    // Set before the first rebuild; until then changed() is ignored, so the virtual rebuild is not
    // reached while the derived page is still being constructed.
    m_ready = true;
    rebuild();
}

void PeopleDetailPageBase::changed() {
    if (m_ready)
        rebuild();
}

void PeopleDetailPageBase::showMissing() {
    // m_left keeps the spinner even once the id is no longer among the pending deletes.
    const bool deleting = m_left || m_container.read(pendingDeleteIdsProvider).contains(m_recordId);
    showState(deleting ? Shows::pendingDelete : Shows::notFound);
}

void PeopleDetailPageBase::placeScreen(QWidget* screen) {
    m_state = Shows::record;
    m_screen = screen;
    // The screen is also the body, so dropBody removes it the same way as a state body.
    m_body = screen;
    m_root->addWidget(screen);
    screen->show();
}

void PeopleDetailPageBase::leave() {
    m_left = true;
    leavePeopleDetailPage(m_navigator, m_location, m_kind.fallback);
}

void PeopleDetailPageBase::dropBody() {
    // Later, not now: the change may come from inside the screen's own handler.
    if (m_body) {
        // Hidden at once, so the old body is not seen beside its successor until the event loop
        // deletes it.
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = nullptr;
    m_screen = nullptr;
}

void PeopleDetailPageBase::showState(Shows state) {
    // A repeated state keeps its body instead of building it again. The m_body test matters at the
    // start: m_state is already loading then, but nothing has been built, so the first spinner
    // still gets made.
    if (state == m_state && m_body && state != Shows::record)
        return;
    dropBody();
    m_state = state;
    auto* body = new QWidget(this);
    body->setObjectName(m_kind.stateBodyName);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(peopleDetailTopBar(m_navigator, m_kind.fallback, {}, body));
    switch (state) {
    case Shows::loading:
    case Shows::pendingDelete:
        column->addWidget(centredLoadingSpinner(32), 1);
        break;
    case Shows::error:
        // The failure is read once, when the body is built; the retry goes to the derived page's
        // reloadList.
        column->addWidget(new ErrorStateView(listError(), [this] { reloadList(); }), 1);
        break;
    case Shows::notFound:
        column->addWidget(new EmptyState(m_kind.notFound), 1);
        break;
    case Shows::record:
        break;
    }
    m_body = body;
    m_root->addWidget(body);
    body->show();
}

void PeopleDetailPageBase::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).background);
}

} // namespace korvella
