#include "features/versions/version_diff.h"

#include "core/json/json_bridge.h"
#include "core/json/json_reader.h"
#include "core/json/read_error.h"
#include "features/editor/engine/document_text.h"

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace korvella {

namespace {

// The "children" list of a parsed document ({"document": {"children": [...]}}), or nothing when the value is
// not such a document, a member is missing or of another kind, or an element is not an object.
std::optional<JsonArray> topLevelBlockList(JsonValue root) {
    if (!root.isObject())
        return std::nullopt; // the older operation list, or any other value
    const JsonValue page = root.asObject()["document"];
    if (!page.isObject())
        return std::nullopt;
    const JsonValue children = page.asObject()["children"];
    if (!children.isArray())
        return std::nullopt;
    const JsonArray list = children.asArray();
    bool allObjects = true;
    list.forEachElement([&](std::size_t, JsonValue block) { allObjects = allObjects && block.isObject(); });
    if (!allObjects)
        return std::nullopt;
    return list;
}

// Hands each top-level block of stored content to `visit` (index, value), or none at all when the content has no
// block list. Only decoding is forgiving here: whatever `visit` throws reaches the caller.
template <typename Visit> void forEachTopLevelBlock(const std::optional<QString>& content, Visit visit) {
    if (!content || content->isEmpty())
        return;
    const QByteArray utf8 = content->toUtf8();
    std::optional<JsonDocument> parsed;
    try {
        parsed.emplace(JsonDocument::parse(std::string_view(utf8.constData(), std::size_t(utf8.size()))));
    } catch (const FormatError&) {
        return; // plain text or broken JSON: no blocks
    }
    const std::optional<JsonArray> list = topLevelBlockList(parsed->root());
    if (list)
        list->forEachElement(visit);
}

// The block's signature; a failure names the block's place in the document.
QString signedBlock(const Json& block, std::size_t index) {
    try {
        return blockDiffSignature(block);
    } catch (ReadError& error) {
        error.prependIndex(index);
        error.prependKey("children");
        error.prependKey("document");
        throw;
    }
}

} // namespace

QList<Json> versionDocumentBlocks(const std::optional<QString>& content) {
    QList<Json> blocks;
    forEachTopLevelBlock(content, [&](std::size_t, JsonValue block) { blocks.push_back(toJson(block)); });
    return blocks;
}

VersionDiff computeVersionDiff(const std::optional<QString>& currentContent, const std::optional<QString>& currentTitle,
                               const std::optional<QString>& versionContent, const QString& versionTitle) {
    VersionDiff diff;
    diff.titleChanged = !currentTitle || *currentTitle != versionTitle;
    diff.blocks = versionDocumentBlocks(versionContent);

    QList<QString> version;
    version.reserve(diff.blocks.size());
    for (qsizetype i = 0; i < diff.blocks.size(); ++i)
        version.push_back(signedBlock(diff.blocks[i], std::size_t(i)));
    // The current blocks are only signed, never kept: that content has no size limit.
    QList<QString> current;
    forEachTopLevelBlock(currentContent, [&](std::size_t index, JsonValue block) {
        current.push_back(signedBlock(toJson(block), index));
    });

    const qsizetype positions = std::max(version.size(), current.size());
    diff.statuses.reserve(positions);
    for (qsizetype i = 0; i < positions; ++i) {
        if (i >= version.size())
            diff.statuses.push_back(BlockDiffStatus::removed);
        else if (i >= current.size())
            diff.statuses.push_back(BlockDiffStatus::added);
        else
            diff.statuses.push_back(version[i] == current[i] ? BlockDiffStatus::unchanged : BlockDiffStatus::modified);
    }
    return diff;
}

} // namespace korvella
