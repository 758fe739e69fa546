// Toasts posted through the channel, as features post them.
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/overlay/toast_layer.h"
#include "shared/components/page_states/error_state_view.h"
#include "ui/gallery.h"

#include <QVBoxLayout>

using namespace korvella;

namespace {
// A container that lives as long as the page, with the page's toast layer following its channel.
ProviderContainer& channelOf(gallery::Page& page) {
    auto* container = new ProviderContainer({}, page.canvas);
    setProviderScope(page.canvas, *container);
    OverlayHost::of(page.canvas)->toastLayer()->attach(*container);
    return *container;
}
} // namespace

KORVELLA_GALLERY_PAGE(toast_created, QSize(560, 240), [](gallery::Page& page) {
    ProviderContainer& container = channelOf(page);
    showCreatedToast(container, QStringLiteral("Task created"), [] {});
    container.flush();
    page.advance(std::chrono::milliseconds(400));
});

KORVELLA_GALLERY_PAGE(toast_mutation_error, QSize(560, 320), [](gallery::Page& page) {
    ProviderContainer& container = channelOf(page);
    auto* column = new QVBoxLayout(page.canvas);
    column->addWidget(
        new ErrorStateView(ConflictFailure(QStringLiteral("This task changed on another device."), std::nullopt)));
    showMutationErrorToast(
        page.canvas, std::make_exception_ptr(ServerFailure(QStringLiteral("The server is busy. Try again soon."))),
        [] {});
    container.flush();
    page.advance(std::chrono::milliseconds(400));
});
