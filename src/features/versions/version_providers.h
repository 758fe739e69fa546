#pragma once

#include "core/state/future_provider.h"
#include "core/state/provider_family.h"
#include "data/models/entity_version.h"

#include <QList>
#include <QString>

#include <cstddef>

namespace korvella {

// A record whose version list is asked for.
struct VersionHistoryKey {
    VersionEntityType entityType = VersionEntityType::note;
    QString entityId;
    friend bool operator==(const VersionHistoryKey&, const VersionHistoryKey&) = default;
    // "(VersionEntityType.task, t1)"
    QString toString() const;
};
std::size_t qHash(const VersionHistoryKey& key, std::size_t seed = 0) noexcept;

// One version of one record: the record's id and the version's id.
struct VersionDetailKey {
    QString entityId;
    QString versionId;
    friend bool operator==(const VersionDetailKey&, const VersionDetailKey&) = default;
    // "(t1, v1)"
    QString toString() const;
};
std::size_t qHash(const VersionDetailKey& key, std::size_t seed = 0) noexcept;

// A task's or a note's versions as the server lists them (newest first). All three families are auto-disposed:
// fetched when first watched or read, dropped a turn after the last listener goes, so each opening of a history
// or a preview asks the server again. Each watches the repository it reads from.
extern const ProviderFamily<FutureProvider<QList<EntityVersion>>, VersionHistoryKey> versionHistoryProvider;
// One version of a task with its content.
extern const ProviderFamily<FutureProvider<TaskVersionDetail>, VersionDetailKey> taskVersionDetailProvider;
// One version of a note with its content.
extern const ProviderFamily<FutureProvider<NoteVersionDetail>, VersionDetailKey> noteVersionDetailProvider;

} // namespace korvella
