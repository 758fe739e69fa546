#pragma once

#include <QStringList>

namespace korvella {

// The start-up benchmark's probes. Each prints "first-frame rss_kb=<peak resident set> pss_kb=<proportional set>" on
// standard error after the frame it waits for and quits; without its flag it does nothing.

// The memory line itself, read from /proc/self/status and /proc/self/smaps_rollup.
void reportFirstFrameMemory();

// With --exit-after-main-frame: the first paint of the signed-in frame.
void noteMainFramePainted();

// With --exit-after-today-frame: the first paint of a task row on the Today screen. Start-up calls it once; it
// watches paint events only when the flag is given, and stops watching at the first such row. With
// --report-today-frame it prints the line at that frame and goes on running.
void installTodayFrameProbe(const QStringList& arguments);

} // namespace korvella
