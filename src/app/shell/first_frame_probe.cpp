/*
 * Reports how much memory the process uses at a chosen first frame, reading it from the proc file
 * system. One trigger is a call from the frame's painting, the other an event filter on the
 * application that waits for a task row to paint. Both put the report behind a zero timer, so the
 * paint under way finishes before the numbers are read.
 */
#include "app/shell/first_frame_probe.h"

#include "core/log/log.h"
#include "features/tasks/task_row.h"
#include "features/tasks/today_screen.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace korvella {

namespace {

// The number of kB of the first line of `path` starting with `key` ("VmHWM:  1234 kB"); "0" without one.
QByteArray kilobytesOf(const QString& path, const QByteArray& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("0");
    for (const QByteArray& line : file.readAll().split('\n')) {
        // Cutting the key from "VmHWM:  1234 kB" leaves "  1234 kB", trimming gives "1234 kB", and
        // the first word is "1234".
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first();
    }
    return QByteArrayLiteral("0");
}

// After the frame, so the paint that brought us here is on screen.
void reportAndQuitAfterFrame() {
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        // The report comes before quit, so the line is written and flushed while the application
        // is still running.
        reportFirstFrameMemory();
        QCoreApplication::quit();
    });
}

// Sees every event of the application while installed: a paint of a task row inside the Today screen ends it.
class TodayFrameProbe : public QObject {
public:
    TodayFrameProbe(QObject* parent, bool quit)
        : QObject(parent)
        , m_quit(quit) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !qobject_cast<TaskRow*>(watched))
            return false;
        // A task row can sit elsewhere too; such a row climbs to a null parent without meeting the
        // Today screen, and the probe stays installed.
        for (const QWidget* w = static_cast<QWidget*>(watched)->parentWidget(); w; w = w->parentWidget()) {
            if (qobject_cast<const TodayScreen*>(w)) {
                logLine(QStringLiteral("[BOOT] today rows painted"));
                // Removed at once so that further row paints before the deletion do not report
                // again. The object is still inside its own eventFilter, hence deleteLater rather
                // than delete.
                QCoreApplication::instance()->removeEventFilter(this);
                deleteLater();
                if (m_quit)
                    reportAndQuitAfterFrame();
                else
                    QTimer::singleShot(0, QCoreApplication::instance(), [] { reportFirstFrameMemory(); });
                break;
            }
        }
        // False in each case, so the paint still reaches the row.
        return false;
    }

private:
    bool m_quit;
};

} // namespace

void reportFirstFrameMemory() {
    const QByteArray rss = kilobytesOf(QStringLiteral("/proc/self/status"), QByteArrayLiteral("VmHWM:"));
    // The colon is part of the key: it keeps "Pss:" from matching lines such as "Pss_Anon:".
    const QByteArray pss = kilobytesOf(QStringLiteral("/proc/self/smaps_rollup"), QByteArrayLiteral("Pss:"));
    std::fprintf(stderr, "first-frame rss_kb=%s pss_kb=%s\n", rss.constData(), pss.constData());
    std::fflush(stderr);
}

void noteMainFramePainted() {
    static bool noted = false;
    if (noted)
        return;
    // Set before the flag is looked up, so the arguments are searched once and later paints cost a
    // single test.
    noted = true;
    if (!QCoreApplication::arguments().contains(QStringLiteral("--exit-after-main-frame")))
        return;
    logLine(QStringLiteral("[BOOT] main frame painted"));
    reportAndQuitAfterFrame();
}

void installTodayFrameProbe(const QStringList& arguments) {
    const bool quit = arguments.contains(QStringLiteral("--exit-after-today-frame"));
    if (!quit && !arguments.contains(QStringLiteral("--report-today-frame")))
        return;
    QCoreApplication* app = QCoreApplication::instance();
    // The application is the probe's parent and deletes it if no such row is ever painted. It must
    // exist before this call. With both flags given, the exit flag wins.
    app->installEventFilter(new TodayFrameProbe(app, quit));
}

} // namespace korvella
