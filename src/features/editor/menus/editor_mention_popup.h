#pragma once

#include "core/state/subscription.h"
#include "data/models/search_result.h"
#include "data/text/mention_markup.h"
#include "data/text/mention_reference.h"
#include "features/editor/engine/editor_mentions.h"
#include "features/editor/menus/editor_mention_search.h"
#include "features/mentions/mention_suggestion_popup.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QWidget;

namespace korvella {

class Overlay;
class ProviderContainer;
class UnifiedEditorController;

// One editor view's "@" popup: an "@" word before the caret shows the matching records (searched 150 ms after
// the last change of the query, only the latest answer shown), and a pick replaces the word with a mention chip.
// It follows the editor state by itself (every applied transaction and selection change, while the editor has a
// selection or the focus); the view hands it every key first while it is active. The suggestions are an overlay
// of the window that never takes the focus; a press outside them closes them and goes no further.
class EditorMentionPopup : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The selection's rectangles in window coordinates as the view has laid them out; none puts the popup
        // under the view's top-left corner.
        std::function<QList<QRect>()> selectionRects;
        // After a pick or a one-piece delete: the controller's mention list.
        std::function<void(const QList<MentionToken>&)> onMentionsChanged;
    };

    // The container and the controller outlive the popup; `view` is the editor view.
    EditorMentionPopup(ProviderContainer& container, UnifiedEditorController& controller, QWidget* view,
                       Options options);
    ~EditorMentionPopup() override;

    // The trigger check; runs by itself after changes, callable by the view (on focus changes).
    void check();
    // Every key event while active (KeyPress or ShortcutOverride): Up and Down move the highlight, Enter or Tab
    // pick it (not taken without results), Escape closes. Returns whether the popup took it.
    bool handleKey(QKeyEvent* event);
    // The "delete mention atomically" command (Backspace, Shift+Backspace): true when it deleted a mention.
    bool deleteMentionBackward();
    void insert(const MentionReference& mention);
    // Closes the popup and forgets the query, the hits and the search.
    void reset();

    bool isActive() const { return m_query.has_value(); }
    const std::optional<MentionQuery>& query() const { return m_query; }
    const QList<SearchResult>& results() const { return m_results; }
    bool isLoading() const { return m_loading; }
    int highlighted() const { return m_highlighted; }
    MentionSuggestionPopup* popup() const { return m_popup; }

private:
    void onSearch(const EditorMentionSearchState& state);
    void scheduleShow();
    void show();
    void placePopup();
    void refreshPopup();
    void removePopup();
    void reportMentions();

    ProviderContainer& m_container;
    UnifiedEditorController& m_controller;
    QPointer<QWidget> m_view;
    Options m_options;
    QString m_key;
    std::optional<MentionQuery> m_query;
    QList<SearchResult> m_results;
    bool m_loading = false;
    int m_highlighted = 0;
    std::uint64_t m_searchNumber = 0;
    bool m_showScheduled = false;
    QPointer<Overlay> m_overlay;
    QPointer<MentionSuggestionPopup> m_popup;
    std::shared_ptr<QPoint> m_topLeft = std::make_shared<QPoint>();
    Subscription m_search; // last: ends before the rest goes
};

} // namespace korvella
