#pragma once
// The editor's paste: text that looks like markdown becomes formatted blocks, other text one paragraph per line,
// and a clipboard holding only an image uploads it and inserts an image block. No Gui: the clipboard, the
// markdown import and the upload come through the small interfaces below, which the editor view fills.

#include "features/editor/engine/editor_state.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace korvella {

// What the paste reads of the platform clipboard.
struct EditorClipboard {
    virtual ~EditorClipboard() = default;
    // The plain text, none when the clipboard holds no text.
    virtual std::optional<QString> text() = 0;
    // The image as PNG bytes, empty when there is none.
    virtual QByteArray pngImage() = 0;
};

// Uploads the file at `filePath` as an attachment of the edited record and inserts an image block for it.
using UploadAndInsertImage =
    std::function<QCoro::Task<>(EditorState& state, QString filePath, QString entityType, QString entityId)>;
// The markdown import, without a plain-text fallback.
using MarkdownImporter = std::function<BlockDocument(const QString& markdown)>;

// A link target that may stay in pasted text: relative, "//…", "#…", or an http, https, mailto or tel URL.
bool isAllowedLinkTarget(const QString& target);

// Replaces the component's paste in every editor; one per editor view, built from the edited record.
class EditorPasteHandler {
public:
    EditorPasteHandler(QString entityType, QString entityId, EditorClipboard& clipboard,
                       MarkdownImporter importMarkdown, UploadAndInsertImage uploadAndInsertImage);

    // Ctrl+V: false ("ignored") without a selection; otherwise pastes and answers true ("handled"). The image
    // upload goes on after the answer.
    bool handlePaste(EditorState& state);

    static bool looksLikeMarkdown(const QString& text);
    // Drops every "href" that is not an allowed link target, in the block and its descendants.
    static void sanitizeLinks(BlockNode& block);
    // Removes empty text blocks without children from both ends.
    static void trimEmptyEdges(std::vector<BlockNode>& blocks);

    // Each is one transaction of kind Paste; nothing happens without a selection or outside a text block.
    static void pasteDocument(EditorState& state, const BlockDocument& document);
    static void pastePlainText(EditorState& state, const QString& text);
    static void pasteBlocks(EditorState& state, std::vector<BlockNode> blocks);

    // Writes the clipboard's PNG to a private temporary file, uploads it and removes the file once the upload
    // finished or failed. Failures are logged, never thrown. The clipboard is read before the first wait.
    static QCoro::Task<> pasteClipboardImage(EditorState& state, EditorClipboard& clipboard, QString entityType,
                                             QString entityId, UploadAndInsertImage uploadAndInsertImage);

private:
    QString m_entityType;
    QString m_entityId;
    EditorClipboard& m_clipboard;
    MarkdownImporter m_importMarkdown;
    UploadAndInsertImage m_uploadAndInsertImage;
};

} // namespace korvella
