// Gallery pages of the sidebar's dialogs: the command palette in command mode and the navigate-to picker,
// each over the wide main frame.
#include "app/app_router.h"
#include "app/app_theme.h"
#include "app/shell/command_palette.h"
#include "app/shell/main_frame.h"
#include "app/shell/navigate_to_picker.h"
#include "shared/components/frames/page_header.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/scope/provider_scope.h"
#include "support/shell_fakes.h"
#include "ui/gallery.h"

#include <QVBoxLayout>

using namespace korvella;

namespace {

// The wide frame on a fresh signed-in container that lives for the gallery run.
ProviderContainer& frameOn(gallery::Page& page) {
    static std::vector<std::unique_ptr<test::ShellContainer>> kept;
    kept.push_back(std::make_unique<test::ShellContainer>());
    ProviderContainer& container = *kept.back()->container;
    AppTheme::forBrightness(page.dark ? Brightness::dark : Brightness::light).applyTo(page.canvas->window());
    setProviderScope(page.canvas->window(), container);
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new MainFrame(container, *container.read(appRouterProvider));
    layout->addWidget(frame);
    frame->resize(page.canvas->window()->size());
    frame->setPage(new PlaceholderPage(QStringLiteral("Today")), QStringLiteral("/tasks/today"));
    container.flush();
    return container;
}

} // namespace

KORVELLA_GALLERY_PAGE(shell_command_palette, QSize(1200, 760), [](gallery::Page& page) {
    frameOn(page);
    openCommandPalette(page.canvas);
    if (auto* modal = qobject_cast<QuickFindModal*>(OverlayHost::of(page.canvas)->topOverlay()->content()))
        modal->setText(QStringLiteral(">go"));
});

KORVELLA_GALLERY_PAGE(shell_navigate_to, QSize(1200, 760), [](gallery::Page& page) {
    ProviderContainer& container = frameOn(page);
    openNavigateToPicker(page.canvas, container.read(appRouterProvider).get(), QStringLiteral("/tasks/today"));
});
