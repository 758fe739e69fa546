#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "data/repositories/tag_repository.h"
#include "data/session/session_providers.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <variant>

namespace korvella {

class ProviderContainer;

// The tag repository over the main client.
inline const auto tagRepositoryProvider = Provider<std::shared_ptr<TagRepository>>(
    [](Ref& ref) { return std::make_shared<TagRepository>(ref.watch(apiClientProvider)); });

// Tag writes that keep the entity-tag cache in step with the server. Owned by the container; a write that
// resumes after its container went unwinds with a CancelledError.
class TagMutationsNotifier : public Notifier<std::monostate> {
public:
    std::monostate build(Ref&) override { return {}; }

    // Shows the task's new tags at once; a write queued offline keeps them, any other failure
    // puts the previous entry back (or removes it when there was none) and is thrown on.
    QCoro::Task<> setTaskTags(QString taskId, QStringList tagIds);
};

inline const auto tagMutationsProvider =
    NotifierProvider<TagMutationsNotifier>(ProviderOptions{.name = "tagMutations"});

} // namespace korvella
