#include "features/editor/engine/document_text.h"

#include "core/json/json_bridge.h"
#include "core/json/json_reader.h"
#include "core/json/read_error.h"
#include "features/editor/engine/block_document.h"

#include <string>
#include <string_view>

namespace korvella {

namespace {

// As deep as the block document reader goes.
constexpr int documentTextMaxDepth = 512;

[[noreturn]] void failMember(const char* key, const char* message) {
    TypeError error(message);
    error.prependKey(key);
    throw error;
}

// A member that may be missing or null (nullptr then); any other value must be of the kind `accepts` checks.
template <typename Accepts>
const Json* optionalMember(const Json& object, const char* key, Accepts accepts, const char* expected) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    if (!accepts(*it))
        failMember(key, expected);
    return &*it;
}

const Json* objectMember(const Json& object, const char* key) {
    return optionalMember(
        object, key, [](const Json& v) { return v.is_object(); }, "expected an object or null");
}

const Json* listMember(const Json& object, const char* key) {
    return optionalMember(
        object, key, [](const Json& v) { return v.is_array(); }, "expected a list or null");
}

const Json* stringMember(const Json& object, const char* key) {
    return optionalMember(
        object, key, [](const Json& v) { return v.is_string(); }, "expected a string or null");
}

// An embed attribute ("mention", "tag", "priority") counts when its key is there, even with a null value; a
// present value must then be an object or null.
bool embedAttribute(const Json& attributes, const char* key, const Json*& embed) {
    if (!attributes.contains(key))
        return false;
    embed = objectMember(attributes, key);
    return true;
}

// A value that may be of any kind, written as its text; missing or null writes nothing. appendJsonText gives
// strings bare, numbers in their shortest form and lists and maps as "[a, b]" and "{key: value}", rather than
// their JSON encoding (Json::dump), which would quote the strings nested in them.
void appendValueText(std::string& out, const Json* object, const char* key) {
    if (!object)
        return;
    const auto it = object->find(key);
    if (it != object->end() && !it->is_null())
        appendJsonText(out, *it);
}

void appendString(std::string& out, const Json* value) {
    if (value)
        out += value->get_ref<const std::string&>();
}

// The operations of a delta list that have text: objects with a non-empty string insert.
// A failure names the operation's place in the list.
template <typename Visit> void forEachTextOperation(const Json& delta, Visit visit) {
    for (std::size_t index = 0; index < delta.size(); ++index) {
        const Json& operation = delta[index];
        if (!operation.is_object())
            continue;
        const auto insert = operation.find("insert");
        if (insert == operation.end() || !insert->is_string() || insert->get_ref<const std::string&>().empty())
            continue;
        try {
            visit(operation, insert->get_ref<const std::string&>());
        } catch (ReadError& error) {
            error.prependIndex(index);
            error.prependKey("delta");
            throw;
        }
    }
}

void appendPlainOperation(std::string& out, const Json& operation, const std::string& insert) {
    const Json* attributes = objectMember(operation, "attributes");
    if (!attributes) {
        out += insert;
        return;
    }
    const Json* embed = nullptr;
    try {
        if (embedAttribute(*attributes, "mention", embed)) {
            const Json* name = nullptr;
            const Json* trigger = nullptr;
            try {
                name = embed ? stringMember(*embed, "name") : nullptr;
                trigger = embed ? stringMember(*embed, "triggerType") : nullptr;
            } catch (ReadError& error) {
                error.prependKey("mention");
                throw;
            }
            const std::string_view triggerType =
                trigger ? std::string_view(trigger->get_ref<const std::string&>()) : "";
            if (triggerType == "hash")
                out += '#';
            else if (triggerType != "wikiLink")
                out += '@';
            appendString(out, name);
        } else if (embedAttribute(*attributes, "tag", embed)) {
            out += '#';
            appendValueText(out, embed, "name");
        } else if (embedAttribute(*attributes, "priority", embed)) {
            out += '!';
            appendValueText(out, embed, "priority");
        } else {
            out += insert;
        }
    } catch (ReadError& error) {
        error.prependKey("attributes");
        throw;
    }
}

void appendSignatureOperation(std::string& out, const Json& operation, const std::string& insert) {
    const Json* attributes = objectMember(operation, "attributes");
    const Json* embed = nullptr;
    try {
        // Mentions ignore their trigger type here; priority embeds keep their U+FFFC.
        if (attributes && embedAttribute(*attributes, "mention", embed)) {
            out += '@';
            appendValueText(out, embed, "name");
        } else if (attributes && embedAttribute(*attributes, "tag", embed)) {
            out += '#';
            appendValueText(out, embed, "name");
        } else {
            out += insert;
        }
    } catch (ReadError& error) {
        error.prependKey("attributes");
        throw;
    }
}

// Index of the last element of `list` that is an object, or -1.
std::ptrdiff_t lastObjectIndex(const Json* list) {
    if (!list)
        return -1;
    for (std::size_t i = list->size(); i > 0; --i) {
        if ((*list)[i - 1].is_object())
            return std::ptrdiff_t(i - 1);
    }
    return -1;
}

void walkBlocks(std::string& out, const Json& blocks, bool followed, int depth);

// `followed`: whether anything comes after this block in the output (its own children do not count).
void walkBlock(std::string& out, const Json& block, bool followed, int depth) {
    const Json* type = stringMember(block, "type");
    if (type && type->get_ref<const std::string&>() == BlockType::divider) {
        out += "---";
        if (followed)
            out += '\n';
        return;
    }
    const Json* data = objectMember(block, "data");
    const Json* delta = nullptr;
    if (data) {
        try {
            delta = listMember(*data, "delta");
        } catch (ReadError& error) {
            error.prependKey("data");
            throw;
        }
    }
    const Json* children = listMember(block, "children");
    if (delta) {
        try {
            forEachTextOperation(*delta, [&](const Json& operation, const std::string& insert) {
                appendPlainOperation(out, operation, insert);
            });
        } catch (ReadError& error) {
            error.prependKey("data");
            throw;
        }
        if (followed || lastObjectIndex(children) >= 0)
            out += '\n';
    }
    if (children)
        walkBlocks(out, *children, followed, depth + 1);
}

void walkBlocks(std::string& out, const Json& blocks, bool followed, int depth) {
    if (depth > documentTextMaxDepth)
        throw ReadError("document nested too deeply");
    const std::ptrdiff_t last = lastObjectIndex(&blocks);
    for (std::ptrdiff_t i = 0; i <= last; ++i) {
        const Json& block = blocks[std::size_t(i)];
        if (!block.is_object())
            continue;
        try {
            walkBlock(out, block, followed || i != last, depth);
        } catch (ReadError& error) {
            error.prependIndex(std::size_t(i));
            error.prependKey("children");
            throw;
        }
    }
}

} // namespace

QString documentToPlainText(const Json& document) {
    if (!document.is_object())
        throw TypeError("expected a document object");
    const Json* page = objectMember(document, "document");
    if (!page)
        return {};
    std::string out;
    try {
        if (const Json* blocks = listMember(*page, "children"))
            walkBlocks(out, *blocks, false, 0);
    } catch (ReadError& error) {
        error.prependKey("document");
        throw;
    }
    return utf8Text(out);
}

QString blockDiffSignature(const Json& block) {
    if (!block.is_object())
        throw TypeError("expected a block object");
    // A type that is not a string signs as the empty type rather than failing.
    const auto type = block.find("type");
    std::string out = type != block.end() && type->is_string() ? type->get<std::string>() : std::string();
    const bool divider = out == BlockType::divider;
    out += ':';
    if (divider)
        return utf8Text(out + "---");
    const Json* data = objectMember(block, "data");
    if (!data)
        return utf8Text(out);
    try {
        if (const Json* delta = listMember(*data, "delta")) {
            forEachTextOperation(*delta, [&](const Json& operation, const std::string& insert) {
                appendSignatureOperation(out, operation, insert);
            });
        }
        const auto checked = data->find("checked");
        if (checked != data->end() && checked->is_boolean())
            out += checked->get<bool>() ? "[x]" : "[ ]";
        const auto level = data->find("level");
        if (level != data->end() && !level->is_null()) {
            out += 'h';
            appendJsonText(out, *level);
        }
    } catch (ReadError& error) {
        error.prependKey("data");
        throw;
    }
    // A table's text is in its cells: each cell's paragraphs, in the order the cells are stored, so a changed
    // cell changes the table.
    if (out == std::string(BlockType::table) + ':') {
        const auto cells = block.find("children");
        if (cells != block.end() && cells->is_array()) {
            for (const Json& cell : *cells) {
                const auto inside = cell.is_object() ? cell.find("children") : cell.end();
                if (!cell.is_object() || inside == cell.end() || !inside->is_array())
                    continue;
                out += '|';
                for (const Json& paragraph : *inside) {
                    const Json* cellData = paragraph.is_object() ? objectMember(paragraph, "data") : nullptr;
                    if (const Json* delta = cellData ? listMember(*cellData, "delta") : nullptr)
                        forEachTextOperation(*delta, [&](const Json& operation, const std::string& insert) {
                            appendSignatureOperation(out, operation, insert);
                        });
                }
            }
        }
    }
    return utf8Text(out);
}

} // namespace korvella
