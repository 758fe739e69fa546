#include "app/shell/first_frame_probe.h"

#include "core/log/log.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace korvella {

void noteMainFramePainted() {
    static bool noted = false;
    if (noted)
        return;
    noted = true;
    if (!QCoreApplication::arguments().contains(QStringLiteral("--exit-after-main-frame")))
        return;
    logLine(QStringLiteral("[BOOT] main frame painted"));
    // After the frame, so the paint that brought us here is on screen.
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("VmHWM:"))
                    std::fprintf(stderr, "first-frame rss_kb=%s\n",
                                 line.mid(6).trimmed().split(' ').first().constData());
            }
        }
        QCoreApplication::quit();
    });
}

} // namespace korvella
