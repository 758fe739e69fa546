#include "features/editor/engine/legacy_delta.h"

#include "core/json/json_bridge.h"
#include "core/json/json_reader.h"
#include "core/json/read_error.h"
#include "core/log/log.h"
#include "features/editor/engine/block_document.h"

#include <string>
#include <string_view>
#include <utility>

namespace korvella {

namespace {

constexpr const char* embedUtf8 = "\xEF\xBF\xBC"; // U+FFFC

[[noreturn]] void legacyDeltaFailMember(const char* key, const char* message) {
    TypeError error(message);
    error.prependKey(key);
    throw error;
}

// A line attribute of the wrong kind: named as the member of the operation's "attributes".
[[noreturn]] void failLineAttribute(const char* key, const char* message) {
    TypeError error(message);
    error.prependKey(key);
    error.prependKey("attributes");
    throw error;
}

Json plainRun(std::string_view text) {
    Json run = Json::object();
    run["insert"] = std::string(text);
    return run;
}

Json textBlock(const char* type, Json runs) {
    Json data = Json::object();
    data["delta"] = std::move(runs);
    Json block = Json::object();
    block["type"] = type;
    block["data"] = std::move(data);
    return block;
}

Json todoBlock(bool checked, Json runs) {
    Json data = Json::object();
    data["checked"] = checked;
    data["delta"] = std::move(runs);
    Json block = Json::object();
    block["type"] = BlockType::todoList;
    block["data"] = std::move(data);
    return block;
}

Json dividerBlock() {
    Json block = Json::object();
    block["type"] = BlockType::divider;
    block["data"] = Json::object();
    return block;
}

// The block a finished line becomes, chosen by the attributes of the operation holding its newline.
Json lineBlock(Json runs, const Json* lineAttributes) {
    if (lineAttributes) {
        const Json& attributes = *lineAttributes;
        if (auto header = attributes.find("header"); header != attributes.end()) {
            if (!header->is_null() && !header->is_number_integer())
                failLineAttribute("header", "expected an integer or null");
            Json block = textBlock(BlockType::heading, std::move(runs));
            block["data"]["level"] = header->is_null() ? Json(1) : *header;
            return block;
        }
        if (auto list = attributes.find("list"); list != attributes.end()) {
            if (!list->is_string())
                failLineAttribute("list", "expected a string");
            const auto& kind = list->get_ref<const std::string&>();
            if (kind == "bullet")
                return textBlock(BlockType::bulletedList, std::move(runs));
            if (kind == "ordered")
                return textBlock(BlockType::numberedList, std::move(runs));
            if (kind == "checked")
                return todoBlock(true, std::move(runs));
            if (kind == "unchecked")
                return todoBlock(false, std::move(runs));
            return textBlock(BlockType::paragraph, std::move(runs));
        }
        if (attributes.contains("blockquote"))
            return textBlock(BlockType::quote, std::move(runs));
        if (attributes.contains("code-block"))
            return textBlock(BlockType::code, std::move(runs));
    }
    return textBlock(BlockType::paragraph, std::move(runs));
}

bool isLineKey(std::string_view key) {
    return key == "header" || key == "list" || key == "blockquote" || key == "code-block" || key == "indent" ||
           key == "align" || key == "direction";
}

std::string_view inlineKey(std::string_view key) {
    if (key == "strike")
        return "strikethrough";
    if (key == "link")
        return "href";
    if (key == "color")
        return "font_color";
    if (key == "background")
        return "bg_color";
    return key;
}

Json inlineAttributes(const Json& attributes) {
    Json out = Json::object();
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        if (!isLineKey(it.key()))
            out[std::string(inlineKey(it.key()))] = it.value();
    }
    return out;
}

struct Conversion {
    Json blocks = Json::array();
    Json line = Json::array();

    void finishLine(const Json* lineAttributes) {
        blocks.push_back(lineBlock(std::exchange(line, Json::array()), lineAttributes));
    }
};

void convertText(Conversion& state, const std::string& text, const Json* attributes) {
    const Json runAttributes = attributes ? inlineAttributes(*attributes) : Json::object();
    std::size_t start = 0;
    while (true) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t end = newline == std::string::npos ? text.size() : newline;
        // Splitting at the byte '\n' is safe: it never occurs inside a multi-byte UTF-8 sequence.
        if (end > start) {
            Json run = plainRun(std::string_view(text).substr(start, end - start));
            if (!runAttributes.empty())
                run["attributes"] = runAttributes;
            state.line.push_back(std::move(run));
        }
        if (newline == std::string::npos)
            return;
        state.finishLine(attributes);
        start = newline + 1;
    }
}

void convertOperation(Conversion& state, const Json& operation) {
    const Json* attributes = nullptr;
    if (auto found = operation.find("attributes"); found != operation.end() && !found->is_null()) {
        if (!found->is_object())
            legacyDeltaFailMember("attributes", "expected an object");
        attributes = &*found;
    }
    const auto insert = operation.find("insert");
    if (insert == operation.end())
        return;
    if (insert->is_string()) {
        convertText(state, insert->get_ref<const std::string&>(), attributes);
    } else if (insert->is_object()) {
        if (insert->contains("divider")) {
            if (!state.line.empty())
                state.finishLine(nullptr);
            state.blocks.push_back(dividerBlock());
        } else {
            state.line.push_back(deltaToBlockDocument(*insert));
        }
    }
}

// The JSON object held as text in an embed's value.
Json decodeEmbedValue(const Json& value) {
    if (!value.is_string())
        throw TypeError("embed value is not a string");
    const JsonDocument parsed = JsonDocument::parse(value.get_ref<const std::string&>());
    if (!parsed.root().isObject())
        throw TypeError("embed value is not a JSON object");
    return toJson(parsed.root());
}

Json memberOrNull(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? Json() : *it;
}

// A member read as text: a string, or `fallback` when missing or null.
Json textMemberOr(const Json& object, const char* key, const char* fallback) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return fallback;
    if (!it->is_string())
        legacyDeltaFailMember(key, "expected a string or null");
    return *it;
}

Json embedRun(const char* key, Json value) {
    Json attributes = Json::object();
    attributes[key] = std::move(value);
    Json run = plainRun(embedUtf8);
    run["attributes"] = std::move(attributes);
    return run;
}

Json mentionRun(const Json& value) {
    const Json data = decodeEmbedValue(value);
    Json mention = Json::object();
    mention["type"] = memberOrNull(data, "type");
    mention["id"] = memberOrNull(data, "id");
    mention["name"] = textMemberOr(data, "name", "unknown");
    mention["triggerType"] = textMemberOr(data, "triggerType", "at");
    return embedRun("mention", std::move(mention));
}

Json tagRun(const Json& value) {
    const Json data = decodeEmbedValue(value);
    Json tag = Json::object();
    tag["id"] = memberOrNull(data, "id");
    tag["name"] = memberOrNull(data, "name");
    tag["color"] = memberOrNull(data, "color");
    return embedRun("tag", std::move(tag));
}

Json priorityRun(const Json& value) {
    const Json data = decodeEmbedValue(value);
    Json priority = Json::object();
    priority["priority"] = textMemberOr(data, "priority", "none");
    return embedRun("priority", std::move(priority));
}

template <typename Make> Json embedOrFallback(Make make, const Json& value, const char* what, const char* fallback) {
    try {
        return make(value);
    } catch (const std::exception& error) {
        logError(QStringLiteral("deltaToBlockDocument:"), QString::fromLatin1(what), error);
        return plainRun(fallback);
    }
}

} // namespace

Json deltaToBlockDocument(const Json& embed) {
    if (embed.is_object()) {
        if (auto value = embed.find("mention"); value != embed.end())
            return embedOrFallback(mentionRun, *value, "mention embed parse failed", "@unknown");
        if (auto value = embed.find("tag"); value != embed.end())
            return embedOrFallback(tagRun, *value, "tag embed parse failed", "#unknown");
        if (auto value = embed.find("priority"); value != embed.end())
            return embedOrFallback(priorityRun, *value, "priority embed parse failed", "!unknown");
    }
    return plainRun("[embed]");
}

Json quillDeltaToDocumentJson(const Json& operations) {
    if (!operations.is_array())
        throw TypeError("expected a list of delta operations");
    Conversion state;
    for (std::size_t index = 0; index < operations.size(); ++index) {
        const Json& operation = operations[index];
        if (!operation.is_object())
            continue;
        try {
            convertOperation(state, operation);
        } catch (ReadError& error) {
            error.prependIndex(index);
            throw;
        }
    }
    if (!state.line.empty())
        state.finishLine(nullptr);
    if (state.blocks.empty())
        state.blocks.push_back(textBlock(BlockType::paragraph, Json::array()));
    Json page = Json::object();
    page["type"] = BlockType::page;
    page["children"] = std::move(state.blocks);
    Json document = Json::object();
    document["document"] = std::move(page);
    return document;
}

} // namespace korvella
