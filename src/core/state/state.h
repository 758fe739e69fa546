#pragma once

// The state container. Declare providers once, globally; read them through a
// ProviderContainer (one per window), from builds through Ref:
//
//   inline const auto filterProvider = StateProvider<QString>([](Ref&) { return QString(); });
//   inline const auto tasksProvider = AsyncNotifierProvider<TasksNotifier>();       // AsyncValue<QList<Task>>
//   inline const auto visibleTasksProvider = Provider<QList<Task>>([](Ref& ref) {
//       return filterTasks(ref.watch(tasksProvider).valueOr({}), ref.watch(filterProvider));
//   });
//   inline const auto taskByIdProvider = Provider<std::optional<Task>>::family<QString>(
//       [](Ref& ref, const QString& id) { return findTask(ref.watch(visibleTasksProvider), id); },
//       {.autoDispose = true});
//
//   ProviderContainer c({filterProvider.overrideWithValue("x")});          // overrides: tests, second window
//   c.read(filterProvider.notifier()).setState("urgent");                   // listeners run once, next turn
//   m_sub = watch(c, taskByIdProvider(id), this, [this](const auto& t) { show(t); });  // widget's last member
//   ref.watch(selectionsProvider.select([](const auto& m) { return !m.isEmpty(); }));  // only that part
//
// Kinds: Provider (computed), StateProvider, NotifierProvider<N : Notifier<T>>,
// FutureProvider<T> and AsyncNotifierProvider<N : AsyncNotifier<T>> (both AsyncValue<T>),
// and `Kind::family<Key>(...)` of each. Ref: watch, read, listen, invalidate,
// onDispose, keepAlive, mounted, watchFuture. Container: read, listen, listenSync,
// invalidate, refresh, exists, future (co_await the settled data), flush.
// Everything runs on the container's (UI) thread.

#include "core/state/async_value.h"
#include "core/state/future_provider.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/state/provider_container.h"
#include "core/state/provider_family.h"
#include "core/state/ref.h"
#include "core/state/subscription.h"
#include "core/state/watch.h"
