#pragma once
// Type-erased record operations, so one table of cases can cover many record types.

#include "core/json/read_error.h"

#include <string>
#include <string_view>

namespace korvella::testing {

struct RecordOps {
    // Reads the text and writes the record back as JSON text.
    std::string (*rewrite)(std::string_view text);
    // Reads both texts; true when the records are equal and hash alike.
    bool (*sameRecord)(std::string_view a, std::string_view b);
    // The reader's error text, or "read" when the text reads.
    std::string (*readError)(std::string_view text);
};

template <typename R> RecordOps opsFor() {
    return {
        [](std::string_view text) { return R::fromJsonText(text).toJsonText(); },
        [](std::string_view a, std::string_view b) {
            const R ra = R::fromJsonText(a);
            const R rb = R::fromJsonText(b);
            return ra == rb && ra.hashCode() == rb.hashCode();
        },
        [](std::string_view text) -> std::string {
            try {
                R::fromJsonText(text);
            } catch (const ReadError& error) {
                return error.what();
            }
            return "read";
        },
    };
}

} // namespace korvella::testing
