#include "support/statistics_screen_rig.h"
#include "ui/gallery.h"

#include <QVBoxLayout>

namespace korvella {
namespace {

using namespace std::chrono_literals;

// The whole page with Orvane on, after its entrance; the rig stays for the gallery's run.
void buildStatisticsScreenPage(gallery::Page& page, bool orvane) {
    auto* rig = new test::StatisticsScreenRig(orvane);
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new StatisticsScreen(rig->container(), &rig->navigator));
    for (int i = 0; i < 8; ++i)
        page.advance(200ms);
}

} // namespace

KORVELLA_GALLERY_PAGE(statistics_screen, QSize(760, 1900),
                      [](gallery::Page& page) { buildStatisticsScreenPage(page, true); });

KORVELLA_GALLERY_PAGE(statistics_screen_orvane_off, QSize(560, 900),
                      [](gallery::Page& page) { buildStatisticsScreenPage(page, false); });

} // namespace korvella
