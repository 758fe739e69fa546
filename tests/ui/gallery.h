#pragma once

// The component gallery renders every registered page in the light and the dark theme into
// <out>/<name>-light.png and <out>/<name>-dark.png:
//
//     build/ci/bin/korvella_gallery /tmp/gallery [name-filter]
//
// To add components, put a file tests/ui/gallery_<area>.cpp next to this one (the gallery target picks
// up every tests/ui/gallery*.cpp; ui_tests leaves them out) and register pages in it:
//
//     #include "ui/gallery.h"
//     KORVELLA_GALLERY_PAGE(list_rows, QSize(480, 320), [](korvella::gallery::Page& page) {
//         auto* row = new MyRow(page.canvas);
//         ...lay out inside page.canvas (it already has the theme installed and paints its background)...
//     });
//
// A page's builder runs once per theme on a fresh canvas inside a top-level window of the given size.
// Overlays go through korvella::OverlayHost::of(page.canvas). Time stands still (the frame scheduler
// runs on manual time); call page.advance(ms) to move animations on before the picture is taken.

#include <QSize>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <vector>

namespace korvella::gallery {

struct Page {
    QWidget* canvas = nullptr; // fills the window; theme installed on the window
    bool dark = false;
    void advance(std::chrono::milliseconds ms) const;
};

struct PageSpec {
    QString name;
    QSize size;
    std::function<void(Page&)> build;
};

std::vector<PageSpec>& registry();

struct Registrar {
    Registrar(const char* name, QSize size, std::function<void(Page&)> build) {
        registry().push_back({QString::fromLatin1(name), size, std::move(build)});
    }
};

} // namespace korvella::gallery

#define KORVELLA_GALLERY_PAGE(name, size, ...)                                                                         \
    static const ::korvella::gallery::Registrar galleryPage_##name(#name, size, __VA_ARGS__)
