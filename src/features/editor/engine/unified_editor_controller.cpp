/*
 * Picks the first usable source of a record and wraps the resulting block document in an
 * EditorState. fromContent decodes the stored delta text and either builds the controller itself
 * or hands what is left to create, which tries block document, older operations and plain text in
 * that order. Read errors are caught and logged where they arise, so a bad source leads to a
 * fallback. The exporting methods all read the live document through m_state, so none may be
 * called after dispose().
 */
#include "features/editor/engine/unified_editor_controller.h"

#include "core/json/json_bridge.h"
#include "core/json/json_reader.h"
#include "core/log/log.h"
#include "features/editor/engine/document_text.h"
#include "features/editor/engine/legacy_delta.h"
#include "features/editor/engine/markdown.h"

namespace korvella {

namespace {

void logFailure(const char* what, const std::exception& error) {
    logLine(QString::fromLatin1(what) + errorText(error));
}

// What a stored delta text holds: a block document read straight from the parsed text, or the older list.
struct DecodedDelta {
    std::optional<BlockDocument> document;
    bool documentFailed = false;
    std::optional<Json> legacyOperations;
};

// The result keeps its initial values when the text doesn't parse or has another shape, such as a
// number or an object without a "document" key; documentFailed marks a document that was
// recognised but unreadable. fromContent ends at the plain text in each of these cases.
DecodedDelta decodeDeltaText(const QString& deltaText) {
    DecodedDelta out;
    // The parser gets a view of these bytes, so they sit in a named variable that is destroyed
    // after the parsed document.
    const QByteArray utf8 = deltaText.toUtf8();
    std::optional<JsonDocument> parsed;
    try {
        parsed.emplace(JsonDocument::parse(std::string_view(utf8.constData(), std::size_t(utf8.size()))));
    } catch (const std::exception& error) {
        logFailure("UnifiedEditorController.fromContent: parse failed: ", error);
        return out;
    }
    const JsonValue root = parsed->root();
    if (root.isObject() && root.asObject().contains("document")) {
        try {
            out.document = readBlockDocumentValue(root);
        } catch (const std::exception& error) {
            logFailure("UnifiedEditorController: doc JSON parse failed: ", error);
            out.documentFailed = true;
        }
    } else if (root.isArray()) {
        out.legacyOperations = toJson(root);
    }
    return out;
}

// Both the conversion and the reading of its result are inside the try, so either failure gives no
// document and create moves on to the plain text.
std::optional<BlockDocument> legacyDocument(const Json& operations) {
    try {
        return readBlockDocument(quillDeltaToDocumentJson(operations));
    } catch (const std::exception& error) {
        logFailure("UnifiedEditorController: delta conversion failed: ", error);
        return std::nullopt;
    }
}

} // namespace

BlockDocument plainTextDocument(const std::optional<QString>& plainText) {
    if (plainText && !plainText->isEmpty())
        return documentFromMarkdownOrPlainText(*plainText);
    return blankDocument();
}

UnifiedEditorController::UnifiedEditorController(BlockDocument document, QList<MentionToken> mentions,
                                                 const Clock& clock)
    : m_state(std::make_unique<EditorState>(std::move(document), clock))
    , m_mentions(std::move(mentions)) {}

UnifiedEditorController::~UnifiedEditorController() = default;

std::unique_ptr<UnifiedEditorController> UnifiedEditorController::fromContent(const std::optional<QString>& plainText,
                                                                              const std::optional<QString>& deltaText,
                                                                              QList<MentionToken> mentions,
                                                                              const Clock& clock) {
    std::optional<QString> text;
    // Mention markup is stripped here and not in create, which takes its plainText as it comes.
    if (plainText)
        text = MentionMarkup::toPlainText(*plainText);
    if (deltaText && !deltaText->isEmpty()) {
        DecodedDelta decoded = decodeDeltaText(*deltaText);
        // The constructor is private, which rules out std::make_unique.
        if (decoded.document)
            return std::unique_ptr<UnifiedEditorController>(
                new UnifiedEditorController(std::move(*decoded.document), std::move(mentions), clock));
        if (decoded.documentFailed)
            return std::unique_ptr<UnifiedEditorController>(
                new UnifiedEditorController(plainTextDocument(text), std::move(mentions), clock));
        return create({std::nullopt, std::move(decoded.legacyOperations), std::move(text), std::move(mentions)}, clock);
    }
    return create({std::nullopt, std::nullopt, std::move(text), std::move(mentions)}, clock);
}

std::unique_ptr<UnifiedEditorController> UnifiedEditorController::create(Sources sources, const Clock& clock) {
    auto chosen = [&]() -> BlockDocument {
        // A document that is present but unreadable goes straight to the plain text; the older
        // operations aren't tried.
        if (sources.document) {
            try {
                return readBlockDocument(*sources.document);
            } catch (const std::exception& error) {
                logFailure("UnifiedEditorController: doc JSON parse failed: ", error);
                return plainTextDocument(sources.plainText);
            }
        }
        // An empty list counts as no list, so a record with [] as its delta still shows its plain
        // text.
        if (sources.legacyOperations && sources.legacyOperations->is_array() && !sources.legacyOperations->empty()) {
            if (auto converted = legacyDocument(*sources.legacyOperations))
                return std::move(*converted);
            return plainTextDocument(sources.plainText);
        }
        if (sources.plainText && !sources.plainText->isEmpty())
            return documentFromMarkdownOrPlainText(*sources.plainText);
        return blankDocument();
    };
    // The order in which the arguments are evaluated doesn't matter: chosen() never reads the
    // mentions that are moved here.
    return std::unique_ptr<UnifiedEditorController>(
        new UnifiedEditorController(chosen(), std::move(sources.mentions), clock));
}

void UnifiedEditorController::setContent(const Json& documentObject) {
    BlockDocument replacement;
    try {
        replacement = readBlockDocument(documentObject);
    } catch (const std::exception& error) {
        logFailure("UnifiedEditorController.setContent: doc JSON parse failed: ", error);
        replacement = blankDocument();
    }
    // The same EditorState is kept and refilled, so references from editorState() stay valid. The
    // mentions list isn't touched.
    m_state->replaceDocument(std::move(replacement));
}

// A single block counts as empty only if it is a paragraph without text: a blank heading or a
// divider is content.
bool UnifiedEditorController::isEmpty() const {
    const auto& blocks = document().blocks();
    if (blocks.empty())
        return true;
    if (blocks.size() > 1)
        return false;
    const BlockNode& only = blocks.front();
    return only.type == QLatin1String(BlockType::paragraph) && (!only.delta || only.delta->isEmpty());
}

Json UnifiedEditorController::toJson() const {
    return blockDocumentToJson(document());
}

QString UnifiedEditorController::toJsonString() const {
    return writeBlockDocument(document());
}

QString UnifiedEditorController::toPlainText() const {
    return documentToPlainText(toJson());
}

QString UnifiedEditorController::toMarkdown() const {
    return documentToMarkdown(document());
}

// Blocks without a delta add an empty string, so index i in the result belongs to block i.
QStringList UnifiedEditorController::blockTexts() const {
    QStringList texts;
    for (const auto& block : document().blocks())
        texts.append(block.delta ? block.delta->plainText() : QString());
    return texts;
}

// Offsets count UTF-16 units over the block texts with one separator after each. With "Hi " and a
// mention run "@abc" in the first block, the token spans 3 to 7 and the next block starts at 8.
// Blocks without a delta add neither length nor separator.
QList<MentionToken> UnifiedEditorController::extractMentions() const {
    // Missing or null values read as empty; a value that isn't a string is taken as its JSON text,
    // so a numeric id 42 becomes "42".
    auto text = [](const Json& object, const char* key) {
        auto it = object.find(key);
        if (it == object.end() || it->is_null())
            return QString();
        if (it->is_string())
            return QString::fromStdString(it->get<std::string>());
        std::string out;
        appendJsonText(out, *it);
        return QString::fromStdString(out);
    };
    QList<MentionToken> tokens;
    int offset = 0;
    for (const auto& block : document().blocks()) {
        if (!block.delta)
            continue;
        for (const auto& run : block.delta->runs()) {
            const int length = int(run.text.size());
            auto mention = run.attributes.find("mention");
            if (mention != run.attributes.end() && mention->is_object()) {
                const QString trigger = text(*mention, "triggerType");
                MentionToken token;
                token.id = text(*mention, "id");
                token.type = text(*mention, "type");
                token.name = text(*mention, "name");
                token.start = offset;
                token.end = offset + length;
                token.kind = trigger == QLatin1String("wikiLink") ? MentionTriggerType::WikiLink
                             : trigger == QLatin1String("hash")   ? MentionTriggerType::Hash
                                                                  : MentionTriggerType::At;
                tokens.append(token);
            }
            offset += length;
        }
        offset += 1;
    }
    return tokens;
}

// Frees the state at once, so references from editorState() or document() dangle afterwards. A
// second call does nothing.
void UnifiedEditorController::dispose() {
    m_state.reset();
}

} // namespace korvella
