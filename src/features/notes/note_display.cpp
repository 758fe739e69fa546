/*
 * Derives what a note shows in place of its full content: a short preview, and a title that falls
 * back to the preview's first line.
 */
#include "features/notes/note_display.h"

#include "core/json/json_bridge.h"
#include "features/editor/engine/document_text.h"
#include "shared/utils/text_utils.h"

namespace korvella {

QString notePreviewText(const Note& note) {
    // The preview helper hands over a simdjson element, while the editor's text extraction takes
    // the other JSON type, so the document is converted in between.
    const DocumentToPlainText richText = [](const simdjson::dom::element& document) {
        return documentToPlainText(toJson(JsonValue(document)));
    };
    return stripMarkdownForPreview(NotePreviewSource{note.contentDelta(), note.content()}, richText);
}

QString noteDisplayTitle(const Note& note) {
    // A title of blanks is the user's own and shows as it is.
    if (!note.title().isEmpty())
        return note.title();
    const QString preview = notePreviewText(note);
    const QString firstLine = preview.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (firstLine.isEmpty())
        return QStringLiteral("Untitled Note");
    return truncateGraphemes(firstLine, 50);
}

} // namespace korvella
