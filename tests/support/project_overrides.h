#pragma once

#include "core/async/cancelled_error.h"
#include "core/state/async_value.h"
#include "core/state/provider_container.h"
#include "features/projects/project_providers.h"

#include <QCoroSignal>
#include <QCoroTask>

#include <functional>
#include <memory>

namespace korvella::test {

template <class T> using ListLoad = std::function<QCoro::Task<QList<T>>(Ref&)>;

// Answers with the state `value` holds: its data, its error, or (loading) nothing until the container goes.
template <class T>
QCoro::Task<QList<T>> answerListWith(AsyncValue<QList<T>> value, std::shared_ptr<CancelToken> cancel) {
    if (value.hasError())
        std::rethrow_exception(value.error());
    if (!value.hasValue()) {
        if (!cancel->isCancelled())
            co_await qCoro(cancel.get(), &CancelToken::cancelled);
        throw CancelledError("a fixed loading list was disposed");
    }
    QList<T> items = value.value();
    co_return items;
}

template <class T> QCoro::Task<CachedListRead<T>> readThrough(ListLoad<T> load, Ref& ref) {
    auto loading = load(ref);
    CachedListRead<T> read;
    read.items = co_await loading;
    read.fromServer = true;
    co_return read;
}

// A list notifier whose loads (the build and every refresh) come from `load` instead of a repository.
template <class Base, class T> class ListFromLoad final : public Base {
public:
    explicit ListFromLoad(ListLoad<T> load)
        : m_load(std::move(load)) {}
    QCoro::Task<QList<T>> build(Ref& ref) override { return m_load(ref); }

protected:
    QCoro::Task<CachedListRead<T>> fetch(std::shared_ptr<CancelToken>) override {
        return readThrough<T>(m_load, this->ref());
    }

private:
    ListLoad<T> m_load;
};

inline ProviderOverride areasLoadedBy(ListLoad<AreaWithProjects> load) {
    return areasWithProjectsProvider.overrideWith(
        [load] { return std::make_shared<ListFromLoad<AreasNotifier, AreaWithProjects>>(load); });
}

inline ProviderOverride projectsLoadedBy(ListLoad<Project> load) {
    return projectsProvider.overrideWith(
        [load] { return std::make_shared<ListFromLoad<ProjectsNotifier, Project>>(load); });
}

// The area tree fixed at `value` (data, error, or loading for good).
inline ProviderOverride areasWithProjectsOverride(AsyncValue<QList<AreaWithProjects>> value) {
    return areasLoadedBy([value](Ref& ref) { return answerListWith<AreaWithProjects>(value, ref.cancelToken()); });
}
inline ProviderOverride areasWithProjectsOverride(QList<AreaWithProjects> areas) {
    return areasWithProjectsOverride(AsyncValue<QList<AreaWithProjects>>::data(std::move(areas)));
}

// The project list fixed at `value`.
inline ProviderOverride projectsOverride(AsyncValue<QList<Project>> value) {
    return projectsLoadedBy([value](Ref& ref) { return answerListWith<Project>(value, ref.cancelToken()); });
}
inline ProviderOverride projectsOverride(QList<Project> projects) {
    return projectsOverride(AsyncValue<QList<Project>>::data(std::move(projects)));
}

} // namespace korvella::test
