#pragma once
// Links in the block editor: text runs carrying "href". The range a tapped link covers, the target the toolbar's
// link button starts from, setting and removing a link, and the one check before a target leaves the app.
// No Gui: the link menu and the dialog live with the view (features/editor/menus).

#include "features/editor/engine/editor_state.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace korvella {

// The characters of one link in one block.
struct LinkRange {
    BlockPath path;
    int start = 0;
    int length = 0;
    friend bool operator==(const LinkRange&, const LinkRange&) = default;
};

// The link a tapped run belongs to: the run holding `runOffset` and its neighbouring runs with the same "href"
// (runs without text passed over). A run without "href", or a block without text, gives an empty range at 0.
LinkRange linkRangeAt(const BlockDocument& document, const BlockPath& path, int runOffset);

// The "href" of the run holding `offset` in the block at `path`, none when it has none.
std::optional<QString> linkTargetAt(const BlockDocument& document, const BlockPath& path, int offset);

// The target the toolbar's link button edits: the first non-null "href" in the text of the blocks the selection
// touches, in document order, also outside the selected characters. None when there is none.
std::optional<QString> currentLinkTarget(const BlockDocument& document, const EditorSelection& selection);

// The link dialog's answer: none leaves things as they are, an empty text removes the link, any other text is the
// new target, as typed.
using LinkDialogResult = std::optional<QString>;

// Applies a dialog answer to one link range, or to the text of a selection (across blocks), as one transaction.
// Returns whether the document was asked to change.
bool applyLinkResult(EditorState& state, const LinkRange& range, const LinkDialogResult& result);
bool applyLinkResult(EditorState& state, const EditorSelection& selection, const LinkDialogResult& result);

// Only an absolute http or https address with a host, or a mailto or tel link, may go to the platform's opener,
// whatever document it came from: any other scheme (file:, javascript:, a custom handler) could start a program.
bool isLaunchableLinkTarget(const QString& target);

// Hands an openable target to `launcher` and answers what it answered; anything else is refused (logged by scheme
// only) and reaches nobody.
using LinkLauncher = std::function<bool(const QUrl& url)>;
bool openLinkTarget(const QString& target, const LinkLauncher& launcher);

} // namespace korvella
