// Gallery pages of the in-app help: the Help Center, a guide with its table of contents, the connection guide with
// its code blocks (one just copied) and the page of an unknown guide.
#include "app/app_theme.h"
#include "features/help/help_guides.h"
#include "features/help/help_pages.h"
#include "features/help/help_views.h"
#include "support/manual_timers.h"
#include "support/shell_fakes.h"
#include "ui/gallery.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace korvella;

namespace {

void showHelpPage(gallery::Page& page, QWidget* content) {
    AppTheme::forBrightness(page.dark ? Brightness::dark : Brightness::light).applyTo(page.canvas->window());
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

// Navigation and timers the pages keep for the life of the gallery run.
test::RecordingNavigator& helpGalleryNavigator() {
    static test::RecordingNavigator navigator;
    return navigator;
}
ManualTimers& helpGalleryTimers() {
    static ManualTimers timers;
    return timers;
}

} // namespace

KORVELLA_GALLERY_PAGE(help_center, QSize(760, 1100), [](gallery::Page& page) {
    showHelpPage(page, new HelpCenterPage(helpGuides(), &helpGalleryNavigator()));
});

KORVELLA_GALLERY_PAGE(help_guide_tasks, QSize(760, 1100), [](gallery::Page& page) {
    showHelpPage(page,
                 new GuidePage(helpGuides(), QStringLiteral("tasks"), &helpGalleryNavigator(), helpGalleryTimers()));
});

KORVELLA_GALLERY_PAGE(help_guide_tasks_scrolled, QSize(760, 900), [](gallery::Page& page) {
    auto* guide = new GuidePage(helpGuides(), QStringLiteral("tasks"), &helpGalleryNavigator(), helpGalleryTimers());
    showHelpPage(page, guide);
    page.advance(std::chrono::milliseconds(50));
    guide->revealSection(8);
    page.advance(std::chrono::milliseconds(400));
});

KORVELLA_GALLERY_PAGE(help_guide_connection, QSize(760, 1300), [](gallery::Page& page) {
    auto* guide =
        new GuidePage(helpGuides(), QStringLiteral("mcp-server"), &helpGalleryNavigator(), helpGalleryTimers());
    showHelpPage(page, guide);
    page.advance(std::chrono::milliseconds(50));
    if (auto* block = guide->findChild<GuideCodeBlockView*>())
        block->copy();
    guide->revealSection(4);
    page.advance(std::chrono::milliseconds(400));
});

KORVELLA_GALLERY_PAGE(help_guide_missing, QSize(600, 320), [](gallery::Page& page) {
    showHelpPage(page,
                 new GuidePage(helpGuides(), QStringLiteral("Tasks"), &helpGalleryNavigator(), helpGalleryTimers()));
});
