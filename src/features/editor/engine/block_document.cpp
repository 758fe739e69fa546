/*
 * Holds the editor's block tree and its rich text, and converts both from and to JSON. Text edits
 * work on a list of runs: they cut runs at the edited offsets, change whole runs and merge equal
 * neighbours again. Two readers build the same tree, one from a decoded object and one from parsed
 * text, and two writers mirror each other in the same way, so a change to the format has to be
 * made in both of a pair. While a node holds text, its data keeps a null under "delta" as a
 * placeholder that the writers replace.
 */
#include "features/editor/engine/block_document.h"

#include "core/json/json_bridge.h"
#include "core/json/json_reader.h"
#include "core/json/json_writer.h"
#include "core/json/read_error.h"

#include <algorithm>

namespace korvella {

namespace {

// Gives attribute() something to refer to when a key is missing, as it returns a reference.
const Json& nullJson() {
    static const Json value;
    return value;
}

const Json& emptyObject() {
    static const Json value = Json::object();
    return value;
}

// The presence of one of these keys decides, whatever its value, even null.
bool isEmbedAttributes(const Json& attributes) {
    return attributes.is_object() &&
           (attributes.contains("mention") || attributes.contains("tag") || attributes.contains("priority"));
}

QString embedText() {
    return QString(QChar(embedCharacter));
}

// Cuts `runs` at `offset` so a run boundary falls there; returns the index of the run that starts at it.
std::size_t splitAt(std::vector<TextRun>& runs, int offset) {
    // With runs "abc" and "def", offset 4 cuts the second into "d" and "ef" and returns 2. Offset
    // 3 is already a boundary, so it returns 1 without a cut.
    int start = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const int length = int(runs[i].text.size());
        if (offset == start)
            return i;
        if (offset < start + length) {
            // The tail is copied before the truncation that would discard it, and keeps the
            // attributes of the run it came from.
            TextRun tail{runs[i].text.mid(offset - start), runs[i].attributes};
            runs[i].text.truncate(offset - start);
            runs.insert(runs.begin() + std::ptrdiff_t(i) + 1, std::move(tail));
            return i + 1;
        }
        start += length;
    }
    // An offset at or past the end gives the run count, which works both as an insert position and
    // as the end of a range.
    return runs.size();
}

// Merges equal neighbours around [first, last] after an edit; runs elsewhere stay as read.
void mergeAround(std::vector<TextRun>& runs, std::size_t first, std::size_t last) {
    if (runs.empty())
        return;
    // The window is widened by one run on both sides, so the edited runs can join their
    // neighbours. For an edit at index 2 of five runs it spans 1 to 3.
    std::size_t from = first > 0 ? first - 1 : 0;
    std::size_t to = std::min(last + 1, runs.size() - 1);
    // Going backwards keeps the lower indices valid after an erase.
    for (std::size_t i = to; i > from; --i) {
        if (runs[i - 1].attributes == runs[i].attributes) {
            runs[i - 1].text += runs[i].text;
            runs.erase(runs.begin() + std::ptrdiff_t(i));
        }
    }
    // Unlike the merge, this covers the whole list: empty runs outside the window go too.
    runs.erase(std::remove_if(runs.begin(), runs.end(), [](const TextRun& r) { return r.text.isEmpty(); }), runs.end());
}

} // namespace

bool TextRun::isEmbed() const {
    return isEmbedAttributes(attributes);
}

// Counts UTF-16 units, the measure used for all offsets in Delta. A character outside the basic
// plane counts as two.
int Delta::length() const {
    int total = 0;
    for (const auto& run : m_runs)
        total += int(run.text.size());
    return total;
}

QString Delta::plainText() const {
    QString text;
    text.reserve(length());
    for (const auto& run : m_runs)
        text += run.text;
    return text;
}

// Extends the last run when the attributes match, otherwise starts a new one. Attributes that are
// not an object count as none.
void Delta::append(const QString& text, const Json& attributes) {
    if (text.isEmpty())
        return;
    // Both arms name objects, so the attributes are copied once, into a new run, and never for the comparison.
    const Json& attrs = attributes.is_object() ? attributes : emptyObject();
    if (!m_runs.empty() && m_runs.back().attributes == attrs)
        m_runs.back().text += text;
    else
        m_runs.push_back({text, attrs});
}

// The new text takes the given attributes and inherits nothing from its surroundings. Plain "X"
// put at 1 into plain "ab" gives the runs "a", "X", "b", which merge into "aXb". Offsets outside
// the text are clamped to its ends.
void Delta::insert(int offset, const QString& text, const Json& attributes) {
    if (text.isEmpty())
        return;
    offset = std::clamp(offset, 0, length());
    const std::size_t at = splitAt(m_runs, offset);
    m_runs.insert(m_runs.begin() + std::ptrdiff_t(at),
                  TextRun{text, attributes.is_object() ? attributes : Json::object()});
    mergeAround(m_runs, at, at);
}

void Delta::insert(int offset, const Delta& other) {
    if (other.isEmpty())
        return;
    offset = std::clamp(offset, 0, length());
    const std::size_t at = splitAt(m_runs, offset);
    m_runs.insert(m_runs.begin() + std::ptrdiff_t(at), other.m_runs.begin(), other.m_runs.end());
    // The inserted runs occupy `at` up to this last index; the early return above ensures there is
    // at least one.
    mergeAround(m_runs, at, at + other.m_runs.size() - 1);
}

// Removes the half-open range [from, to). Both ends are clamped, and a reversed range becomes
// empty and changes nothing.
void Delta::remove(int from, int to) {
    const int total = length();
    from = std::clamp(from, 0, total);
    to = std::clamp(to, from, total);
    if (from == to)
        return;
    // The start is cut first: the second cut lies behind it and leaves `first` valid. For "abcdef"
    // and the range 2 to 4 the runs become "ab", "cd", "ef" with first 1 and last 2, and the rest
    // merges into "abef".
    const std::size_t first = splitAt(m_runs, from);
    const std::size_t last = splitAt(m_runs, to);
    m_runs.erase(m_runs.begin() + std::ptrdiff_t(first), m_runs.begin() + std::ptrdiff_t(last));
    // The seam now lies between first - 1 and first. When the end of the text was removed, `first`
    // equals the run count and has to be pulled back.
    if (!m_runs.empty())
        mergeAround(m_runs, first > 0 ? first - 1 : 0, std::min(first, m_runs.size() - 1));
}

// Copies the half-open range without cutting the source runs. From "abc" and "def", the range 2 to
// 5 gives "c" and "de".
Delta Delta::slice(int from, int to) const {
    const int total = length();
    from = std::clamp(from, 0, total);
    to = std::clamp(to, from, total);
    Delta out;
    int start = 0;
    for (const auto& run : m_runs) {
        const int end = start + int(run.text.size());
        // The overlap of the range with this run, in offsets of the whole text; subtracting
        // `start` makes it local to the run.
        const int a = std::max(from, start);
        const int b = std::min(to, end);
        if (a < b)
            out.m_runs.push_back({run.text.mid(a - start, b - a), run.attributes});
        start = end;
        if (start >= to)
            break;
    }
    return out;
}

// Merges the given keys into the runs of the range: a null value removes a key, another value sets
// it, and keys not mentioned stay as they are.
void Delta::format(int from, int to, const Json& attributes) {
    const int total = length();
    from = std::clamp(from, 0, total);
    to = std::clamp(to, from, total);
    if (from == to || !attributes.is_object())
        return;
    const std::size_t first = splitAt(m_runs, from);
    const std::size_t last = splitAt(m_runs, to);
    for (std::size_t i = first; i < last; ++i) {
        for (auto it = attributes.begin(); it != attributes.end(); ++it) {
            if (it.value().is_null())
                m_runs[i].attributes.erase(it.key());
            else
                m_runs[i].attributes[it.key()] = it.value();
        }
    }
    // Formatting can make runs equal to each other or to their neighbours, so the changed runs are
    // merged again.
    if (last > first)
        mergeAround(m_runs, first, last - 1);
}

// At a boundary the run to the left wins. With "ab" bold and "cd" plain, offset 2 gives bold and
// offset 3 plain. Offset 0 and below take the first run, offsets past the end the last.
Json Delta::attributesAt(int offset) const {
    if (m_runs.empty())
        return Json::object();
    if (offset <= 0)
        return m_runs.front().attributes;
    int start = 0;
    for (const auto& run : m_runs) {
        const int end = start + int(run.text.size());
        if (offset <= end)
            return run.attributes;
        start = end;
    }
    return m_runs.back().attributes;
}

BlockNode BlockNode::textBlock(const QString& blockType, Delta text) {
    BlockNode node(blockType);
    node.setText(std::move(text));
    return node;
}

// The text itself lives in `delta`; the null in data marks where it belongs. A raw "delta" value
// kept from reading is replaced.
void BlockNode::setText(Delta text) {
    if (!data.is_object())
        data = Json::object();
    data["delta"] = nullptr;
    delta = std::move(text);
}

// Without held text a "delta" in data is a raw value from the input, and it is left alone.
void BlockNode::clearText() {
    if (delta && data.is_object())
        data.erase("delta");
    delta.reset();
}

// The result refers into `data` or to a shared null, so it must not be kept across changes to the
// node. While the node holds text, "delta" reads as null.
const Json& BlockNode::attribute(const char* key) const {
    if (!data.is_object())
        return nullJson();
    auto it = data.find(key);
    if (it == data.end() || (delta && std::string_view(key) == "delta"))
        return nullJson();
    return *it;
}

// "delta" is ignored, because text goes through setText, which keeps the placeholder and the runs
// in step.
void BlockNode::setAttribute(const char* key, Json value) {
    if (std::string_view(key) == "delta")
        return;
    if (!data.is_object())
        data = Json::object();
    data[key] = std::move(value);
}

// Follows child indices down from the page: {1, 0} is the first child of the second block, and an
// empty path is the page itself. An index out of range at some level gives null. The pointer goes
// stale when a children list on its way is changed.
const BlockNode* BlockDocument::nodeAt(const BlockPath& path) const {
    const BlockNode* node = &page;
    for (int index : path) {
        if (index < 0 || std::size_t(index) >= node->children.size())
            return nullptr;
        node = &node->children[std::size_t(index)];
    }
    return node;
}

BlockNode* BlockDocument::nodeAt(const BlockPath& path) {
    // Removing const is valid because this overload is called on a non-const document.
    return const_cast<BlockNode*>(std::as_const(*this).nodeAt(path));
}

BlockDocument blankDocument() {
    BlockDocument document;
    document.page.children.push_back(BlockNode::textBlock(QString::fromLatin1(BlockType::paragraph)));
    return document;
}

// Cuts at the earliest token marker and drops what follows it, later parameters included:
// "a.png?w=2&token=x&h=3" becomes "a.png?w=2". A URL without a marker comes back unchanged.
QString stripImageUrlToken(const QString& url) {
    qsizetype cut = -1;
    for (const auto& marker : {QStringLiteral("?token="), QStringLiteral("&token=")}) {
        const qsizetype at = url.indexOf(marker);
        if (at >= 0 && (cut < 0 || at < cut))
            cut = at;
    }
    return cut < 0 ? url : url.left(cut);
}

// ---- sanitizing a decoded object ----

namespace {

// Edits in place and passes over malformed parts without an error, leaving it to the reader to
// reject them. The depth limit reaches at least as deep as the reader's, so nodes the reader
// accepts have been handled.
void sanitizeNodes(Json& children, int depth) {
    if (!children.is_array() || depth > 512)
        return;
    for (auto& child : children) {
        if (!child.is_object())
            continue;
        auto data = child.find("data");
        if (data != child.end() && data->is_object()) {
            auto delta = data->find("delta");
            if (delta != data->end() && delta->is_array()) {
                for (auto& op : *delta) {
                    if (!op.is_object())
                        continue;
                    auto attributes = op.find("attributes");
                    auto insert = op.find("insert");
                    if (attributes == op.end() || !isEmbedAttributes(*attributes) || insert == op.end() ||
                        !insert->is_string())
                        continue;
                    // Measured after conversion to UTF-16, because Delta offsets count those units
                    // and an embed should take up one. The byte length would be misleading: one
                    // accented letter already has two bytes in UTF-8.
                    if (QString::fromStdString(insert->get<std::string>()).size() >= 2)
                        *insert = "\xEF\xBF\xBC";
                }
            }
        }
        // Children are visited even when the node's own data is missing or malformed.
        auto grand = child.find("children");
        if (grand != child.end())
            sanitizeNodes(*grand, depth + 1);
    }
}

} // namespace

// Changes the object it is given and returns the same reference. An object without the expected
// shape comes back untouched.
Json& sanitizeDocumentJson(Json& object) {
    if (!object.is_object())
        return object;
    auto document = object.find("document");
    if (document == object.end() || !document->is_object())
        return object;
    auto children = document->find("children");
    if (children == document->end() || !children->is_array())
        return object;
    sanitizeNodes(*children, 0);
    return object;
}

// ---- reading a decoded object ----

namespace {

// The page is at depth 0, so depth 512 is still read and 513 is refused. This bounds the recursion
// on deeply nested input.
constexpr int maxDepth = 512;

void cleanImageUrl(BlockNode& node) {
    if (node.type != QLatin1String(BlockType::image) || !node.data.is_object())
        return;
    auto url = node.data.find("url");
    if (url == node.data.end() || !url->is_string())
        return;
    const QString text = QString::fromStdString(url->get<std::string>());
    const QString clean = stripImageUrlToken(text);
    // Stripping can only shorten the text, so an equal length means nothing changed and the stored
    // value is left alone.
    if (clean.size() != text.size())
        *url = clean.toStdString();
}

// Skips malformed and empty operations instead of failing. Runs are pushed directly, not through
// append, so equal neighbours stay separate as they were stored.
Delta readDeltaJson(const Json& ops) {
    Delta delta;
    auto& runs = delta.runs();
    runs.reserve(ops.size());
    for (const auto& op : ops) {
        if (!op.is_object())
            continue;
        auto insert = op.find("insert");
        if (insert == op.end() || !insert->is_string())
            continue;
        QString text = QString::fromStdString(insert->get<std::string>());
        if (text.isEmpty())
            continue;
        Json attributes = Json::object();
        auto attrs = op.find("attributes");
        if (attrs != op.end() && attrs->is_object())
            attributes = *attrs;
        // Repeated here because readBlockNode reaches this code without sanitizing first.
        if (text.size() >= 2 && isEmbedAttributes(attributes))
            text = embedText();
        runs.push_back({std::move(text), std::move(attributes)});
    }
    return delta;
}

// Strict about structure, unlike the delta reader: "type" must be a string, while "data" and
// "children" may be absent but must have the right kind when present.
BlockNode readNodeJson(const Json& value, int depth) {
    if (depth > maxDepth)
        throw ReadError("document nested too deeply");
    if (!value.is_object())
        throw TypeError("expected object");
    auto type = value.find("type");
    if (type == value.end() || !type->is_string())
        throw TypeError("node \"type\" is not a string");
    BlockNode node(QString::fromStdString(type->get<std::string>()));
    auto data = value.find("data");
    if (data != value.end()) {
        if (!data->is_object())
            throw TypeError("node \"data\" is not an object");
        node.data = *data;
        // Remembers an explicit "data": {} so that writing brings it back, while a node without
        // data stays without.
        node.emptyData = data->empty();
        auto delta = node.data.find("delta");
        // A "delta" that is not an array stays in data as an ordinary value, and the node then has
        // no text.
        if (delta != node.data.end() && delta->is_array()) {
            node.delta = readDeltaJson(*delta);
            *delta = nullptr;
        }
    }
    auto children = value.find("children");
    if (children != value.end()) {
        if (!children->is_array())
            throw TypeError("node \"children\" is not an array");
        node.children.reserve(children->size());
        std::size_t index = 0;
        for (const auto& child : *children) {
            try {
                node.children.push_back(readNodeJson(child, depth + 1));
            } catch (ReadError& error) {
                // The path grows from the inside out, so the index goes in before the key. For the
                // second child of the page the parts read document, children, 1. The bare throw
                // passes on the same exception object with its type intact.
                error.prependIndex(index);
                error.prependKey("children");
                throw;
            }
            ++index;
        }
    }
    cleanImageUrl(node);
    return node;
}

} // namespace

BlockNode readBlockNode(const Json& node) {
    return readNodeJson(node, 0);
}

// Works on a copy, since sanitizing edits in place and the argument is const.
BlockDocument readBlockDocument(const Json& object) {
    if (!object.is_object())
        throw TypeError("expected a document object");
    auto document = object.find("document");
    if (document == object.end() || !document->is_object())
        throw TypeError("\"document\" is not an object");
    Json copy = object;
    sanitizeDocumentJson(copy);
    BlockDocument out;
    try {
        out.page = readNodeJson(copy["document"], 0);
    } catch (ReadError& error) {
        error.prependKey("document");
        throw;
    }
    return out;
}

// ---- reading the stored text directly ----

namespace {

Json attributesFromText(JsonValue value) {
    // A missing member arrives here as a default-constructed value and gives an empty object.
    return value.isObject() ? toJson(value) : Json::object();
}

// Follows the same rules as readDeltaJson, but takes text and attributes straight from the parsed
// values without building a JSON object for the operation.
Delta readDeltaText(JsonArray ops) {
    Delta delta;
    auto& runs = delta.runs();
    runs.reserve(ops.size());
    ops.forEachElement([&](std::size_t, JsonValue op) {
        if (!op.isObject())
            return;
        const JsonObject object = op.asObject();
        JsonValue insert;
        JsonValue attrs;
        // One pass picks out both members in whatever order they come; if a key is visited twice,
        // the later value stands.
        object.forEachMember([&](std::string_view key, JsonValue member) {
            if (key == "insert")
                insert = member;
            else if (key == "attributes")
                attrs = member;
        });
        if (!insert.isString())
            return;
        // A view, not a copy; utf8Text below makes the string the run owns.
        const std::string_view raw = insert.asStringView();
        if (raw.empty())
            return;
        Json attributes = attributesFromText(attrs);
        QString text = utf8Text(raw);
        if (text.size() >= 2 && isEmbedAttributes(attributes))
            text = embedText();
        runs.push_back({std::move(text), std::move(attributes)});
    });
    return delta;
}

// The counterpart of readNodeJson, with the same checks and messages.
BlockNode readNodeText(JsonValue value, int depth) {
    if (depth > maxDepth)
        throw ReadError("document nested too deeply");
    if (!value.isObject())
        throw TypeError("expected object");
    const JsonObject object = value.asObject();
    JsonValue type;
    JsonValue data;
    JsonValue children;
    // The flags tell an absent member from one of the wrong kind: a node without "data" is fine,
    // while "data": null is refused.
    bool hasData = false;
    bool hasChildren = false;
    object.forEachMember([&](std::string_view key, JsonValue member) {
        if (key == "type")
            type = member;
        else if (key == "data") {
            data = member;
            hasData = true;
        } else if (key == "children") {
            children = member;
            hasChildren = true;
        }
    });
    if (!type.isString())
        throw TypeError("node \"type\" is not a string");
    BlockNode node(type.asString());
    if (hasData) {
        if (!data.isObject())
            throw TypeError("node \"data\" is not an object");
        node.emptyData = data.asObject().size() == 0;
        data.asObject().forEachMember([&](std::string_view key, JsonValue member) {
            // The array goes into the runs and leaves the null placeholder behind; other members
            // are converted as they are, a "delta" of another kind included.
            if (key == "delta" && member.isArray()) {
                node.delta = readDeltaText(member.asArray());
                node.data[std::string(key)] = nullptr;
            } else {
                node.data[std::string(key)] = toJson(member);
            }
        });
    }
    if (hasChildren) {
        if (!children.isArray())
            throw TypeError("node \"children\" is not an array");
        const JsonArray list = children.asArray();
        node.children.reserve(list.size());
        list.forEachElement([&](std::size_t index, JsonValue child) {
            try {
                node.children.push_back(readNodeText(child, depth + 1));
            } catch (ReadError& error) {
                // Extends the error path as in readNodeJson; the exception then leaves through the
                // callback.
                error.prependIndex(index);
                error.prependKey("children");
                throw;
            }
        });
    }
    cleanImageUrl(node);
    return node;
}

} // namespace

BlockDocument readBlockDocumentText(std::string_view utf8) {
    // Kept in a local so that the parsed values stay valid until the tree has been built.
    const JsonDocument parsed = JsonDocument::parse(utf8);
    return readBlockDocumentValue(parsed.root());
}

// No sanitizing pass is needed on this path, because readDeltaText shortens embeds itself. A
// missing "document" fails the same check as one of the wrong kind.
BlockDocument readBlockDocumentValue(JsonValue root) {
    if (!root.isObject())
        throw TypeError("expected a document object");
    const JsonValue page = root.asObject()["document"];
    if (!page.isObject())
        throw TypeError("\"document\" is not an object");
    BlockDocument out;
    try {
        out.page = readNodeText(page, 0);
    } catch (ReadError& error) {
        error.prependKey("document");
        throw;
    }
    return out;
}

BlockDocument readBlockDocumentText(const QString& text) {
    // The view passed on points into this buffer, so it has to live through the whole read.
    const QByteArray utf8 = text.toUtf8();
    return readBlockDocumentText(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

// ---- writing ----

namespace {

void writeDelta(JsonWriter& out, const Delta& delta) {
    out.beginArray();
    for (const auto& run : delta.runs()) {
        // Runs can be empty when they were put in directly through runs(); they are left out of
        // the output.
        if (run.text.isEmpty())
            continue;
        out.beginObject();
        out.key("insert");
        out.string(run.text);
        if (run.hasAttributes()) {
            out.key("attributes");
            out.value(run.attributes);
        }
        out.endObject();
    }
    out.endArray();
}

// Members go out as type, children, data. Empty children are left out, so an explicit empty list
// in the input is not written back.
void writeNode(JsonWriter& out, const BlockNode& node) {
    out.beginObject();
    out.key("type");
    out.string(node.type);
    if (!node.children.empty()) {
        out.key("children");
        out.beginArray();
        for (const auto& child : node.children)
            writeNode(out, child);
        out.endArray();
    }
    // Data is written for stored members, for held text even when it is empty, or for an explicit
    // empty object in the input.
    const bool hasData = (node.data.is_object() && !node.data.empty()) || node.delta.has_value() || node.emptyData;
    if (hasData) {
        out.key("data");
        out.beginObject();
        bool deltaWritten = false;
        if (node.data.is_object()) {
            for (auto it = node.data.begin(); it != node.data.end(); ++it) {
                // The text takes the placeholder's place among the members. This test comes before
                // the null check, which would otherwise skip the placeholder.
                if (it.key() == "delta" && node.delta) {
                    out.key("delta");
                    writeDelta(out, *node.delta);
                    deltaWritten = true;
                    continue;
                }
                // Null members are dropped, so data holding nothing but nulls is written as {}.
                if (it.value().is_null())
                    continue;
                out.key(it.key());
                out.value(it.value());
            }
        }
        // Covers text assigned to `delta` directly, without the placeholder that setText leaves.
        if (node.delta && !deltaWritten) {
            out.key("delta");
            writeDelta(out, *node.delta);
        }
        out.endObject();
    }
    out.endObject();
}

// Builds what writeDelta writes, with the same treatment of empty runs and attributes.
Json deltaToJson(const Delta& delta) {
    Json ops = Json::array();
    for (const auto& run : delta.runs()) {
        if (run.text.isEmpty())
            continue;
        Json op = Json::object();
        op["insert"] = run.text.toStdString();
        if (run.hasAttributes())
            op["attributes"] = run.attributes;
        ops.push_back(std::move(op));
    }
    return ops;
}

} // namespace

std::string writeBlockDocumentUtf8(const BlockDocument& document) {
    JsonWriter out(4096);
    out.beginObject();
    out.key("document");
    writeNode(out, document.page);
    out.endObject();
    return out.take();
}

QString writeBlockDocument(const BlockDocument& document) {
    const std::string utf8 = writeBlockDocumentUtf8(document);
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Applies the rules of writeNode to a JSON object: empty children and null members are left out,
// and the placeholder is replaced by the text. Both must change together, or the two outputs will
// differ.
Json blockNodeToJson(const BlockNode& node) {
    Json out = Json::object();
    out["type"] = node.type.toStdString();
    if (!node.children.empty()) {
        Json children = Json::array();
        for (const auto& child : node.children)
            children.push_back(blockNodeToJson(child));
        out["children"] = std::move(children);
    }
    if ((node.data.is_object() && !node.data.empty()) || node.delta || node.emptyData) {
        Json data = Json::object();
        bool deltaWritten = false;
        if (node.data.is_object()) {
            for (auto it = node.data.begin(); it != node.data.end(); ++it) {
                if (it.key() == "delta" && node.delta) {
                    data["delta"] = deltaToJson(*node.delta);
                    deltaWritten = true;
                } else if (!it.value().is_null()) {
                    data[it.key()] = it.value();
                }
            }
        }
        // As in writeNode, for text without a placeholder.
        if (node.delta && !deltaWritten)
            data["delta"] = deltaToJson(*node.delta);
        out["data"] = std::move(data);
    }
    return out;
}

Json blockDocumentToJson(const BlockDocument& document) {
    Json out = Json::object();
    out["document"] = blockNodeToJson(document.page);
    return out;
}

} // namespace korvella
