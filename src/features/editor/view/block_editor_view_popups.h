#pragma once
// What the block editor view opens over itself: the slash menu (only in `full`), the "@" suggestions while
// mentions are on, the link menu of a tapped link, and the host's callback for a tapped mention chip. The view
// hands it every key first (KeyPress and ShortcutOverride) and its taps; the popups follow the editor state by
// themselves and never take the focus.

#include "data/text/mention_markup.h"
#include "features/editor/engine/editor_links.h"
#include "features/editor/engine/editor_mode.h"
#include "features/editor/engine/editor_state.h"
#include "features/editor/menus/editor_link_menu.h"
#include "features/editor/menus/editor_mention_popup.h"
#include "features/editor/menus/editor_slash_menu.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>

class QKeyEvent;

namespace korvella {

class BlockEditorView;
class UnifiedEditorController;

class BlockEditorViewPopups : public QObject {
    Q_OBJECT
public:
    BlockEditorViewPopups(BlockEditorView& view, UnifiedEditorController& controller);
    ~BlockEditorViewPopups() override;

    void setMode(EditorMode mode);
    EditorMode mode() const { return m_mode; }
    void setMentionsEnabled(bool enabled);
    bool mentionsEnabled() const { return m_mentionsEnabled; }
    void setMentionTapHandler(std::function<void(const MentionToken&)> handler);
    bool mentionsTappable() const { return static_cast<bool>(m_mentionTap); }
    void setOnMentionsChanged(std::function<void(const QList<MentionToken>&)> handler);
    void setLinkLauncher(LinkLauncher launcher);
    void setImagePicker(std::function<QCoro::Task<>()> pickAndInsert);

    // A KeyPress or ShortcutOverride: true when an open popup or a character shortcut ("/", a mention's
    // Backspace) took it.
    bool handleKey(QKeyEvent* event);
    // A tap released on the character at `character`: a link opens its menu at `windowPosition`, a tappable
    // mention chip calls the host. Returns whether it did either.
    bool handleTap(const TextPosition& character, QPoint windowPosition);
    // Whether the pointer over that character shows it can be tapped.
    bool isTappable(const TextPosition& character) const;
    // The view got the focus: the "@" check runs again (a caret already in an "@" word).
    void focusGained();

    EditorSlashMenu* slashMenu() const { return m_slash; }
    EditorMentionPopup* mentionPopup() const { return m_mentions; }
    EditorLinkMenuHost* linkMenu() const { return m_links; }

private:
    void ensureMentionPopup();
    void reportMentions();

    BlockEditorView& m_view;
    UnifiedEditorController& m_controller;
    EditorMode m_mode = EditorMode::full;
    bool m_mentionsEnabled = false;
    std::function<void(const MentionToken&)> m_mentionTap;
    std::function<void(const QList<MentionToken>&)> m_onMentionsChanged;
    LinkLauncher m_launcher;
    std::function<QCoro::Task<>()> m_pickImage;
    QPointer<EditorSlashMenu> m_slash;
    QPointer<EditorMentionPopup> m_mentions;
    QPointer<EditorLinkMenuHost> m_links;
    bool m_linksReadOnly = false;
};

} // namespace korvella
