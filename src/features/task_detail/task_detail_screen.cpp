/*
 * Shows one task for editing and swaps its body between a spinner, an error view, a not-found
 * message and the task view. Provider changes all end in rebuild, which picks a state; showState
 * builds that body and, for a task, readTask feeds the session, title and sections. Edits go to
 * the shared session, and the ways out meet in saveRun, which saves before leaving is allowed.
 * m_leaving keeps two ways out from running at once, and m_allowPop lets a leave already decided
 * pass the guard. Work that awaits runs in coroutines holding a QPointer to the screen, which must
 * be checked again after each await before the screen is used.
 */
#include "features/task_detail/task_detail_screen.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/async/timer.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "features/connections/connections_section.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/favorites/favorite_toggle_button.h"
#include "features/graph/graph_focus_route.h"
#include "features/task_detail/section_entrance.h"
#include "features/task_detail/task_detail_main_section.h"
#include "features/task_detail/task_detail_screen_session.h"
#include "features/tasks/task_item_menu.h"
#include "features/tasks/task_link_refresh.h"
#include "features/tasks/task_lists.h"
#include "features/tasks/task_lookups.h"
#include "features/tasks/task_mutations.h"
#include "features/tasks/task_providers.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/frames/detail_back_button.h"
#include "shared/components/hooks/entity_sheets_hooks.h"
#include "shared/components/list/thin_scroll_bar.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/page_states/error_state_view.h"
#include "shared/components/page_states/hairline_divider.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/pending_delete.h"
#include "shared/utils/text_controller.h"
#include "shared/utils/text_painting.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace korvella {

namespace {

constexpr std::chrono::milliseconds kEntranceDuration{280};
constexpr std::chrono::milliseconds kRestoredSaveDelay{1500};
constexpr int kContentMaxWidth = 900;
constexpr char32_t kConnectionsGlyph = 0xE33C;
constexpr char32_t kMoreGlyph = 0xE404;

// A line of text centred in the screen ("Task not found").
class CentredMessage : public QWidget {
public:
    explicit CentredMessage(QString text, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_text(std::move(text)) {
        setObjectName(QStringLiteral("taskDetailMessage"));
    }
    QString text() const { return m_text; }

protected:
    // The text is measured at the current width first, so wrapped lines count towards the height
    // that gets centred. In a widget 200 high, a block 40 high starts at 80.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        TextBlock block{Theme::of(this).text.bodyLarge, m_text, Qt::AlignHCenter};
        const double h = block.measure(width()).height();
        block.paint(p, QRectF(0, (height() - h) / 2, width(), h), AppColors::of(this).textSecondary);
    }

private:
    QString m_text;
};

// Equal stretches above and below keep the child in the middle. The box has no parent until the
// caller adds it to a layout, which then takes it over.
QWidget* centred(QWidget* child) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(child, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return box;
}

// Returns shared ownership rather than a reference, so a coroutine can keep the notifier alive
// over an await even if the screen goes away meanwhile. The static cast relies on the provider's
// notifier being a TaskMutations.
std::shared_ptr<TaskMutations> taskDetailScreenMutationsOf(ProviderContainer& container) {
    return std::static_pointer_cast<TaskMutations>(container.read(taskMutationsProvider.notifier()).shared_from_this());
}

// The flag is the state before the toggle, so true leads to uncompleteTask. The parameters are
// taken by value because the coroutine frame then holds its own copies; references could dangle
// once it suspends.
QCoro::Task<> completionOf(std::shared_ptr<TaskMutations> mutations, QString id, bool completed) {
    if (completed)
        co_await mutations->uncompleteTask(std::move(id));
    else
        co_await mutations->completeTask(std::move(id));
}

} // namespace

// On a compact window the menu ignores the button: at a height of 800 it opens at (16, 240).
// Otherwise it hangs under the button, shifted 120 to the left. QRect::bottom() is top + height -
// 1, so the added 1 reaches the true edge before the gap of 4: a button at left 600, top 8 and
// height 40 gives (480, 52).
QPoint taskDetailMenuPoint(bool compact, QRect buttonInWindow, QSize windowSize) {
    if (compact)
        return {16, int(std::lround(windowSize.height() * 0.3))};
    return {buttonInWindow.left() - 120, buttonInWindow.bottom() + 1 + 4};
}

// The session is looked up with m_taskId because the parameter has been moved from by then. This
// needs m_taskId to be declared ahead of m_session in the class, as members are initialised in
// declaration order.
TaskDetailScreen::TaskDetailScreen(ProviderContainer& container, RouteNavigator* navigator, QString taskId,
                                   QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_taskId(std::move(taskId))
    , m_session(TaskDetailScreenSession::forTask(container, m_taskId))
    , m_title(new TextController(QString(), this))
    , m_entrance(new AnimationController(this, kEntranceDuration))
    , m_actions(std::make_unique<TaskDetailFieldActions>(container, this))
    , m_root(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("taskDetailScreen"));
    // With click focus the screen itself can receive key presses, which keyPressEvent needs for
    // its back shortcuts.
    setFocusPolicy(Qt::ClickFocus);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);
    // The guard is tied to the location current at construction, so the screen has to be created
    // once the navigator already stands on it.
    if (navigator)
        m_leaveGuard = navigator->installLeaveGuard(navigator->location(),
                                                    [this](Leaving way) { return leaveGuardRun(this, way); });
    // The callback ignores the value it is given: rebuild reads the providers afresh, so the three
    // watches share one path and their order does not matter. The QPointer turns a late callback
    // into a no-op.
    const auto watch = [this](const auto& provider) {
        QPointer<TaskDetailScreen> self(this);
        m_watches.push_back(m_container.listen(provider, [self](const auto&) {
            if (self)
                self->rebuild();
        }));
    };
    watch(taskDetailByIdProvider(m_taskId));
    watch(pendingDeleteIdsProvider);
    watch(hasSubtasksProvider(m_taskId));
    // The first state is read directly, so the screen has a body without waiting for a watch to
    // fire.
    rebuild();
}

TaskDetailScreen::~TaskDetailScreen() {
    // A way out that cannot be refused (a route change, the window closing): what was typed is sent in the
    // background, and the draft stays until that save succeeds.
    m_session->saveInBackground();
}

// Answers whether the navigator may leave: true lets it go, false keeps the screen. The guard
// argument is a QPointer because the screen can be destroyed while the save is awaited.
QCoro::Task<bool> TaskDetailScreen::leaveGuardRun(QPointer<TaskDetailScreen> self, Leaving way) {
    // Another location is a way out that is never refused: the destructor sends what was typed in the background.
    if (!self || way == Leaving::elsewhere || self->m_allowPop)
        co_return true;
    // A way out already saving leaves by itself once saved.
    if (self->m_leaving)
        co_return false;
    // Set before the await and cleared after it, whatever the outcome, so a second attempt during
    // the save is refused while one after a failed save can try again.
    self->m_leaving = true;
    const bool saved = co_await saveRun(self);
    if (self)
        self->m_leaving = false;
    co_return saved;
}

// Two levels of absence are told apart here: no value at all means loading or error, while a value
// holding no task means the lookup finished and found nothing. The value is looked at before the
// error. m_task is written only when a task is found, so it keeps the last one otherwise.
void TaskDetailScreen::rebuild() {
    const AsyncValue<std::optional<Task>>& value = m_container.read(taskDetailByIdProvider(m_taskId));
    if (const std::optional<Task>* found = value.valuePtr()) {
        if (*found) {
            m_task = **found;
            showState(State::task);
            return;
        }
        // A task whose delete is still pending is expected to be missing, so it gets the spinner
        // instead of the not-found message.
        const bool deleting = m_container.read(pendingDeleteIdsProvider).contains(m_taskId);
        showState(deleting ? State::pendingDelete : State::notFound);
        return;
    }
    showState(value.hasError() ? State::error : State::loading);
}

// Deletes at once rather than later, so the old body has left the root layout before the next one
// is added.
void TaskDetailScreen::clearBody() {
    delete m_body;
    m_body = nullptr;
}

// The task view is built on entering its state and then only fed new data, so a reload does not
// replace the widgets being typed in. The other bodies are rebuilt when the state changes.
void TaskDetailScreen::showState(State state) {
    if (state == State::task) {
        if (m_state != State::task || !m_body) {
            clearBody();
            m_state = state;
            buildTaskView();
        }
        startEntrance();
        readTask(*m_task);
        return;
    }
    // An unchanged state keeps its body, except for errors: the error view holds the error it was
    // built with, so a new one needs a new view.
    if (state == m_state && m_body && state != State::error)
        return;
    clearBody();
    m_state = state;
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("taskDetailStateBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Used by the error and not-found bodies, which offer no other way back. The spinner states go
    // without a header.
    const auto backHeader = [this, column] {
        auto* bar = new QWidget;
        bar->setObjectName(QStringLiteral("taskDetailHeader"));
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(8, 8, 8, 8);
        row->addWidget(new DetailBackButton([this] { goBack(); }, m_navigator));
        row->addStretch(1);
        column->addWidget(bar);
        m_header = bar;
    };
    switch (state) {
    case State::loading:
    case State::pendingDelete:
        column->addWidget(centred(new LoadingSpinner()), 1);
        break;
    case State::error: {
        backHeader();
        const auto error = m_container.read(taskDetailByIdProvider(m_taskId)).error();
        // Retry only invalidates the provider; the new result comes back through the watch and
        // rebuild.
        auto* view = new ErrorStateView(error, [this] { m_container.invalidate(taskDetailByIdProvider(m_taskId)); });
        column->addWidget(view, 1);
        break;
    }
    case State::notFound:
        backHeader();
        column->addWidget(new CentredMessage(QStringLiteral("Task not found")), 1);
        break;
    // Handled by the early return above; listed so that the switch covers each state.
    case State::task:
        break;
    }
    m_body = body;
    m_root->addWidget(body);
    body->show();
}

// Builds the widgets without any task data. showState calls readTask straight afterwards to fill
// them, so the two calls must stay together and in that order.
void TaskDetailScreen::buildTaskView() {
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("taskDetailBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(body);
    header->setObjectName(QStringLiteral("taskDetailHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(4);
    row->addWidget(new DetailBackButton([this] { goBack(); }, m_navigator));
    row->addStretch(1);
    // The star that pins the task to the favourites.
    m_favoriteSlot = new FavoriteToggleButton(m_container, m_taskId, FavoriteType::task, header);
    m_favoriteSlot->setObjectName(QStringLiteral("favoriteToggleSlot"));
    row->addWidget(m_favoriteSlot);
    row->addWidget(new IconButton(kConnectionsGlyph, 22, QSize(40, 40), QStringLiteral("View connections"),
                                  [this] { viewConnections(); }));
    // Kept in a member because openMenu places the menu relative to this button.
    m_more = new IconButton(kMoreGlyph, 22, QSize(40, 40), QStringLiteral("More options"), [this] { openMenu(); });
    row->addWidget(m_more);
    column->addWidget(header);
    m_header = header;

    m_scroll = new QScrollArea(body);
    m_scroll->setObjectName(QStringLiteral("taskDetailScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The page has to follow the viewport's width, or the centring row inside it would have no
    // spare width to share out.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBar(new ThinScrollBar(Qt::Vertical, m_scroll));
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget;
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget(page);
    m_content->setObjectName(QStringLiteral("taskDetailContent"));
    // With 1100 available the content gets 900 and 100 stays free on either side; below 900 it
    // fills the width.
    m_content->setMaximumWidth(kContentMaxWidth);
    // The content takes the width up to its maximum and is centred beyond it; an alignment would hold it to its
    // size hint instead.
    centring->addStretch(0);
    centring->addWidget(m_content, 1);
    centring->addStretch(0);
    m_scroll->setWidget(page);
    // setWidget turns the palette fill on; the screen paints its own theme background beneath.
    page->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    m_main = new TaskDetailMainSection(m_container, m_navigator, m_title);
    m_side = new TaskDetailSideSection(m_container);
    m_side->setObjectName(QStringLiteral("taskDetailSideSection"));
    m_connections = new ConnectionsSection(m_container, m_navigator, EntityKey{QStringLiteral("task"), m_taskId});
    // The three wrappers share one controller, so a single start drives them all; the first
    // argument numbers them in page order.
    m_mainEntrance = new SectionEntrance(0, m_main, m_entrance, m_content);
    m_sideEntrance = new SectionEntrance(1, m_side, m_entrance, m_content);
    m_connectionsEntrance = new SectionEntrance(2, m_connections, m_entrance, m_content);
    m_divider = new HairlineDivider(0, 0, m_content);
    // Must be set before layOutBody, which reads it. resizeEvent later compares against the same
    // value to notice a change.
    m_compact = isCompactWidth(this);
    layOutBody();
    wireHandlers();

    m_body = body;
    m_root->addWidget(body);
    body->show();
}

// Swaps only the layout. Deleting a QLayout leaves its widgets alone, so the sections, with their
// text and scroll content, live on as children of m_content. A resize can arrive before the task
// view exists, hence the check.
void TaskDetailScreen::layOutBody() {
    if (!m_content)
        return;
    delete m_content->layout();
    const int inset = m_compact ? 16 : 24;
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(inset, 0, inset, 24);
    column->setSpacing(0);
    if (m_compact) {
        column->addWidget(m_mainEntrance);
        column->addWidget(m_divider);
        column->addSpacing(8);
        column->addWidget(m_sideEntrance);
        m_divider->show();
    } else {
        auto* row = new QHBoxLayout;
        row->setSpacing(24);
        // The main section takes the spare width and the side section keeps its own. Top alignment
        // stops the shorter one from being stretched to the height of the taller.
        row->addWidget(m_mainEntrance, 1, Qt::AlignTop);
        row->addWidget(m_sideEntrance, 0, Qt::AlignTop);
        column->addLayout(row);
        // In the wide arrangement no layout manages the divider, so without hiding it would stay
        // drawn at its last position.
        m_divider->hide();
    }
    column->addWidget(m_connectionsEntrance);
    column->addStretch(1);
}

// The handlers capture the raw pointer because the sections that hold them are children of the
// screen. Work that awaits is passed on to coroutines, which convert it to a QPointer.
void TaskDetailScreen::wireHandlers() {
    TaskDetailMainSection::Handlers handlers;
    handlers.title.toggleCompletion = [this] { toggleCompletion(); };
    handlers.title.titleChanged = [this](const QString& text) { onTitleEdited(text); };
    handlers.title.titleLinksChanged = [this](const QList<MentionToken>& links) { m_session->setTitleLinks(links); };
    handlers.title.prioritySelected = [this](TaskPriority priority) {
        // Inline priority and tag choices apply only to a task that is still open; on a completed
        // one they are dropped.
        if (m_task && !m_task->completedAt())
            detach(m_actions->inlinePriority(*m_task, priority), QStringLiteral("TaskDetailScreen"));
    };
    handlers.title.tagSelected = [this](const Tag& tag) {
        if (m_task && !m_task->completedAt())
            detach(m_actions->inlineTag(*m_task, tag.id(), tag.name()), QStringLiteral("TaskDetailScreen"));
    };
    handlers.descriptionChanged = [this] { m_session->descriptionChanged(); };
    handlers.descriptionLinksChanged = [this](QList<MentionToken> links) {
        m_session->setDescriptionLinks(std::move(links));
    };
    m_main->setHandlers(std::move(handlers));

    TaskDetailSideSection::Handlers side;
    side.openSchedule = [this] {
        detach(fieldActionRun(this, QStringLiteral("schedule"), std::nullopt), QStringLiteral("TaskDetailScreen"));
    };
    // Makes a handler for one field. Capturing the char pointer is fine because the callers pass
    // string literals, and the name must match a branch in fieldActionRun, since an unknown name
    // does nothing.
    const auto field = [this](const char* name) {
        return [this, name](std::optional<QPoint> tap) {
            detach(fieldActionRun(this, QString::fromLatin1(name), tap), QStringLiteral("TaskDetailScreen"));
        };
    };
    side.openDeadline = field("deadline");
    side.openPriority = field("priority");
    side.openLocation = field("location");
    side.openTags = field("tags");
    side.openGoal = field("goal");
    m_side->setHandlers(std::move(side));
}

// Opens the picker for one named field. The menu's move choice comes here too, as "location"
// without a tap point. Nothing of the screen is used after the awaits, so self needs no second
// check.
QCoro::Task<> TaskDetailScreen::fieldActionRun(QPointer<TaskDetailScreen> self, QString field,
                                               std::optional<QPoint> tap) {
    if (!self || !self->m_task)
        co_return;
    // A copy, because a reload during the await may overwrite m_task.
    const Task task = *self->m_task;
    const bool compact = isCompactWidth(self.data());
    TaskDetailFieldActions& actions = *self->m_actions;
    if (field == QLatin1String("schedule")) {
        QWidget* tile = self->m_side ? self->m_side->scheduleTile() : nullptr;
        // The schedule picker is anchored to its tile in window coordinates instead of to the tap;
        // without a tile it gets an empty rectangle.
        const QRect anchor = tile ? QRect(tile->mapTo(tile->window(), QPoint(0, 0)), tile->size()) : QRect();
        co_await actions.openSchedule(task, anchor);
    } else if (field == QLatin1String("deadline")) {
        co_await actions.openDeadline(task, tap, compact);
    } else if (field == QLatin1String("priority")) {
        co_await actions.openPriority(task, tap, compact);
    } else if (field == QLatin1String("location")) {
        co_await actions.openLocation(task, tap, compact);
    } else if (field == QLatin1String("tags")) {
        co_await actions.openTags(task, tap, compact);
    } else if (field == QLatin1String("goal")) {
        co_await actions.openGoal(task, tap, compact);
    }
}

// Runs once for the life of the screen, so a task view rebuilt after an error does not play the
// entrance again. With reduced motion the controller jumps to its end value.
void TaskDetailScreen::startEntrance() {
    if (m_entranceStarted)
        return;
    m_entranceStarted = true;
    if (reduceMotionOf(this))
        m_entrance->setValue(1);
    else
        m_entrance->forward(0);
}

// The session takes the task in first, because the title, links and editor passed on below are
// read back from it. The text field is written only when its text differs.
void TaskDetailScreen::readTask(const Task& task) {
    const bool read = m_session->read(task);
    if (read && m_title->text() != m_session->titleText())
        m_title->setText(m_session->titleText());
    const bool hasSubtasks = m_container.read(hasSubtasksProvider(m_taskId));
    if (m_main)
        m_main->setTask(task, m_session->titleLinks(), m_session->editor(), hasSubtasks);
    if (m_side)
        m_side->setTask(task);
    if (!m_restoreAsked && m_session->editor()) {
        // Set before the coroutine starts, so a rebuild while the draft is being read cannot ask
        // for it a second time. Until the session has an editor, the question is left for a later
        // read.
        m_restoreAsked = true;
        detach(restoreRun(this, task), QStringLiteral("TaskDetailScreen"));
    }
}

QCoro::Task<> TaskDetailScreen::restoreRun(QPointer<TaskDetailScreen> self, Task task) {
    // Held in a local because self may be null once the await returns.
    auto session = self->m_session;
    const bool restored = co_await session->restoreDraft(std::move(task));
    if (!restored || !self)
        co_return;
    self->m_title->setText(session->titleText());
    // Uses the newest m_task, not the parameter, which was moved into restoreDraft and may be
    // outdated by now.
    if (self->m_task && self->m_main)
        self->m_main->setTask(*self->m_task, session->titleLinks(), session->editor(),
                              self->m_container.read(hasSubtasksProvider(self->m_taskId)));
    showToast(self->m_container, QStringLiteral("Restored unsaved changes"), ToastTone::info);
    // Saved like an edit after the pause, unless a way out saves it first.
    self->m_restoredSave = self->m_container.read(taskTimersProvider)->createTimer([self] {
        if (self)
            self->m_session->saveInBackground();
    });
    self->m_restoredSave->start(kRestoredSaveDelay);
}

void TaskDetailScreen::onTitleEdited(const QString& text) {
    m_session->setTitle(text);
}

QCoro::Task<bool> TaskDetailScreen::saveIfDirty() {
    return saveRun(this);
}

// True means nothing is left unsaved, so the caller may leave; an unedited session answers that
// without saving. Cancellation gives false without a message, other failures give false with a
// toast.
QCoro::Task<bool> TaskDetailScreen::saveRun(QPointer<TaskDetailScreen> self) {
    if (!self)
        co_return false;
    if (!self->m_session->isDirty())
        co_return true;
    auto session = self->m_session;
    std::exception_ptr failure;
    try {
        co_await session->save();
    } catch (const CancelledError&) {
        co_return false;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return !failure;
    if (failure) {
        // Retry from the toast only saves again. It does not resume the leaving that may have
        // started the first save.
        showMutationErrorToast(self, failure, [self] {
            if (self)
                detach(self->saveIfDirty(), QStringLiteral("TaskDetailScreen"));
        });
        co_return false;
    }
    invalidateEntityLinkProviders(self->m_container, QStringLiteral("task"), self->m_taskId);
    // Typing can go on while the save runs. If that left new edits, the answer is false and the
    // screen stays open despite the successful save.
    co_return !session->isDirty();
}

// The flag is set first because the pop goes through the leave guard, which would otherwise start
// its own check. With nothing to pop, the navigator goes to the root location.
void TaskDetailScreen::leaveNow() {
    m_allowPop = true;
    if (!m_navigator)
        return;
    if (m_navigator->canPop())
        m_navigator->pop();
    else
        m_navigator->go(QStringLiteral("/"));
}

void TaskDetailScreen::goBack() {
    saveThenLeave([this] { leaveNow(); });
}

void TaskDetailScreen::viewConnections() {
    saveThenLeave([this] { openGraphAroundItem(m_container, m_navigator, QStringLiteral("task"), m_taskId); });
}

// A second press while a save is running is ignored; the first one finishes the job.
void TaskDetailScreen::saveThenLeave(std::function<void()> action) {
    if (m_leaving)
        return;
    detach(saveThenLeaveRun(this, std::move(action)), QStringLiteral("TaskDetailScreen"));
}

// The screen is used before the first await without a check, because a QCoro task starts running
// at the call, while the caller's object still exists. The action captures the raw screen, so it
// may run only after the check below.
QCoro::Task<> TaskDetailScreen::saveThenLeaveRun(QPointer<TaskDetailScreen> self, std::function<void()> action) {
    self->m_leaving = true;
    const bool saved = co_await self->saveIfDirty();
    if (!self)
        co_return;
    // Cleared before the action, since the action may navigate and the guard refuses while this
    // flag is set.
    self->m_leaving = false;
    if (saved)
        action();
}

void TaskDetailScreen::toggleCompletion() {
    if (m_task)
        detach(toggleRun(this, *m_task), QStringLiteral("TaskDetailScreen"));
}

// Retry repeats the call with the same task copy, so it goes in the same direction as the failed
// attempt even if the shown task has been reloaded since.
QCoro::Task<> TaskDetailScreen::toggleRun(QPointer<TaskDetailScreen> self, Task task) {
    auto mutations = taskDetailScreenMutationsOf(self->m_container);
    const QString id = task.id();
    const bool completed = task.completedAt().has_value();
    // Started before the await, so no lambda temporary lives inside the co_await expression.
    QCoro::Task<> toggling = runWithErrorToast(
        self, [mutations, id, completed] { return completionOf(mutations, id, completed); },
        [self, task] {
            if (self)
                detach(toggleRun(self, task), QStringLiteral("TaskDetailScreen"));
        });
    co_await std::move(toggling);
}

void TaskDetailScreen::openMenu() {
    if (!m_task || !m_more)
        return;
    // Mapped to window coordinates, which is what taskDetailMenuPoint expects along with the
    // window's size.
    const QRect button(m_more->mapTo(window(), QPoint(0, 0)), m_more->size());
    const QPoint at = taskDetailMenuPoint(isCompactWidth(this), button, window()->size());
    TaskItemMenuOptions options;
    options.showAttachments = true;
    options.showVersionHistory = true;
    options.isRecurring = false; // no skip here
    QPointer<TaskDetailScreen> self(this);
    showTaskItemMenu(this, at, options, [self](std::optional<QString> choice) {
        if (self && choice)
            self->runMenuChoice(*choice);
    });
}

// Maps the menu's string ids to actions; an id not listed here does nothing. Delete is the one
// choice that asks for confirmation first.
void TaskDetailScreen::runMenuChoice(const QString& choice) {
    if (!m_task)
        return;
    const QString tag = QStringLiteral("TaskDetailScreen");
    if (choice == QLatin1String("delete")) {
        QPointer<TaskDetailScreen> self(this);
        askChoice(this, QStringLiteral("Delete task"), QStringLiteral("Are you sure you want to delete this task?"),
                  {{QStringLiteral("Cancel"), QStringLiteral("cancel")},
                   {QStringLiteral("Delete"), QStringLiteral("delete"), warningRed}},
                  [self](std::optional<QString> answer) {
                      if (self && answer == QStringLiteral("delete"))
                          detach(deleteRun(self, self->m_taskId), QStringLiteral("TaskDetailScreen"));
                  });
    } else if (choice == QLatin1String("move")) {
        detach(fieldActionRun(this, QStringLiteral("location"), std::nullopt), tag);
    } else if (choice == QLatin1String("duplicate")) {
        detach(duplicateRun(this), tag);
    } else if (choice == QLatin1String("attachments")) {
        detach(attachmentsRun(this), tag);
    } else if (choice == QLatin1String("version_history")) {
        detach(versionHistoryRun(this), tag);
    }
}

// Asks for the delete, leaves the screen and offers Undo. A cancelled delete ends silently, a
// failed one shows a toast and keeps the screen open.
QCoro::Task<> TaskDetailScreen::deleteRun(QPointer<TaskDetailScreen> self, QString id) {
    auto mutations = taskDetailScreenMutationsOf(self->m_container);
    std::exception_ptr failure;
    try {
        // The delete waits out the Undo window before it is sent, so Undo puts back the very same task.
        co_await mutations->deleteTaskWithUndo(id);
    } catch (const CancelledError&) {
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        showMutationErrorToast(self, failure);
        co_return;
    }
    std::weak_ptr<TaskMutations> weak = mutations;
    // Taken out before leaving, because leaveNow can end the screen while the toast still needs
    // the container. The Undo action holds the mutations weakly, so a lingering toast does not
    // keep them alive, and it checks that they are still mounted.
    ProviderContainer& container = self->m_container;
    // The edits go with the task.
    self->m_session->resetEditor();
    self->leaveNow();
    showDestructiveToast(container, QStringLiteral("Task deleted"), [weak, id] {
        if (auto m = weak.lock(); m && m->mounted())
            m->undoDelete(id);
    });
}

QCoro::Task<> TaskDetailScreen::duplicateRun(QPointer<TaskDetailScreen> self) {
    // The copy starts from what was typed, so it is saved first; a failed save keeps the screen.
    const bool saved = co_await self->saveIfDirty();
    if (!self || !saved || !self->m_task)
        co_return;
    // Read after the save, so the copy is made from the provider's current task; the screen's own
    // m_task is the fallback when the provider has none.
    const Task source = self->m_container.read(taskByIdProvider(self->m_taskId)).value_or(*self->m_task);
    auto mutations = taskDetailScreenMutationsOf(self->m_container);
    std::optional<Task> copy;
    std::exception_ptr failure;
    try {
        copy = co_await mutations->createTask(duplicateTaskRequest(source));
    } catch (const CancelledError&) {
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        showMutationErrorToast(self, failure);
        co_return;
    }
    if (!copy || !self->m_navigator)
        co_return;
    // Lets the navigation to the copy pass the guard without another save check.
    self->m_allowPop = true;
    self->m_navigator->replace(QStringLiteral("/tasks/") + copy->id());
}

QCoro::Task<> TaskDetailScreen::attachmentsRun(QPointer<TaskDetailScreen> self) {
    co_await showAttachmentsSheet(self->m_container, self, QStringLiteral("task"), self->m_taskId);
}

// Unsaved edits are saved before the sheet opens, and a save that does not fully succeed keeps it
// closed.
QCoro::Task<> TaskDetailScreen::versionHistoryRun(QPointer<TaskDetailScreen> self) {
    if (self->m_session->isDirty()) {
        const bool saved = co_await self->saveIfDirty();
        if (!self || !saved)
            co_return;
    }
    const bool restored =
        co_await showVersionHistorySheet(self->m_container, self, QStringLiteral("task"), self->m_taskId);
    if (!restored || !self)
        co_return;
    // The restored version is read afresh, editor included.
    self->m_session->resetEditor();
    if (self->m_main)
        self->m_main->forgetEditor();
    // The session and the main section have dropped their editors by this point, so rebuild cannot
    // hand the old text back to the view.
    self->m_container.invalidate(taskDetailByIdProvider(self->m_taskId));
    self->rebuild();
}

// The sections are rearranged only when the width crosses the compact limit, not on each resize
// step.
void TaskDetailScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool compact = isCompactWidth(this);
    if (compact != m_compact) {
        m_compact = compact;
        layOutBody();
    }
}

void TaskDetailScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).background);
}

// Alt must be the only modifier: Alt+Left goes back, while Alt+Shift+Left falls through to the
// base class. Both back keys take the same saving route as the header button.
void TaskDetailScreen::keyPressEvent(QKeyEvent* event) {
    const bool back =
        event->key() == Qt::Key_Back || (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier);
    if (!back)
        return QWidget::keyPressEvent(event);
    event->accept();
    goBack();
}

// The mouse's back button also saves before leaving; other buttons keep their default handling.
void TaskDetailScreen::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::BackButton)
        return QWidget::mousePressEvent(event);
    event->accept();
    goBack();
}

} // namespace korvella
