#pragma once

#include "core/async/single_flight.h"

#include <map>
#include <memory>

namespace korvella {

// A SingleFlight per key: runs of one key while its work is in flight share it, runs of other keys never do (the
// daily note of one day and of another, one user's list and the next user's). Only keys in flight are held.
// Single-threaded, as SingleFlight.
template <typename Key, typename T> class KeyedSingleFlight {
public:
    KeyedSingleFlight() = default;
    KeyedSingleFlight(const KeyedSingleFlight&) = delete;
    KeyedSingleFlight& operator=(const KeyedSingleFlight&) = delete;

    template <typename Start> QCoro::Task<T> run(const Key& key, Start start) {
        // SingleFlight may go while its work runs; here only the finished ones go.
        std::erase_if(m_flights, [](const auto& entry) { return !entry.second->inFlight(); });
        std::unique_ptr<SingleFlight<T>>& flight = m_flights[key];
        if (!flight)
            flight = std::make_unique<SingleFlight<T>>();
        return flight->run(std::move(start));
    }

    bool inFlight(const Key& key) const {
        const auto it = m_flights.find(key);
        return it != m_flights.end() && it->second->inFlight();
    }

private:
    std::map<Key, std::unique_ptr<SingleFlight<T>>> m_flights;
};

} // namespace korvella
