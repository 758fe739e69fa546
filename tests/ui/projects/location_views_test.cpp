// The location picker popup, the "/" suggestions card and the Move-to sheet, offscreen over one fixed tree.
#include "app/app_composition.h"
#include "features/projects/location_picker.h"
#include "features/projects/location_suggestion_popup.h"
#include "features/projects/move_to_picker.h"
#include "features/projects/project_providers.h"
#include "features/tasks/task_lists.h"
#include "shared/components/hooks/scheduling_hooks.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/search/search_field.h"
#include "support/location_fixtures.h"
#include "support/project_overrides.h"
#include "support/run_sync.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace korvella {
namespace {

using Areas = AsyncValue<QList<AreaWithProjects>>;

// Opens the location picker, the suggestions card and the Move-to sheet over fixed areas and
// projects, and checks their rows, their state texts and the place they answer. The load state of
// the areas is what varies: the base fixture has them loaded, and two derived fixtures pass a
// failed or a loading state. The standalone projects and the task counts stay the same. A popup's
// answer comes from a pending call, so a test opens it, taps or dismisses, and then collects the
// result with runSync().
std::vector<ProviderOverride> overridesWith(Areas areas) {
    return {test::areasWithProjectsOverride(std::move(areas)),
            test::projectsOverride(AsyncValue<QList<Project>>::data(test::locationStandaloneProjects())),
            projectTaskCountsProvider.overrideWithValue(QHash<QString, int>{{QStringLiteral("web"), 4}}),
            inboxCountProvider.overrideWithValue(qsizetype(2))};
}

Areas loaded() {
    return Areas::data(test::locationAreas());
}

// The message "offline" is not expected on screen; each view shows a text of its own for a failed
// load.
Areas failed() {
    return Areas::error(std::make_exception_ptr(std::runtime_error("offline")));
}

// Reads the accessible names, in the order of the rows, so area and project rows compare alike.
QStringList labelsOf(const QList<QWidget*>& rows) {
    QStringList out;
    for (const QWidget* row : rows)
        out << row->accessibleName();
    return out;
}

class LocationViews : public ::testing::Test {
protected:
    // The container is built from the areas in the initializer list, so a derived fixture has to
    // pass its state up here; its own constructor body would run too late.
    explicit LocationViews(Areas areas = loaded())
        : container(overridesWith(std::move(areas))) {
        window.resize(720, 640);
        window.show();
    }
    // Finds the view in the topmost overlay, whether it is the content itself or nested inside it.
    // Null means that nothing is open or that the content is of another kind.
    template <class View> View* topContent() {
        Overlay* top = OverlayHost::of(&window)->topOverlay();
        if (!top || !top->content())
            return nullptr;
        if (auto* view = qobject_cast<View*>(top->content()))
            return view;
        return top->content()->findChild<View*>();
    }
    static void tap(QWidget* row) { QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center()); }

    ProviderContainer container; // before the views
    QWidget window;
};

TEST_F(LocationViews, PickerFiltersAsTheUserTypes) {
    LocationPicker picker(container, std::nullopt, std::nullopt, {});
    EXPECT_EQ(picker.rowWidgets().size(), 10);
    // The keys below are sent straight to the input, so they arrive without focus.
    EXPECT_FALSE(picker.searchField()->input()->hasFocus());
    QTest::keyClicks(picker.searchField()->input(), QStringLiteral("landing"));
    // Only the last name contains the typed text; the other two stay to show where the match
    // belongs.
    EXPECT_EQ(labelsOf(picker.rowWidgets()), (QStringList{"Work", "Website", "Landing page"}));
    // keyClicks() adds to the text that is there, so without this the query would be "landingxyz".
    picker.searchField()->clear();
    QTest::keyClicks(picker.searchField()->input(), QStringLiteral("xyz"));
    EXPECT_TRUE(picker.rowWidgets().isEmpty());
    EXPECT_EQ(picker.stateText(), QStringLiteral("No matches found"));
}

// The menu is up as soon as the call returns, so its rows can be tapped before the answer is
// awaited.
TEST_F(LocationViews, PickerMenuAnswersTheTappedPlaceAndCloses) {
    // Tapping the marked row still reports that place.
    auto picking = showAreaProjectMenu(container, &window, window.mapToGlobal(QPoint(40, 40)), QStringLiteral("work"),
                                       QStringLiteral("web"));
    auto* picker = topContent<LocationPicker>();
    ASSERT_NE(picker, nullptr);
    const auto rows = picker->rowWidgets();
    ASSERT_EQ(rows.size(), 10);
    EXPECT_EQ(rows[2]->accessibleName(), QStringLiteral("Website"));
    tap(rows[2]);
    // The choice names the project alone, although the menu was opened with an area as well.
    EXPECT_EQ(runSync(std::move(picking)), LocationChoice::project(QStringLiteral("web")));
    EXPECT_TRUE(OverlayHost::of(&window)->openOverlays().isEmpty());
}

// The close button and a dismissal from outside both give an empty optional. That differs from
// choosing the inbox, which is a place of its own.
TEST_F(LocationViews, PickerMenuAnswersNothingWhenClosedOrDismissed) {
    auto closing =
        showAreaProjectMenu(container, &window, window.mapToGlobal(QPoint(40, 40)), std::nullopt, std::nullopt);
    ASSERT_NE(topContent<LocationPicker>(), nullptr);
    tap(topContent<LocationPicker>()->closeButton());
    EXPECT_EQ(runSync(std::move(closing)), std::nullopt);

    auto dismissing =
        showAreaProjectMenu(container, &window, window.mapToGlobal(QPoint(40, 40)), std::nullopt, std::nullopt);
    OverlayHost::of(&window)->topOverlay()->dismiss();
    EXPECT_EQ(runSync(std::move(dismissing)), std::nullopt);
}

class FailedLocationViews : public LocationViews {
protected:
    FailedLocationViews()
        : LocationViews(failed()) {}
};

TEST_F(FailedLocationViews, OfferNoRowNotEvenTheInbox) {
    LocationPicker picker(container, std::nullopt, std::nullopt, {});
    EXPECT_TRUE(picker.rowWidgets().isEmpty());
    EXPECT_EQ(picker.stateText(), QStringLiteral("Error loading areas"));

    int chosen = 0;
    auto controller = std::make_shared<LocationSuggestionController>();
    LocationSuggestionPopup popup(
        container, QString(), [&chosen](const LocationChoice&) { ++chosen; }, controller);
    EXPECT_EQ(popup.stateText(), QStringLiteral("Could not load locations"));
    // With no entries there is nothing to mark, so the keys must not reach the callback.
    controller->next();
    controller->choose();
    EXPECT_EQ(chosen, 0);

    // The sheet reads a failed load as no areas.
    MoveToPicker sheet(container, {});
    QStringList labels;
    for (const auto& e : sheet.entries())
        labels << e.label;
    // The standalone projects come from a provider of their own, which still has data, so they
    // remain. "Other" is an entry but does not appear among the tappable rows of the loaded sheet.
    EXPECT_EQ(labels, (QStringList{"Inbox", "Other", "Side project", "Reading"}));
}

class LoadingLocationViews : public LocationViews {
protected:
    LoadingLocationViews()
        : LocationViews(Areas::loading()) {}
};

TEST_F(LoadingLocationViews, ShowTheirSpinners) {
    LocationPicker picker(container, std::nullopt, std::nullopt, {});
    EXPECT_TRUE(picker.showsSpinner());
    EXPECT_TRUE(picker.rowWidgets().isEmpty());
    // Neither a callback nor a controller is given, since nothing can be chosen while loading.
    LocationSuggestionPopup popup(container, QString(), {}, nullptr);
    EXPECT_EQ(popup.stateText(), QStringLiteral("Loading…"));
    EXPECT_TRUE(popup.entries().isEmpty());
}

// The card's shadow ends inside the widget's transparent margin on every side, so the widget's edge never cuts it
// into a square second card around the round one.
TEST(LocationSuggestionCard, ItsShadowFitsTheRoomAroundIt) {
    const double room = LocationSuggestionPopup::kShadowRoom;
    for (const BoxShadow& shadow : LocationSuggestionPopup::cardShadow()) {
        // Blur and spread widen the shadow on all sides, and the offset pushes it further towards
        // one. The absolute value therefore gives the worst side of each axis: blur 20, spread 2
        // and an offset of 8 would need 30.
        const double reach = shadow.blurRadius + shadow.spreadRadius;
        EXPECT_LE(reach + std::abs(shadow.offset.x()), room);
        EXPECT_LE(reach + std::abs(shadow.offset.y()), room);
    }
}

TEST_F(LocationViews, SuggestionsFollowTheHostsKeysAndTaps) {
    std::vector<LocationChoice> chosen;
    auto controller = std::make_shared<LocationSuggestionController>();
    // Held by pointer so that the card can be destroyed halfway while its controllers live on.
    auto popup = std::make_unique<LocationSuggestionPopup>(
        container, QString(), [&chosen](const LocationChoice& c) { chosen.push_back(c); }, controller);
    popup->show();
    EXPECT_EQ(popup->selectedIndex(), 0);
    // The mark goes from 0 over the area Work at 1 to the project at 2.
    controller->next();
    controller->next();
    controller->choose();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen.back(), LocationChoice::project(QStringLiteral("web")));
    // A tap chooses its own row, whatever the mark.
    tap(popup->rowWidgets()[1]);
    EXPECT_EQ(chosen.back(), LocationChoice::area(QStringLiteral("work")));
    popup->setQuery(QStringLiteral("zzz"));
    EXPECT_EQ(popup->stateText(), QStringLiteral("No matching locations"));
    // A new controller takes the keys; the card never closes itself.
    auto other = std::make_shared<LocationSuggestionController>();
    popup->setQuery(QStringLiteral("home"));
    popup->setController(other);
    // The new query has put the mark back on the first row, so one step back wraps round to the
    // last, index 3 of four.
    other->previous();
    EXPECT_EQ(popup->selectedIndex(), 3);
    other->choose();
    EXPECT_EQ(chosen.back(), LocationChoice::project(QStringLiteral("repairs")));
    // Keys that arrive after the card went do nothing.
    popup.reset();
    other->next();
    other->choose();
    // Website, Work and Repairs; the two keys after the reset added nothing.
    EXPECT_EQ(chosen.size(), 3u);
}

TEST_F(LocationViews, MoveToSheetAnswersTheTappedPlace) {
    auto picking = showMoveToPickerSheet(container, &window);
    auto* sheet = topContent<MoveToPicker>();
    ASSERT_NE(sheet, nullptr);
    QStringList labels;
    // The count is added only above zero, so "Hiring" stands alone while "Website 4" carries its
    // tasks.
    for (const MoveToLocationRow* row : sheet->rows())
        labels << row->label() + (row->count() > 0 ? QStringLiteral(" %1").arg(row->count()) : QString());
    EXPECT_EQ(labels, (QStringList{"Inbox 2", "Work", "Website 4", "Hiring", "Home", "Garden", "Repairs",
                                   "Side project", "Reading"}));
    QTest::keyClicks(sheet->searchField()->input(), QStringLiteral("web"));
    ASSERT_EQ(sheet->rows().size(), 2);
    // Row 0 is the area kept above the match, so the project itself is row 1.
    tap(sheet->rows()[1]);
    EXPECT_EQ(runSync(std::move(picking)), LocationChoice::project(QStringLiteral("web")));

    auto dismissing = showMoveToPickerSheet(container, &window);
    ASSERT_NE(topContent<MoveToPicker>(), nullptr);
    OverlayHost::of(&window)->topOverlay()->dismiss();
    EXPECT_EQ(runSync(std::move(dismissing)), std::nullopt);
}

TEST_F(LocationViews, TheComposedHookOpensTheMoveToSheet) {
    // showMoveToPicker() is the shared hook, not the sheet's own function; composing the app is
    // what connects the two.
    composeApp(container);
    auto picking = showMoveToPicker(container, &window);
    auto* sheet = topContent<MoveToPicker>();
    ASSERT_NE(sheet, nullptr);
    tap(sheet->rows().front());
    // The first row is the inbox, and its answer is a real choice, not the empty one of a
    // dismissed sheet.
    EXPECT_EQ(runSync(std::move(picking)), LocationChoice::inbox());
}

} // namespace
} // namespace korvella
