// Gallery pages of the full-screen task detail: wide and compact, an open and a completed task.
#include "features/task_detail/task_detail_screen.h"
#include "support/task_view_rig.h"
#include "ui/gallery.h"

#include <QBoxLayout>

using namespace korvella;

namespace {

test::TaskViewRig& detailRig(QList<Task> tasks) {
    static ScopedLocalZone zone(QByteArrayLiteral("UTC"));
    static std::vector<std::unique_ptr<test::TaskViewRig>> kept;
    kept.push_back(std::make_unique<test::TaskViewRig>(std::move(tasks), QList<Task>{}, DateTime::utc(2026, 3, 9, 10)));
    return *kept.back();
}

Task detailTask(bool completed) {
    Task t =
        test::makeTask(QStringLiteral("t1"))
            .copyWith({.title = QStringLiteral("Plan the [#trip](tag:g1) itinerary"),
                       .description = QStringLiteral("Book the train first.\nThen the hotels near the old town.")});
    if (completed)
        t = t.copyWith({.completedAt = DateTime::utc(2026, 3, 9, 8)});
    return t;
}

void showScreen(gallery::Page& page, bool completed) {
    auto& rig = detailRig({detailTask(completed),
                           test::makeTask(QStringLiteral("s1"))
                               .copyWith({.title = QStringLiteral("Pick dates"), .parentId = QStringLiteral("t1")})});
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    auto* screen = new TaskDetailScreen(rig.container, nullptr, QStringLiteral("t1"), page.canvas);
    column->addWidget(screen);
    rig.container.flush();
    // A few turns, so the scrolled content has its height for its width before the picture is taken.
    for (int turn = 0; turn < 4; ++turn)
        page.advance(std::chrono::milliseconds(100));
}

} // namespace

KORVELLA_GALLERY_PAGE(task_detail_screen_wide, QSize(1000, 640), [](gallery::Page& page) { showScreen(page, false); });
KORVELLA_GALLERY_PAGE(task_detail_screen_compact, QSize(420, 760),
                      [](gallery::Page& page) { showScreen(page, false); });
KORVELLA_GALLERY_PAGE(task_detail_screen_completed, QSize(1000, 640),
                      [](gallery::Page& page) { showScreen(page, true); });
KORVELLA_GALLERY_PAGE(task_detail_screen_compact_completed, QSize(420, 760),
                      [](gallery::Page& page) { showScreen(page, true); });
