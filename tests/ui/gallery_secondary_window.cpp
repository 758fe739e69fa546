// Gallery pages of the scratch-pad window (a secondary window): its frame as it first shows, and with its page.
#include "app/app_theme.h"
#include "app/secondary_app_root.h"
#include "app/theme_mode.h"
#include "support/scratch_pad_view_rig.h"
#include "ui/gallery.h"

#include <QVBoxLayout>

using namespace korvella;

namespace {

SecondaryAppRoot* secondaryRootIn(gallery::Page& page) {
    auto* root = new SecondaryAppRoot(page.canvas);
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root);
    // Before its page the window follows the system's brightness; the gallery shows both.
    AppTheme::forBrightness(page.dark ? Brightness::dark : Brightness::light).applyTo(page.canvas->window());
    return root;
}

} // namespace

KORVELLA_GALLERY_PAGE(secondary_window_frame, QSize(560, 720), [](gallery::Page& page) { secondaryRootIn(page); });

KORVELLA_GALLERY_PAGE(secondary_window_scratch_pad, QSize(560, 720), [](gallery::Page& page) {
    // The pad from memory, so the page shows it without a server.
    static std::vector<std::unique_ptr<test::ScratchPadViewRig>> kept;
    kept.push_back(std::make_unique<test::ScratchPadViewRig>());
    // With its page the window follows the user's theme choice, here the page's.
    kept.back()
        ->container.read(themeModeProvider.notifier())
        .setState(page.dark ? ThemePreference::dark : ThemePreference::light);
    secondaryRootIn(page)->showPage(kept.back()->container,
                                    SecondaryWindowArgs{QStringLiteral("scratch_pad"), false, Json::object()},
                                    WindowDefinition{QStringLiteral("1"), QString()});
});
