#pragma once

#include "core/async/on_worker.h"

#include <QList>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace korvella {

namespace map_in_slices_detail {
// The items must outlive the returned task: the slices read them where they lie.
template <typename Out, typename In, typename Map>
QCoro::Task<QList<Out>> mapAll(const std::vector<In>* held, Map map, std::size_t minItems) {
    const std::vector<In>& items = *held;
    const auto mapRange = [](const std::vector<In>& all, const Map& mapOne, std::size_t from, std::size_t to) {
        QList<Out> out;
        out.reserve(static_cast<qsizetype>(to - from));
        for (std::size_t i = from; i < to; ++i) {
            if (std::optional<Out> mapped = mapOne(all[i], static_cast<qsizetype>(i)))
                out.append(std::move(*mapped));
        }
        return out;
    };
    if (items.size() < std::max<std::size_t>(minItems, 1)) {
        co_return mapRange(items, map, 0, items.size());
    }
    // More slices than this only queue behind each other and the allocator.
    constexpr std::size_t kMostSlices = 4;
    const std::size_t count = items.size();
    const std::size_t workers = static_cast<std::size_t>(std::max(1, QThread::idealThreadCount() - 1));
    const std::size_t slices =
        std::clamp<std::size_t>(std::min(workers, kMostSlices), 1, std::max<std::size_t>(1, count * 2 / minItems));
    // Every slice has ended before this task does.
    const std::vector<In>* all = held;
    std::vector<QCoro::Task<QList<Out>>> running;
    running.reserve(slices);
    for (std::size_t s = 0; s < slices; ++s) {
        const std::size_t from = count * s / slices;
        const std::size_t to = count * (s + 1) / slices;
        running.push_back(onWorker([all, map, from, to, mapRange] { return mapRange(*all, map, from, to); }));
    }
    QList<Out> out;
    out.reserve(static_cast<qsizetype>(count));
    std::exception_ptr first;
    for (QCoro::Task<QList<Out>>& slice : running) {
        try {
            QList<Out> part = co_await slice;
            out.append(std::move(part));
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
    co_return out;
}
} // namespace map_in_slices_detail

// Maps `items` in order: here when there are fewer than `minItems`, else on workers in a few slices side by side,
// since one long list decoded on one worker is what a large account's start waits for. `map(item, index)` runs on
// any thread and touches nothing shared; it returns none for an item it leaves out, and what it throws fails the
// whole map: the first failure by position is rethrown as it was thrown, once every slice has ended. The items come
// back with the results, for a caller that keeps them too.
template <typename Out, typename In, typename Map>
QCoro::Task<std::pair<QList<Out>, std::vector<In>>> mapInSlicesKeeping(std::vector<In> items, Map map,
                                                                       std::size_t minItems) {
    QCoro::Task<QList<Out>> mapping = map_in_slices_detail::mapAll<Out>(&items, std::move(map), minItems);
    QList<Out> out = co_await mapping;
    co_return std::pair{std::move(out), std::move(items)};
}

// The same over items shared with their holder, read where they lie and kept until every slice has ended.
template <typename Out, typename In, typename Map>
QCoro::Task<QList<Out>> mapInSlices(std::shared_ptr<const std::vector<In>> items, Map map, std::size_t minItems) {
    QCoro::Task<QList<Out>> mapping = map_in_slices_detail::mapAll<Out>(items.get(), std::move(map), minItems);
    QList<Out> out = co_await mapping;
    co_return out;
}

// The same for a caller that needs only the results; the items are let go on a worker.
template <typename Out, typename In, typename Map>
QCoro::Task<QList<Out>> mapInSlices(std::vector<In> items, Map map, std::size_t minItems) {
    const bool onWorkers = items.size() >= minItems;
    QCoro::Task<std::pair<QList<Out>, std::vector<In>>> mapping =
        mapInSlicesKeeping<Out>(std::move(items), std::move(map), minItems);
    std::pair<QList<Out>, std::vector<In>> mapped = co_await mapping;
    if (onWorkers)
        (void)QtConcurrent::run([rest = std::move(mapped.second)] {});
    co_return std::move(mapped.first);
}

} // namespace korvella
