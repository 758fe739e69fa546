// Entry point: the crash-report client runs the whole start-up and the application.
#include "app/app_start.h"
#include "app/secondary_window_boot.h"
#include "core/async/memory_release.h"
#include "core/platform/crash_reporter.h"

#include <QApplication>

int main(int argc, char** argv) {
    korvella::tuneAllocator();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvella"));
    QApplication::setOrganizationName(QStringLiteral("Korvella"));
    korvella::CrashReporter reporter(korvella::CrashReporter::buildOptions());
    const QStringList arguments = QApplication::arguments();
    return reporter.run([&arguments] {
        // A process the main window started for a secondary window runs that window's start-up instead (it loads
        // the fonts itself, as the main start does once its first reads are under way).
        const korvella::SecondaryWindowProbe probe = korvella::probeSecondaryWindow();
        if (probe.isSecondary())
            return korvella::runSecondaryWindow(*probe.args, *probe.definition, korvella::processWindowHost());
        return korvella::runBoot(arguments);
    });
}
