// Gallery pages of the export and import dialogs: at rest, with an error, and with a long file name.
#include "app/app_theme.h"
#include "core/state/provider_container.h"
#include "features/data_portability/data_portability_dialogs.h"
#include "shared/components/overlay/overlay_host.h"
#include "ui/gallery.h"

#include <memory>
#include <vector>

using namespace korvella;

namespace {

// Each dialog page gets a fresh container, kept because the dialog goes on using it after the
// builder returns. The dialogs take it as an argument, so no scope is set here.
ProviderContainer& dataPortabilityGalleryContainer() {
    static std::vector<std::unique_ptr<ProviderContainer>> kept;
    kept.push_back(std::make_unique<ProviderContainer>());
    return *kept.back();
}

// Called first by each page, so that a dialog is built and shown in a window that already has its
// colours.
void dataPortabilityGalleryTheme(gallery::Page& page) {
    AppTheme::forBrightness(page.dark ? Brightness::dark : Brightness::light).applyTo(page.canvas->window());
}

} // namespace

KORVELLA_GALLERY_PAGE(data_export_dialog, QSize(560, 360), [](gallery::Page& page) {
    dataPortabilityGalleryTheme(page);
    openExportDataDialog(page.canvas, dataPortabilityGalleryContainer());
    page.advance(std::chrono::milliseconds(400));
});

KORVELLA_GALLERY_PAGE(data_import_dialog, QSize(560, 420), [](gallery::Page& page) {
    dataPortabilityGalleryTheme(page);
    openImportDataDialog(page.canvas, dataPortabilityGalleryContainer());
    page.advance(std::chrono::milliseconds(400));
});

KORVELLA_GALLERY_PAGE(data_import_dialog_error, QSize(560, 460), [](gallery::Page& page) {
    dataPortabilityGalleryTheme(page);
    // Built by hand instead of through openImportDataDialog(), because the page needs the dialog
    // itself to choose a file and start the import.
    auto* dialog = new ImportDataDialog(dataPortabilityGalleryContainer(), [] {});
    dialog->setChosenFile(
        QStringLiteral("/home/someone/korvella-export-2026-03-05-with-a-very-long-name-that-does-not-fit.json"));
    dialog->importData(); // reads no such file: the error box shows
    // Shown only after the import was started, so the dialog comes up with the chosen file already
    // set.
    OverlayHost::of(page.canvas)->showDialog(dialog);
    page.advance(std::chrono::milliseconds(400));
});
