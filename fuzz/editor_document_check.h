#pragma once

// What the editor engine promises for any stored or pasted bytes, checked by the fuzzer and by the replay of its
// corpus in the unit tests: the document reader, the older delta list's conversion and the markdown import never
// crash; each document they give writes, reads back and writes again to the same text; a controller opens on any
// input and its text reads back.
#include "core/json/json.h"
#include "core/json/json_bridge.h"
#include "core/json/json_reader.h"
#include "core/log/log.h"
#include "features/editor/engine/block_document.h"
#include "features/editor/engine/document_text.h"
#include "features/editor/engine/legacy_delta.h"
#include "features/editor/engine/markdown.h"
#include "features/editor/engine/unified_editor_controller.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace korvella::fuzzing {

inline void requireEditor(bool condition, const char* promise) {
    if (!condition) {
        std::fprintf(stderr, "editor promise broken: %s\n", promise);
        std::abort();
    }
}

// A written document reads back to the same model and writes the same text again.
inline void checkWritesBack(const BlockDocument& document) {
    const std::string once = writeBlockDocumentUtf8(document);
    const BlockDocument again = readBlockDocumentText(once);
    requireEditor(writeBlockDocumentUtf8(again) == once, "a written document reads and writes back unchanged");
    // The decoded form agrees with the text form.
    requireEditor(blockDocumentToJson(document).dump() == once, "the decoded form writes the same text");
    // Plain text and markdown are total over what the reader accepts.
    (void)documentToPlainText(blockDocumentToJson(document));
    (void)documentToMarkdown(document);
}

inline BlockDocument markdownToDocumentOrEmpty(const QString& text) {
    try {
        return markdownToDocument(text);
    } catch (const std::exception&) {
        return BlockDocument{};
    }
}

inline void checkEditorBytes(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // 1. As a stored document text.
    try {
        checkWritesBack(readBlockDocumentText(bytes));
    } catch (const ReadError&) {
    }

    // 2. As an older delta list (or any JSON).
    try {
        const JsonDocument parsed = JsonDocument::parse(bytes);
        if (parsed.root().isArray()) {
            const Json operations = toJson(parsed.root());
            try {
                checkWritesBack(readBlockDocument(quillDeltaToDocumentJson(operations)));
            } catch (const ReadError&) {
            }
        }
    } catch (const ReadError&) {
    }

    // 3. As pasted or stored markdown / plain text.
    const QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    checkWritesBack(documentFromMarkdownOrPlainText(text));
    try {
        checkWritesBack(markdownToDocument(text));
    } catch (const std::exception&) {
    }
    // Export and import again settles after one more round.
    const QString exported = documentToMarkdown(markdownToDocumentOrEmpty(text));
    const QString second = documentToMarkdown(markdownToDocumentOrEmpty(exported));
    requireEditor(documentToMarkdown(markdownToDocumentOrEmpty(second)) == second, "markdown export settles");

    // 4. A controller opens on anything, as a delta text and as a plain text.
    const auto asDelta = UnifiedEditorController::fromContent(std::nullopt, text);
    checkWritesBack(readBlockDocumentText(asDelta->toJsonString().toUtf8().toStdString()));
    const auto asPlain = UnifiedEditorController::fromContent(text, std::nullopt);
    (void)asPlain->toPlainText();
}

} // namespace korvella::fuzzing
