#pragma once

#include <optional>
#include <type_traits>

namespace korvella {

// Empties a notifier whose state is optional (the toast, level-up and celebration notices, ...).
template <class N>
requires requires(N& n) {
    n.setState(std::nullopt);
}
void clearNullableState(N& notifier) {
    notifier.setState(std::nullopt);
}

} // namespace korvella
