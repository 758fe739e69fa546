#pragma once

#include "core/state/future_provider.h"
#include "core/state/provider_container.h"
#include "features/filters/filter_providers.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <memory>

namespace korvella::test {

// The saved filters held at a fixed state: its data, its error, or loading for as long as the test runs.
class FixedPinnedFilters : public PinnedFiltersNotifier {
public:
    explicit FixedPinnedFilters(AsyncValue<QList<PinnedFilter>> value)
        : m_value(std::move(value)) {}
    QCoro::Task<QList<PinnedFilter>> build(Ref&) override {
        auto keep = shared_from_this();
        if (m_value.hasError())
            std::rethrow_exception(m_value.error());
        if (!m_value.hasValue()) {
            auto never = m_pending.future();
            co_await never;
        }
        co_return m_value.valueOr({});
    }

private:
    AsyncValue<QList<PinnedFilter>> m_value;
    QPromise<void> m_pending;
};

inline ProviderOverride pinnedFiltersOverride(AsyncValue<QList<PinnedFilter>> value) {
    return pinnedFiltersProvider.overrideWith(
        [value = std::move(value)] { return std::make_shared<FixedPinnedFilters>(value); });
}

} // namespace korvella::test
