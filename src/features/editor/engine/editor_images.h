#pragma once
// The picture block's rules without drawing: where a picture is fetched from and with which credentials, how a
// drag of its handles resizes it, which dropped files are pictures, and the transactions that insert and resize
// one. No Gui.

#include "features/editor/engine/editor_state.h"

#include <QString>

#include <optional>

namespace korvella {

// The address a picture is fetched from: its "url" without an access token ("?token=…", then "&token=…"),
// taken as it is when it starts with "http://" or "https://", else appended directly to the server's base
// address (no separator added or removed; "" gives the base address itself).
QString imageDisplayUrl(const QString& url, const QString& serverBaseUrl);

// The Authorization value for a picture: "Bearer <token>" only when the token is not empty and the display
// address has the scheme, host and port of the server's base address (absent ports read as the scheme's default).
std::optional<QString> imageAuthorization(const QString& displayUrl, const QString& serverBaseUrl,
                                          const QString& accessToken);

enum class ImageAlignment { left, center, right };
// "left" and "right" exactly; anything else, a missing value included, centres.
ImageAlignment imageAlignmentOf(const Json& align);

enum class ImageResizeHandle { left, right };

// The smallest width a picture is resized to.
inline constexpr double kMinImageWidth = 30;

// How far a handle drag has shrunk the picture (negative: grown): the pointer's travel since the drag began,
// doubled for a centred picture (it grows on both sides), reversed for the right handle.
double imageMoveDistance(ImageResizeHandle handle, ImageAlignment alignment, double dragStartX, double pointerX);
// The width shown during a drag and kept at its end: max(width − move distance, 30).
double resizedImageWidth(double imageWidth, double moveDistance);

// Whether a dropped file is uploaded as a picture: its name's text after the last ".", lower-cased, is one of
// jpg, jpeg, png, gif, webp. Decided by the name only.
bool isImageFileForInsertion(const QString& path);

// The picture an upload inserts: "url" = the download address (without a token), "align" = "center", "height"
// = null, "width" = the uploaded width as a real number, lowered to 600, or null when the server gave none.
BlockNode uploadedImageNode(const QString& downloadUrl, std::optional<qint64> width);

// Inserts `image` at the path of the selection's end (without a selection, after the last top-level block; inside
// a table, before the table, whose children are only its cells, the caret staying in its cell) and
// puts the caret at the start of the top-level block after the one holding it. When there is no such block (the
// picture was appended, or went into the last block's children) an empty paragraph is added there for the caret,
// in the same step.
Transaction imageInsertion(const EditorState& state, BlockNode image);

// Writes "width" (a real number) into the picture at `path` and changes nothing else. Empty when `path` holds no
// picture.
Transaction imageResize(const BlockDocument& document, const BlockPath& path, double width);

} // namespace korvella
