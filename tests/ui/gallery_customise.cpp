// Gallery pages of the customisation pages (bottom bar, sidebar) and the settings version footer.
#include "app/app_theme.h"
#include "app/shell/bottom_bar_config.h"
#include "app/shell/customize_bottom_bar_screen.h"
#include "app/shell/customize_sidebar_screen.h"
#include "app/shell/sidebar_config.h"
#include "features/settings/settings_version_footer.h"
#include "shared/components/scope/provider_scope.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"
#include "ui/gallery.h"

#include <QCoreApplication>
#include <QVBoxLayout>

using namespace korvella;

namespace {

// A signed-in container that lives for the gallery run, its theme on the page's window.
test::ShellContainer& customiseShellOn(gallery::Page& page) {
    // The containers are held by pointer, so the reference returned here stays valid when another
    // page adds its own to the vector.
    static std::vector<std::unique_ptr<test::ShellContainer>> kept;
    kept.push_back(std::make_unique<test::ShellContainer>());
    test::ShellContainer& shell = *kept.back();
    // Theme and scope go on the window rather than the canvas, so whatever is opened inside that
    // window finds them too. Both have to be in place before a screen is built, which is why
    // callers get their container from here first.
    AppTheme::forBrightness(page.dark ? Brightness::dark : Brightness::light).applyTo(page.canvas->window());
    setProviderScope(page.canvas->window(), *shell.container);
    return shell;
}

// Gives the canvas to the screen edge to edge. The layout also makes the canvas the parent of the
// screen, so callers don't delete it.
void fillCustomisePage(gallery::Page& page, QWidget* screen) {
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screen);
}

// Loading comes before setting the order; the other way round, the stored order could replace the
// one the page asks for. Both run to their end before the screen is built, so it starts from the
// final order.
void customiseBottomBarPage(gallery::Page& page, const QList<NavDestinationId>& order) {
    test::ShellContainer& shell = customiseShellOn(page);
    BottomBarConfig& config = shell.container->read(bottomBarConfigProvider.notifier());
    runSync(config.load());
    runSync(config.setOrder(order));
    // Static because the screen keeps a bare pointer to it. The bottom bar pages share this one,
    // which does no harm as no page reads what it recorded.
    static test::RecordingNavigator navigator;
    fillCustomisePage(page, new CustomizeBottomBarScreen(*shell.container, &navigator));
}

// Takes the text by value so that the coroutine frame owns it; a reference to the caller's
// temporary could dangle if the task ran later.
QCoro::Task<QString> galleryFooterText(QString text) {
    co_return text;
}

} // namespace

KORVELLA_GALLERY_PAGE(customize_bottom_bar, QSize(560, 1400), [](gallery::Page& page) {
    using D = NavDestinationId;
    customiseBottomBarPage(page, {D::today, D::inbox, D::notes});
});

// Five destinations in the bar, against three on the page above and two on the one below.
KORVELLA_GALLERY_PAGE(customize_bottom_bar_limits, QSize(560, 900), [](gallery::Page& page) {
    using D = NavDestinationId;
    customiseBottomBarPage(page, {D::today, D::next7Days, D::organizations, D::statistics, D::memories});
});

// Two slots, so both remove buttons are disabled; narrow, so long descriptions are cut.
KORVELLA_GALLERY_PAGE(customize_bottom_bar_minimum, QSize(380, 420), [](gallery::Page& page) {
    using D = NavDestinationId;
    customiseBottomBarPage(page, {D::memories, D::statistics});
});

KORVELLA_GALLERY_PAGE(customize_sidebar, QSize(560, 1300), [](gallery::Page& page) {
    test::ShellContainer& shell = customiseShellOn(page);
    SidebarConfigNotifier& config = shell.container->read(sidebarConfigProvider.notifier());
    // The toggles below flip whatever state this load leaves, so it has to come first. The two
    // items end up in the opposite of their loaded state, which puts shown and hidden rows on the
    // same page.
    runSync(config.load());
    runSync(config.toggleItemVisible(SidebarItem::notes));
    runSync(config.toggleItemVisible(SidebarItem::completed));
    static test::RecordingNavigator navigator;
    fillCustomisePage(page, new CustomizeSidebarScreen(*shell.container, &navigator));
});

// Needs no container: each footer gets its sources as functions, and only the theme has to be set
// up.
KORVELLA_GALLERY_PAGE(settings_version_footer, QSize(360, 140), [](gallery::Page& page) {
    AppTheme::forBrightness(page.dark ? Brightness::dark : Brightness::light).applyTo(page.canvas->window());
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(16, 16, 16, 16);
    // With a changelog (a muted button) and without one (inert, fainter).
    column->addWidget(new SettingsVersionFooter(SettingsVersionSources::running()));
    // The first function gives the version, the second the changelog text. Each call starts a new
    // task with a fixed text, so this footer doesn't depend on the running build as the one above
    // does.
    column->addWidget(new SettingsVersionFooter(
        SettingsVersionSources{[] { return galleryFooterText(QStringLiteral("0.1.0")); },
                               [] { return galleryFooterText(QStringLiteral("No versions yet.")); }}));
    column->addStretch(1);
});
