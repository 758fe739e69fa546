#pragma once

#include <any>
#include <utility>

namespace korvella {

// What a drag carries: one value of any copyable type, read back by the type it was made with, so a target asks
// for the kind it takes (a task, a note, a bar destination) and ignores every other kind.
class DragPayload {
public:
    DragPayload() = default;

    template <class T> static DragPayload of(T value) {
        DragPayload payload;
        payload.m_value = std::move(value);
        return payload;
    }

    // The value when it is a T, else nullptr.
    template <class T> const T* as() const { return std::any_cast<T>(&m_value); }
    bool isEmpty() const { return !m_value.has_value(); }

private:
    std::any m_value;
};

} // namespace korvella
