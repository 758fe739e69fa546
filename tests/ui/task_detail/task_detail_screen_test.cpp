/*
 * Drives a live TaskDetailScreen for task t1 over a fake transport and checks what happens to
 * unsaved typing when the page is left, refreshed or deleted. TdScreenRig builds the container,
 * routes to the task and owns the screen; its handler answers the task's PUT and the create POST
 * and passes other requests to the handler it replaced. A test edits, picks a way out, pumps
 * events with settle(), then reads the requests sent, the router's location and the draft store.
 * Tests take a share of the session right after building the rig, because draftLeft() goes through
 * it even once the screen is gone.
 */
#include "app/app_router.h"
#include "core/storage/editor_draft_store.h"
#include "core/storage/entity_cache.h"
#include "core/storage/storage_providers.h"
#include "features/attachments/attachment_providers.h"
#include "features/attachments/attachment_row.h"
#include "features/attachments/attachments_section.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/mentions/mention_text_field.h"
#include "features/onboarding/onboarding_controller.h"
#include "features/task_detail/task_detail_main_section.h"
#include "features/task_detail/task_detail_screen.h"
#include "features/task_detail/task_detail_screen_session.h"
#include "features/tasks/task_mutations.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/components/hooks/entity_sheets_hooks.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/utils/quit_saves.h"
#include "shared/utils/text_controller.h"
#include "support/shell_fakes.h"
#include "support/task_view_rig.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace korvella {
namespace {

using test::makeTask;

// Takes the place of the version history sheet: counts the opening and reports true, as if a
// version had been restored. Its frame holds the pointer itself, so it does not lean on the
// captures of the lambda that calls it, but the counter must outlive the call.
QCoro::Task<bool> tdScreenRestoredVersion(int* opened) {
    ++*opened;
    co_return true;
}

// A signed-in container serving task t1 under the Today list, its saves answered or refused as the test says, and
// drafts in their own cache.
class TdScreenRig {
public:
    TdScreenRig()
        : store(std::make_unique<PreferencesStore>(prefsDir.path()))
        , users(std::make_shared<test::FakeUserRepository>())
        , draftCache(prefsDir.path() + QStringLiteral("/drafts")) {
        // The cache is opened for u1, the same user the fixed session below signs in, and is fully
        // initialised before a draft store is put over it.
        draftCache.setUser(QStringLiteral("u1"));
        runSync(draftCache.initialize());
        drafts = std::make_shared<EditorDraftStore>(draftCache);
        auto sheets = std::make_shared<EntitySheetsHooks>(entitySheetsStandIns());
        sheets->showVersionHistorySheet = [this](ProviderContainer&, QWidget*, QString, QString) {
            return tdScreenRestoredVersion(&versionSheets);
        };
        // Today holds two tasks, and t1 starts with a description so that a test can empty it. The
        // preferences store and the quit timers go in as bare pointers, so both must outlive the
        // container.
        rig = std::make_unique<test::TaskViewRig>(
            QList<Task>{makeTask(QStringLiteral("today1")),
                        makeTask(QStringLiteral("t1")).copyWith({.description = QStringLiteral("Old notes")})},
            QList<Task>{}, DateTime::utc(2026, 3, 9, 12),
            std::vector<ProviderOverride>{
                authStateProvider.overrideWith(
                    [] { return std::make_shared<test::FixedSession>(QStringLiteral("u1")); }),
                userRepositoryProvider.overrideWithValue(std::shared_ptr<UserRepository>(users)),
                appPreferencesProvider.overrideWithValue(store.get()),
                navCountsProvider.overrideWithValue(NavCounts{}),
                editorDraftStoreProvider.overrideWithValue(drafts),
                quitSavesTimersProvider.overrideWithValue(&quitTimers),
                entitySheetsHooksProvider.overrideWithValue(sheets),
            });
        ProviderContainer& c = rig->container;
        // Both steps run to their end here, so onboarding is already complete in the container
        // when the first route is asked for below.
        runSync(c.future(onboardingControllerProvider));
        runSync(c.read(onboardingControllerProvider.notifier()).complete());
        // The old handler is copied before it is replaced, so the new one can still pass on the
        // requests it does not answer itself.
        auto base = rig->rig.transport->handler();
        rig->rig.transport->setHandler([this, base](const HttpRequest& request) { return answer(request, base); });
        // go() lays Today down as the base and push() puts the task on top of it. That order is
        // why a successful back ends at /tasks/today in the cases below.
        router().go(QStringLiteral("/tasks/today"));
        router().push(QStringLiteral("/tasks/t1"));
        // Made without a parent, so the rig has to delete it. The scope is set before show() and
        // the first round of events, so that widgets looking for it while they are built find the
        // container.
        screen = new TaskDetailScreen(c, &router(), QStringLiteral("t1"));
        setProviderScope(screen, c); // as the root view's scope holds every page
        screen->resize(1000, 800);
        screen->show();
        settle();
    }
    // The body runs before the members are destroyed, so the screen goes while its container and
    // router are still alive. A test that deletes the screen itself must set the pointer to null,
    // which makes this delete do nothing.
    ~TdScreenRig() { delete screen; }

    AppRouter& router() { return *rig->container.read(appRouterProvider); }
    ProviderContainer& container() { return rig->container; }

    // Events and provider updates can each queue more of the other, so the two are run in turn.
    // Eight rounds is a fixed number, not a wait for idleness: a longer chain of work would need
    // more.
    void settle() {
        for (int i = 0; i < 8; ++i) {
            QCoreApplication::processEvents();
            rig->container.flush();
        }
    }

    // Appends to the title as a user would, with real key presses. end(false) moves the cursor to
    // the end without selecting, so the typed text follows the old title instead of replacing a
    // selection. The helper returns void because gtest's ASSERT macros require it.
    void typeInTitle(const QString& text) {
        QLineEdit* line = screen->mainSection()->titleField()->field()->lineEdit();
        ASSERT_NE(line, nullptr);
        line->setFocus();
        line->end(false);
        QTest::keyClicks(line, text);
        settle();
    }

    // Collects the bodies of the saves of t1 in the order they were sent, refused ones included. A
    // PUT without a body adds a null Json, so the size still equals the number of requests.
    QList<Json> putBodies() const {
        QList<Json> bodies;
        for (const HttpRequest& r : rig->rig.transport->sent)
            if (r.method == QLatin1String("PUT") && r.pathPart() == QLatin1String("/tasks/t1"))
                bodies.append(r.data.value_or(Json()));
        return bodies;
    }
    // The comparison yields a bool, which adds 1 for each POST to /tasks and 0 for anything else.
    int creates() const {
        int n = 0;
        for (const HttpRequest& r : rig->rig.transport->sent)
            n += r.method == QLatin1String("POST") && r.pathPart() == QLatin1String("/tasks");
        return n;
    }
    // Waits for the session's draft work first and then for the cache's writes, since the first
    // may start the second. Reading sooner could find a draft about to be removed or miss one
    // about to be written. Needs screenSession to be set.
    bool draftLeft() {
        runSync(screenSession->draftsSettled());
        runSync(draftCache.whenWritesSettle());
        return runSync(drafts->read(QStringLiteral("task"), QStringLiteral("t1"))).has_value();
    }
    std::optional<QString> lastToast() {
        const auto& toast = rig->container.read(toastProvider);
        return toast ? std::optional<QString>(toast->message()) : std::nullopt;
    }

    // Declared first because the store and the draft cache are built from its path; it is
    // therefore also removed last, after both have gone.
    QTemporaryDir prefsDir;
    std::unique_ptr<PreferencesStore> store;
    std::shared_ptr<test::FakeUserRepository> users;
    EntityCache draftCache;
    std::shared_ptr<EditorDraftStore> drafts;
    ManualTimers quitTimers;
    // Declared after the store and the quit timers that its container points to, so it is
    // destroyed before them.
    std::unique_ptr<test::TaskViewRig> rig;
    TaskDetailScreen* screen = nullptr;
    // Null until a test fills it. Sharing ownership keeps the session alive after the screen is
    // deleted, which the route change case relies on when it waits for drafts.
    std::shared_ptr<TaskDetailScreenSession> screenSession;
    // Read when a save reaches the handler and passed on by value, so changing it affects later
    // saves and not one already being answered.
    bool failSaves = false;
    int versionSheets = 0;

private:
    // Not a coroutine itself: it picks the answer and returns that task. Method and path must both
    // match, so loading t1 with a GET still goes to the base handler.
    QCoro::Task<HttpResponse> answer(const HttpRequest& request, test::FakeTransport::Handler base) {
        if (request.method == QLatin1String("PUT") && request.pathPart() == QLatin1String("/tasks/t1"))
            return savedAnswer(request, failSaves);
        if (request.method == QLatin1String("POST") && request.pathPart() == QLatin1String("/tasks"))
            return createdAnswer(request);
        return base(request);
    }
    // Takes the request by value so that the coroutine's frame owns its copy. A refusal is a 400
    // and returns before any task is built.
    static QCoro::Task<HttpResponse> savedAnswer(HttpRequest request, bool fail) {
        if (fail)
            co_return test::FakeTransport::answer(400, Json{{"error", "refused"}});
        // The answer is the fixture task at version 2 with the sent title copied in, as a server
        // would echo it. A body of "Task t1 typed" comes back with that title; a body without a
        // title gets the fixture's own.
        Json task = makeTask(QStringLiteral("t1")).copyWith({.version = 2}).toJson();
        if (request.data && request.data->contains("title"))
            task["title"] = (*request.data)["title"];
        co_return test::FakeTransport::answer(200, task);
    }
    // Answers with the fixed id copy1, whatever was sent, which is where the /tasks/copy1 location
    // of the duplicate cases comes from.
    static QCoro::Task<HttpResponse> createdAnswer(HttpRequest request) {
        Json task = makeTask(QStringLiteral("copy1")).toJson();
        if (request.data && request.data->contains("title"))
            task["title"] = (*request.data)["title"];
        co_return test::FakeTransport::answer(200, task);
    }
};

// The ways differ in who is asked: some go through the screen, systemBack through the router,
// routeChange replaces the page without waiting, and close leaves the route alone.
enum class TdWay { back, systemBack, viewConnections, versionHistory, routeChange, close, duplicate };
// dirty and failingSave type the same text; they differ only in how the server answers the save.
enum class TdEdit { clean, dirty, failingSave };

struct TdWayOutCase {
    const char* name;
    TdWay way;
    TdEdit edit;
    // True for a refused save as well, since it counts the request and not its success.
    bool saveSent;
    const char* location; // where the router is afterwards
    bool copyCreated;
    bool draftLeft;
};

class TdWaysOut : public ::testing::TestWithParam<TdWayOutCase> {};

TEST_P(TdWaysOut, SaveWhatWasTypedAndStayOnlyWhenASaveFailed) {
    const TdWayOutCase& c = GetParam();
    // Declared before the rig so that the fixed zone is in force while the rig is built and until
    // it is destroyed.
    ScopedLocalZone zone(QByteArrayLiteral("UTC"));
    TdScreenRig r;
    r.screenSession = r.screen->session().shared_from_this();
    ASSERT_EQ(r.screen->state(), TaskDetailScreen::State::task);
    if (c.edit != TdEdit::clean)
        r.typeInTitle(QStringLiteral(" typed"));
    // Set once the typing has settled and before the way out is taken, so the refused save is the
    // one that leaving sends.
    r.failSaves = c.edit == TdEdit::failingSave;

    switch (c.way) {
    case TdWay::back:
        r.screen->goBack();
        break;
    case TdWay::systemBack:
        r.router().pop();
        break;
    case TdWay::viewConnections:
        r.screen->viewConnections();
        break;
    case TdWay::versionHistory:
        r.screen->runMenuChoice(QStringLiteral("version_history"));
        break;
    // The page is deleted right after the route changes, so it has no chance to hold the user
    // back. A failed save can then survive only as a draft. The pointer is cleared so that the rig
    // does not delete the screen again.
    case TdWay::routeChange:
        r.router().go(QStringLiteral("/tasks/inbox"));
        delete r.screen; // as the router's view lets the page go
        r.screen = nullptr;
        break;
    // Plays the application closing by running the registered quit saves to their end. Nothing
    // navigates, so the location stays at the task even when the save succeeds.
    case TdWay::close:
        runSync(r.container().read(quitSavesProvider)->flushAll(std::chrono::seconds(5)));
        break;
    case TdWay::duplicate:
        r.screen->runMenuChoice(QStringLiteral("duplicate"));
        break;
    }
    r.settle();

    const QList<Json> puts = r.putBodies();
    // Fatal on a mismatch, because puts[0] below is valid only when the one expected body is
    // there.
    ASSERT_EQ(puts.size(), c.saveSent ? 1 : 0);
    if (c.saveSent) {
        EXPECT_EQ(puts[0].value("title", std::string()), "Task t1 typed");
    }
    EXPECT_EQ(r.router().location(), QString::fromLatin1(c.location));
    EXPECT_EQ(r.creates(), c.copyCreated ? 1 : 0);
    EXPECT_EQ(r.draftLeft(), c.draftLeft);
    if (c.way == TdWay::versionHistory) {
        EXPECT_EQ(r.versionSheets, c.edit == TdEdit::failingSave ? 0 : 1) << "the sheet opens only once saved";
    }
    // Leaves out routeChange, where the screen is already deleted, and close, which is judged by
    // its request and its draft. Elsewhere a refused save must leave the text unsaved in the
    // session and tell the user.
    if (c.edit == TdEdit::failingSave && c.way != TdWay::routeChange && c.way != TdWay::close) {
        ASSERT_NE(r.screen, nullptr);
        EXPECT_TRUE(r.screen->session().isDirty());
        EXPECT_TRUE(r.lastToast().has_value()) << "the error toast with Retry";
    }
}

constexpr const char* tdToday = "/tasks/today";
constexpr const char* tdHere = "/tasks/t1";

// Seven ways out times three edit states. Clean sends nothing and dirty sends one PUT, and both go
// through. With a failing save the PUT gets a 400, the draft stays and the router remains at the
// task: duplicateFailing, for instance, expects one PUT and no POST. Only routeChange moves on
// despite the failure. The lambda turns each name into part of the test's name, so names must be
// unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    TaskDetail, TdWaysOut,
    ::testing::Values(
        TdWayOutCase{"backClean", TdWay::back, TdEdit::clean, false, tdToday, false, false},
        TdWayOutCase{"backDirty", TdWay::back, TdEdit::dirty, true, tdToday, false, false},
        TdWayOutCase{"backFailing", TdWay::back, TdEdit::failingSave, true, tdHere, false, true},
        TdWayOutCase{"systemBackClean", TdWay::systemBack, TdEdit::clean, false, tdToday, false, false},
        TdWayOutCase{"systemBackDirty", TdWay::systemBack, TdEdit::dirty, true, tdToday, false, false},
        TdWayOutCase{"systemBackFailing", TdWay::systemBack, TdEdit::failingSave, true, tdHere, false, true},
        TdWayOutCase{"connectionsClean", TdWay::viewConnections, TdEdit::clean, false, "/graph", false, false},
        TdWayOutCase{"connectionsDirty", TdWay::viewConnections, TdEdit::dirty, true, "/graph", false, false},
        TdWayOutCase{"connectionsFailing", TdWay::viewConnections, TdEdit::failingSave, true, tdHere, false, true},
        TdWayOutCase{"versionsClean", TdWay::versionHistory, TdEdit::clean, false, tdHere, false, false},
        TdWayOutCase{"versionsDirty", TdWay::versionHistory, TdEdit::dirty, true, tdHere, false, false},
        TdWayOutCase{"versionsFailing", TdWay::versionHistory, TdEdit::failingSave, true, tdHere, false, true},
        TdWayOutCase{"routeChangeClean", TdWay::routeChange, TdEdit::clean, false, "/tasks/inbox", false, false},
        TdWayOutCase{"routeChangeDirty", TdWay::routeChange, TdEdit::dirty, true, "/tasks/inbox", false, false},
        TdWayOutCase{"routeChangeFailing", TdWay::routeChange, TdEdit::failingSave, true, "/tasks/inbox", false, true},
        TdWayOutCase{"closeClean", TdWay::close, TdEdit::clean, false, tdHere, false, false},
        TdWayOutCase{"closeDirty", TdWay::close, TdEdit::dirty, true, tdHere, false, false},
        TdWayOutCase{"closeFailing", TdWay::close, TdEdit::failingSave, true, tdHere, false, true},
        TdWayOutCase{"duplicateClean", TdWay::duplicate, TdEdit::clean, false, "/tasks/copy1", true, false},
        TdWayOutCase{"duplicateDirty", TdWay::duplicate, TdEdit::dirty, true, "/tasks/copy1", true, false},
        TdWayOutCase{"duplicateFailing", TdWay::duplicate, TdEdit::failingSave, true, tdHere, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TdScreen, AnEmptiedDescriptionIsClearedOnTheServerWhenLeaving) {
    ScopedLocalZone zone(QByteArrayLiteral("UTC"));
    TdScreenRig r;
    r.screenSession = r.screen->session().shared_from_this();
    UnifiedEditorController* editor = r.screen->session().editor();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->toPlainText().trimmed(), QStringLiteral("Old notes"));
    // "Old notes" is nine characters long, so this empties the first node. The edit is applied to
    // the editor's state directly, and the session is then told of it explicitly.
    editor->editorState().apply(Transaction().deleteText({0}, 0, 9));
    r.screen->session().descriptionChanged();
    r.screen->goBack();
    r.settle();
    const QList<Json> puts = r.putBodies();
    ASSERT_EQ(puts.size(), 1);
    // Checks that the key is present before reading it: a null that was sent differs from a field
    // left out, and a const Json must not be indexed by a missing key.
    ASSERT_TRUE(puts[0].contains("description"));
    EXPECT_TRUE(puts[0]["description"].is_null());
    ASSERT_TRUE(puts[0].contains("description_delta"));
    EXPECT_TRUE(puts[0]["description_delta"].is_null());
    EXPECT_EQ(r.router().location(), QStringLiteral("/tasks/today"));
}

TEST(TdScreen, AServerRefreshWhileTypingKeepsTheTypedTitle) {
    ScopedLocalZone zone(QByteArrayLiteral("UTC"));
    TdScreenRig r;
    r.screenSession = r.screen->session().shared_from_this();
    r.typeInTitle(QStringLiteral(" typed"));
    // Plays a refresh arriving with another title and a higher version while the typed title is
    // still unsaved.
    r.container()
        .read(tasksProvider.notifier())
        .replaceTasks(
            {makeTask(QStringLiteral("t1")).copyWith({.title = QStringLiteral("Renamed elsewhere"), .version = 7})});
    r.settle();
    // The field and the session are checked separately, since agreement matters: one decides what
    // the user sees, the other reports the title the session holds.
    EXPECT_EQ(r.screen->titleController()->text(), QStringLiteral("Task t1 typed"));
    EXPECT_EQ(r.screen->session().titleText(), QStringLiteral("Task t1 typed"));
}

TEST(TdScreen, TheContentFillsTheWidthUpToItsMaximumCentredAndALongTitleShowsItsStart) {
    ScopedLocalZone zone(QByteArrayLiteral("UTC"));
    TdScreenRig r;
    r.screenSession = r.screen->session().shared_from_this();
    auto* content = r.screen->findChild<QWidget*>(QStringLiteral("taskDetailContent"));
    ASSERT_NE(content, nullptr);
    for (const int width : {1200, 1000, 700, 420}) {
        SCOPED_TRACE(width);
        r.screen->resize(width, 800);
        r.settle();
        // Measured from the parent, as the room may be narrower than the screen. With a room of
        // 1200 the content is 900 wide at x 150; with 700 it fills the room at x 0. One pixel of
        // slack covers rounding when the space left over is odd.
        const int room = content->parentWidget()->width();
        EXPECT_EQ(content->width(), std::min(room, 900));
        EXPECT_LE(std::abs(content->x() - (room - content->width()) / 2), 1);
    }

    // Runs at the last width of the loop, 420, where this title cannot fit. Nothing has been
    // typed, so the field takes the stored title.
    const QString title = QStringLiteral("Plan the whole trip through the mountains, the lakes and the old towns");
    r.container()
        .read(tasksProvider.notifier())
        .replaceTasks({makeTask(QStringLiteral("t1")).copyWith({.title = title})});
    r.settle();
    QLineEdit* line = r.screen->mainSection()->titleField()->field()->lineEdit();
    ASSERT_EQ(line->text(), title);
    EXPECT_LT(line->width(), line->fontMetrics().horizontalAdvance(title)) << "the title is wider than its field";
    EXPECT_EQ(line->cursorPosition(), 0) << "so the field shows where it starts";
}

TEST(TdScreen, ShowsTheTasksAttachmentsBelowItsDetailsEditableOnlyWhileItIsOpen) {
    ScopedLocalZone zone(QByteArrayLiteral("UTC"));
    TdScreenRig r;
    r.screenSession = r.screen->session().shared_from_this();
    const AttachmentEntityKey key{QStringLiteral("task"), QStringLiteral("t1")};
    // The screen was built before this list existed, so the provider is invalidated to make it ask
    // the fake again.
    r.rig->attachments->lists[key] = {test::attachmentFixture(QStringLiteral("a1"), QStringLiteral("plan.pdf"))};
    r.container().invalidate(entityAttachmentsProvider(key));
    r.settle();
    AttachmentsSection* section = r.screen->mainSection()->attachmentsSection();
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->entityId(), QStringLiteral("t1"));
    ASSERT_EQ(section->rows().size(), 1);
    EXPECT_TRUE(section->isEditable());
    EXPECT_NE(section->addButton(), nullptr);
    QWidget* description = r.screen->mainSection()->descriptionField();
    ASSERT_NE(description, nullptr);
    // Both edges are mapped into the screen's coordinates, because the two widgets may have
    // different parents. The section's top must not lie above the description's bottom.
    EXPECT_GE(section->mapTo(r.screen, QPoint(0, 0)).y(),
              description->mapTo(r.screen, QPoint(0, description->height())).y());
    EXPECT_EQ(section->mapTo(r.screen->mainSection(), QPoint(0, 0)).x(), 60);

    // Completing the task must update the section in place; the pointer taken earlier is compared
    // with the current one before it is used again.
    r.container()
        .read(tasksProvider.notifier())
        .replaceTasks({makeTask(QStringLiteral("t1")).copyWith({.completedAt = DateTime::utc(2026, 3, 9, 8)})});
    r.settle();
    EXPECT_EQ(r.screen->mainSection()->attachmentsSection(), section) << "the same section, not made again";
    EXPECT_FALSE(section->isEditable());
    EXPECT_EQ(section->addButton(), nullptr);
    ASSERT_EQ(section->rows().size(), 1) << "a completed task's files still open";
    EXPECT_EQ(section->rows().first()->menuButton(), nullptr);
}

TEST(TdScreen, ShowsProgressWhileTheTaskIsBeingDeletedAndNotFoundOtherwise) {
    ScopedLocalZone zone(QByteArrayLiteral("UTC"));
    TdScreenRig r;
    r.screenSession = r.screen->session().shared_from_this();
    // A second screen for an id that is in neither task list. Declared after the rig, so it is
    // destroyed while the container and router still exist.
    TaskDetailScreen missing(r.container(), &r.router(), QStringLiteral("nope"));
    r.settle();
    EXPECT_EQ(missing.state(), TaskDetailScreen::State::notFound);

    // A delete that can be undone leaves t1 pending, so its screen must tell that state apart from
    // a task that was never there.
    runSync(r.container().read(taskMutationsProvider.notifier()).deleteTaskWithUndo(QStringLiteral("t1")));
    r.settle();
    EXPECT_EQ(r.screen->state(), TaskDetailScreen::State::pendingDelete);
}

TEST(TdScreen, TheRouterAsksTheScreenBeforePoppingIt) {
    ScopedLocalZone zone(QByteArrayLiteral("UTC"));
    TdScreenRig r;
    r.screenSession = r.screen->session().shared_from_this();
    r.typeInTitle(QStringLiteral(" typed"));
    r.failSaves = true;
    // The location is read before any events are pumped, which shows that the refusal comes
    // straight from pop(). Leaving, if it happens, follows once the save has been answered.
    r.router().pop();
    EXPECT_EQ(r.router().location(), QStringLiteral("/tasks/t1")) << "refused at once, before the save";
    r.settle();
    EXPECT_EQ(r.router().location(), QStringLiteral("/tasks/t1"));
    // A second try once the connection is back saves and leaves.
    r.failSaves = false;
    r.router().pop();
    r.settle();
    EXPECT_EQ(r.router().location(), QStringLiteral("/tasks/today"));
    // One PUT was refused and one accepted, so the second pop really saved again instead of
    // dropping the typed title.
    EXPECT_EQ(r.putBodies().size(), 2);
}

} // namespace
} // namespace korvella
