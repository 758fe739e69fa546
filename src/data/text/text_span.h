#pragma once

namespace korvella {

// A stretch of a text in UTF-16 code units: [start, end).
struct TextSpan {
    int start = 0;
    int end = 0;

    friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

} // namespace korvella
