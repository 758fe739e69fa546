#pragma once
// Reading of the older stored rich-text form: a flat list of delta operations whose line formatting rides on the
// newline ending each line. The result is a block document object, read like any stored document.

#include "core/json/json.h"

namespace korvella {

// Turns a list of delta operations into {"document": {"type": "page", "children": [...]}}. Embeds that cannot be
// read are logged and replaced by a fallback text; an "attributes" value that is not an object, a "header" that
// is not an integer or a "list" that is not a string throws TypeError (a ReadError) naming the operation.
Json quillDeltaToDocumentJson(const Json& operations);

// The run an embed object ("mention", "tag" or "priority", whose values are JSON texts) stands for: U+FFFC with
// the embed's attributes, or on failure "@unknown", "#unknown" or "!unknown" (logged); "[embed]" for any other
// embed. Never throws.
Json deltaToBlockDocument(const Json& embed);

} // namespace korvella
