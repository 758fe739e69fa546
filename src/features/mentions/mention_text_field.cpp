/*
 * Wraps a single-line or multi-line editor and turns trigger text typed at the caret into
 * mentions, tags, priorities or locations. Both editor signals lead to onInputChanged, which moves
 * the tokens along, updates the caller's controller and asks the MentionController for the trigger
 * at the caret. An "@" trigger shows the suggestion list through refreshPopup, the other kinds a
 * panel through showPanel, with one overlay held at a time. Edits the field makes itself set
 * m_lastText and the tokens first, then the text, then call onInputChanged by hand, because
 * m_applying mutes the signals in between.
 */
#include "features/mentions/mention_text_field.h"

#include "core/state/provider_container.h"
#include "features/mentions/mention_suggestion_popup.h"
#include "features/mentions/mention_token_edits.h"
#include "features/tasks/task_providers.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/focus_node.h"
#include "shared/utils/text_controller.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

namespace korvella {
namespace {

// Shared by the check after a lost focus and by the end of an insert, so that focus can settle
// before either acts.
constexpr std::chrono::milliseconds kSettle{50};

// Qt reports the main Return key and the keypad's Enter as two different keys.
bool isEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

OverlayOptions suggestionOptions() {
    OverlayOptions o = OverlayHost::popupDefaults();
    // No barrier at all: the field keeps the keys and the clicks around the list.
    o.barrierDismissible = false;
    // Escape has to reach handleKey, which also resets the trigger.
    o.escapeDismissible = false;
    // If the list took the focus, the input would report losing it and onFocusChanged would go on
    // to close the list.
    o.takesFocus = false;
    o.passesClicksOutside = true;
    return o;
}

OverlayOptions panelOptions() {
    OverlayOptions o = OverlayHost::popupDefaults();
    // A tap outside dismisses; Escape reaches the field, which still has the focus.
    o.escapeDismissible = false;
    o.takesFocus = false;
    return o;
}

} // namespace

MentionTextField::MentionTextField(ProviderContainer& container, TextController* controller, FocusNode* focusNode,
                                   Options options, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_options(std::move(options)) {
    setObjectName(QStringLiteral("mentionTextField"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // One of m_plain and m_line is made here and the other stays null; later code tests the
    // pointer to tell the two modes apart.
    if (m_options.multiLine) {
        m_plain = new QPlainTextEdit(this);
        m_plain->setFrameShape(QFrame::NoFrame);
        // Tab moves on to the next widget instead of typing a tab character.
        m_plain->setTabChangesFocus(true);
        m_plain->setPlaceholderText(m_options.hintText);
        m_plain->document()->setDocumentMargin(2);
        m_plain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A keystroke can raise both signals. The second call finds the text equal to m_lastText
        // and skips the token work.
        connect(m_plain, &QPlainTextEdit::textChanged, this, [this] { onInputChanged(); });
        connect(m_plain, &QPlainTextEdit::cursorPositionChanged, this, [this] { onInputChanged(); });
        m_plain->installEventFilter(this);
        column->addWidget(m_plain);
    } else {
        m_line = new QLineEdit(this);
        m_line->setFrame(false);
        // Under the window's style sheet a field with no rule of its own is drawn on a white panel.
        m_line->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
        m_line->setPlaceholderText(m_options.hintText);
        connect(m_line, &QLineEdit::textChanged, this, [this] { onInputChanged(); });
        connect(m_line, &QLineEdit::cursorPositionChanged, this, [this] { onInputChanged(); });
        // Return gets this far when handleKey has not consumed it, so picking a suggestion does
        // not submit as well.
        connect(m_line, &QLineEdit::returnPressed, this, [this] {
            if (m_options.onSubmitted)
                m_options.onSubmitted();
        });
        m_line->installEventFilter(this);
        column->addWidget(m_line);
    }
    setFocusProxy(input());
    // onInputChanged, eventFilter and handleKey use m_mentions without a null check, so it must
    // exist before input can arrive.
    makeController();
    applyLook();

    // The caller's text goes in before the initial mentions. In the other order, the change from
    // empty to that text would remap mentions whose positions already refer to it.
    setController(controller);
    setFocusNode(focusNode);
    if (!m_options.initialMentions.isEmpty())
        setMentions(m_options.initialMentions);
    if (!m_options.highlights.isEmpty())
        setHighlights(m_options.highlights);
    fitHeight();
}

MentionTextField::~MentionTextField() {
    m_mentions->dispose();
    disconnect(m_callerConnection);
    disconnect(m_focusConnection);
    m_focusTimer.reset();
    m_insertTimer.reset();
    if (m_overlay) {
        // m_overlay is cleared before close(), so onOverlayFinished sees an overlay that is no
        // longer current and returns without editing the text.
        Overlay* overlay = m_overlay;
        m_overlay = nullptr;
        overlay->close();
    }
    if (m_focusNode) {
        // The node is detached while the input still exists, since child widgets are destroyed
        // after this body. A node passed in by the caller is left for the caller to delete.
        m_focusNode->detach(input());
        if (m_ownsFocusNode)
            delete m_focusNode;
    }
}

QWidget* MentionTextField::input() const {
    return m_plain ? static_cast<QWidget*>(m_plain) : static_cast<QWidget*>(m_line);
}

QString MentionTextField::text() const {
    return m_plain ? m_plain->toPlainText() : m_line->text();
}

// Both editors count in the positions of text(): a paragraph break in the multi-line editor is one
// position, as its newline is one character. Tokens, triggers and the caret can therefore share
// offsets.
int MentionTextField::caret() const {
    return m_plain ? m_plain->textCursor().position() : m_line->cursorPosition();
}

MentionSuggestionPopup* MentionTextField::suggestionPopup() const {
    return m_popup;
}

std::optional<MentionTriggerKind> MentionTextField::openPanelKind() const {
    return m_panel ? m_panelKind : std::nullopt;
}

QSize MentionTextField::sizeHint() const {
    return QWidget::sizeHint();
}

// ---- controller, focus, tokens --------------------------------------------------------------------------------

void MentionTextField::setController(TextController* controller) {
    // Null does not return here: the old connection still has to be dropped, after which the field
    // runs without a caller.
    if (controller == m_caller && controller)
        return;
    disconnect(m_callerConnection);
    m_caller = controller;
    if (!m_caller)
        return;
    m_callerConnection = connect(m_caller, &TextController::changed, this, [this] {
        // The caller changed the text: the field takes it, with no caret of its own until the user places one.
        if (!m_caller || m_caller->text() == text())
            return;
        takeCallerText();
    });
    // On attaching, the caller's text wins over what the field holds.
    if (m_caller->text() != text())
        takeCallerText();
}

// The caret goes to the end, but onInputChanged is told that no user placed it, so a text ending
// in "@mi" opens no suggestions by itself. An overlay belonging to the old text is closed.
void MentionTextField::takeCallerText() {
    setTextAndCaret(m_caller->text(), int(m_caller->text().size()));
    onInputChanged(false);
    hidePopup();
}

void MentionTextField::setFocusNode(FocusNode* focusNode) {
    // Passing null replaces the present node with a fresh one that the field owns.
    if (m_focusNode && focusNode == m_focusNode)
        return;
    disconnect(m_focusConnection);
    if (m_focusNode) {
        m_focusNode->detach(input());
        if (m_ownsFocusNode)
            delete m_focusNode;
    }
    m_ownsFocusNode = focusNode == nullptr;
    m_focusNode = focusNode ? focusNode : new FocusNode();
    m_focusNode->attach(input());
    m_focusConnection =
        connect(m_focusNode, &FocusNode::focusChanged, this, [this](bool focused) { onFocusChanged(focused); });
}

void MentionTextField::setMentions(QList<MentionToken> mentions) {
    // Puts the tokens in order of their start; tokens with equal starts keep the order given. The
    // positions must refer to the current text, since nothing here remaps them, and
    // onMentionsChanged is not called.
    std::stable_sort(mentions.begin(), mentions.end(),
                     [](const MentionToken& a, const MentionToken& b) { return a.start < b.start; });
    setTokens(std::move(mentions), false);
    applyFormats();
}

void MentionTextField::setHighlights(QList<TextHighlightRange> highlights) {
    // Copied into the options first, because the next line moves the list away.
    m_options.highlights = highlights;
    m_own.setHighlights(std::move(highlights));
    applyFormats();
}

void MentionTextField::setHintText(const QString& hint) {
    m_options.hintText = hint;
    if (m_plain)
        m_plain->setPlaceholderText(hint);
    else
        m_line->setPlaceholderText(hint);
}

void MentionTextField::setTriggers(MentionTriggerFlags triggers) {
    const MentionTriggerFlags& now = m_options.triggers;
    if (now.enableHash == triggers.enableHash && now.enablePriority == triggers.enablePriority &&
        now.enableLocation == triggers.enableLocation)
        return;
    // Closes what the old controller opened while that controller is still in place, since
    // hidePopup also resets it.
    hidePopup();
    m_options.triggers = triggers;
    makeController();
}

void MentionTextField::setTextStyle(const TextStyle& style) {
    m_options.style = style;
    // The font and colours belong to the editor and the token formats are derived from the same
    // style, so both have to be renewed.
    applyLook();
    applyFormats();
}

void MentionTextField::makeController() {
    // The old controller is disposed before the assignment destroys it. The new one calls
    // refreshPopup on its changes, and that is how "@" results reach the list.
    if (m_mentions)
        m_mentions->dispose();
    m_mentions = std::make_unique<MentionController>(m_container, m_options.triggers);
    m_mentions->setOnChanged([this] { refreshPopup(); });
}

void MentionTextField::setTokens(QList<MentionToken> tokens, bool report) {
    m_tokens = std::move(tokens);
    m_own.setTokens(m_tokens);
    if (report && m_options.onMentionsChanged) {
        // The callback may set new mentions and so replace m_tokens while it is still reading the
        // list; it gets a copy instead.
        const QList<MentionToken> copy = m_tokens;
        m_options.onMentionsChanged(copy);
    }
}

// ---- the text listener -----------------------------------------------------------------------------------------

void MentionTextField::setTextAndCaret(const QString& text, int caret) {
    // Both editor signals fire during these calls and would be taken for user edits. While the
    // flag is set onInputChanged returns at once, so callers run it themselves afterwards.
    m_applying = true;
    if (m_plain) {
        // Setting equal text would still clear the editor's undo history.
        if (m_plain->toPlainText() != text)
            m_plain->setPlainText(text);
        QTextCursor cursor = m_plain->textCursor();
        // QTextCursor refuses a position beyond the end of the document, so the caret is brought
        // into range.
        cursor.setPosition(std::clamp(caret, 0, int(text.size())));
        m_plain->setTextCursor(cursor);
    } else {
        if (m_line->text() != text)
            m_line->setText(text);
        m_line->setCursorPosition(caret);
    }
    m_applying = false;
}

// Runs for edits and for plain caret moves. Tokens are remapped before the caller or onChanged
// hears of the text, so a listener that reads them finds positions that fit it.
void MentionTextField::onInputChanged(bool caretPlaced) {
    if (m_applying)
        return;
    const QString current = text();
    if (current != m_lastText) {
        // Every edit carries the tokens along, so they never point at text that moved.
        QList<MentionToken> remapped = remapMentionTokens(m_lastText, current, m_tokens);
        m_lastText = current;
        // Mentions are reported when the edit moved or removed one; typing after the last token
        // changes nothing and stays silent.
        const bool changed = remapped != m_tokens;
        setTokens(std::move(remapped), changed);
        m_own.setText(current);
        applyFormats();
        fitHeight();
    }
    syncCaller();
    if (m_options.onChanged)
        m_options.onChanged(current);
    // -1 stands for a caret the user did not place: the text is taken over but no trigger is
    // looked for.
    const int at = caretPlaced ? caret() : -1;
    if (at < 0)
        return;
    // The result decides what is open: no trigger closes everything, "@" is left to refreshPopup,
    // the kind of the open panel updates its query, and another kind opens a new panel.
    const std::optional<ActiveTrigger> trigger = m_mentions->updateTrigger(current, at);
    if (!trigger) {
        hidePopup();
        return;
    }
    if (trigger->kind == MentionTriggerKind::at)
        return; // the controller's change shows the suggestions
    if (m_panel && m_panelKind == trigger->kind) {
        // The text and the caret both report a keystroke: the panel hears each new query once.
        if (m_panelTrigger == trigger)
            return;
        m_panelTrigger = trigger;
        if (m_panel->setQuery)
            m_panel->setQuery(trigger->query);
        return;
    }
    showPanel(trigger->kind, *trigger);
}

void MentionTextField::syncCaller() {
    if (!m_caller)
        return;
    const QString current = text();
    // The caller's other listeners must hear it; ours sees the same text and lets it be.
    if (m_caller->text() != current)
        m_caller->setText(current);
    // m_caller is tested again because listeners run by setText may have swapped or dropped it.
    // Both ends of the selection are set to the caret.
    const int at = caret();
    if (m_caller && (m_caller->selectionStart() != at || m_caller->selectionEnd() != at))
        m_caller->setSelection(at, at);
}

void MentionTextField::applyFormats() {
    // The format ranges are worked out from the text m_own holds, so that text must equal the
    // editor's or the positions could fall outside the document.
    if (m_own.text() != text())
        m_own.setText(text());
    // A signal raised by formatting must not be taken for an edit.
    m_applying = true;
    if (m_line) {
        applyMentionFormats(*m_line, m_own, m_options.style);
    } else {
        // Extra selections are painted over the text without changing the document, so styling a
        // mention adds no undo step.
        QList<QTextEdit::ExtraSelection> selections;
        for (const QTextLayout::FormatRange& r : m_own.formatRanges(m_options.style)) {
            QTextEdit::ExtraSelection s;
            s.cursor = QTextCursor(m_plain->document());
            // The first call sets the anchor and the second extends from it: start 4 with length 5
            // selects positions 4 to 9.
            s.cursor.setPosition(r.start);
            s.cursor.setPosition(r.start + r.length, QTextCursor::KeepAnchor);
            s.format = r.format;
            selections << s;
        }
        m_plain->setExtraSelections(selections);
    }
    m_applying = false;
}

void MentionTextField::applyLook() {
    // The font comes first because fitHeight measures with it.
    input()->setFont(m_options.style.font());
    applyColors();
    fitHeight();
}

void MentionTextField::applyColors() {
    const AppColors& colors = AppColors::of(this);
    QWidget* w = input();
    QPalette palette = w->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    // A colour in the style wins over the theme's, and stays when the theme changes.
    palette.setColor(QPalette::Text, m_options.style.color.isValid() ? m_options.style.color : colors.textPrimary);
    palette.setColor(QPalette::PlaceholderText, withOpacity(colors.textSecondary, 0.5));
    w->setPalette(palette);
    w->setAutoFillBackground(false);
    // The multi-line editor paints its text in a viewport, which fills its own background unless
    // told not to.
    if (m_plain)
        m_plain->viewport()->setAutoFillBackground(false);
}

void MentionTextField::fitHeight() {
    if (!m_plain)
        return;
    const QFontMetrics metrics(m_plain->font());
    const int minLines = std::max(1, m_options.minLines);
    // Raised to at least minLines, because std::clamp needs its lower limit not to exceed the
    // upper one.
    const int maxLines = std::max(minLines, m_options.maxLines);
    const int lines = std::clamp(int(m_plain->document()->lineCount()), minLines, maxLines);
    // The document margin counts at the top and the bottom: with the margin of 2 set in the
    // constructor this is 2 * 2 + 2 = 6, so three lines of 17 make a height of 57.
    const int margin = int(2 * m_plain->document()->documentMargin()) + 2;
    m_plain->setFixedHeight(lines * metrics.lineSpacing() + margin);
}

bool MentionTextField::event(QEvent* event) {
    if (event->type() == ThemeChangeEvent::type())
        applyLook();
    else if (event->type() == QEvent::Show)
        applyColors(); // made before it is in a window, the field reads its colours again where it shows
    // The list is an overlay placed in window coordinates and does not follow the field by itself.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && m_popup)
        placeSuggestions();
    return QWidget::event(event);
}

// ---- popups -----------------------------------------------------------------------------------------------------

void MentionTextField::refreshPopup() {
    if (!isVisible())
        return;
    // Called on each change the controller reports, including new results and a moved selection,
    // so an open list is updated in place rather than built again.
    const auto& trigger = m_mentions->activeTrigger();
    if (!trigger || trigger->kind != MentionTriggerKind::at) {
        hidePopup();
        return;
    }
    if (!m_popup) {
        if (m_overlay) {
            // A panel was open: the suggestions replace it.
            Overlay* old = m_overlay;
            // Cleared by hand rather than through hidePopup, which would also reset the controller
            // and lose the "@" trigger the list is about to show.
            m_overlay = nullptr;
            m_panel.reset();
            m_panelTrigger.reset();
            m_panelKind.reset();
            old->close();
        }
        // The overlay can outlive the field, so its callback checks that the field still exists.
        QPointer<MentionTextField> self = this;
        auto* popup = new MentionSuggestionPopup([self](const SearchResult& pick) {
            if (self)
                self->insertPick(pick);
        });
        m_popup = popup;
        // The rows must be in place before placeSuggestions, which takes the popup's height from
        // them.
        m_popup->setState(m_mentions->results(), m_mentions->isLoading(), m_mentions->selectedIndex());
        // No overlay is held yet, so this call sets just the width and height limit; the one at
        // the end of the method sets the anchor.
        placeSuggestions();
        const QPoint origin = mapTo(window(), QPoint(0, height() + 8));
        Overlay* overlay = OverlayHost::of(this)->showPopup(popup, origin, suggestionOptions());
        m_overlay = overlay;
        // The overlay is captured so that onOverlayFinished can tell a late signal from an earlier
        // overlay from one by the current overlay.
        connect(overlay, &Overlay::finished, this,
                [this, overlay](const QVariant&, bool dismissed) { onOverlayFinished(overlay, dismissed); });
    } else {
        m_popup->setState(m_mentions->results(), m_mentions->isLoading(), m_mentions->selectedIndex());
    }
    placeSuggestions();
}

void MentionTextField::placeSuggestions() {
    if (!m_popup)
        return;
    QWidget* win = window();
    const bool laidOut = isVisible() && width() > 0 && height() > 0;
    const QRect field(mapTo(win, QPoint(0, 0)), size());
    MentionPopupPlacement placement = placeMentionPopup(win->size(), laidOut ? std::optional(field) : std::nullopt);
    // QRect's bottom is top + height - 1, so adding 9 gives the usual gap of 8: a field at 100
    // with height 40 has its bottom at 139 and the anchor at 148.
    if (!laidOut)
        placement.anchor = field.bottomLeft() + QPoint(0, 9);
    m_popup->setFixedWidth(placement.width);
    m_popup->setMaxHeight(placement.maxHeight);
    // The height is needed even for the anchor: a list above the field has to move its top up as
    // it gains rows.
    const int height = std::min(m_popup->sizeHint().height(), placement.maxHeight);
    if (m_overlay)
        m_overlay->setAnchor(QRect(placement.rectFor(height).topLeft(), QSize(0, 0)));
}

void MentionTextField::showPanel(MentionTriggerKind kind, const ActiveTrigger& trigger) {
    // Whatever is open goes first; the controller keeps the new trigger.
    if (m_overlay) {
        Overlay* old = m_overlay;
        m_overlay = nullptr;
        m_popup = nullptr;
        old->close();
    }
    m_panel.reset();
    m_panelTrigger.reset();
    m_panelKind.reset();

    // Panels given in the options take the place of the shared ones from the container.
    const MentionTriggerPanels panels =
        m_options.panels ? *m_options.panels : m_container.read(mentionTriggerPanelsProvider);
    QPointer<MentionTextField> self = this;
    MentionTriggerPanel panel;
    int width = 280;
    switch (kind) {
    case MentionTriggerKind::hash: {
        // A kind needs both someone to receive the choice and a way to build its panel. Without
        // either, no panel opens and the typed text stays as it is.
        if (!m_options.onTagSelected || !panels.tags)
            return;
        panel = panels.tags(
            m_container, trigger.query,
            [self](const Tag& tag) {
                // The tag is copied into the report because taking out the trigger text can close
                // the panel before the report runs.
                if (self)
                    self->choosePanelItem([self, tag] {
                        if (self && self->m_options.onTagSelected)
                            self->m_options.onTagSelected(tag);
                    });
            },
            [self](const QString& name) {
                if (!self)
                    return;
                const DateTime now = self->m_container.read(taskClockProvider)->nowUtc();
                // A name typed in the panel becomes a draft with an empty id. Nothing is stored
                // here; the receiver of onTagSelected gets the draft as it is.
                const Tag draft({.id = QString(), .name = name, .sortOrder = 0, .createdAt = now, .updatedAt = now});
                self->choosePanelItem([self, draft] {
                    if (self && self->m_options.onTagSelected)
                        self->m_options.onTagSelected(draft);
                });
            });
        break;
    }
    case MentionTriggerKind::priority:
        if (!m_options.onPrioritySelected || !panels.priorities)
            return;
        width = 240;
        panel = panels.priorities(m_container, trigger.query, [self](TaskPriority priority) {
            if (self)
                self->choosePanelItem([self, priority] {
                    if (self && self->m_options.onPrioritySelected)
                        self->m_options.onPrioritySelected(priority);
                });
        });
        break;
    case MentionTriggerKind::location:
        if (!m_options.onLocationSelected || !panels.locations)
            return;
        panel = panels.locations(m_container, trigger.query, [self](const LocationChoice& location) {
            if (self)
                self->choosePanelItem([self, location] {
                    if (self && self->m_options.onLocationSelected)
                        self->m_options.onLocationSelected(location);
                });
        });
        break;
    // Suggestions for "@" are opened by refreshPopup.
    case MentionTriggerKind::at:
        return;
    }
    if (!panel.widget)
        return;
    // The widget is widened by the room its shadow needs on both sides: 280 with a shadowRoom of
    // 12 makes 304.
    panel.widget->setFixedWidth(width + 2 * panel.shadowRoom);
    OverlayOptions options = panelOptions();
    // A panel with a card of its own inside the overlay's card showed two cards, one in the other.
    options.decorated = !panel.drawsOwnCard;
    // Shifted back by the shadow's room, so that the visible card, not its shadow, lines up with
    // the field's left edge, 48 below its top.
    const QPoint origin = mapTo(window(), QPoint(-panel.shadowRoom, 48 - panel.shadowRoom));
    // Stored before the overlay is shown, so a change arriving meanwhile already finds the panel.
    // The local value is moved from, and the widget is read through m_panel below.
    m_panel = std::move(panel);
    m_panelTrigger = trigger;
    m_panelKind = kind;
    Overlay* overlay = OverlayHost::of(this)->showPopup(m_panel->widget, origin, options);
    m_overlay = overlay;
    connect(overlay, &Overlay::finished, this,
            [this, overlay](const QVariant&, bool dismissed) { onOverlayFinished(overlay, dismissed); });
}

void MentionTextField::hidePopup() {
    if (!m_overlay)
        return;
    // The members are emptied before close() and reset(), so a call that comes back here from
    // either of them finds no overlay and returns.
    Overlay* overlay = m_overlay;
    m_overlay = nullptr;
    m_popup = nullptr;
    m_panel.reset();
    m_panelTrigger.reset();
    m_panelKind.reset();
    overlay->close();
    m_mentions->reset();
}

void MentionTextField::onOverlayFinished(Overlay* overlay, bool dismissed) {
    if (overlay != m_overlay)
        return; // closed by the field itself
    // Closed from outside: a tap beside a panel dismisses it, which takes the trigger text out as Escape does.
    const bool wasPanel = m_panel.has_value();
    const std::optional<ActiveTrigger> trigger = m_panelTrigger;
    m_overlay = nullptr;
    m_popup = nullptr;
    // The panel has to be gone before removeTrigger: that runs onInputChanged, which would
    // otherwise send a query to a closed panel.
    m_panel.reset();
    m_panelKind.reset();
    if (wasPanel && dismissed && trigger) {
        m_panelTrigger = trigger;
        removeTrigger();
    }
    m_panelTrigger.reset();
    m_mentions->reset();
}

void MentionTextField::insertPick(const SearchResult& pick) {
    // Held until the delay at the end, so that focus lost while picking does not close or reset
    // anything halfway through.
    m_inserting = true;
    // A copy, because the controller may change its own trigger during the edit.
    const std::optional<ActiveTrigger> trigger = m_mentions->activeTrigger();
    if (!trigger) {
        m_inserting = false;
        return;
    }
    const MentionEdit edit = insertMentionPick(text(), m_tokens, *trigger, pick);
    // The edit already holds tokens for the new text. With m_lastText equal to it, onInputChanged
    // does not remap them a second time.
    m_lastText = edit.text;
    setTokens(edit.tokens, false);
    setTextAndCaret(edit.text, edit.caret);
    onInputChanged();
    // Reported after the text and the caller's controller are up to date, so the listener can
    // match the positions against the new text.
    if (m_options.onMentionsChanged) {
        const QList<MentionToken> copy = m_tokens;
        m_options.onMentionsChanged(copy);
    }
    hidePopup();
    // After the delay the flag is released and the focus goes back to the input, ready for more
    // typing.
    startDelay(m_insertTimer, [this] {
        m_inserting = false;
        if (isVisible())
            input()->setFocus(Qt::OtherFocusReason);
    });
}

void MentionTextField::removeTrigger() {
    // Works from the trigger stored for the panel, not the controller's, so it still works when
    // the panel has just been closed from outside.
    if (!m_panelTrigger)
        return;
    const MentionEdit edit = removeTriggerText(text(), m_tokens, *m_panelTrigger);
    // Compared before setTokens replaces the list; removing text in front of a mention moves it
    // and has to be reported.
    const bool tokensChanged = edit.tokens != m_tokens;
    m_lastText = edit.text;
    setTokens(edit.tokens, tokensChanged);
    setTextAndCaret(edit.text, edit.caret);
    onInputChanged();
}

// The trigger text goes first, so the receiver already finds the text without it. That step may
// have closed the panel, in which case hidePopup returns at once.
void MentionTextField::choosePanelItem(const std::function<void()>& report) {
    removeTrigger();
    report();
    hidePopup();
}

// ---- keys and focus ---------------------------------------------------------------------------------------------

bool MentionTextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == input()) {
        if (event->type() == QEvent::ShortcutOverride) {
            // Keys the field may take must reach it before any shortcut of the window.
            auto* key = static_cast<QKeyEvent*>(event);
            const bool busy = m_mentions->activeTrigger() || m_panel;
            const int k = key->key();
            if (busy &&
                (k == Qt::Key_Up || k == Qt::Key_Down || isEnter(k) || k == Qt::Key_Tab || k == Qt::Key_Escape)) {
                // Accepting the override makes Qt send the key as a normal press, which comes back
                // through this filter to handleKey.
                event->accept();
                return false;
            }
        } else if (event->type() == QEvent::KeyPress) {
            // True keeps the key from the editor, so an arrow that moves the selection does not
            // move the caret too.
            if (handleKey(static_cast<QKeyEvent*>(event)))
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool MentionTextField::handleKey(QKeyEvent* event) {
    // Repeats of a held key go to the editor, so holding Backspace goes on deleting single
    // characters.
    if (event->isAutoRepeat())
        return false;
    const int key = event->key();
    const bool triggerActive = m_mentions->activeTrigger().has_value();
    const bool panelOpen = m_panel.has_value();
    if (!triggerActive && !panelOpen) {
        if (key == Qt::Key_Backspace) {
            const bool collapsed = m_plain ? !m_plain->textCursor().hasSelection() : !m_line->hasSelectedText();
            // With a selection, or nothing before the caret, the editor's own Backspace does the
            // work.
            if (!collapsed || caret() <= 0)
                return false;
            // No result means there is no mention to delete here, and the key deletes one
            // character as usual.
            const std::optional<MentionEdit> edit = deleteMentionAt(text(), m_tokens, caret());
            if (!edit)
                return false;
            m_lastText = edit->text;
            setTokens(edit->tokens, false);
            setTextAndCaret(edit->text, edit->caret);
            onInputChanged();
            if (m_options.onMentionsChanged) {
                const QList<MentionToken> copy = m_tokens;
                m_options.onMentionsChanged(copy);
            }
            return true;
        }
        // Taken here before the editor can add a line break or the single-line field can submit.
        if (m_options.shiftEnterAction && isEnter(key) && (event->modifiers() & Qt::ShiftModifier)) {
            m_options.shiftEnterAction();
            return true;
        }
        return false;
    }
    if (!panelOpen) {
        switch (key) {
        case Qt::Key_Up:
            m_mentions->selectPrevious();
            return true;
        case Qt::Key_Down:
            m_mentions->selectNext();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab: {
            const QList<SearchResult>& results = m_mentions->results();
            const int index = m_mentions->selectedIndex();
            // With nothing to pick the key goes on to the editor: Tab moves the focus, and Return
            // submits a single-line field or breaks the line in the other.
            if (results.isEmpty() || index < 0 || index >= results.size())
                return false;
            // Copied because the results belong to the controller, which is reset during
            // insertPick.
            const SearchResult pick = results[index];
            insertPick(pick);
            return true;
        }
        case Qt::Key_Escape:
            hidePopup();
            // hidePopup returns early when no overlay is open, and the trigger would then stay
            // active.
            m_mentions->reset();
            return true;
        default:
            return false;
        }
    }
    // A copy, because choosing an item can clear m_panel while the panel's own function is still
    // running.
    const MentionTriggerPanel panel = *m_panel;
    switch (key) {
    case Qt::Key_Up:
        if (panel.previous)
            panel.previous();
        // Consumed even when the panel cannot move, so the caret stays in the trigger text.
        return true;
    case Qt::Key_Down:
        if (panel.next)
            panel.next();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A trigger that counts as complete is submitted with its text left in place. Otherwise
        // Enter does the same as Tab and chooses the panel's current item.
        if (m_options.triggerComplete && m_panelTrigger && m_options.triggerComplete(*m_panelTrigger)) {
            hidePopup();
            if (m_options.onSubmitted)
                m_options.onSubmitted();
            return true;
        }
        [[fallthrough]];
    case Qt::Key_Tab:
        if (panel.choose)
            panel.choose();
        return true;
    case Qt::Key_Escape:
        // Unlike Escape on the suggestions, this takes the typed trigger text out as well.
        removeTrigger();
        hidePopup();
        return true;
    default:
        // Other keys go to the editor, and the edit they make reaches the panel as a new query.
        return false;
    }
}

void MentionTextField::onFocusChanged(bool focused) {
    if (focused || m_inserting)
        return;
    // Focus may come straight back, so the list closes after the delay only if the input is still
    // without focus and no insert is under way.
    startDelay(m_focusTimer, [this] {
        if (isVisible() && !input()->hasFocus() && !m_inserting)
            hidePopup();
    });
}

void MentionTextField::startDelay(std::unique_ptr<Timer>& slot, std::function<void()> action) {
    // Assigning to the slot destroys the timer it held, so each slot keeps one delay at a time.
    slot = m_container.read(mentionTimersProvider)->createTimer(std::move(action));
    slot->start(kSettle);
}

} // namespace korvella
