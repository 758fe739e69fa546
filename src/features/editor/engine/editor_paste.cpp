/*
 * Turns clipboard content into blocks and merges them into the document at the caret. handlePaste
 * prefers text, as markdown when it looks like it and otherwise line by line, and falls back to an
 * image. Both text routes end in pasteBlocks, which picks pasteOneBlock or pasteSeveralBlocks;
 * these edit a working copy and hand the state one finished transaction. An image takes its own
 * route, a detached coroutine that writes a temporary file and awaits the upload callback.
 */
#include "features/editor/engine/editor_paste.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "features/editor/engine/editor_edits.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryFile>

#include <algorithm>
#include <stdexcept>

namespace korvella {

namespace {

const QString pasteLogPrefix = QStringLiteral("EditorPasteHandler: ");

QString withoutLeadingSpace(const QString& line) {
    qsizetype i = 0;
    while (i < line.size() && line.at(i).isSpace())
        ++i;
    return line.mid(i);
}

// Leading space is left alone, so the indentation of pasted plain text survives.
QString withoutTrailingSpace(const QString& line) {
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace())
        --end;
    return line.left(end);
}

// Covers the codes below 0x20, tab and line breaks among them, and 0x7F.
bool hasControlCharacter(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

// Follows the last child at each level until a block has none; a block without children is its own
// answer. deepestLastPath takes the same walk, so the two must stay in step for the caret to land
// in the block that is edited.
BlockNode* deepestLast(BlockNode& node) {
    BlockNode* at = &node;
    while (!at->children.empty())
        at = &at->children.back();
    return at;
}

// `path` must already name `node`: for {4} with two children, the second of which has one child,
// the result is {4, 1, 0}.
BlockPath deepestLastPath(const BlockNode& node, BlockPath path) {
    for (const BlockNode* at = &node; !at->children.empty(); at = &at->children.back())
        path.push_back(int(at->children.size()) - 1);
    return path;
}

// The document with the selection's content removed, and the caret where it was; none without a selection.
std::optional<TextPosition> removeSelection(const EditorState& state, BlockDocument& document) {
    // The selection is read from the state but removed from `document`, the working copy. A
    // collapsed selection removes nothing and gives its own position.
    const auto& selection = state.selection();
    if (!selection)
        return std::nullopt;
    if (selection->isCollapsed())
        return selection->head;
    return edits::deleteBetween(document, selection->start(), selection->end());
}

// The blocks a paste reaches; none without a selection, where nothing is pasted.
edits::WorkingCopy pasteWorkingCopy(const EditorState& state) {
    return state.selection() ? edits::workingCopyAround(state.document(), *state.selection()) : edits::WorkingCopy{};
}

// Pasted text joins the current block, which keeps its type; only an empty paragraph is replaced
// outright. The state changes only in the final apply, so an early return also drops the removal
// of the selection.
void pasteOneBlock(EditorState& state, BlockNode block) {
    edits::WorkingCopy working = pasteWorkingCopy(state);
    BlockDocument& document = working.document;
    const auto caret = removeSelection(state, document);
    if (!caret)
        return;
    BlockNode* current = document.nodeAt(caret->path);
    if (!current || !current->delta)
        return;
    // Points into the working copy. Inserting into this vector can move its blocks, so `current`
    // must not be used after an insertion.
    std::vector<BlockNode>* siblings = edits::siblingsOf(document, caret->path);
    const int index = caret->path.back();
    EditorSelection after = EditorSelection::caret(caret->path, caret->offset);
    if (current->type == QLatin1String(BlockType::paragraph) && current->delta->isEmpty()) {
        // The old children have to move over first, because the assignment below overwrites the
        // block that holds them.
        for (auto& child : current->children)
            block.children.push_back(std::move(child));
        const int end = block.delta ? block.delta->length() : 0;
        *current = std::move(block);
        after = EditorSelection::caret(caret->path, end);
    } else if (!block.delta) {
        // A block without text (an image, a divider) cannot go into the text: it follows the current block.
        siblings->insert(siblings->begin() + index + 1, std::move(block));
    } else {
        // In "Hello" with the caret at 2, pasting "XY" gives "HeXYllo" and the caret at 4.
        const int offset = std::clamp(caret->offset, 0, current->delta->length());
        current->delta->insert(offset, *block.delta);
        after = EditorSelection::caret(caret->path, offset + block.delta->length());
        if (!block.children.empty()) {
            if (edits::isListType(current->type)) {
                current->children.insert(current->children.begin(), std::make_move_iterator(block.children.begin()),
                                         std::make_move_iterator(block.children.end()));
            } else {
                // Nested blocks pasted into a block that takes no list children follow it instead of being lost.
                siblings->insert(siblings->begin() + index + 1, std::make_move_iterator(block.children.begin()),
                                 std::make_move_iterator(block.children.end()));
            }
        }
    }
    state.apply(edits::transactionWithin(state.document(), working, EditKind::Paste, after));
}

// Splits the current block at the caret: the text before it goes in front of the first pasted
// block, the text after it behind the last. In "Hello" with the caret at 2, pasting "A" and "B"
// gives "HeA" and "Bllo", with the caret at 1 in the second. `blocks` must not be empty, which
// pasteBlocks ensures.
void pasteSeveralBlocks(EditorState& state, std::vector<BlockNode> blocks) {
    edits::WorkingCopy working = pasteWorkingCopy(state);
    BlockDocument& document = working.document;
    const auto caret = removeSelection(state, document);
    if (!caret)
        return;
    BlockNode* current = document.nodeAt(caret->path);
    if (!current || !current->delta)
        return;
    std::vector<BlockNode>* siblings = edits::siblingsOf(document, caret->path);
    const int index = caret->path.back();
    // A first block without text cannot take the text before the caret, so the current block stays
    // whole, the pasted ones follow it and the caret does not move.
    if (!blocks.front().delta) {
        siblings->insert(siblings->begin() + index + 1, std::make_move_iterator(blocks.begin()),
                         std::make_move_iterator(blocks.end()));
        state.apply(edits::transactionWithin(state.document(), working, EditKind::Paste,
                                             EditorSelection::caret(caret->path, caret->offset)));
        return;
    }
    const int offset = std::clamp(caret->offset, 0, current->delta->length());
    // Both halves are copies, so they outlast the removal of `current` further down.
    const Delta before = current->delta->slice(0, offset);
    const Delta rest = current->delta->slice(offset, current->delta->length());

    BlockNode& first = blocks.front();
    first.delta->insert(0, before);
    // An empty block of another type, such as a fresh list item, gives its type to the first
    // pasted block. Its data is the base, and keys the pasted block also has win.
    if (current->delta->isEmpty() && current->type != QLatin1String(BlockType::paragraph)) {
        Json data = current->data;
        for (auto it = first.data.begin(); it != first.data.end(); ++it)
            data[it.key()] = it.value();
        first.type = current->type;
        first.data = std::move(data);
        first.emptyData = false;
    }

    // The caret ends after the pasted text, in the last pasted block's deepest last descendant; the text after
    // the selection follows it there, so the order of the text is kept.
    const int lastIndex = index + int(blocks.size()) - 1;
    BlockPath caretPath = caret->path;
    caretPath.back() = lastIndex;
    // The path and the block must be found before the old children are added below; afterwards the
    // deepest last block could be one of those instead of pasted content.
    caretPath = deepestLastPath(blocks.back(), caretPath);
    BlockNode* end = deepestLast(blocks.back());
    // Measured before the rest is added, so the caret stands between the pasted text and the rest.
    int caretOffset = end->delta ? end->delta->length() : 0;
    if (end->delta) {
        end->delta->insert(caretOffset, rest);
    } else if (!rest.isEmpty()) {
        // The last pasted block has no text to take the rest: it goes into a paragraph of its own.
        blocks.push_back(BlockNode::textBlock(QString::fromLatin1(BlockType::paragraph), rest));
        caretPath = caret->path;
        caretPath.back() = lastIndex + 1;
        caretOffset = 0;
    }
    // The children go behind the last block's own, or under the added paragraph if there is one,
    // and so still follow the rest of the text. This must come before the erase, which destroys
    // `current`.
    for (auto& child : current->children)
        blocks.back().children.push_back(std::move(child));

    siblings->erase(siblings->begin() + index);
    siblings->insert(siblings->begin() + index, std::make_move_iterator(blocks.begin()),
                     std::make_move_iterator(blocks.end()));
    state.apply(edits::transactionWithin(state.document(), working, EditKind::Paste,
                                         EditorSelection::caret(caretPath, caretOffset)));
}

} // namespace

// Decides which links survive a paste, by scheme alone. Unlike isLaunchableLinkTarget it lets
// addresses without a scheme through, such as "docs/page" or "#part", so a kept link may still be
// refused when opened.
bool isAllowedLinkTarget(const QString& target) {
    const QString trimmed = target.trimmed();
    if (trimmed.isEmpty())
        return false;
    // URL parsers drop tabs and line breaks, so "java\tscript:" would open as a script: refuse them outright.
    if (hasControlCharacter(trimmed))
        return false;
    if (trimmed.startsWith(QLatin1String("//")) || trimmed.startsWith(QLatin1Char('#')))
        return true;
    static const QRegularExpression scheme(QStringLiteral("^([a-zA-Z][a-zA-Z0-9+.-]*):"));
    const auto match = scheme.match(trimmed);
    if (!match.hasMatch())
        return true;
    const QString name = match.captured(1).toLower();
    return name == QLatin1String("http") || name == QLatin1String("https") || name == QLatin1String("mailto") ||
           name == QLatin1String("tel");
}

// The importer and the upload callback may both be empty: without an importer text is pasted as
// plain lines, and without an upload an image paste ends in a log line.
EditorPasteHandler::EditorPasteHandler(QString entityType, QString entityId, EditorClipboard& clipboard,
                                       MarkdownImporter importMarkdown, UploadAndInsertImage uploadAndInsertImage)
    : m_entityType(std::move(entityType))
    , m_entityId(std::move(entityId))
    , m_clipboard(clipboard)
    , m_importMarkdown(std::move(importMarkdown))
    , m_uploadAndInsertImage(std::move(uploadAndInsertImage)) {}

// False means only that there is no selection or the editor is read-only. True means the paste was
// taken, even if nothing is inserted because the clipboard holds neither text nor an image.
bool EditorPasteHandler::handlePaste(EditorState& state) {
    if (!state.selection() || !state.isEditable())
        return false;
    const std::optional<QString> text = m_clipboard.text();
    if (!text || text->isEmpty()) {
        // The image paste goes on after this method has returned, so its failures show up in the
        // log and not in the result.
        detach(pasteClipboardImage(state, m_clipboard, m_entityType, m_entityId, m_uploadAndInsertImage),
               QStringLiteral("EditorPasteHandler"));
        return true;
    }
    if (m_importMarkdown && looksLikeMarkdown(*text)) {
        try {
            pasteDocument(state, m_importMarkdown(*text));
            // Also reached when the import holds nothing but empty blocks; the text is then not
            // pasted a second time as plain lines.
            return true;
        } catch (const std::exception& error) {
            logLine(pasteLogPrefix + QStringLiteral("markdown import failed: ") + errorText(error));
        }
    }
    pastePlainText(state, *text);
    return true;
}

// Asks for two different kinds of sign, or one heading or code fence, in at least two lines. "- a"
// and "- b" are one kind and stay plain text; "- a" and "**b**" are two; "# T" above ordinary text
// passes at the end.
bool EditorPasteHandler::looksLikeMarkdown(const QString& text) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() < 2)
        return false;
    static const QRegularExpression heading(QStringLiteral("^#{1,6}\\s+\\S"));
    static const QRegularExpression bullet(QStringLiteral("^[-*+]\\s+\\S"));
    static const QRegularExpression numbered(QStringLiteral("^\\d+\\.\\s+\\S"));
    static const QRegularExpression rule(QStringLiteral("^[-*_]{3,}\\s*$"));
    static const QRegularExpression inlineSigns[] = {
        QRegularExpression(QStringLiteral("\\*\\*.+?\\*\\*")), QRegularExpression(QStringLiteral("__.+?__")),
        QRegularExpression(QStringLiteral("`.+?`")), QRegularExpression(QStringLiteral("\\[.+?\\]\\(.+?\\)"))};
    // The values are single bits, so `found` can hold a set of kinds.
    enum Kind { Heading = 1, List = 2, Quote = 4, Fence = 8, Rule = 16, Inline = 32 };
    int found = 0;
    int count = 0;
    // Counts a kind the first time only and answers whether two have been seen. The && in the loop
    // below calls it only after a match.
    auto note = [&](int kind) {
        if (!(found & kind)) {
            found |= kind;
            ++count;
        }
        return count >= 2;
    };
    for (const QString& line : lines) {
        // Block signs are looked for after the indentation, so nested list items count too.
        const QString trimmed = withoutLeadingSpace(line);
        if (heading.match(trimmed).hasMatch() && note(Heading))
            return true;
        if ((bullet.match(trimmed).hasMatch() || numbered.match(trimmed).hasMatch()) && note(List))
            return true;
        if (trimmed.startsWith(QLatin1String("> ")) && note(Quote))
            return true;
        if (trimmed.startsWith(QLatin1String("```")) && note(Fence))
            return true;
        if (rule.match(trimmed).hasMatch() && note(Rule))
            return true;
        const bool hasInline = std::any_of(std::begin(inlineSigns), std::end(inlineSigns),
                                           [&](const QRegularExpression& sign) { return sign.match(line).hasMatch(); });
        if (hasInline && note(Inline))
            return true;
    }
    return (found & (Heading | Fence)) != 0;
}

// Removes the attribute and keeps the text, so a refused link stays readable. Nested blocks are
// handled by recursion.
void EditorPasteHandler::sanitizeLinks(BlockNode& block) {
    if (block.delta) {
        for (TextRun& run : block.delta->runs()) {
            if (!run.attributes.is_object())
                continue;
            const auto href = run.attributes.find("href");
            if (href != run.attributes.end() && href->is_string() &&
                !isAllowedLinkTarget(QString::fromStdString(href->get<std::string>())))
                run.attributes.erase(href);
        }
    }
    for (BlockNode& child : block.children)
        sanitizeLinks(child);
}

void EditorPasteHandler::trimEmptyEdges(std::vector<BlockNode>& blocks) {
    // A block without text, such as a divider, and an empty block with children are content and
    // stop the trimming. Empty blocks between others stay.
    auto isEmpty = [](const BlockNode& block) {
        return block.delta && block.delta->isEmpty() && block.children.empty();
    };
    while (!blocks.empty() && isEmpty(blocks.front()))
        blocks.erase(blocks.begin());
    while (!blocks.empty() && isEmpty(blocks.back()))
        blocks.pop_back();
}

void EditorPasteHandler::pasteDocument(EditorState& state, const BlockDocument& document) {
    // A copy, since trimming and link removal change the blocks while the document is const.
    std::vector<BlockNode> blocks = document.blocks();
    trimEmptyEdges(blocks);
    // Without this, a paste of nothing but empty blocks would still have to be merged into the
    // text.
    if (blocks.empty())
        return;
    // Imported markdown can carry any address, so links are filtered before the blocks reach the
    // state. pastePlainText needs no such step, as its lines have no attributes.
    for (BlockNode& block : blocks)
        sanitizeLinks(block);
    pasteBlocks(state, std::move(blocks));
}

void EditorPasteHandler::pastePlainText(EditorState& state, const QString& text) {
    std::vector<BlockNode> blocks;
    // Every line becomes a paragraph, empty ones included: "a", a blank line and "b" give three. A
    // single final line break gives an empty last paragraph, where the caret ends up.
    for (QString piece : text.split(QLatin1Char('\n'))) {
        // Takes the rest of a Windows line end off, which the split at the line feed leaves
        // behind.
        piece.remove(QLatin1Char('\r'));
        Delta line;
        line.append(withoutTrailingSpace(piece));
        blocks.push_back(BlockNode::textBlock(QString::fromLatin1(BlockType::paragraph), std::move(line)));
    }
    pasteBlocks(state, std::move(blocks));
}

void EditorPasteHandler::pasteBlocks(EditorState& state, std::vector<BlockNode> blocks) {
    if (blocks.empty())
        return;
    // One block can melt into the current text, while several have to split it, hence the two
    // routes.
    if (blocks.size() == 1)
        pasteOneBlock(state, std::move(blocks.front()));
    else
        pasteSeveralBlocks(state, std::move(blocks));
}

// The ids and the callback are taken by value, so the coroutine owns them across the upload and
// needs nothing from the handler that started it.
QCoro::Task<> EditorPasteHandler::pasteClipboardImage(EditorState& state, EditorClipboard& clipboard,
                                                      QString entityType, QString entityId,
                                                      UploadAndInsertImage uploadAndInsertImage) {
    const QByteArray png = clipboard.pngImage();
    if (png.isEmpty())
        co_return;
    try {
        // A private file with a name nobody can guess, removed when this scope ends, whatever the upload did.
        QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("pasted_XXXXXX.png")));
        if (!file.open())
            throw std::runtime_error(file.errorString().toStdString());
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // A short write or a failed flush means an incomplete picture, which must not be uploaded.
        // The flush matters because write may only have filled the buffer.
        if (file.write(png) != png.size() || !file.flush())
            throw std::runtime_error(file.errorString().toStdString());
        // Closing does not delete the file; that happens when `file` is destroyed. The upload is
        // awaited inside the same scope, so the name stays valid until it ends.
        file.close();
        if (!uploadAndInsertImage)
            throw std::runtime_error("no image upload is set up");
        co_await uploadAndInsertImage(state, file.fileName(), std::move(entityType), std::move(entityId));
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        logLine(pasteLogPrefix + QStringLiteral("clipboard image paste failed: ") + errorText(error));
    } catch (...) {
        logLine(pasteLogPrefix + QStringLiteral("clipboard image paste failed: ") +
                errorText(std::current_exception()));
    }
}

} // namespace korvella
