#pragma once

#include "features/tags/tag_providers.h"
#include "support/tag_fixtures.h"

#include <memory>

namespace korvella::test {

// The tag list of a container set to `tags` (a fake repository serves them).
inline ProviderOverride tagsFrom(QList<Tag> tags) {
    return tagRepositoryProvider.overrideWithValue(std::make_shared<FakeTagRepository>(std::move(tags)));
}

} // namespace korvella::test
