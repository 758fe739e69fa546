// Renders every gallery page (see gallery.h) in light and dark into PNG files.
#include "shared/components/animation/frame_scheduler.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/bundled_fonts.h"
#include "shared/components/theme/theme.h"
#include "ui/gallery.h"

#include <QApplication>
#include <QDir>
#include <QPainter>

#include <cstdio>

namespace korvella::gallery {

std::vector<PageSpec>& registry() {
    static std::vector<PageSpec> pages;
    return pages;
}

void Page::advance(std::chrono::milliseconds ms) const {
    FrameScheduler::instance().advance(ms);
    QCoreApplication::processEvents();
}

namespace {

// The page background, painted from the theme like every view.
class Canvas : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), AppColors::of(this).background);
    }
};

bool renderPage(const PageSpec& spec, bool dark, const QString& outDir) {
    QWidget window;
    window.resize(spec.size);
    Theme::install(&window, dark ? Theme::dark() : Theme::light());
    auto* canvas = new Canvas(&window);
    canvas->setGeometry(window.rect());
    window.show();
    Page page{canvas, dark};
    spec.build(page);
    page.advance(std::chrono::milliseconds(600));
    const QString path = QStringLiteral("%1/%2-%3.png").arg(outDir, spec.name, dark ? "dark" : "light");
    const bool ok = window.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace
} // namespace korvella::gallery

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "1");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output-folder> [page-name-filter]\n", argv[0]);
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    const QString filter = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(outDir);
    korvella::registerBundledFonts();
    korvella::FrameScheduler::instance().setManualTime(true);

    int failures = 0;
    for (const auto& spec : korvella::gallery::registry()) {
        if (!filter.isEmpty() && !spec.name.contains(filter))
            continue;
        for (bool dark : {false, true})
            failures += korvella::gallery::renderPage(spec, dark, outDir) ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
