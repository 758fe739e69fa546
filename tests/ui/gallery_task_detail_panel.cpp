// Gallery pages of the detail panel's task view: an open task with its description and subtasks, a completed one,
// and the autosave line while saving and once saved.
#include "core/time/zone_provider.h"
#include "features/editor/autosave_indicator.h"
#include "features/goals/goal_providers.h"
#include "features/tags/entity_tags_cache.h"
#include "features/task_detail/task_detail_view.h"
#include "shared/components/detail_panel/detail_panel_state.h"
#include "shared/components/theme/app_colors.h"
#include "support/tag_overrides.h"
#include "support/task_view_rig.h"
#include "ui/gallery.h"

#include <QBoxLayout>

using namespace korvella;

namespace {

// The patch is applied after the title, so it has the last word on the fields it names; without
// one the task keeps the fixture's values.
Task detailPanelGalleryTask(const char* id, const char* title, Task::Patch patch = {}) {
    return test::makeTask(QString::fromLatin1(id)).copyWith({.title = QString::fromLatin1(title)}).copyWith(patch);
}

// A rig that lives for the gallery run: Monday 9 March 2026, 10:00 in UTC.
test::TaskViewRig& detailPanelGalleryRig(QList<Task> active, QList<Task> completed) {
    // Held from the first call to the end of the run, so times such as 15:00 come out the same on
    // every machine.
    static ScopedLocalZone zone(QByteArrayLiteral("UTC"));
    static std::vector<std::unique_ptr<test::TaskViewRig>> kept;
    // A new rig for each call, kept by pointer so that references returned earlier survive the
    // list growing.
    kept.push_back(
        std::make_unique<test::TaskViewRig>(std::move(active), std::move(completed), DateTime::utc(2026, 3, 9, 10)));
    return *kept.back();
}

// Opens the task in the container's panel state and flushes before the view is built, so the view
// finds its task already open. The id must belong to a task in this rig.
TaskDetailView* detailPanelGalleryView(test::TaskViewRig& rig, const char* id, QWidget* parent) {
    DetailPanel::openTask(rig.container, QString::fromLatin1(id));
    rig.container.flush();
    auto* view = new TaskDetailView(rig.container, QString::fromLatin1(id), parent);
    // A default width; a caller may set another one afterwards, as the narrow page does.
    view->setFixedWidth(340);
    return view;
}

} // namespace

KORVELLA_GALLERY_PAGE(task_detail_panel, QSize(1060, 760), [](gallery::Page& page) {
    // "s1" and "s2" become subtasks of "p" through parentId alone, so they have to be in the same
    // rig as their parent.
    QList<Task> active = {
        detailPanelGalleryTask(
            "p", "Plan the spring trip",
            {.description = QStringLiteral("Book the flights first, then the hotel near the old town.\n\nAsk Sam "
                                           "about the dates."),
             .dueDate = DateTime::utc(2026, 3, 10),
             .priority = TaskPriority::high,
             .deadline = DateTime::utc(2026, 3, 12)}),
        detailPanelGalleryTask("s1", "Compare flight prices", {.parentId = "p"}),
        detailPanelGalleryTask("s2", "Reserve the hotel", {.parentId = "p"}),
        detailPanelGalleryTask("r", "Water the plants",
                               {.dueDate = DateTime::utc(2026, 3, 9, 15),
                                .hasDueTime = true,
                                .isRecurring = true,
                                .recurrenceFrequency = RecurrenceFrequency::weekly,
                                .recurrenceInterval = 2}),
    };
    // Completed on 8 March at 18:00, the evening before the rig's clock. It goes in the rig's
    // second list, the one for completed tasks.
    QList<Task> completed = {
        detailPanelGalleryTask("c", "Renew the passport",
                               {.description = QStringLiteral("Photos taken at the shop on the corner."),
                                .dueDate = DateTime::utc(2026, 3, 8),
                                .completedAt = DateTime::utc(2026, 3, 8, 18)})};
    auto* row = new QHBoxLayout(page.canvas);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);

    // Each view has a rig of its own, because the open task is recorded in the container and the
    // three views need three different ones. The lists are passed by value, so the third rig can
    // use the active tasks again.
    test::TaskViewRig& open = detailPanelGalleryRig(active, {});
    TaskDetailView* openView = detailPanelGalleryView(open, "p", page.canvas);
    row->addWidget(openView);

    test::TaskViewRig& done = detailPanelGalleryRig({}, completed);
    TaskDetailView* doneView = detailPanelGalleryView(done, "c", page.canvas);
    row->addWidget(doneView);

    test::TaskViewRig& repeating = detailPanelGalleryRig(active, {});
    TaskDetailView* repeatView = detailPanelGalleryView(repeating, "r", page.canvas);
    row->addWidget(repeatView);

    // The first flush delivers what building the views queued; the second delivers what came in
    // during the 50 ms. The advance is for the whole page, so the three turns add up to 150 ms.
    for (test::TaskViewRig* rig : {&open, &done, &repeating}) {
        rig->container.flush();
        page.advance(std::chrono::milliseconds(50));
        rig->container.flush();
    }
    // The autosave line in its two states.
    openView->autosaveIndicator()->setSaving(true);
    // The saved time equals the rig's clock, so the line shows a save made at this very moment.
    repeatView->autosaveIndicator()->setLastSavedAt(DateTime::utc(2026, 3, 9, 10));
    page.advance(std::chrono::milliseconds(300));
});

// The panel at its narrowest (280) and its default width (320) over a task whose values are all long: nothing is
// cut, the long values go under their labels.
KORVELLA_GALLERY_PAGE(task_detail_panel_narrow, QSize(640, 900), [](gallery::Page& page) {
    // This page makes its rig without the helper above, so it must fix the zone itself; it may be
    // the first page to run.
    static ScopedLocalZone zone(QByteArrayLiteral("UTC"));
    Goal::Fields goal;
    goal.id = QStringLiteral("g1");
    goal.userId = QStringLiteral("u1");
    goal.title = QStringLiteral("Run a marathon before the end of the spring season");
    goal.createdAt = DateTime::utc(2026, 1, 1);
    goal.updatedAt = goal.createdAt;
    // The long values are the point here: a due date with a time, a weekly rule on four days, a
    // goal with a long title and four tags.
    const Task task = detailPanelGalleryTask("long", "Prepare the quarterly review",
                                             {.dueDate = DateTime::utc(2026, 3, 9, 17),
                                              .hasDueTime = true,
                                              .priority = TaskPriority::medium,
                                              .isRecurring = true,
                                              .recurrenceFrequency = RecurrenceFrequency::weekly,
                                              .recurrenceInterval = 1,
                                              .recurrenceWeekdays = QList<qint64>{0, 3, 4, 5},
                                              .deadline = DateTime::utc(2026, 3, 11),
                                              .goalId = QStringLiteral("g1")});
    static std::vector<std::unique_ptr<test::TaskViewRig>> kept;
    // Built here because detailPanelGalleryRig takes no overrides, and this page needs its own
    // goal and tags.
    kept.push_back(std::make_unique<test::TaskViewRig>(
        QList<Task>{task}, QList<Task>{}, DateTime::utc(2026, 3, 9, 10),
        std::vector<ProviderOverride>{
            activeGoalsProvider.overrideWithValue(QList<Goal>{Goal(std::move(goal))}),
            test::tagsFrom({test::makeTag("a", "quarterly-planning"), test::makeTag("b", "household"),
                            test::makeTag("c", "errands-in-town"), test::makeTag("d", "later")})}));
    test::TaskViewRig& rig = *kept.back();
    // Written before the views are built. The key uses the task's id, and the four ids must match
    // tags from the override above.
    rig.container.read(entityTagsCacheProvider.notifier())
        .setEntry(entityTagKey(QStringLiteral("task"), task.id()),
                  {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    auto* row = new QHBoxLayout(page.canvas);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    // One less than the 280 and 320 named above. With the spacing of 12 and the two margins of 12
    // the row takes 279 + 319 + 36 = 634 of the page's 640, so both views fit at their exact
    // widths.
    for (const int width : {279, 319}) {
        // Both views show the same task from the same rig, so they differ only in width; the call
        // below replaces the 340 set by the helper.
        TaskDetailView* view = detailPanelGalleryView(rig, "long", page.canvas);
        view->setFixedWidth(width);
        row->addWidget(view);
    }
    row->addStretch(1);
    // Repeated because a layout or a load in one round can queue more work for the next; three
    // rounds give 150 ms.
    for (int i = 0; i < 3; ++i) {
        rig.container.flush();
        page.advance(std::chrono::milliseconds(50));
    }
});
