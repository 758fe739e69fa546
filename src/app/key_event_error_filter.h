#pragma once

#include <QString>

namespace korvella {

// Whether a reported framework message is the stale pressed-key report (a key-down for a physical key the
// keyboard state already holds as pressed), which is dropped.
bool isStalePressedKeyReport(const QString& text);

// Puts a filter in front of the toolkit's message handler that drops the stale pressed-key report and
// passes every other message on to the handler that was there before.
void installKeyEventErrorFilter();

} // namespace korvella
