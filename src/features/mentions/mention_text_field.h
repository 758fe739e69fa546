#pragma once

#include "data/models/enumerations.h"
#include "data/models/location_choice.h"
#include "data/models/search_result.h"
#include "data/models/tag.h"
#include "data/text/mention_markup.h"
#include "features/mentions/mention_controller.h"
#include "features/mentions/mention_trigger_panels.h"
#include "shared/components/text/mention_text_controller.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/focus_node.h"
#include "shared/utils/text_controller.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QPlainTextEdit;

namespace korvella {

class MentionSuggestionPopup;
class Overlay;
class ProviderContainer;
class Timer;

// The mention-aware text input: "@" and a few letters show the server's suggestions, and a pick becomes a mention
// token in the text; "#", "!" and "/" open the tag, priority and location panels where the caller enables them and
// takes their choice. One Backspace deletes a whole mention. The tokens follow every edit of the text (a token an
// edit touches is dropped), so the list the caller gets always matches the text it shows.
class MentionTextField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString hintText;
        TextStyle style = TextStyle::make(14, 400);
        // A multi-line input growing from minLines to maxLines before it scrolls; else one line.
        bool multiLine = false;
        int minLines = 1;
        int maxLines = 1;
        MentionTriggerFlags triggers;
        // The text after every change of the text or of the caret.
        std::function<void(const QString&)> onChanged;
        // Enter in a one-line field when no trigger takes it.
        std::function<void()> onSubmitted;
        // Enter while a panel is open: a trigger this accepts is complete as typed (a priority marker "!2" the
        // caller reads from the text), so the panel closes, the text stays and Enter goes to onSubmitted.
        std::function<bool(const ActiveTrigger&)> triggerComplete;
        // Shift+Enter when no trigger is active and no panel open.
        std::function<void()> shiftEnterAction;
        // The tokens after each change of them, sorted by start.
        std::function<void(const QList<MentionToken>&)> onMentionsChanged;
        // Each trigger other than "@" opens its panel only when its callback is given. A created tag arrives as a
        // draft: empty id, the typed name; creating it on the server is the caller's business.
        std::function<void(const Tag&)> onTagSelected;
        std::function<void(TaskPriority)> onPrioritySelected;
        std::function<void(const LocationChoice&)> onLocationSelected;
        QList<MentionToken> initialMentions;
        QList<TextHighlightRange> highlights;
        // The panels to open; none: those of mentionTriggerPanelsProvider.
        std::optional<MentionTriggerPanels> panels;
    };

    // `controller` is the caller's and stays in step with the field; without a focus node the field makes its own.
    MentionTextField(ProviderContainer& container, TextController* controller, FocusNode* focusNode, Options options,
                     QWidget* parent = nullptr);
    ~MentionTextField() override;

    void setController(TextController* controller);
    void setFocusNode(FocusNode* focusNode);
    FocusNode* focusNode() const { return m_focusNode; }
    // Replaces the token list (tokens already in the text).
    void setMentions(QList<MentionToken> mentions);
    void setHighlights(QList<TextHighlightRange> highlights);
    void setHintText(const QString& hint);
    // Which triggers besides "@" the field takes; an open list or panel closes.
    void setTriggers(MentionTriggerFlags triggers);
    // The field's text style; its look follows.
    void setTextStyle(const TextStyle& style);

    QString text() const;
    int caret() const;
    const QList<MentionToken>& mentions() const { return m_tokens; }
    QWidget* input() const;
    QLineEdit* lineEdit() const { return m_line; }
    QPlainTextEdit* plainEdit() const { return m_plain; }
    const MentionController& mentionController() const { return *m_mentions; }
    // The field's own controller: its text, tokens and highlight ranges as drawn.
    const MentionTextController& textController() const { return m_own; }
    // The suggestion popup while it shows, the open panel's kind while one is open.
    MentionSuggestionPopup* suggestionPopup() const;
    std::optional<MentionTriggerKind> openPanelKind() const;
    bool hasOverlay() const { return !m_overlay.isNull(); }

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // caretPlaced false: the caller set the text, the user has not placed a caret in it yet.
    void onInputChanged(bool caretPlaced = true);
    void takeCallerText();
    void syncCaller();
    void applyLook();
    void applyColors();
    void applyFormats();
    void setTextAndCaret(const QString& text, int caret);
    void setTokens(QList<MentionToken> tokens, bool report);
    void refreshPopup();
    void placeSuggestions();
    void showPanel(MentionTriggerKind kind, const ActiveTrigger& trigger);
    void hidePopup();
    void insertPick(const SearchResult& pick);
    void removeTrigger();
    void choosePanelItem(const std::function<void()>& report);
    void onOverlayFinished(Overlay* overlay, bool dismissed);
    bool handleKey(QKeyEvent* event);
    void onFocusChanged(bool focused);
    void fitHeight();
    void makeController();
    void startDelay(std::unique_ptr<Timer>& slot, std::function<void()> action);

    ProviderContainer& m_container;
    Options m_options;
    QPointer<TextController> m_caller;
    QMetaObject::Connection m_callerConnection;
    QPointer<FocusNode> m_focusNode;
    bool m_ownsFocusNode = false;
    QMetaObject::Connection m_focusConnection;
    MentionTextController m_own;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_plain = nullptr;
    std::unique_ptr<MentionController> m_mentions;
    QList<MentionToken> m_tokens;
    QString m_lastText;
    bool m_applying = false;
    bool m_inserting = false;
    QPointer<Overlay> m_overlay;
    QPointer<MentionSuggestionPopup> m_popup;
    std::optional<MentionTriggerPanel> m_panel;
    std::optional<ActiveTrigger> m_panelTrigger;
    std::optional<MentionTriggerKind> m_panelKind;
    std::unique_ptr<Timer> m_insertTimer;
    std::unique_ptr<Timer> m_focusTimer;
};

} // namespace korvella
