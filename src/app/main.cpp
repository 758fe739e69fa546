// Entry point: the crash-report client runs the whole start-up and the application.
#include "app/app_start.h"
#include "core/platform/crash_reporter.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvella"));
    QApplication::setOrganizationName(QStringLiteral("Korvella"));
    korvella::CrashReporter reporter(korvella::CrashReporter::buildOptions());
    const QStringList arguments = QApplication::arguments();
    return reporter.run([&arguments] { return korvella::runBoot(arguments); });
}
