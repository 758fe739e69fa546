#pragma once
// The one view every rich-text host shows (note page, detail panel, daily note, scratch pad, task description,
// version preview): the block editor over a controller's state, with the app's behaviour around it (sizing by
// mode, scroll fades, the focus box, the floating formatting toolbar, the find bar, the file drop highlight).
// It never saves: hosts learn of changes through `onChanged` and save through their autosaver.

#include "data/text/mention_markup.h"
#include "features/editor/engine/editor_mode.h"

#include <QList>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class AnimationController;
class BlockEditorView;
class EditorFindBar;
class EditorFormattingToolbar;
class UnifiedEditorController;
class UnifiedEditorFade;
class UnifiedEditorFrame;

// What a host gives the view; the view reads them again on every `setSettings`.
struct UnifiedEditorSettings {
    EditorMode mode = EditorMode::full;
    bool readOnly = false;
    // None: the same as `readOnly`.
    std::optional<bool> shrinkWrap;
    bool autofocus = false;
    // None: the mode's own ("Start writing…", "Add details…", "Type a message…").
    std::optional<QString> placeholder;
    // None: 500 (full, unbounded), 192 (compact), 120 (minimal).
    std::optional<int> maxHeight;
    bool disableAutoScroll = false;
    bool showToolbar = false;
    bool enableMentions = false;
    bool focusDecoration = false;
    // "note" or "task": the record pictures are uploaded for.
    std::optional<QString> entityType;
    std::optional<QString> entityId;
    std::function<void()> onChanged;
    std::function<void(const QList<MentionToken>&)> onMentionsChanged;
    // Given: mention chips are tappable and call it.
    std::function<void(const MentionToken&)> onMentionTap;
    std::function<void(bool)> onFocusChange;
    // Inner padding of the content.
    QMargins padding;
    // Shown above the first and below the last block, scrolling with the document; the view takes them as
    // children.
    QPointer<QWidget> header;
    QPointer<QWidget> footer;
};

class UnifiedEditor : public QWidget {
    Q_OBJECT
public:
    // The controller stays the host's and must outlive the view; a host changing it makes a new view.
    UnifiedEditor(UnifiedEditorController& controller, UnifiedEditorSettings settings, QWidget* parent = nullptr);
    ~UnifiedEditor() override;

    void setSettings(UnifiedEditorSettings settings);
    const UnifiedEditorSettings& settings() const { return m_settings; }

    // The placeholder in effect: the setting or the mode's default.
    QString effectivePlaceholder() const;
    bool effectiveShrinkWrap() const;

    BlockEditorView* editorView() const { return m_view; }
    // Null while hidden.
    EditorFormattingToolbar* toolbar() const;
    EditorFindBar* findBar() const;
    // Ctrl+F / Ctrl+H of a full, editable editor.
    void openFind(bool replace);
    void focusEditor();

    // What the view shows now (for tests and the gallery).
    bool isFocused() const { return m_focused; }
    // The toolbar's top in the view's coordinates (the panel's, not its shadow's); none while not placed.
    std::optional<qreal> toolbarTop() const { return m_toolbarTop; }
    bool isDragOver() const { return m_dragOver; }
    // The file drop highlight; null unless files are dragged over.
    QWidget* dropHighlight() const { return m_dropHighlight; }
    // Whether each scroll fade is showing (or fading in).
    bool topFadeShown() const;
    bool bottomFadeShown() const;
    // The height the sized editor aims for, before the decoration's padding.
    int editorHeight() const { return m_editorHeight; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void applySettings(const UnifiedEditorSettings& previous, bool first);
    void updateSizing();
    void setShownHeight(int height);
    void placeChildren();
    void updateFades();
    void setFocused(bool focused);
    void updateToolbarVisibility();
    void schedulePositionUpdate();
    void updateToolbarPosition();
    void applyToolbar();
    void placeToolbar();
    void placeFindBar();
    void closeFind();
    void setDragOver(bool over);
    bool handleFindKey(QEvent* event);
    // The frame's padding around the sized editor.
    QMargins decorationPadding() const;

    UnifiedEditorController& m_controller;
    UnifiedEditorSettings m_settings;
    BlockEditorView* m_view = nullptr;
    UnifiedEditorFrame* m_frame = nullptr;
    UnifiedEditorFade* m_topFade = nullptr;
    UnifiedEditorFade* m_bottomFade = nullptr;
    QWidget* m_dropHighlight = nullptr;
    // A child of this view, or in compact of the parent, over the area above.
    QPointer<EditorFormattingToolbar> m_toolbar;
    AnimationController* m_toolbarEnter = nullptr;
    QPointer<EditorFindBar> m_findBar;
    AnimationController* m_heightAnimation = nullptr;
    int m_heightFrom = 0;
    int m_heightTo = 0;
    int m_shownHeight = -1;
    int m_editorHeight = 0;
    bool m_setUp = false;
    // A full editor in a scroll area's column, which has no height to fill.
    bool m_unbounded = false;
    bool m_focused = false;
    bool m_toolbarVisible = false;
    std::optional<qreal> m_toolbarTop;
    bool m_dragOver = false;
    bool m_positionPending = false;
};

} // namespace korvella
