#include "note_plain_text.h"

#include "body_reader.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace korvella::server {
namespace {

// A value whose kind no document holds at that place.
struct PlainTextShapeError {};

// The member, or null when it is missing or null; a value that is neither null nor of the wanted kind fails.
const Json* plainTextMember(const Json& object, const char* member, bool (Json::*wanted)() const noexcept) {
    const auto it = object.find(member);
    if (it == object.end() || it->is_null())
        return nullptr;
    if (!((*it).*wanted)())
        throw PlainTextShapeError{};
    return &*it;
}

// A label member written as its text: a string as itself, a number or flag as JSON writes it, null as nothing.
std::string plainTextLabel(const Json& object, const char* member) {
    const auto it = object.find(member);
    if (it == object.end() || it->is_null())
        return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

std::string plainTextOfRun(const Json& op) {
    const std::string& insert = op["insert"].get_ref<const std::string&>();
    const Json* attributes = plainTextMember(op, "attributes", &Json::is_object);
    if (!attributes)
        return insert;
    if (const auto mention = attributes->find("mention"); mention != attributes->end()) {
        if (mention->is_null())
            return "@";
        if (!mention->is_object())
            throw PlainTextShapeError{};
        const Json* name = plainTextMember(*mention, "name", &Json::is_string);
        const Json* trigger = plainTextMember(*mention, "triggerType", &Json::is_string);
        const std::string label = name ? name->get<std::string>() : std::string();
        if (trigger && *trigger == "hash")
            return "#" + label;
        if (trigger && *trigger == "wikiLink")
            return label;
        return "@" + label;
    }
    if (const auto tag = attributes->find("tag"); tag != attributes->end()) {
        if (tag->is_null())
            return "#";
        if (!tag->is_object())
            throw PlainTextShapeError{};
        return "#" + plainTextLabel(*tag, "name");
    }
    if (const auto priority = attributes->find("priority"); priority != attributes->end()) {
        if (priority->is_null())
            return "!";
        if (!priority->is_object())
            throw PlainTextShapeError{};
        return "!" + plainTextLabel(*priority, "priority");
    }
    return insert;
}

// The object elements of a list member (other elements are passed over).
std::vector<const Json*> plainTextChildren(const Json& node) {
    std::vector<const Json*> children;
    if (const Json* list = plainTextMember(node, "children", &Json::is_array))
        for (const auto& child : *list)
            if (child.is_object())
                children.push_back(&child);
    return children;
}

} // namespace

std::optional<std::string> blockDocumentPlainText(const Json& document) {
    try {
        if (!document.is_object())
            return std::nullopt;
        const Json* page = plainTextMember(document, "document", &Json::is_object);
        if (!page)
            return std::string();
        std::string out;
        // Each block with whether anything follows it in the text: its own children, a later sibling, or
        // anything after its parent.
        std::vector<std::pair<const Json*, bool>> pending;
        const auto pushChildren = [&pending](const std::vector<const Json*>& children, bool parentFollowed) {
            for (std::size_t i = children.size(); i-- > 0;)
                pending.emplace_back(children[i], parentFollowed || i + 1 < children.size());
        };
        pushChildren(plainTextChildren(*page), false);
        while (!pending.empty()) {
            const auto [block, followed] = pending.back();
            pending.pop_back();
            const Json* type = plainTextMember(*block, "type", &Json::is_string);
            if (type && *type == "divider") {
                out += "---";
                if (followed)
                    out += '\n';
                continue;
            }
            const auto children = plainTextChildren(*block);
            const Json* data = plainTextMember(*block, "data", &Json::is_object);
            if (const Json* delta = data ? plainTextMember(*data, "delta", &Json::is_array) : nullptr) {
                for (const auto& op : *delta)
                    if (op.is_object() && op.contains("insert") && op["insert"].is_string() &&
                        !op["insert"].get_ref<const std::string&>().empty())
                        out += plainTextOfRun(op);
                if (followed || !children.empty())
                    out += '\n';
            }
            pushChildren(children, followed);
        }
        return out;
    } catch (const PlainTextShapeError&) {
        return std::nullopt;
    }
}

std::optional<std::string> noteDeltaPlainText(std::string_view deltaText) {
    Json document;
    try {
        // The body reader's limits hold for the document inside the text too.
        document = readJsonText(deltaText);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
    if (!document.is_object() || !document.contains("document"))
        return std::nullopt;
    return blockDocumentPlainText(document);
}

} // namespace korvella::server
