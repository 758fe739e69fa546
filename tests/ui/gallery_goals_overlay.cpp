// Gallery pages of the goal achievement overlay over a page: early in its entrance (the seal stamping down,
// the title not yet in) and in its final state with points and a level up.
#include "features/goals/goal_achievement_overlay.h"
#include "support/machine_zone.h"
#include "ui/gallery.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace korvella;

namespace {

GoalCelebration galleryCelebration() {
    return GoalCelebration({.goalId = QStringLiteral("g1"),
                            .goalTitle = QStringLiteral("Save for the summer trip to Lisbon"),
                            .goalType = QStringLiteral("currency"),
                            .targetValue = 2400.0,
                            .unit = QStringLiteral("USD"),
                            .targetDate = DateTime::utcMidnight(Date::fromYmd(2026, 6, 30)),
                            .startDate = DateTime::local(2026, 1, 12, 9),
                            .completedAt = DateTime::local(2026, 6, 21, 18),
                            .xpEarned = 150,
                            .leveledUp = true});
}

// The overlay over a page with some text under it, at reveal progress m with the ambient clock at c.
void overlayPage(gallery::Page& page, double m) {
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(new QLabel(QStringLiteral("Goals — the page underneath"), page.canvas));
    layout->addStretch();
    GoalAchievementOverlay::Options options;
    options.zone = &test::machineZone();
    int draw = 0;
    options.random = [draw]() mutable {
        draw = (draw * 37 + 11) % 101;
        return double(draw) / 101.0;
    };
    auto* overlay = new GoalAchievementOverlay(galleryCelebration(), std::move(options), page.canvas);
    overlay->setContext(AchievementContext{GoalTaskProgress({.completed = 5, .total = 6}), 3, 3});
    overlay->setGeometry(page.canvas->rect());
    overlay->show();
    overlay->setRevealProgress(m);
    overlay->setAmbientProgress(0.35);
    page.advance(std::chrono::milliseconds(m >= 1 ? 1000 : 0)); // the figures counted up
    overlay->setAmbientProgress(0.35);
}

} // namespace

KORVELLA_GALLERY_PAGE(goals_overlay_entering, QSize(720, 820), [](gallery::Page& page) { overlayPage(page, 0.3); });
KORVELLA_GALLERY_PAGE(goals_overlay_final, QSize(720, 820), [](gallery::Page& page) { overlayPage(page, 1.0); });
KORVELLA_GALLERY_PAGE(goals_overlay_narrow, QSize(360, 820), [](gallery::Page& page) { overlayPage(page, 1.0); });
