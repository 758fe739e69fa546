/*
 * Turns picture addresses, handle drags and uploads into plain values and transactions, keeping no
 * state between calls. The result of imageDisplayUrl is what imageAuthorization compares with the
 * server's address. In a drag, the answer of imageMoveDistance goes into resizedImageWidth, whose
 * width imageResize can write into the node. uploadedImageNode builds the block that
 * imageInsertion places. Transactions are only returned here, so nothing changes until the caller
 * applies them.
 */
#include "features/editor/engine/editor_images.h"

#include "core/network/network_image_cache.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace korvella {

QString imageDisplayUrl(const QString& url, const QString& serverBaseUrl) {
    QString clean = url;
    // Each cut runs from the token to the end of the text, so parameters behind it go too:
    // "/f/1?w=2&token=abc&x=3" becomes "/f/1?w=2".
    const qsizetype query = clean.indexOf(QLatin1String("?token="));
    if (query >= 0)
        clean.truncate(query);
    const qsizetype member = clean.indexOf(QLatin1String("&token="));
    if (member >= 0)
        clean.truncate(member);
    if (clean.startsWith(QLatin1String("http://")) || clean.startsWith(QLatin1String("https://")))
        return clean;
    return serverBaseUrl + clean;
}

std::optional<QString> imageAuthorization(const QString& displayUrl, const QString& serverBaseUrl,
                                          const QString& accessToken) {
    if (accessToken.isEmpty())
        return std::nullopt;
    const QUrl target(displayUrl, QUrl::StrictMode);
    const QUrl server(serverBaseUrl, QUrl::StrictMode);
    // StrictMode makes a malformed address invalid instead of repairing it, and an invalid address
    // on either side means no header.
    if (!target.isValid() || !server.isValid() || !isSameOrigin(target, server))
        return std::nullopt;
    return QStringLiteral("Bearer ") + accessToken;
}

ImageAlignment imageAlignmentOf(const Json& align) {
    if (align.is_string()) {
        const std::string& text = align.get_ref<const std::string&>();
        if (text == "left")
            return ImageAlignment::left;
        if (text == "right")
            return ImageAlignment::right;
    }
    return ImageAlignment::center;
}

double imageMoveDistance(ImageResizeHandle handle, ImageAlignment alignment, double dragStartX, double pointerX) {
    double offset = pointerX - dragStartX;
    // For a centred picture 200 wide, dragging the right handle from 100 to 130 gives 30, doubled
    // to 60 and returned as -60; resizedImageWidth then answers 260.
    if (alignment == ImageAlignment::center)
        offset *= 2;
    return handle == ImageResizeHandle::left ? offset : -offset;
}

double resizedImageWidth(double imageWidth, double moveDistance) {
    return std::max(imageWidth - moveDistance, kMinImageWidth);
}

bool isImageFileForInsertion(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    // A dot in a folder name cannot match: for "a.png/photo" the text compared is "png/photo".
    const QString extension = path.mid(dot + 1).toLower();
    return extension == QLatin1String("jpg") || extension == QLatin1String("jpeg") ||
           extension == QLatin1String("png") || extension == QLatin1String("gif") || extension == QLatin1String("webp");
}

BlockNode uploadedImageNode(const QString& downloadUrl, std::optional<qint64> width) {
    BlockNode node{QString::fromLatin1(BlockType::image)};
    node.data = Json::object();
    // This value is stored in the block's data, so the token has to come off before it gets there.
    node.data["url"] = stripImageUrlToken(downloadUrl).toStdString();
    node.data["align"] = "center";
    node.data["height"] = nullptr;
    if (width)
        node.data["width"] = static_cast<double>(std::min<qint64>(*width, 600));
    else
        node.data["width"] = nullptr;
    return node;
}

Transaction imageInsertion(const EditorState& state, BlockNode image) {
    const BlockDocument& document = state.document();
    BlockPath at;
    // The end path may name a block that no longer exists, and an empty path names no position
    // among the blocks; both fall back to appending. The code below relies on `at` having at least
    // one index.
    if (state.selection() && document.nodeAt(state.selection()->end().path) && !state.selection()->end().path.empty())
        at = state.selection()->end().path;
    else
        at = {int(document.blocks().size())};
    // A table's children are its cells: a picture goes before the table instead of among them, and the caret
    // stays in its cell.
    bool beforeTable = false;
    // Walks the ancestors from the outermost inwards, leaving out the target itself: with the
    // caret in {2, 0, 1} and a table at {2}, the picture goes to {2}.
    for (std::size_t depth = 1; depth < at.size(); ++depth) {
        const BlockPath prefix(at.begin(), at.begin() + std::ptrdiff_t(depth));
        const BlockNode* holder = document.nodeAt(prefix);
        if (holder && holder->type == QLatin1String(BlockType::table)) {
            at = prefix;
            beforeTable = true;
            break;
        }
    }
    Transaction transaction;
    transaction.kind = EditKind::Structure;
    transaction.insertNodes(at, {std::move(image)});
    if (beforeTable)
        return transaction;
    // Paths are written against the document before the transaction: the block now at at[0] + 1 is the one at
    // at[0] before (for a top-level insertion) or the one after the holder (for a nested one).
    const int next = at.front() + (at.size() == 1 ? 0 : 1);
    // With three blocks, a picture appended at {3} or nested at {2, 0} gives next = 3, so a
    // paragraph is added. A picture at {2} gives next = 2: the old block 2 moves to 3 and takes
    // the caret.
    if (next >= int(document.blocks().size()))
        transaction.insertNodes({int(document.blocks().size())},
                                {BlockNode::textBlock(QString::fromLatin1(BlockType::paragraph))});
    transaction.selectionAfter = EditorSelection::caret({at.front() + 1}, 0);
    return transaction;
}

Transaction imageResize(const BlockDocument& document, const BlockPath& path, double width) {
    Transaction transaction;
    const BlockNode* node = document.nodeAt(path);
    if (!node || path.empty() || node->type != QLatin1String(BlockType::image))
        return transaction;
    // The whole data object is handed to updateNode, so the copy carries the address and alignment
    // along with the new width.
    Json data = node->data;
    data["width"] = width;
    transaction.kind = EditKind::Formatting;
    transaction.updateNode(path, node->type, std::move(data));
    return transaction;
}

} // namespace korvella
