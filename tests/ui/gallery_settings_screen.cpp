// Gallery pages of the settings screen: as the app shows it before other features fill their rows, and with the
// assistant on and stand-ins in every hook.
#include "app/app_theme.h"
#include "app/settings/settings_screen.h"
#include "core/time/device_timezone.h"
#include "features/assistant/assistant_providers.h"
#include "features/settings/settings_blocks.h"
#include "features/settings/synced_toggles.h"
#include "shared/components/hooks/settings_screen_hooks.h"
#include "shared/components/scope/provider_scope.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"
#include "ui/gallery.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace korvella;

namespace {

// Holds what a settings screen needs beyond its widgets, and the functions below build it in a
// fixed order. The time zone service is started first, then the container is made with overrides
// that point to it, then the hooks and the assistant switch are set, and only then is the screen
// created, so it finds everything in place. Rigs are kept in a static vector because the screen
// goes on using the container and the navigator after the page function returns.
struct GallerySettingsRig {
    // A fixed zone keeps the page independent of the machine it runs on, and this long name tests
    // the room in its row.
    TimezoneService zone{[] { return QStringLiteral("America/North_Dakota/New_Salem"); }};
    // Declared after the zone, whose address its overrides hold. Members are destroyed in reverse
    // order, so the container goes before the service it points to.
    std::unique_ptr<test::ShellContainer> shell;
    test::RecordingNavigator navigator;
};

// The stand-ins of the hooks: plain rows with the owners' texts, so the page shows where each one goes.
void fillGallerySettingsHooks(SettingsScreenHooks& hooks, std::shared_ptr<bool> dailyNote) {
    // Reading and writing share one bool through the shared pointer, so the switch reads back what
    // it set, and the value lives as long as either callback.
    hooks.dailyNote.value = [dailyNote](ProviderContainer&) { return *dailyNote; };
    hooks.dailyNote.set = [dailyNote](ProviderContainer&, bool on) { *dailyNote = on; };
    // Returns an empty subscription: nobody is told when the value changes, which is enough for a
    // page that stays still.
    hooks.dailyNote.follow = [](ProviderContainer&, std::function<void()>) { return Subscription(); };
    // Each row hook returns a new widget without a parent and leaves placing it to the caller.
    hooks.dailyNoteSaveLocation = [](ProviderContainer&, RouteNavigator*) -> QWidget* {
        return new SettingsControlRow(
            QStringLiteral("Save location"), QStringLiteral("Where daily notes are saved at the end of the day."),
            new SettingsText(QStringLiteral("Inbox"), SettingsText::Role::rowTitle, SettingsText::Tone::secondary));
    };
    hooks.weatherLocation = [](ProviderContainer&, RouteNavigator*) -> QWidget* {
        return new SettingsLinkRow(0xF2AC, QStringLiteral("Berlin, Germany"), nullptr, [] {});
    };
    hooks.weatherUnits = [](ProviderContainer&, RouteNavigator*) -> QWidget* {
        return new SettingsControlRow(
            QStringLiteral("Units"), std::nullopt,
            new SettingsText(QStringLiteral("Celsius"), SettingsText::Role::rowTitle, SettingsText::Tone::secondary));
    };
    hooks.lookingBackRow = [](ProviderContainer&, RouteNavigator*) -> QWidget* {
        return new SettingsSwitchRow(QStringLiteral("Looking Back"),
                                     QStringLiteral("Surface a past note, task, or goal when you open Today."), true,
                                     [](bool) {});
    };
    hooks.updateCard = [](ProviderContainer&, RouteNavigator*) -> QWidget* {
        return new SettingsCard(QStringLiteral("Updates"), QStringLiteral("You are on the latest version."),
                                {new SettingsActionRow(0xE514, QStringLiteral("Check for updates"), [] {})});
    };
}

GallerySettingsRig& gallerySettingsRig(gallery::Page& page, bool full) {
    static std::vector<std::unique_ptr<GallerySettingsRig>> kept;
    // The vector holds pointers, so a rig stays at its address when the vector grows. The
    // container's pointer to the zone depends on that.
    kept.push_back(std::make_unique<GallerySettingsRig>());
    GallerySettingsRig& rig = *kept.back();
    // Finished before the container exists, so the first read of the service already finds the
    // zone.
    runSync(rig.zone.init());
    // The full page reports 12 pending patches and the plain page 0, without asking a server.
    rig.shell = std::make_unique<test::ShellContainer>(
        QStringLiteral("u1"), std::vector<ProviderOverride>{
                                  timezoneServiceProvider.overrideWithValue(&rig.zone),
                                  patchStatsProvider.overrideWithValue(AsyncValue<PatchStatsResponse>::data(
                                      PatchStatsResponse({.pendingCount = full ? 12 : 0}))),
                              });
    ProviderContainer& c = *rig.shell->container;
    if (full) {
        // The stored settings and the live switch are both turned on, so the two agree whichever
        // one a widget reads.
        rig.shell->repository->stored = Json{{"ai_enabled", true}};
        fillGallerySettingsHooks(*c.read(settingsScreenHooksProvider), std::make_shared<bool>(true));
        runSync(c.read(aiEnabledProvider.notifier()).set(true));
    }
    AppTheme::forBrightness(page.dark ? Brightness::dark : Brightness::light).applyTo(page.canvas->window());
    // Theme and scope go on the window rather than the canvas, so whatever else opens in that
    // window finds them too.
    setProviderScope(page.canvas->window(), c);
    return rig;
}

SettingsScreen* gallerySettingsScreen(gallery::Page& page, bool full, int scrolledTo = 0) {
    GallerySettingsRig& rig = gallerySettingsRig(page, full);
    auto* screen = new SettingsScreen(*rig.shell->container, &rig.navigator);
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screen);
    // The scroll bar has no useful range until the screen is laid out. Setting the position before
    // these turns would clamp it to the range of that moment, and the page would stay at the top.
    page.advance(std::chrono::milliseconds(0));
    page.advance(std::chrono::milliseconds(0));
    screen->scrollArea()->verticalScrollBar()->setValue(scrolledTo);
    return screen;
}

} // namespace

// The plain variant: hooks stay as the container made them, and the page is tall enough to show
// much of the screen without scrolling.
KORVELLA_GALLERY_PAGE(settings_screen, QSize(720, 2300),
                      [](gallery::Page& page) { gallerySettingsScreen(page, false); });

KORVELLA_GALLERY_PAGE(settings_screen_full_top, QSize(760, 1600),
                      [](gallery::Page& page) { gallerySettingsScreen(page, true); });

// A scroll bar clamps to its maximum, so a value far past the end lands at the bottom whatever the
// content's height.
KORVELLA_GALLERY_PAGE(settings_screen_full_bottom, QSize(760, 1600),
                      [](gallery::Page& page) { gallerySettingsScreen(page, true, 100000); });

// Narrower than 480: the theme picker and the zone go below their titles.
KORVELLA_GALLERY_PAGE(settings_screen_narrow, QSize(420, 1100),
                      [](gallery::Page& page) { gallerySettingsScreen(page, true); });
