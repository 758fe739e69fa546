// Gallery pages of the updater: the banner in each of its phases, the forced-update screen and the settings card.
#include "app/app_theme.h"
#include "core/state/provider_container.h"
#include "features/updates/update_overlay.h"
#include "features/updates/update_providers.h"
#include "features/updates/update_settings_card.h"
#include "shared/components/scope/provider_scope.h"
#include "ui/gallery.h"

#include <QVBoxLayout>

using namespace korvella;

namespace {

// Draws the updater's widgets from hand-made states, so what a page shows is fixed by its builder.
// The overlay pages get an UpdateState from galleryUpdateState, adjust it where the phase needs
// more, and pass it to showUpdateState, which sets it on the container's controller before the
// overlay is built. The settings card page takes a fresh container and leaves its state alone.
// Containers stay in a static list, because the widgets hold on to them after the page builder has
// returned.
const char* const kGalleryUpdateNotes = "## [1.5.0] - 2026-12-01\n\n- **Reminders** come with three buttons.\n"
                                        "- The tray shows what is due today.\n- Fixed: quick add kept its text.";

// With notes false the field is std::nullopt rather than an empty string, which gives the pages a
// release without notes.
AppVersionInfo galleryUpdateInfo(bool notes) {
    return AppVersionInfo(
        {.latestVersion = QStringLiteral("1.5.0"),
         .minSupportedVersion = QStringLiteral("1.0.0"),
         .downloadUrl = QStringLiteral("https://updates.example/korvella_1.5.0.deb"),
         .sha256 = QStringLiteral("00"),
         .notes = notes ? std::optional<QString>(QString::fromUtf8(kGalleryUpdateNotes)) : std::nullopt});
}

// The list holds unique_ptrs, so a returned reference stays valid when later pages make the vector
// grow. Theme and scope are set on the window before the caller builds its widgets.
ProviderContainer& galleryUpdateContainer(gallery::Page& page) {
    static std::vector<std::unique_ptr<ProviderContainer>> kept;
    kept.push_back(std::make_unique<ProviderContainer>());
    AppTheme::forBrightness(page.dark ? Brightness::dark : Brightness::light).applyTo(page.canvas->window());
    setProviderScope(page.canvas->window(), *kept.back());
    return *kept.back();
}

void showUpdateState(gallery::Page& page, const UpdateState& state) {
    ProviderContainer& container = galleryUpdateContainer(page);
    // The state goes in first, so the overlay finds its phase already set when it is constructed.
    container.read(updateControllerProvider.notifier()).setState(state);
    new UpdateOverlay(container, page.canvas->window());
}

// Progress and installer path keep their defaults here; the pages whose phase needs them set them
// on the returned value.
UpdateState galleryUpdateState(UpdatePhase phase, bool notes, std::optional<QString> message = std::nullopt) {
    UpdateState state;
    state.phase = phase;
    state.info = galleryUpdateInfo(notes);
    state.message = std::move(message);
    return state;
}

} // namespace

KORVELLA_GALLERY_PAGE(update_banner_available, QSize(720, 560), [](gallery::Page& page) {
    showUpdateState(page, galleryUpdateState(UpdatePhase::available, true));
});

KORVELLA_GALLERY_PAGE(update_banner_message, QSize(720, 300), [](gallery::Page& page) {
    showUpdateState(
        page, galleryUpdateState(UpdatePhase::available, false, QString::fromLatin1(UpdateController::downloadFailed)));
});

KORVELLA_GALLERY_PAGE(update_banner_downloading, QSize(720, 240), [](gallery::Page& page) {
    UpdateState state = galleryUpdateState(UpdatePhase::downloading, true);
    state.progress = 0.42;
    showUpdateState(page, state);
});

KORVELLA_GALLERY_PAGE(update_banner_ready, QSize(720, 300), [](gallery::Page& page) {
    UpdateState state = galleryUpdateState(UpdatePhase::readyToInstall, false);
    state.installerPath = QStringLiteral("/tmp/korvella-update-x/korvella_1.5.0.deb");
    showUpdateState(page, state);
});

KORVELLA_GALLERY_PAGE(update_forced, QSize(720, 640), [](gallery::Page& page) {
    UpdateState state = galleryUpdateState(UpdatePhase::forced, true);
    showUpdateState(page, state);
});

KORVELLA_GALLERY_PAGE(update_settings_card, QSize(560, 260), [](gallery::Page& page) {
    ProviderContainer& container = galleryUpdateContainer(page);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(24, 24, 24, 24);
    column->addWidget(new UpdateSettingsCard(container));
    // The stretch takes the spare height, so the card stays at the top at its own height.
    column->addStretch(1);
});
