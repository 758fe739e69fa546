// Gallery pages of the release notes: the view embedded at its two heights, and the "What's new" sheet.
#include "app/app_theme.h"
#include "shared/components/release_notes/release_notes_view.h"
#include "ui/gallery.h"

#include <QVBoxLayout>

using namespace korvella;

namespace {

// Renders one Markdown text in the embedded view and in the sheet, after the window has been given
// the page's light or dark theme. The text mixes two heading levels, bold, italics, bullets, a
// numbered list and a link, so a change to one of these shows on both pages.
const char* const kGalleryReleaseNotes = R"(

## 1.4.2

A smaller release with fixes people asked for.

- **Faster start**: the task lists show what was cached while the server answers.
- The tray icon follows the sync state again.
- *Quick add* understands "every other week".

### Fixed

1. Reminders of repeating tasks no longer fire twice.
2. Long project names are cut with an ellipsis in the sidebar.

Read the full [changelog](https://example.com/changelog) for everything else.

## 1.4.1

- Notes keep their scroll position when the window is resized.
- Dark mode draws the calendar grid lines in the divider colour.

)";

void releaseNotesTheme(gallery::Page& page) {
    AppTheme::forBrightness(page.dark ? Brightness::dark : Brightness::light).applyTo(page.canvas->window());
}

} // namespace

KORVELLA_GALLERY_PAGE(release_notes_view, QSize(520, 520), [](gallery::Page& page) {
    releaseNotesTheme(page);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);
    // Both views get the same 280, one with the long notes and one with a single bullet, to
    // compare text that exceeds the height with text that does not.
    column->addWidget(new ReleaseNotesView(QString::fromUtf8(kGalleryReleaseNotes), 280));
    column->addWidget(new ReleaseNotesView(QStringLiteral("- One short change."), 280));
    column->addStretch(1);
});

KORVELLA_GALLERY_PAGE(release_notes_sheet, QSize(720, 760), [](gallery::Page& page) {
    releaseNotesTheme(page);
    // The version passed matches the first heading of the notes.
    showWhatsNewSheet(page.canvas, QString::fromUtf8(kGalleryReleaseNotes), std::nullopt, QStringLiteral("1.4.2"));
});
