// Entry point. The start-up sequence replaces this plain window.
#include "shared/components/theme/bundled_fonts.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvella"));
    QApplication::setOrganizationName(QStringLiteral("Korvella"));
    korvella::registerBundledFonts();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Korvella"));
    window.setMinimumSize(400, 300);
    window.resize(1200, 800);
    window.show();
    return QApplication::exec();
}
