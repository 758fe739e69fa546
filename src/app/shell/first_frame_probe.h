#pragma once

namespace korvella {

// The start-up benchmark's probe: with --exit-after-main-frame, the first paint of the signed-in frame prints
// "first-frame rss_kb=<peak resident set>" on standard error and quits. Does nothing otherwise.
void noteMainFramePainted();

} // namespace korvella
