#pragma once
// Plain text out of a decoded block document, for previews, the scratch pad's saved content and block comparison.

#include "core/json/json.h"

#include <QString>

namespace korvella {

// The text of a decoded document object ({"document": page}): each text block on its own line (nested blocks
// after their parent), a divider as "---", embeds as "@name", "#name" (hash mentions, tags), the bare name
// (wiki links) or "!priority". No line break after the last line. List elements that are not objects and
// operations without a string insert are skipped; a value of an unexpected kind throws TypeError (a ReadError).
QString documentToPlainText(const Json& document);

// A comparable string of one decoded block: its type, ":", its text ("@name" for mentions, "#name" for tags),
// then "[x]" or "[ ]" for a to-do's state and "h" with the level of a heading; "divider:---" for a divider.
// Children are not part of it. Throws TypeError as documentToPlainText does.
QString blockDiffSignature(const Json& block);

} // namespace korvella
