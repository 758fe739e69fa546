/*
 * Keeps a list of mention suggestions in step with the text before the caret. Editor changes run
 * check(), which stores the query found there, hands new query text to the search notifier and
 * queues show(); the notifier's states come back through onSearch() and are drawn into the popup.
 * A stored m_query is what makes the popup active, so keys and search states are ignored without
 * one. A successful pick, Escape, a lost query and a press outside end in reset(), which drops
 * query, hits and overlay together.
 */
#include "features/editor/menus/editor_mention_popup.h"

#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/editor/engine/editor_popup_placement.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/mentions/mention_suggestion_popup.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/popup_key_filter.h"
#include "shared/utils/motion_settings.h"

#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>

namespace korvella {

namespace {

// Each popup searches in a family member of its own.
QString nextEditorMentionKey() {
    // The increment comes first, so the first key is editor-mentions-1 and the second
    // editor-mentions-2; being atomic, it gives no two callers the same number.
    static std::atomic<quint64> next{0};
    return QStringLiteral("editor-mentions-") + QString::number(++next);
}

enum class MentionPopupKey { down, up, choose, escape, other };

// Ctrl, Alt or Meta turns the key into other, which leaves such shortcuts to the editor; Shift
// isn't tested, so Shift+Enter still chooses.
MentionPopupKey mentionPopupKeyOf(const QKeyEvent& event) {
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return MentionPopupKey::other;
    switch (event.key()) {
    case Qt::Key_Down:
        return MentionPopupKey::down;
    case Qt::Key_Up:
        return MentionPopupKey::up;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        return MentionPopupKey::choose;
    case Qt::Key_Escape:
        return MentionPopupKey::escape;
    default:
        return MentionPopupKey::other;
    }
}

} // namespace

EditorMentionPopup::EditorMentionPopup(ProviderContainer& container, UnifiedEditorController& controller, QWidget* view,
                                       Options options)
    : QObject(view)
    , m_container(container)
    , m_controller(controller)
    , m_view(view)
    , m_options(std::move(options))
    , m_key(nextEditorMentionKey()) {
    m_search = watch(m_container, editorMentionSearchProvider(m_key), this,
                     [this](const EditorMentionSearchState& state) { onSearch(state); });
    EditorState& state = m_controller.editorState();
    auto follow = [this] {
        // With neither a selection nor the focus there is nothing to check against.
        if (m_controller.isDisposed())
            return;
        if (m_controller.editorState().selection() || (m_view && m_view->hasFocus()))
            check();
    };
    connect(&state, &EditorState::changed, this, follow);
    connect(&state, &EditorState::selectionChanged, this, follow);
    connect(&state, &EditorState::documentReplaced, this, [this] { reset(); });
}

EditorMentionPopup::~EditorMentionPopup() {
    reset();
}

// The fresh query is stored even when its text is unchanged, because insert() needs the current
// path and trigger offset. Only changed text restarts the search wait: going from "an" to "ann"
// does, a second check on "ann" just queues another placement.
void EditorMentionPopup::check() {
    const std::optional<MentionQuery> query =
        m_controller.isDisposed() ? std::nullopt : mentionQueryAt(m_controller.editorState());
    if (!query) {
        reset();
        return;
    }
    const QString previous = m_query ? m_query->query : QString();
    m_query = query;
    if (query->query != previous)
        m_container.read(editorMentionSearchProvider(m_key).notifier()).schedule(query->query);
    scheduleShow();
}

bool EditorMentionPopup::handleKey(QKeyEvent* event) {
    if (!event || !isActive())
        return false;
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    const MentionPopupKey key = mentionPopupKeyOf(*event);
    // Without hits Enter and Tab are left to the editor; Up, Down and Escape are taken even with
    // an empty list.
    if (key == MentionPopupKey::other || (key == MentionPopupKey::choose && m_results.isEmpty()))
        return false;
    event->accept();
    // ShortcutOverride only claims the key; the KeyPress that follows acts.
    if (event->type() == QEvent::ShortcutOverride)
        return true;
    switch (key) {
    case MentionPopupKey::down:
    case MentionPopupKey::up:
        if (!m_results.isEmpty()) {
            const int step = key == MentionPopupKey::down ? 1 : -1;
            // The highlight stops at both ends instead of wrapping: with 3 hits, Down on row 2
            // gives clamp(3, 0, 2) = 2, and Up on row 0 stays at 0.
            m_highlighted = std::clamp(m_highlighted + step, 0, int(m_results.size()) - 1);
            refreshPopup();
        }
        return true;
    case MentionPopupKey::choose: {
        selectionFeedback();
        // A copy, because insert() can end in reset(), which clears m_results.
        const SearchResult chosen = m_results.at(std::clamp(m_highlighted, 0, int(m_results.size()) - 1));
        insert(MentionReference::fromResult(chosen));
        return true;
    }
    case MentionPopupKey::escape:
        reset();
        return true;
    case MentionPopupKey::other:
        break;
    }
    return false;
}

bool EditorMentionPopup::deleteMentionBackward() {
    if (!deleteMentionAtomically(m_controller))
        return false;
    reportMentions();
    return true;
}

void EditorMentionPopup::insert(const MentionReference& mention) {
    if (!m_query)
        return;
    // Copied first: the edit changes the editor state, and that can run check(), which overwrites
    // or clears m_query while the call still uses its path.
    const MentionQuery query = *m_query;
    // A block gone meanwhile takes nothing; the popup stays until the next reset.
    if (!insertMention(m_controller, query.path, query.triggerOffset, int(query.query.size()), mention))
        return;
    reportMentions();
    reset();
}

// The query goes first, so if the notifier's own reset publishes a state at once, onSearch() finds
// the popup inactive and returns. A container being torn down is no longer read, but the overlay
// is still removed.
void EditorMentionPopup::reset() {
    m_query.reset();
    m_results.clear();
    m_loading = false;
    m_highlighted = 0;
    if (!m_container.isBeingDestroyed())
        m_container.read(editorMentionSearchProvider(m_key).notifier()).reset();
    removePopup();
}

void EditorMentionPopup::onSearch(const EditorMentionSearchState& state) {
    if (!isActive())
        return;
    m_results = state.results;
    m_loading = state.loading;
    // A new number marks a search that has just started and moves the highlight to the top. Its
    // answer carries the same number, so a row highlighted while loading is kept as far as the
    // list allows: row 4 of the older hits becomes row 2 when 3 hits arrive.
    if (state.searchNumber != m_searchNumber) {
        m_searchNumber = state.searchNumber;
        m_highlighted = 0;
    }
    m_highlighted = m_results.isEmpty() ? 0 : std::clamp(m_highlighted, 0, int(m_results.size()) - 1);
    refreshPopup();
}

void EditorMentionPopup::scheduleShow() {
    // Several checks before the event loop runs again share one pending show().
    if (m_showScheduled)
        return;
    m_showScheduled = true;
    // After the frame: the view lays out the change first, so the caret's rectangle is current.
    QTimer::singleShot(0, this, [this] {
        m_showScheduled = false;
        show();
    });
}

void EditorMentionPopup::show() {
    if (!isActive() || !m_view || !m_view->isVisible() || m_view->size().isEmpty())
        return;
    if (!m_popup) {
        removePopup();
        QPointer<EditorMentionPopup> self = this;
        auto* popup = new MentionSuggestionPopup([self](const SearchResult& picked) {
            if (self)
                self->insert(MentionReference::fromResult(picked));
        });
        popup->setFixedWidth(mentionPopupWidth);
        popup->setMaxHeight(mentionPopupMaxHeight);
        popup->setState(m_results, m_loading, m_highlighted);
        m_popup = popup;
        OverlayOptions options = OverlayHost::popupDefaults();
        // Typing must keep reaching the editor, and Escape has to come through handleKey() so that
        // it clears the query as well as the overlay.
        options.takesFocus = false;
        options.escapeDismissible = false;
        // The callback shares ownership of the point, so it stays valid if the overlay outlives
        // this object, and it sees each position placePopup() writes later.
        options.place = [topLeft = m_topLeft](QSize preferred, QRect) { return QRect(*topLeft, preferred); };
        placePopup();
        Overlay* overlay = OverlayHost::of(m_view)->showPopup(popup, *m_topLeft, options);
        m_overlay = overlay;
        // Its keys before the editor's and the window's shortcuts, while the editor keeps the focus.
        QPointer<EditorMentionPopup> keys = this;
        PopupKeyFilter::attach(overlay, [keys](QKeyEvent* event) { return keys && keys->handleKey(event); });
        connect(overlay, &Overlay::finished, this, [this, overlay](const QVariant&, bool dismissed) {
            // A press outside the suggestions: the mention state resets.
            if (dismissed && overlay == m_overlay)
                reset();
        });
        return;
    }
    placePopup();
}

void EditorMentionPopup::placePopup() {
    if (!m_view)
        return;
    QWidget* window = m_view->window();
    const QList<QRect> rects = m_options.selectionRects ? m_options.selectionRects() : QList<QRect>();
    const std::optional<QRect> last = rects.isEmpty() ? std::nullopt : std::optional(rects.last());
    *m_topLeft = mentionPopupTopLeft(window->size(), last, m_view->mapTo(window, QPoint(0, 0)));
    // On the first call from show() there is no overlay yet, and only the shared point is set.
    if (m_overlay)
        m_overlay->setAnchor(QRect(*m_topLeft, QSize()));
}

void EditorMentionPopup::refreshPopup() {
    if (!m_popup)
        return;
    m_popup->setState(m_results, m_loading, m_highlighted);
}

void EditorMentionPopup::removePopup() {
    // The members are cleared before close(), whose finished signal could otherwise match
    // m_overlay and run reset() again.
    Overlay* overlay = m_overlay;
    m_overlay = nullptr;
    m_popup = nullptr;
    if (overlay && overlay->isOpen())
        overlay->close();
}

void EditorMentionPopup::reportMentions() {
    if (m_options.onMentionsChanged && !m_controller.isDisposed()) {
        const QList<MentionToken> mentions = m_controller.mentions();
        m_options.onMentionsChanged(mentions);
    }
}

} // namespace korvella
