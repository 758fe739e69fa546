/*
 * Follows log lines from logLine and logError to the registered sinks. A sink stays registered as
 * long as its handle does, and the tests move, drop and remove handles, also while a line is being
 * delivered. Other cases have a sink throw or log a line itself, and the last checks that
 * BreadcrumbBuffer holds only the newest lines.
 */
#include "core/log/log.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

using korvella::logError;
using korvella::logLine;
using korvella::test::ScopedLogCapture;
using ::testing::ElementsAre;

TEST(Log, ErrorLinesJoinSourceWhatAndErrorText) {
    ScopedLogCapture log;
    logError(QStringLiteral("[Sync]"), QStringLiteral("Failed to persist alerted overdue keys"),
             std::runtime_error("disk full"));
    logError(QStringLiteral("TimezoneService:"), QStringLiteral("native detection failed"),
             std::make_exception_ptr(std::logic_error("no zone")));
    // The pointer holds an int, which has no what() to quote, so the line ends in "unknown error".
    logError(QStringLiteral("[X]"), QStringLiteral("odd"), std::make_exception_ptr(7));
    EXPECT_THAT(log.lines(), ElementsAre(QStringLiteral("[Sync] Failed to persist alerted overdue keys: disk full"),
                                         QStringLiteral("TimezoneService: native detection failed: no zone"),
                                         QStringLiteral("[X] odd: unknown error")));
}

TEST(Log, ARemovedSinkIsNeverCalledAgain) {
    QStringList seen;
    auto handle = korvella::addLogSink([&](const QString& line) { seen.append(line); });
    logLine(QStringLiteral("[A] one"));
    // The registration travels with the move: line two still arrives although the first handle now
    // reports itself inactive.
    korvella::LogSinkHandle moved = std::move(handle);
    EXPECT_FALSE(handle.isActive());
    logLine(QStringLiteral("[A] two"));
    moved.remove();
    logLine(QStringLiteral("[A] three"));
    {
        // The handle dies at the end of this block and takes its sink with it, so line four is not
        // seen.
        auto scoped = korvella::addLogSink([&](const QString& line) { seen.append(line); });
    }
    logLine(QStringLiteral("[A] four"));
    EXPECT_THAT(seen, ElementsAre(QStringLiteral("[A] one"), QStringLiteral("[A] two")));
}

TEST(Log, ASinkMayLogAndAThrowingSinkDoesNotStopTheOthers) {
    ScopedLogCapture log;
    auto thrower = korvella::addLogSink([](const QString&) { throw std::runtime_error("sink down"); });
    bool inner = false;
    auto echo = korvella::addLogSink([&](const QString& line) {
        if (!inner && line == QStringLiteral("[A] outer")) {
            // Set before the nested call, so this sink logs at most one line of its own even if
            // that line is delivered back to it.
            inner = true;
            logLine(QStringLiteral("[A] inner"));
        }
    });
    logLine(QStringLiteral("[A] outer"));
    EXPECT_THAT(log.lines(), ElementsAre(QStringLiteral("[A] outer"), QStringLiteral("[A] inner")));
}

TEST(Log, SinksMayRemoveSinksWhileALineIsDelivered) {
    ScopedLogCapture log;
    QStringList seen;
    // Both handles are declared empty first, so that the sink below can capture them by reference
    // before they are assigned.
    korvella::LogSinkHandle later;
    korvella::LogSinkHandle self;
    self = korvella::addLogSink([&, tag = QStringLiteral("self")](const QString& line) {
        self.remove();
        // This sink has not yet received the current line, and removing it now must keep that line
        // from it: seen gets no "later" entry at all.
        later.remove();
        seen.append(tag + QLatin1Char(' ') + line); // the running sink's captures are still alive
    });
    later = korvella::addLogSink([&](const QString& line) { seen.append(QStringLiteral("later ") + line); });
    logLine(QStringLiteral("[A] one"));
    logLine(QStringLiteral("[A] two"));
    EXPECT_THAT(seen, ElementsAre(QStringLiteral("self [A] one")));
    EXPECT_THAT(log.lines(), ElementsAre(QStringLiteral("[A] one"), QStringLiteral("[A] two")));
}

TEST(BreadcrumbBuffer, KeepsTheLastLinesOldestFirst) {
    // The buffer collects lines just by existing; nothing below passes them to it. With room for
    // three, the five lines logged leave 3, 4 and 5.
    korvella::BreadcrumbBuffer crumbs(3);
    for (int i = 1; i <= 5; ++i) {
        logLine(QStringLiteral("[T] %1").arg(i));
    }
    EXPECT_THAT(crumbs.lines(), ElementsAre(QStringLiteral("[T] 3"), QStringLiteral("[T] 4"), QStringLiteral("[T] 5")));
    crumbs.clear();
    EXPECT_TRUE(crumbs.lines().isEmpty());
}
