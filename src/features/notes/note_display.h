#pragma once

#include "data/models/note.h"

#include <QString>

namespace korvella {

// A note's plain preview text: its rich content's text first, its markdown otherwise, cut to 200 characters
// with "…"; empty when it has no text.
QString notePreviewText(const Note& note);

// The title when it is not empty (blanks included); else the first line of the preview text, trimmed and cut to 50
// characters with "…"; "Untitled Note" when the note has no text.
QString noteDisplayTitle(const Note& note);

} // namespace korvella
