/*
 * Takes one save indicator through its states on a hand-moved clock and hand-fired timers,
 * checking its text, its visibility and whether the refresh that keeps the age current is running.
 */
#include "features/editor/autosave_indicator.h"
#include "support/manual_timers.h"
#include "support/qt_printers.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using namespace std::chrono_literals;

TEST(AutosaveIndicator, ShowsTheLastOutcomeAndKeepsItsAgeCurrentOnlyWhileShown) {
    ManualTimers timers;
    ManualClock clock(DateTime::utc(2026, 3, 8, 10, 0, 0));
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* indicator = new AutosaveIndicator(timers, clock);
    layout->addWidget(indicator);
    host.show();

    // Nothing saved yet: no label and no room taken.
    EXPECT_FALSE(indicator->isVisible());
    EXPECT_FALSE(indicator->refreshRunning());

    indicator->setLastSavedAt(clock.nowUtc());
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_EQ(indicator->text(), QStringLiteral("Saved · just now"));
    EXPECT_TRUE(indicator->refreshRunning());
    // The clock moves before the timers, because the refresh they fire works the age out from the
    // clock's present time.
    clock.advanceSeconds(30);
    timers.advance(30s);
    EXPECT_EQ(indicator->text(), QStringLiteral("Saved · 30s ago"));
    clock.advanceSeconds(30);
    timers.advance(30s);
    EXPECT_EQ(indicator->text(), QStringLiteral("Saved · 1m ago"));

    indicator->setSaving(true);
    EXPECT_EQ(indicator->text(), QStringLiteral("Saving…"));
    EXPECT_FALSE(indicator->refreshRunning());
    indicator->setSaving(false);
    EXPECT_TRUE(indicator->refreshRunning());

    host.hide();
    EXPECT_FALSE(indicator->refreshRunning());
    // No timer is advanced while the host is hidden, so showing it must itself renew the text: 30
    // + 30 + 3600 seconds make 3660, shown as 1h.
    clock.advanceSeconds(3600);
    host.show();
    EXPECT_EQ(indicator->text(), QStringLiteral("Saved · 1h ago"));
    EXPECT_TRUE(indicator->refreshRunning());

    indicator->setLastSavedAt(std::nullopt);
    EXPECT_FALSE(indicator->isVisible());
    EXPECT_FALSE(indicator->refreshRunning());
}

} // namespace
} // namespace korvella
