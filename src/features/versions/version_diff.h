#pragma once
// How an earlier version of a task description or a note differs from the entity as it is now, block by block.

#include "core/json/json.h"
#include "data/models/enum_traits.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace korvella {

// What one position of a version shows, seen from the version: `added` is a block only the version has there,
// `removed` a position only the current content fills.
enum class BlockDiffStatus { unchanged, modified, added, removed };
template <> struct EnumTraits<BlockDiffStatus> {
    static constexpr std::string_view typeName = "BlockDiffStatus";
    static constexpr std::array<std::string_view, 4> names{"unchanged", "modified", "added", "removed"};
};

// A version compared with the current content: one status per position (as many as the longer block list has)
// and the version's own top-level blocks, in order.
struct VersionDiff {
    bool titleChanged = false;
    QList<BlockDiffStatus> statuses;
    QList<Json> blocks;

    friend bool operator==(const VersionDiff&, const VersionDiff&) = default;
};

// The top-level block objects of stored content ({"document": {"children": [...]}}). Nothing, empty text, text
// that is not JSON, the older operation list, any other JSON value and a member or element of the wrong kind
// all give no blocks. Nested children stay inside their block.
QList<Json> versionDocumentBlocks(const std::optional<QString>& content);

// Compares block i of the version with block i of the current content by `blockDiffSignature`, in one pass;
// moved or inserted blocks are not aligned, so a block inserted at the top marks every later position modified.
// Titles compare as exact text, and an absent current title differs from every version title. A block whose
// data cannot be signed (a member of the wrong kind) throws the signature's ReadError, its path starting at the
// block ("document.children[2].data.delta"), so the caller's load fails instead of showing a wrong diff.
VersionDiff computeVersionDiff(const std::optional<QString>& currentContent, const std::optional<QString>& currentTitle,
                               const std::optional<QString>& versionContent, const QString& versionTitle);

} // namespace korvella
