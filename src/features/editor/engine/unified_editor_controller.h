#pragma once

#include "core/json/json.h"
#include "core/time/clock.h"
#include "data/text/mention_markup.h"
#include "features/editor/engine/block_document.h"
#include "features/editor/engine/editor_state.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace korvella {

// The object behind one open rich-text editor: turns whatever a record stores (a block document, the older delta
// list, markdown or plain text) into an editable document and writes the block document back. Reading never
// fails: each failure is logged and the next source is used, ending at the blank document.
class UnifiedEditorController {
public:
    struct Sources {
        std::optional<Json> document;         // a decoded {"document": …} object
        std::optional<Json> legacyOperations; // a decoded list of older delta operations
        std::optional<QString> plainText;
        QList<MentionToken> mentions;
    };

    // plainText: a note's content or a task's description (link markup allowed); deltaText: the stored
    // content_delta / description_delta.
    static std::unique_ptr<UnifiedEditorController> fromContent(const std::optional<QString>& plainText,
                                                                const std::optional<QString>& deltaText,
                                                                QList<MentionToken> mentions = {},
                                                                const Clock& clock = Clock::system());
    static std::unique_ptr<UnifiedEditorController> create(Sources sources, const Clock& clock = Clock::system());

    ~UnifiedEditorController();
    UnifiedEditorController(const UnifiedEditorController&) = delete;
    UnifiedEditorController& operator=(const UnifiedEditorController&) = delete;

    EditorState& editorState() { return *m_state; }
    const EditorState& editorState() const { return *m_state; }
    const BlockDocument& document() const { return m_state->document(); }

    QList<MentionToken>& mentions() { return m_mentions; }
    const QList<MentionToken>& mentions() const { return m_mentions; }

    // Replaces the whole document (a restored draft): not an undo step, and the undo history is cleared, so an
    // undo can never mix the replaced document's edits into the new one. An unreadable object gives the blank
    // document.
    void setContent(const Json& documentObject);

    bool isEmpty() const;
    Json toJson() const;
    QString toJsonString() const;
    QString toPlainText() const;
    QString toMarkdown() const;
    QStringList blockTexts() const;
    QList<MentionToken> extractMentions() const;

    void dispose();
    bool isDisposed() const { return m_state == nullptr; }

private:
    UnifiedEditorController(BlockDocument document, QList<MentionToken> mentions, const Clock& clock);

    std::unique_ptr<EditorState> m_state;
    QList<MentionToken> m_mentions;
};

// The document a record's plain text gives: its markdown import, or the blank document for no text.
BlockDocument plainTextDocument(const std::optional<QString>& plainText);

} // namespace korvella
