#pragma once

#include "core/json/json.h"
#include "core/state/future_provider.h"
#include "core/state/provider.h"
#include "data/models/entity_version.h"
#include "features/versions/version_diff.h"

#include <QString>

#include <optional>

namespace korvella {

// Version content longer than this (UTF-16 code units) is refused before it is decoded.
inline constexpr qsizetype kVersionPreviewContentLimit = 500000;

// A version's stored content made ready for a read-only editor: a block document object or the older delta
// list, or the text of why it cannot be shown. All empty: the version has no content.
struct ParsedVersionContent {
    std::optional<Json> document;
    std::optional<Json> legacyOperations;
    std::optional<QString> error;
    friend bool operator==(const ParsedVersionContent&, const ParsedVersionContent&) = default;
};
ParsedVersionContent parseVersionContent(const std::optional<QString>& content);

struct VersionPreviewKey {
    VersionEntityType entityType = VersionEntityType::note;
    QString entityId;
    QString versionId;
    friend bool operator==(const VersionPreviewKey&, const VersionPreviewKey&) = default;
    QString toString() const;
};
std::size_t qHash(const VersionPreviewKey& key, std::size_t seed = 0) noexcept;

// What the preview of one version shows: the detail of its kind, its parsed content and, when the current record
// was at hand, the block diff against it.
struct VersionPreviewData {
    std::optional<NoteVersionDetail> noteDetail;
    std::optional<TaskVersionDetail> taskDetail;
    ParsedVersionContent content;
    std::optional<VersionDiff> diff;
    friend bool operator==(const VersionPreviewData&, const VersionPreviewData&) = default;
};

// The preview's load, dropped when the sheet goes. For a note the version and the note as the server holds it now
// are fetched side by side; a failing current note only costs the diff (logged). For a task the diff comes from the
// active list as it stands, never fetched. A failing detail (or a diff that cannot be worked out) fails the load.
extern const ProviderFamily<FutureProvider<VersionPreviewData>, VersionPreviewKey> versionPreviewProvider;

} // namespace korvella
