// Gallery pages of the goal page: a money goal with its progress log and linked tasks, a deadline goal, a
// completed yes/no goal, the menu, the target and cover dialogs, and "Goal not found".
#include "core/state/provider_container.h"
#include "features/goals/goal_detail_screen.h"
#include "features/goals/goal_mutations.h"
#include "features/goals/goal_providers.h"
#include "features/goals/goals_notifier.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_layer.h"
#include "shared/components/scope/provider_scope.h"
#include "support/fake_goal_repository.h"
#include "support/machine_zone.h"
#include "support/manual_time.h"
#include "support/run_sync.h"
#include "ui/gallery.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <memory>
#include <vector>

using namespace korvella;

namespace {

// The goals served from memory, kept for the gallery's run.
struct GoalDetailGalleryRig {
    // The fake repository is filled after the container is built but before the first read, which
    // is the listen below. Filling it later would let the goals load from an empty repository.
    explicit GoalDetailGalleryRig(QList<Goal> goals, GoalTasksResponse tasks, QList<GoalProgressEntry> entries)
        : repository(std::make_shared<test::FakeGoalRepository>())
        , container({goalRepositoryProvider.overrideWithValue(std::shared_ptr<GoalRepository>(repository)),
                     goalClockProvider.overrideWithValue(&time.clock),
                     goalTimersProvider.overrideWithValue(&time.timers)}) {
        repository->goals = std::move(goals);
        repository->tasks = std::move(tasks);
        repository->progressEntries = std::move(entries);
        // The subscription is kept in a member so the goals provider stays in use for the rig's
        // lifetime; the callback has nothing to do.
        list = container.listen(goalsProvider, [](const auto&) {});
        // Waits for the first load, so a page built on the rig starts with its goals present
        // rather than in a loading state.
        runSync(container.future(goalsProvider));
    }

    // Has to stay declared above the container, whose overrides take the addresses of its clock
    // and timers. Members are destroyed in reverse order, so the subscription goes first, then the
    // container, and the time last.
    test::ManualTime time{DateTime::utc(2026, 3, 11, 12)};
    std::shared_ptr<test::FakeGoalRepository> repository;
    ProviderContainer container;
    Subscription list;
};

// Makes a new rig per call and keeps it until the program ends, because the page's widgets go on
// using its container after the gallery function returns. The defaults give a goal with no linked
// tasks and no progress log.
GoalDetailGalleryRig& goalDetailGalleryRig(QList<Goal> goals,
                                           GoalTasksResponse tasks = GoalTasksResponse(GoalTasksResponse::Fields{}),
                                           QList<GoalProgressEntry> entries = {}) {
    // Set up once, on the first call, and kept for the rest of the run. It is created before the
    // list of rigs, so it also outlives them when the statics are destroyed.
    static ScopedLocalZone zone(QByteArrayLiteral("UTC"));
    static std::vector<std::unique_ptr<GoalDetailGalleryRig>> kept;
    // Each rig sits behind its own pointer, so references handed out earlier stay valid when the
    // vector grows.
    kept.push_back(std::make_unique<GoalDetailGalleryRig>(std::move(goals), std::move(tasks), std::move(entries)));
    return *kept.back();
}

// The common base: an active goal "g1" with no values or dates for its kind. Pages add those with
// copyWith, and a second goal in the same list needs its own id.
Goal goalDetailGalleryGoal(const char* kind, const char* title) {
    return Goal(Goal::Fields{
        .id = QStringLiteral("g1"),
        .userId = QStringLiteral("u1"),
        .title = QString::fromUtf8(title),
        .goalType = QString::fromLatin1(kind),
        .status = QStringLiteral("active"),
        .createdAt = DateTime::utc(2026, 1, 4, 10),
        .updatedAt = DateTime::utc(2026, 3, 10, 10),
    });
}

// 1450 of 2400 is about 60 percent, so the progress is clearly partial. The start lies before the
// rig's date of 11 March and the target day after it.
Goal goalDetailGalleryMoney() {
    return goalDetailGalleryGoal("currency", "Save for the summer trip to Lisbon")
        .copyWith({.description = QStringLiteral("Flights in June, three nights near the old town and a day trip "
                                                 "to Sintra. Put aside something every payday."),
                   .currentValue = 1450.0,
                   .targetValue = 2400.0,
                   .unit = QStringLiteral("USD"),
                   .targetDate = DateTime::localMidnight(Date::fromYmd(2026, 6, 30)),
                   .startDate = DateTime::utc(2026, 1, 12, 9)});
}

// The totals are written by hand and have to follow the tasks: one of the three, "t1", has a
// completion date, hence 1 of 3.
GoalTasksResponse goalDetailGalleryTasks() {
    return GoalTasksResponse({.tasks = {GoalTaskSummary({.id = QStringLiteral("t1"),
                                                         .title = QStringLiteral("Compare flight prices"),
                                                         .completedAt = DateTime::utc(2026, 2, 2)}),
                                        GoalTaskSummary({.id = QStringLiteral("t2"),
                                                         .title = QStringLiteral("Book the hotel near Alfama"),
                                                         .priority = QStringLiteral("high")}),
                                        GoalTaskSummary({.id = QStringLiteral("t3"),
                                                         .title = QStringLiteral("Ask Sam about the day trip"),
                                                         .priority = QStringLiteral("none")})},
                              .progress = GoalTaskProgress({.completed = 1, .total = 3})});
}

// The log climbs from 300 to 1450, and its last value equals the money goal's current value;
// change the two together. That last entry is recorded at 09:00 on 11 March, three hours before
// the rig's clock.
QList<GoalProgressEntry> goalDetailGalleryEntries() {
    const auto entry = [](const char* id, double value, int day, std::optional<QString> note = std::nullopt) {
        return GoalProgressEntry({.id = QString::fromLatin1(id),
                                  .goalId = QStringLiteral("g1"),
                                  .usrId = QStringLiteral("u1"),
                                  .value = value,
                                  .note = std::move(note),
                                  .recordedAt = DateTime::utc(2026, 3, day, 9)});
    };
    return {entry("p1", 300, 1), entry("p2", 650, 4, QStringLiteral("Birthday money")), entry("p3", 900, 7),
            entry("p4", 1200, 10), entry("p5", 1450, 11, QStringLiteral("Payday"))};
}

// Shows the goal with the given id and settles it. The scope is set before the page is built, so
// widgets below the canvas can find the container from the start.
GoalDetailPage* showGoalDetailGalleryPage(gallery::Page& page, GoalDetailGalleryRig& rig, const QString& id) {
    setProviderScope(page.canvas, rig.container);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    auto* goalPage = new GoalDetailPage(rig.container, nullptr, id, page.canvas);
    column->addWidget(goalPage);
    // Time moves inside the loop, 600 ms in six steps, so work started by a timer in one step is
    // picked up by the events and flush of the next.
    for (int turn = 0; turn < 6; ++turn) {
        QCoreApplication::processEvents();
        rig.container.flush();
        page.advance(std::chrono::milliseconds(100));
    }
    return goalPage;
}

// The filled-in goal that the menu, target and status pages open their overlays on.
GoalDetailPage* showGoalDetailMoney(gallery::Page& page) {
    auto& rig = goalDetailGalleryRig({goalDetailGalleryMoney()}, goalDetailGalleryTasks(), goalDetailGalleryEntries());
    return showGoalDetailGalleryPage(page, rig, QStringLiteral("g1"));
}

// Runs an overlay's opening for 800 ms in four steps. It works without the rig, so the container
// is not flushed here.
void settleGoalDetailOverlay(gallery::Page& page) {
    for (int turn = 0; turn < 4; ++turn) {
        QCoreApplication::processEvents();
        page.advance(std::chrono::milliseconds(200));
    }
}

} // namespace

KORVELLA_GALLERY_PAGE(goal_detail_money, QSize(900, 1500), [](gallery::Page& page) { showGoalDetailMoney(page); });

KORVELLA_GALLERY_PAGE(goal_detail_deadline, QSize(900, 900), [](gallery::Page& page) {
    // The target day, 15 April, is 35 days after the rig's date, so the deadline is still ahead
    // while the goal is on hold.
    const Goal deadline = goalDetailGalleryGoal("deadline", "Submit the grant application")
                              .copyWith({.status = QStringLiteral("on_hold"),
                                         .targetDate = DateTime::localMidnight(Date::fromYmd(2026, 4, 15)),
                                         .startDate = DateTime::utc(2026, 2, 1, 9)});
    // Gets its own id because the base goal is "g1" as well, which would make parent and child the
    // same goal.
    const Goal parent =
        goalDetailGalleryGoal("binary", "Fund the community garden").copyWith({.id = QStringLiteral("g0")});
    // The parent is in the list too, so the link "g0" leads to a goal with a title.
    auto& rig = goalDetailGalleryRig({deadline.copyWith({.parentGoalId = QStringLiteral("g0")}), parent});
    showGoalDetailGalleryPage(page, rig, QStringLiteral("g1"));
});

KORVELLA_GALLERY_PAGE(goal_detail_binary_completed, QSize(900, 900), [](gallery::Page& page) {
    const Goal done =
        goalDetailGalleryGoal("binary", "Run a half marathon")
            .copyWith({.status = QStringLiteral("completed"), .completedAt = DateTime::utc(2026, 3, 8, 11)});
    // Makes a sub-goal of "g1". The order is explicit because the creation dates are all the same
    // and could not decide it.
    const auto child = [](const char* id, const char* title, bool completed, qint64 order) {
        return goalDetailGalleryGoal("binary", title)
            .copyWith({.id = QString::fromLatin1(id),
                       .parentGoalId = QStringLiteral("g1"),
                       .sortOrder = order,
                       .completedAt = completed ? std::optional(DateTime::utc(2026, 3, 1)) : std::nullopt});
    };
    // Two of the three sub-goals carry a completion date, so the list shows both looks.
    auto& rig = goalDetailGalleryRig({done, child("s1", "Run 10 km without stopping", true, 0),
                                      child("s2", "Sign up for the race", true, 1),
                                      child("s3", "Buy new running shoes", false, 2)});
    showGoalDetailGalleryPage(page, rig, QStringLiteral("g1"));
});

KORVELLA_GALLERY_PAGE(goal_detail_menu, QSize(900, 700), [](gallery::Page& page) {
    GoalDetailPage* goalPage = showGoalDetailMoney(page);
    // The page has already settled, so its screen exists and the menu opens over finished content;
    // the overlay then gets its own settling.
    goalPage->screen()->openMenu();
    settleGoalDetailOverlay(page);
});

KORVELLA_GALLERY_PAGE(goal_detail_edit_target, QSize(900, 700), [](gallery::Page& page) {
    GoalDetailPage* goalPage = showGoalDetailMoney(page);
    goalPage->screen()->editTarget();
    settleGoalDetailOverlay(page);
});

KORVELLA_GALLERY_PAGE(goal_detail_cover_dialog, QSize(900, 700), [](gallery::Page& page) {
    // Tasks and log are left at their empty defaults; what this page needs is a goal that already
    // has a cover address for the dialog to start from.
    auto& rig = goalDetailGalleryRig(
        {goalDetailGalleryMoney().copyWith({.coverImageUrl = QStringLiteral("https://images.example/lisbon.jpg")})});
    GoalDetailPage* goalPage = showGoalDetailGalleryPage(page, rig, QStringLiteral("g1"));
    goalPage->screen()->editCoverImage();
    settleGoalDetailOverlay(page);
});

KORVELLA_GALLERY_PAGE(goal_detail_status_picker, QSize(900, 700), [](gallery::Page& page) {
    GoalDetailPage* goalPage = showGoalDetailMoney(page);
    goalPage->screen()->openStatusPicker();
    settleGoalDetailOverlay(page);
});

KORVELLA_GALLERY_PAGE(goal_detail_not_found, QSize(900, 600), [](gallery::Page& page) {
    // The list holds a loaded goal, so the page below fails on the id "missing" and not on an
    // empty list.
    auto& rig = goalDetailGalleryRig({goalDetailGalleryMoney()});
    showGoalDetailGalleryPage(page, rig, QStringLiteral("missing"));
});

// A sub-goal completed from its page: "Milestone achieved" sits above the page's action, not over it.
KORVELLA_GALLERY_PAGE(goal_detail_milestone_toast, QSize(900, 700), [](gallery::Page& page) {
    // Keeps the base id "g1", the goal that is opened and completed; the parent link is what makes
    // it a sub-goal.
    const Goal sub =
        goalDetailGalleryGoal("binary", "Book the flights").copyWith({.parentGoalId = QStringLiteral("g0")});
    // The money goal takes over the id "g0", so the sub-goal's parent is found in the same list.
    const Goal parent = goalDetailGalleryMoney().copyWith({.id = QStringLiteral("g0")});
    auto& rig = goalDetailGalleryRig({sub, parent});
    GoalDetailPage* goalPage = showGoalDetailGalleryPage(page, rig, QStringLiteral("g1"));
    // The toast layer is attached to the rig's container before the goal is completed, so it is in
    // place when the message is raised.
    OverlayHost::of(page.canvas)->toastLayer()->attach(rig.container);
    goalPage->screen()->complete();
    settleGoalDetailOverlay(page);
});
