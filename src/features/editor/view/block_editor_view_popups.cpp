/*
 * Decides which popup or shortcut takes a key or a tap on the block editor. A key is offered to an
 * open slash menu, then to active "@" suggestions, and only then to the shortcuts for "/" and
 * Backspace; a tap is resolved to the text run under it and acts by that run's decoration. Popups
 * are held in QPointers, so deleting one also nulls its pointer, and the code uses null to mean
 * "not there, build it when needed". The host's callbacks are looked up when they fire, except the
 * link launcher, which is handed over when the link menu is built.
 */
#include "features/editor/view/block_editor_view_popups.h"

#include "features/editor/engine/editor_mentions.h"
#include "features/editor/engine/inline_embeds.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/editor/menus/editor_link_menu.h"
#include "features/editor/menus/editor_mention_popup.h"
#include "features/editor/menus/editor_slash_menu.h"
#include "features/editor/view/block_editor_view.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/utils/url_launcher.h"

#include <QKeyEvent>

namespace korvella {

namespace {

// The run of the text node at `path` holding the character at `offset`.
const TextRun* editorRunAt(const BlockDocument& document, const TextPosition& character) {
    const BlockNode* node = document.nodeAt(character.path);
    if (!node || !node->hasText())
        return nullptr;
    // Runs cover half-open ranges, so a boundary offset belongs to the run that starts there. With
    // "ab" and "cde", offset 1 finds the first run, offset 2 the second, and offset 5 none. The
    // result points into the document, so it must not be kept across an edit.
    int at = 0;
    for (const TextRun& run : node->delta->runs()) {
        const int length = static_cast<int>(run.text.size());
        if (character.offset >= at && character.offset < at + length)
            return &run;
        at += length;
    }
    return nullptr;
}

// The slash menu's image item in a view whose host gave no picker: the view's own file picker and uploads.
QCoro::Task<> editorViewPicksImage(QPointer<BlockEditorView> view) {
    // The view may be gone by the time this runs, hence the guarded pointer. Nothing is awaited:
    // the task ends when pickAndInsertImage returns.
    if (view)
        view->pickAndInsertImage();
    co_return;
}

} // namespace

BlockEditorViewPopups::BlockEditorViewPopups(BlockEditorView& view, UnifiedEditorController& controller)
    : QObject(&view)
    , m_view(view)
    , m_controller(controller) {
    setMode(EditorMode::full);
}

BlockEditorViewPopups::~BlockEditorViewPopups() {
    // The slash menu's and the suggestions' callbacks capture this object, so they must not
    // outlive it. A popup that has already been destroyed reads as null here, and deleting null
    // does nothing.
    delete m_slash.data();
    delete m_mentions.data();
    delete m_links.data();
}

void BlockEditorViewPopups::setMode(EditorMode mode) {
    m_mode = mode;
    // Without a menu, handleKey no longer treats "/" as a shortcut. Setting `full` twice keeps the
    // existing menu.
    if (mode != EditorMode::full) {
        delete m_slash.data();
        return;
    }
    if (m_slash)
        return;
    EditorSlashMenu::Options options;
    options.mode = EditorMode::full;
    options.selectionRects = [this] { return m_view.selectionRects(); };
    options.pickAndInsertImage = [this] {
        // The picker is chosen at the moment of use, so setImagePicker also works after the menu
        // was built.
        return m_pickImage ? m_pickImage() : editorViewPicksImage(QPointer<BlockEditorView>(&m_view));
    };
    m_slash = new EditorSlashMenu(m_controller.editorState(), &m_view, std::move(options));
}

void BlockEditorViewPopups::setMentionsEnabled(bool enabled) {
    m_mentionsEnabled = enabled;
    if (enabled)
        ensureMentionPopup();
    else
        delete m_mentions.data();
}

void BlockEditorViewPopups::ensureMentionPopup() {
    if (!m_mentionsEnabled || m_mentions)
        return;
    // The search is a member of a container's family: the view's scope names the container once it is shown.
    ProviderContainer* container = providerContainerOf(&m_view);
    // Not a failure: the popup stays null, and the next key or focus gain tries again, so mentions
    // can be enabled before the view has a scope.
    if (!container)
        return;
    EditorMentionPopup::Options options;
    options.selectionRects = [this] { return m_view.selectionRects(); };
    options.onMentionsChanged = [this](const QList<MentionToken>& mentions) {
        if (m_onMentionsChanged)
            m_onMentionsChanged(mentions);
    };
    m_mentions = new EditorMentionPopup(*container, m_controller, &m_view, std::move(options));
}

void BlockEditorViewPopups::setMentionTapHandler(std::function<void(const MentionToken&)> handler) {
    m_mentionTap = std::move(handler);
}

void BlockEditorViewPopups::setOnMentionsChanged(std::function<void(const QList<MentionToken>&)> handler) {
    m_onMentionsChanged = std::move(handler);
}

void BlockEditorViewPopups::setLinkLauncher(LinkLauncher launcher) {
    m_launcher = std::move(launcher);
    delete m_links.data(); // made again with the new launcher at the next tap
}

void BlockEditorViewPopups::setImagePicker(std::function<QCoro::Task<>()> pickAndInsert) {
    m_pickImage = std::move(pickAndInsert);
}

void BlockEditorViewPopups::reportMentions() {
    if (m_onMentionsChanged)
        m_onMentionsChanged(m_controller.mentions());
}

bool BlockEditorViewPopups::handleKey(QKeyEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    if (m_slash && m_slash->isOpen() && m_slash->handleKey(event))
        return true;
    ensureMentionPopup();
    if (m_mentions && m_mentions->isActive() && m_mentions->handleKey(event))
        return true;
    // Qt can send a ShortcutOverride ahead of the KeyPress for the same key. The shortcuts below
    // edit the document, so they must run for the KeyPress alone or one stroke could act twice.
    if (event->type() != QEvent::KeyPress)
        return false;
    // The keypad flag is dropped because Backspace below compares the modifiers for equality.
    // Shift doesn't count as a command key, since some layouts type "/" with it.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool command = modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!command && event->text() == QLatin1String("/") && m_slash)
        return m_slash->handleSlashTyped();
    if (event->key() == Qt::Key_Backspace && (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier)) {
        // One of two paths deletes the chip. The popup was given its own callback for the changed
        // list; without a popup, as when mentions are off, the chip is still deleted whole and the
        // list is reported here. False means no mention was deleted, so Backspace is left to the
        // caller.
        if (m_mentions)
            return m_mentions->deleteMentionBackward();
        if (!deleteMentionAtomically(m_controller))
            return false;
        reportMentions();
        return true;
    }
    return false;
}

bool BlockEditorViewPopups::handleTap(const TextPosition& character, QPoint windowPosition) {
    const BlockDocument& document = m_controller.editorState().document();
    const TextRun* run = editorRunAt(document, character);
    if (!run)
        return false;
    const InlineDecoration decoration = inlineDecorationFor(*run);
    if (const auto* link = std::get_if<LinkSpanData>(&decoration)) {
        const bool readOnly = !m_controller.editorState().isEditable();
        // The read-only flag is fixed when the menu is built. If it was built while editable and
        // the editor is now read-only, the flags differ, the old menu is deleted and the block
        // below builds a new one.
        if (m_links && m_linksReadOnly != readOnly)
            delete m_links.data();
        if (!m_links) {
            EditorLinkMenuHost::Options options;
            options.readOnly = readOnly;
            if (m_launcher) {
                options.launcher = m_launcher;
            } else {
                // The container's opener (tests replace it), read when a link opens.
                options.launcher = [view = QPointer<BlockEditorView>(&m_view)](const QUrl& url) {
                    // Both a destroyed view and a view without a container fall back to
                    // launchOwnUrl.
                    ProviderContainer* container = view ? providerContainerOf(view) : nullptr;
                    const UrlLauncher launcher =
                        container ? container->read(urlLauncherProvider) : UrlLauncher(&launchOwnUrl);
                    return launcher(url);
                };
            }
            m_links = new EditorLinkMenuHost(m_controller.editorState(), &m_view, std::move(options));
            m_linksReadOnly = readOnly;
        }
        m_links->open(character.path, character.offset, windowPosition, link->target);
        return true;
    }
    if (const auto* mention = std::get_if<MentionChipData>(&decoration)) {
        // Without a handler the tap counts as not taken, which matches isTappable showing such a
        // chip as plain text.
        if (!m_mentionTap)
            return false;
        // A copy: the handler may change the document that holds the chip.
        const MentionToken token = mention->tapToken;
        m_mentionTap(token);
        return true;
    }
    return false;
}

bool BlockEditorViewPopups::isTappable(const TextPosition& character) const {
    const TextRun* run = editorRunAt(m_controller.editorState().document(), character);
    if (!run)
        return false;
    // Keep these conditions in step with handleTap, or the pointer would promise a tap that does
    // nothing.
    const InlineDecoration decoration = inlineDecorationFor(*run);
    return std::holds_alternative<LinkSpanData>(decoration) ||
           (m_mentionTap && std::holds_alternative<MentionChipData>(decoration));
}

void BlockEditorViewPopups::focusGained() {
    ensureMentionPopup();
    if (m_mentions)
        m_mentions->check();
}

} // namespace korvella
