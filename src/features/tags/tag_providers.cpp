#include "features/tags/tag_providers.h"

#include "core/async/cancelled_error.h"
#include "core/log/log.h"

namespace korvella {

QCoro::Task<QList<Tag>> TagsNotifier::build(Ref& ref) {
    m_repository = ref.watch(tagRepositoryProvider);
    auto keep = shared_from_this();
    auto repository = m_repository;
    auto loading = repository->getTags(ref.cancelToken());
    QList<Tag> tags = co_await loading;
    co_return tags;
}

QCoro::Task<bool> TagsNotifier::silentRefresh() {
    auto keep = shared_from_this();
    auto repository = m_repository;
    if (!repository || !mounted()) {
        // Not built yet: the first read is the build's.
        co_return false;
    }
    QList<Tag> fetched;
    try {
        auto loading = repository->getTags(requestToken());
        fetched = co_await loading;
    } catch (const CancelledError&) {
        co_return false;
    } catch (const std::exception& error) {
        logError(QStringLiteral("[TagsNotifier]"), QStringLiteral("Silent refresh failed"), error);
        co_return false;
    }
    if (!mounted())
        co_return false;
    const QList<Tag>* current = state().valuePtr();
    if (!current || *current != fetched || state().isLoading() || state().hasError())
        setState(AsyncValue<QList<Tag>>::data(std::move(fetched)));
    co_return true;
}

void TagsNotifier::appendTag(const Tag& tag) {
    QList<Tag> next = currentList();
    for (const Tag& listed : next)
        if (listed.id() == tag.id())
            return;
    next.append(tag);
    setState(AsyncValue<QList<Tag>>::data(std::move(next)));
}

QList<Tag> TagsNotifier::currentList() const {
    if (!mounted())
        return {};
    const QList<Tag>* list = state().valuePtr();
    return list ? *list : QList<Tag>{};
}

QList<Tag> tagsOfIds(const QList<Tag>& tags, const QStringList& ids) {
    QList<Tag> out;
    if (ids.isEmpty())
        return out;
    const QSet<QString> wanted(ids.begin(), ids.end());
    for (const Tag& tag : tags)
        if (wanted.contains(tag.id()))
            out << tag;
    return out;
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<TagRepository>> tagRepositoryProvider =
    Provider<std::shared_ptr<TagRepository>>([](Ref& ref) {
        return std::make_shared<TagRepository>(ref.watch(apiClientProvider), ref.watch(entityCacheProvider),
                                               ref.watch(connectivityServiceProvider));
    });

extern const AsyncNotifierProvider<TagsNotifier> tagsProvider =
    AsyncNotifierProvider<TagsNotifier>(ProviderOptions{.name = "tagsProvider"});

extern const ProviderFamily<Provider<QList<Tag>>, QString> entityTagsFromCacheProvider =
    Provider<QList<Tag>>::family<QString>(
        [](Ref& ref, const QString& taskId) {
            const QStringList ids = ref.watch(cachedEntityTagIdsProvider({QStringLiteral("task"), taskId}));
            if (ids.isEmpty())
                return QList<Tag>{};
            const QList<Tag>* tags = ref.watch(tagsProvider).valuePtr();
            return tags ? tagsOfIds(*tags, ids) : QList<Tag>{};
        },
        {.autoDispose = true});

} // namespace korvella
