#pragma once

#include <functional>

namespace korvella {

// The keys a text field hands to the suggestion list it shows: Up, Down and Enter or Tab. The list fills the
// three actions when it starts (and again when it is given another controller); the field calls them.
struct PopupKeyController {
    std::function<void()> previous;
    std::function<void()> next;
    std::function<void()> choose;
};

} // namespace korvella
