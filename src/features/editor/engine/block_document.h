#pragma once
// The in-memory block document and its stored JSON form. No Gui: tests and the fuzzer need no display.

#include "core/json/json.h"
#include "core/json/json_reader.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvella {

namespace BlockType {
inline constexpr const char* page = "page";
inline constexpr const char* paragraph = "paragraph";
inline constexpr const char* heading = "heading";
inline constexpr const char* quote = "quote";
inline constexpr const char* todoList = "todo_list";
inline constexpr const char* bulletedList = "bulleted_list";
inline constexpr const char* numberedList = "numbered_list";
inline constexpr const char* code = "code";
inline constexpr const char* callout = "callout";
inline constexpr const char* image = "image";
inline constexpr const char* divider = "divider";
inline constexpr const char* table = "table";
inline constexpr const char* tableCell = "table/cell";
} // namespace BlockType

// U+FFFC, the one character an inline embed (mention, tag, priority) stands for in the text.
inline constexpr char16_t embedCharacter = u'\uFFFC';

// One run of a block's text. `attributes` is an object; an empty one is written without "attributes".
struct TextRun {
    QString text;
    Json attributes = Json::object();

    bool hasAttributes() const { return !attributes.empty(); }
    // The run stands for a mention, tag or priority embed.
    bool isEmbed() const;
    friend bool operator==(const TextRun& a, const TextRun& b) {
        return a.text == b.text && a.attributes == b.attributes;
    }
};

// A block's text: runs in order. Runs read from storage are kept as they come (neighbours with equal attributes
// included); runs added through `append` and the edits below merge with an equal neighbour. Offsets are UTF-16.
class Delta {
public:
    Delta() = default;
    explicit Delta(std::vector<TextRun> runs)
        : m_runs(std::move(runs)) {}

    const std::vector<TextRun>& runs() const { return m_runs; }
    std::vector<TextRun>& runs() { return m_runs; }
    bool isEmpty() const { return m_runs.empty(); }
    int length() const;
    QString plainText() const;

    // Adds a run at the end, merged into the last one when the attributes are equal; an empty text adds nothing.
    void append(const QString& text, const Json& attributes = Json::object());
    void append(const TextRun& run) { append(run.text, run.attributes); }
    // Inserts text at `offset` (clamped into 0..length).
    void insert(int offset, const QString& text, const Json& attributes = Json::object());
    // Removes [from, to) (clamped).
    void remove(int from, int to);
    // The runs covering [from, to) (clamped), cut at the ends.
    Delta slice(int from, int to) const;
    // Merges `attributes` into every run of [from, to); a null value removes that key.
    void format(int from, int to, const Json& attributes);
    // Inserts the runs of `other` at `offset`.
    void insert(int offset, const Delta& other);
    // Attributes of the character before `offset` (of the first run at 0); an empty object for an empty text.
    Json attributesAt(int offset) const;

    friend bool operator==(const Delta& a, const Delta& b) { return a.m_runs == b.m_runs; }

private:
    std::vector<TextRun> m_runs;
};

// One node of the tree. `data` is the node's attribute object in stored key order, null members kept (so a
// node whose attributes are all null is written with "data": {}). When the node has text, `data` holds the
// member "delta" (a null placeholder marking its place in the key order) and `delta` holds the runs; use
// setText / clearText so the two stay together.
struct BlockNode {
    QString type;
    Json data = Json::object();
    std::optional<Delta> delta;
    std::vector<BlockNode> children;
    // Read as "data": {}; written back so, so a written document reads and writes again unchanged.
    bool emptyData = false;

    BlockNode() = default;
    explicit BlockNode(QString blockType)
        : type(std::move(blockType)) {}
    // A text block of `blockType` with the given runs ("delta" first in its data).
    static BlockNode textBlock(const QString& blockType, Delta text = {});

    bool hasText() const { return delta.has_value(); }
    void setText(Delta text);
    void clearText();
    // The attribute `key`, or null when missing.
    const Json& attribute(const char* key) const;
    void setAttribute(const char* key, Json value);

    friend bool operator==(const BlockNode& a, const BlockNode& b) {
        return a.type == b.type && a.data == b.data && a.delta == b.delta && a.children == b.children &&
               a.emptyData == b.emptyData;
    }
};

// A path to a node from the page: indexes of children, top level first.
using BlockPath = std::vector<int>;

// A place in the text of the block at `path`.
struct TextPosition {
    BlockPath path;
    int offset = 0;
    friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

// The page: its children are the document's blocks. `pageData` keeps attributes a stored page carried.
struct BlockDocument {
    BlockNode page{QString::fromLatin1(BlockType::page)};

    std::vector<BlockNode>& blocks() { return page.children; }
    const std::vector<BlockNode>& blocks() const { return page.children; }
    // The node at path; nullptr when the path leads nowhere. An empty path is the page.
    const BlockNode* nodeAt(const BlockPath& path) const;
    BlockNode* nodeAt(const BlockPath& path);

    friend bool operator==(const BlockDocument& a, const BlockDocument& b) { return a.page == b.page; }
};

// The page with one empty paragraph.
BlockDocument blankDocument();

// Multi-character inserts of embed runs become U+FFFC, in place, in a decoded document object; anything not
// shaped as expected is left alone. Returns `object`.
Json& sanitizeDocumentJson(Json& object);

// Reads a decoded document object ({"document": page}) after sanitizing a copy of it. Throws ReadError when
// "document" is not an object, a node's "type" is not a string, "data" is not an object or "children" is not
// an array of objects. Image "url" values lose their access token ("?token=…", "&token=…").
BlockDocument readBlockDocument(const Json& object);
// The same from the stored text, walked once with simdjson; throws FormatError for text that is not JSON.
BlockDocument readBlockDocumentText(std::string_view utf8);
BlockDocument readBlockDocumentText(const QString& text);
// The same from an already parsed root value (it must be an object holding "document").
BlockDocument readBlockDocumentValue(JsonValue root);

// The stored form: {"document": …} with keys "type", "children", "data" in that order, no white space.
std::string writeBlockDocumentUtf8(const BlockDocument& document);
QString writeBlockDocument(const BlockDocument& document);
Json blockDocumentToJson(const BlockDocument& document);
Json blockNodeToJson(const BlockNode& node);
// A decoded block object read into a node, by the same rules as a document's nodes.
BlockNode readBlockNode(const Json& node);

// An image url without its access token: cut at the first "?token=" or "&token=".
QString stripImageUrlToken(const QString& url);

} // namespace korvella
