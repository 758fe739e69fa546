// Gallery pages of the quick-add modal: a typed task with its coloured phrases and three pills, the empty task
// form, a note in a project, and the "/" and "!" lists open under the title.
#include "app/app_theme.h"
#include "core/time/zone_provider.h"
#include "features/quick_add/quick_add_modal.h"
#include "features/quick_add/quick_add_providers.h"
#include "features/tasks/task_providers.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/scope/provider_scope.h"
#include "support/location_fixtures.h"
#include "support/project_overrides.h"
#include "support/shell_fakes.h"
#include "ui/gallery.h"

#include <QApplication>
#include <QLineEdit>

using namespace korvella;

namespace {

// Opens the quick-add modal over a container with a fixed clock and two areas, then puts text in
// the title as if it had been entered. Each page only picks the inputs and the text; `showModal`
// sets the theme, the scope and the parser before the modal exists. The clock stands at 10:00 in
// Berlin, so "tomorrow" is Tuesday 10 March whenever the pages are drawn.
const ManualClock& quickAddGalleryClock() {
    static const ManualClock clock(DateTime::utc(2026, 3, 9, 9)); // a Monday
    return clock;
}

// Containers are kept after the call because the modal goes on using its own. Both project names
// contain "reno", one at the start and one inside, for the location page's query.
test::ShellContainer& quickAddKeptContainer() {
    static std::vector<std::unique_ptr<test::ShellContainer>> kept;
    kept.push_back(std::make_unique<test::ShellContainer>(
        QStringLiteral("u1"),
        std::vector<ProviderOverride>{
            taskClockProvider.overrideWithValue(static_cast<const Clock*>(&quickAddGalleryClock())),
            test::areasWithProjectsOverride(
                {test::locationArea("home", "Home", "#7A8560", nullptr,
                                    {test::locationTree("reno", "Renovation", nullptr)}),
                 test::locationArea("work", "Work", "#3366CC", nullptr,
                                    {test::locationTree("office", "Office renovation", nullptr)})})}));
    return *kept.back();
}

void showModal(gallery::Page& page, QuickAddModalInputs inputs, const QString& typed) {
    // Static, so the zone stays set after the first call returns instead of ending with it.
    static ScopedLocalZone zone("Europe/Berlin");
    auto& s = quickAddKeptContainer();
    AppTheme::forBrightness(page.dark ? Brightness::dark : Brightness::light).applyTo(page.canvas->window());
    setProviderScope(page.canvas->window(), *s.container);
    QuickAddModalOptions options;
    options.parse = quickAddParserFor(*s.container);
    Overlay* overlay = showQuickAddModal(*s.container, page.canvas, inputs, std::move(options));
    // The overlay's content has to be a QuickAddModal, as the cast pointer is used directly.
    auto* modal = qobject_cast<QuickAddModal*>(overlay->content());
    // Set after the modal is shown, then events and 300 ms are run so that what the text sets off
    // is on the page.
    modal->titleInput()->setText(typed);
    QApplication::processEvents();
    page.advance(std::chrono::milliseconds(300));
}

} // namespace

KORVELLA_GALLERY_PAGE(quick_add_task_typed, QSize(720, 420), [](gallery::Page& page) {
    showModal(page, {}, QStringLiteral("Call the plumber tomorrow at 3pm every week p1"));
});

KORVELLA_GALLERY_PAGE(quick_add_task_empty, QSize(720, 380), [](gallery::Page& page) { showModal(page, {}, {}); });

KORVELLA_GALLERY_PAGE(quick_add_note_in_project, QSize(720, 380), [](gallery::Page& page) {
    showModal(page, {.projectId = QStringLiteral("p1"), .itemType = QuickAddItemType::note},
              QStringLiteral("Meeting notes"));
});

// The text ends with the "/" phrase, which leaves it the part being typed.
KORVELLA_GALLERY_PAGE(quick_add_location_list, QSize(720, 460),
                      [](gallery::Page& page) { showModal(page, {}, QStringLiteral("Fix the roof /Reno")); });

KORVELLA_GALLERY_PAGE(quick_add_priority_list, QSize(720, 420),
                      [](gallery::Page& page) { showModal(page, {}, QStringLiteral("Buy milk at 3 !2")); });
