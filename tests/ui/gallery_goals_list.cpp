// Gallery pages of the goals page: the list and the grid over goals of every kind (one with a cover, one past its
// deadline, one completed), the empty state, and the completed goals with their figures.
#include "core/state/provider_container.h"
#include "core/time/clock.h"
#include "core/time/zone_provider.h"
#include "features/goals/goal_providers.h"
#include "features/goals/goals_notifier.h"
#include "features/goals/goals_screen.h"
#include "features/goals/goals_view_mode.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/utils/network_image.h"
#include "ui/gallery.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

using namespace korvella;

namespace {

// Draws the goals screen from fixed goals, with no server behind it. Each page hands
// goalsGalleryPage a set of options, which become provider overrides for the clock, the goals and
// the view mode, and a GoalsScreen is built on the container that holds them. The cover must be in
// the picture cache under this same address before the screen exists. Events and container flushes
// then take turns, so the goals arrive before the completed ones are opened and the page's time
// moves on.
const QString kGoalGalleryCover = QStringLiteral("https://images.example.com/cover/lisbon.jpg");

// Static because the override keeps its address, which must stay valid after the page function
// returns. The goals' dates are set around this moment: the deadline of 6 March is three days
// past.
const ManualClock& goalsGalleryClock() {
    static const ManualClock clock(DateTime::utc(2026, 3, 9, 10));
    return clock;
}

// The goals a gallery page shows, loaded without a server.
class GalleryGoals : public GoalsNotifier {
public:
    explicit GalleryGoals(QList<Goal> goals)
        : m_goals(std::move(goals)) {}
    // The member is copied, not moved, so a second build gives the same list.
    QCoro::Task<QList<Goal>> build(Ref&) override {
        QList<Goal> goals = m_goals;
        co_return goals;
    }

private:
    QList<Goal> m_goals;
};

// The base each goal starts from: active and without figures or dates of its own, which callers
// add through copyWith. Titles are read as UTF-8, ids and kinds as Latin-1.
Goal galleryGoal(const char* id, const char* title, const char* kind, qint64 sortOrder) {
    return Goal(Goal::Fields{.id = QString::fromLatin1(id),
                             .userId = QStringLiteral("u1"),
                             .title = QString::fromUtf8(title),
                             .goalType = QString::fromLatin1(kind),
                             .status = QStringLiteral("active"),
                             .sortOrder = sortOrder,
                             .createdAt = DateTime::utc(2026, 1, 5),
                             .updatedAt = DateTime::utc(2026, 1, 5)});
}

// The order matters, since the completed pages cut this list by position: mid(2) leaves g3 and g4,
// mid(0, 2) leaves g1 and g2. The sort orders 0 to 3 run on as 4 and 5 in the completed goals.
QList<Goal> galleryActiveGoals() {
    return {
        galleryGoal("g1", "Save for the summer trip to Lisbon", "currency", 0)
            .copyWith({.description = QStringLiteral("Flights, the flat in Alfama and a day in Sintra"),
                       .currentValue = 1450.0,
                       .targetValue = 2400.0,
                       .unit = QStringLiteral("USD"),
                       .coverImageUrl = kGoalGalleryCover}),
        galleryGoal("g2", "Submit the grant application", "deadline", 1)
            .copyWith({.targetDate = DateTime::local(2026, 3, 6), .startDate = DateTime::utc(2026, 2, 1)}),
        galleryGoal("g3", "Read twelve books this year", "numeric", 2)
            .copyWith({.status = QStringLiteral("on_hold"),
                       .currentValue = 3.0,
                       .targetValue = 12.0,
                       .unit = QStringLiteral("books")}),
        galleryGoal("g4", "Run a half marathon", "binary", 3),
    };
}

// The creation dates are overridden so that the time taken differs: c1 runs from 20 February to 4
// March, 12 days, and c2 from 10 January to 27 February, 48 days.
QList<Goal> galleryCompletedGoals() {
    return {
        galleryGoal("c1", "Finish the kitchen shelves", "binary", 4)
            .copyWith({.completedAt = DateTime::utc(2026, 3, 4, 16), .createdAt = DateTime::utc(2026, 2, 20)}),
        galleryGoal("c2", "Learn 200 Portuguese words", "numeric", 5)
            .copyWith({.currentValue = 200.0,
                       .targetValue = 200.0,
                       .completedAt = DateTime::utc(2026, 2, 27, 9),
                       .createdAt = DateTime::utc(2026, 1, 10)}),
    };
}

// A painted stand-in for the cover photo, put into the picture cache so no request goes out.
QImage galleryCoverImage() {
    QImage image(480, 320, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 320);
    sky.setColorAt(0, QColor(0xF2, 0xB6, 0x8A));
    sky.setColorAt(1, QColor(0x6B, 0x9D, 0xAE));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3E, 0x57, 0x66));
    p.drawRect(0, 220, 480, 100);
    p.setBrush(QColor(0xE2, 0x72, 0x5B));
    // Top and height change by the same step, so each block ends at y 230, ten pixels below the
    // top of the ground at 220, and no gap shows. The last block spans x 400 to 456, inside the
    // 480 wide picture.
    for (int i = 0; i < 6; ++i)
        p.drawRect(20 + i * 76, 170 - (i % 3) * 18, 56, 60 + (i % 3) * 18);
    return image;
}

struct GoalsGalleryOptions {
    QList<Goal> goals;
    bool grid = false;
    bool showCompleted = false;
};

void goalsGalleryPage(gallery::Page& page, GoalsGalleryOptions options) {
    // Static, so it is made once, by the first goals page drawn, and lasts until the program ends,
    // not just for this page.
    static const ScopedLocalZone zone(QByteArrayLiteral("UTC"));
    std::vector<ProviderOverride> overrides;
    overrides.push_back(goalClockProvider.overrideWithValue(&goalsGalleryClock()));
    overrides.push_back(
        goalsProvider.overrideWith([goals = options.goals] { return std::make_shared<GalleryGoals>(goals); }));
    overrides.push_back(
        goalsViewModeProvider.overrideWithValue(options.grid ? QStringLiteral("grid") : QStringLiteral("list")));
    auto* container = new ProviderContainer(std::move(overrides), page.canvas);
    setProviderScope(page.canvas, *container);
    container->read(decodedImageCacheProvider)->put(kGoalGalleryCover, galleryCoverImage());
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    auto* screen = new GoalsScreen(*container, nullptr);
    column->addWidget(screen);
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents();
        container->flush();
    }
    // This waits for the first six rounds, when the goals have had time to load; the second six
    // carry the change into the widgets.
    if (options.showCompleted)
        screen->setShowCompleted(true);
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents();
        container->flush();
    }
    page.advance(std::chrono::milliseconds(400));
}

} // namespace

KORVELLA_GALLERY_PAGE(goal_list_list, QSize(720, 760), [](gallery::Page& page) {
    goalsGalleryPage(page, {.goals = galleryActiveGoals() + galleryCompletedGoals()});
});
KORVELLA_GALLERY_PAGE(goal_list_grid, QSize(720, 900), [](gallery::Page& page) {
    goalsGalleryPage(page, {.goals = galleryActiveGoals() + galleryCompletedGoals(), .grid = true});
});
// Default options mean an empty list that has loaded, in list mode.
KORVELLA_GALLERY_PAGE(goal_list_empty, QSize(720, 560), [](gallery::Page& page) { goalsGalleryPage(page, {}); });
KORVELLA_GALLERY_PAGE(goal_list_completed, QSize(720, 1100), [](gallery::Page& page) {
    goalsGalleryPage(page, {.goals = galleryActiveGoals().mid(2) + galleryCompletedGoals(), .showCompleted = true});
});
KORVELLA_GALLERY_PAGE(goal_list_completed_grid, QSize(720, 1100), [](gallery::Page& page) {
    goalsGalleryPage(
        page, {.goals = galleryActiveGoals().mid(0, 2) + galleryCompletedGoals(), .grid = true, .showCompleted = true});
});
