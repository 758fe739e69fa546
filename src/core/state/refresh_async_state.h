#pragma once

#include "core/async/cancelled_error.h"
#include "core/state/async_value.h"

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace korvella {

// A notifier's load: loading, then the fetched value or the error, each carrying the value the state before it
// held. `fetch(repository, token)` gives the awaitable; a cancelled load changes nothing, nor does one whose
// notifier went away meanwhile.
template <class N, class RepositoryProvider, class Fetch>
QCoro::Task<> refreshAsyncState(N& notifier, const RepositoryProvider& repositoryProvider, Fetch fetch) {
    using Value = std::remove_cvref_t<decltype(notifier.state())>;
    notifier.setState(Value::loading().withPrevious(notifier.state()));
    std::exception_ptr failure;
    std::optional<typename Value::ValueType> fetched;
    try {
        auto repository = notifier.ref().read(repositoryProvider);
        auto loading = fetch(*repository, notifier.requestToken());
        fetched.emplace(co_await loading);
    } catch (const CancelledError&) {
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!notifier.mounted())
        co_return;
    if (failure)
        notifier.setState(Value::error(failure).withPrevious(notifier.state()));
    else
        notifier.setState(Value::data(std::move(*fetched)));
}

} // namespace korvella
