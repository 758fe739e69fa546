#pragma once

class QWidget;

namespace korvella {

// The dynamic property that makes a widget count as a text input for the window's single-key shortcuts: a
// view that takes typing without being a line or text edit (the block editor) sets it to true on itself.
inline constexpr char textInputProperty[] = "korvellaTextInput";

// Marks `widget` (and so everything inside it) as a text input.
void markAsTextInput(QWidget* widget, bool on = true);

// True for an editable line edit, plain-text or rich-text edit, or a widget marked with textInputProperty.
bool isTextInput(const QWidget* widget);

// True while the keyboard focus is in a text input: the focused widget or one of its ancestors is one. False
// with no focus at all or with the focus on `ownNode`, the widget that carries the single-key shortcuts.
bool isTextInputFocused(const QWidget* ownNode = nullptr);

} // namespace korvella
