#pragma once

namespace korvella {

// How an editor sits in its host: `full` fills its space and has the slash menu, the drag handles and find;
// `compact` is a fixed-height box inside a host's layout (the task description); `minimal` is a one-line-like
// field without character shortcuts.
enum class EditorMode { full, compact, minimal };

} // namespace korvella
