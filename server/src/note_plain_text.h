#pragma once

#include "http_util.h"

#include <optional>
#include <string>
#include <string_view>

namespace korvella::server {

// The plain text of a block document object ({"document": page}), as the client's previews and searches read a
// note: blocks one a line, nested blocks after their parent, a divider as "---", embeds by their label ("@" and
// the name for a mention, "#" for a tag, "!" for a priority). Null when a value has a shape no document has (a
// "children" that is no list, a "data" that is no object, …). Walks without recursion.
std::optional<std::string> blockDocumentPlainText(const Json& document);

// The same for a stored editor document, the JSON text a note keeps as `content_delta`; null when the text is
// not JSON, nests deeper than the body limit, or is not an object with "document".
std::optional<std::string> noteDeltaPlainText(std::string_view deltaText);

} // namespace korvella::server
