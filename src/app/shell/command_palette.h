#pragma once

class QWidget;

namespace korvella {

// Opens the command palette as a modal dialog over the 54 % black barrier of `context`'s window; a click
// on the barrier or Escape closes it. Every entry point (Ctrl+K, the search buttons) goes through here.
void openCommandPalette(QWidget* context);

} // namespace korvella
