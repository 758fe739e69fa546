// Renders every gallery page (see gallery.h) in light and dark into PNG files.
//
//     korvella_gallery <out> [filter] [--width=N] [--check-wrap]
//
// --width=N renders each page N pixels wide (its own height kept) into <name>-wN-<theme>.png, to see how the
// views wrap in a narrow or a wide window. --check-wrap lists every shown text whose height is less than its
// text needs at the width it got (a wrapped label cut after its first lines) and fails when there is one; texts of
// a page too short for its content are listed apart, as the page's fault.
#include "shared/components/animation/frame_scheduler.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/bundled_fonts.h"
#include "shared/components/theme/theme.h"
#include "ui/gallery.h"

#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QPainter>
#include <QStringList>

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

struct RenderOptions {
    int width = 0; // 0: the page's own width
    bool checkWrap = false;
};

// Leaf widgets that wrap their text for a width but got less height than that width needs. A page whose own
// layout needs more height than the page has squeezes everything in it: its texts are marked and not counted.
int reportCutTexts(const QWidget& window, const QWidget& canvas, const QString& page) {
    const QLayout* own = canvas.layout();
    const int needs =
        own ? (own->hasHeightForWidth() ? own->totalHeightForWidth(canvas.width()) : own->totalMinimumSize().height())
            : 0;
    const bool overflows = needs > canvas.height();
    int cut = 0;
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        // Collapsed groups and clipped rows show nothing of themselves.
        if (!w->isVisibleTo(&window) || !w->hasHeightForWidth() || w->layout() || w->visibleRegion().isEmpty())
            continue;
        const int needed = w->heightForWidth(w->width());
        if (needed <= w->height())
            continue;
        QString text = w->property("text").toString();
        if (text.isEmpty())
            text = w->accessibleName();
        std::printf("%s %s: %s \"%s\" is %d high at width %d, needs %d\n", overflows ? "SQUEEZED" : "CUT",
                    qPrintable(page), w->metaObject()->className(), qPrintable(text.left(60)), w->height(), w->width(),
                    needed);
        cut += overflows ? 0 : 1;
    }
    if (overflows)
        std::printf("OVERFLOW %s: its content needs %d of %d pixels\n", qPrintable(page), needs, canvas.height());
    return cut;
}

bool renderPage(const PageSpec& spec, bool dark, const QString& outDir, const RenderOptions& options) {
    QWidget window;
    window.resize(options.width > 0 ? QSize(options.width, spec.size.height()) : spec.size);
    Theme::install(&window, dark ? Theme::dark() : Theme::light());
    auto* canvas = new Canvas(&window);
    canvas->setGeometry(window.rect());
    window.show();
    Page page{canvas, dark};
    spec.build(page);
    page.advance(std::chrono::milliseconds(600));
    const QString size = options.width > 0 ? QStringLiteral("-w%1").arg(options.width) : QString();
    const QString path = QStringLiteral("%1/%2%3-%4.png").arg(outDir, spec.name, size, dark ? "dark" : "light");
    bool ok = window.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    if (options.checkWrap && reportCutTexts(window, *canvas, spec.name + size + (dark ? "-dark" : "-light")) > 0)
        ok = false;
    return ok;
}

} // namespace
} // namespace korvella::gallery

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "1");
    QApplication app(argc, argv);
    QStringList positional;
    korvella::gallery::RenderOptions options;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--width=")))
            options.width = arg.mid(8).toInt();
        else if (arg == QLatin1String("--check-wrap"))
            options.checkWrap = true;
        else
            positional << arg;
    }
    if (positional.isEmpty()) {
        std::fprintf(stderr, "usage: %s <output-folder> [page-name-filter] [--width=N] [--check-wrap]\n", argv[0]);
        return 2;
    }
    const QString outDir = positional.first();
    const QString filter = positional.value(1);
    QDir().mkpath(outDir);
    korvella::registerBundledFonts();
    korvella::FrameScheduler::instance().setManualTime(true);

    int failures = 0;
    for (const auto& spec : korvella::gallery::registry()) {
        if (!filter.isEmpty() && !spec.name.contains(filter))
            continue;
        for (bool dark : {false, true})
            failures += korvella::gallery::renderPage(spec, dark, outDir, options) ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
