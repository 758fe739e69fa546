#pragma once

#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <optional>
#include <type_traits>
#include <variant>

namespace korvella::test {

// runSync for a destructor (a rig waiting for its writes before its folder goes): a task that fails or does not
// finish in time fails the running test, with its reason, and nothing is thrown. An exception leaving a destructor
// ends the whole test process, so the test's own failures and every later test's result would never be reported.
// Gives the task's value, or nothing when it failed.
template <typename T>
auto settleSync(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(10)) noexcept
    -> std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> {
    try {
        if constexpr (std::is_void_v<T>) {
            runSync(std::move(task), timeout);
            return std::monostate{};
        } else {
            return runSync(std::move(task), timeout);
        }
    } catch (const std::exception& error) {
        ADD_FAILURE() << "settling before teardown: " << error.what();
    } catch (...) {
        ADD_FAILURE() << "settling before teardown: a non-standard exception";
    }
    return std::nullopt;
}

} // namespace korvella::test
