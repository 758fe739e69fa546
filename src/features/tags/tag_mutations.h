#pragma once

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>

#include "core/state/provider.h"
#include "data/repositories/tag_repository.h"
#include "data/session/session_providers.h"

namespace korvella {

class ProviderContainer;

// The tag repository over the main client.
inline const auto tagRepositoryProvider = Provider<std::shared_ptr<TagRepository>>(
    [](Ref& ref) { return std::make_shared<TagRepository>(ref.watch(apiClientProvider)); });

// Tag writes that keep the entity-tag cache in step with the server.
class TagMutationsNotifier : public std::enable_shared_from_this<TagMutationsNotifier> {
public:
    explicit TagMutationsNotifier(ProviderContainer& container) : m_container(container) {}

    // Shows the task's new tags at once; a write queued offline keeps them, any other failure
    // puts the previous entry back (or removes it when there was none) and is thrown on.
    QCoro::Task<> setTaskTags(QString taskId, QStringList tagIds);

private:
    ProviderContainer& m_container;
};

inline const auto tagMutationsProvider = Provider<std::shared_ptr<TagMutationsNotifier>>(
    [](Ref& ref) { return std::make_shared<TagMutationsNotifier>(ref.container()); });

} // namespace korvella
