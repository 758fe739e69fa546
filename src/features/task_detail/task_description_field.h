#pragma once
// A task's description in the detail views: a plain-text view over the task's editor controller whose height
// follows the amount of text. It edits while the document holds only plain paragraphs and mention links; any
// other document shows its plain text read-only, so no formatting is lost to this view.

#include "data/models/task.h"
#include "data/text/mention_markup.h"
#include "features/editor/engine/block_document.h"

#include <QList>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace korvella {

class EditorState;
class ProviderContainer;
class UnifiedEditorController;
struct EditorChange;

// Line and character count of a document: one entry per top-level block (its plain text, empty without text).
struct DescriptionStats {
    int lineCount = 0;
    int charCount = 0;

    static DescriptionStats of(const BlockDocument& document);
    friend bool operator==(const DescriptionStats&, const DescriptionStats&) = default;
};

// The length of each top-level block's plain text, in order.
QList<int> descriptionLineLengths(const BlockDocument& document);

// The field's height for those lines in a field `width` wide inside a window `windowHeight` high: estimated at
// 7 px a character, 24 px a line and 4 px between blocks, plus 16, between 96 and clamp(half the window, 240, 560).
int descriptionHeight(const QList<int>& lineLengths, int width, int windowHeight);

// Whether the plain view can edit the document: only paragraphs without children whose runs are plain text or
// mention links.
bool isPlainDescriptionDocument(const BlockDocument& document);

// The text view itself. Every edit becomes a transaction on the controller's editor state; the view only shows
// the document, each mention link as its display form, one token the caret cannot enter.
class PlainDescriptionView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit PlainDescriptionView(QWidget* parent = nullptr);

    void setState(EditorState* state);
    // Editing off: a completed task, or a document this view cannot edit.
    void setEditingAllowed(bool allowed);
    bool editingAllowed() const { return m_editingAllowed; }
    // Shows `text` read-only in place of the document.
    void showText(const QString& text);
    // Shows the document again and maps the editor state's selection onto the view.
    void renderDocument();
    // The document changed: shows the blocks it touched again.
    void renderChange(const EditorChange& change);

    std::function<void(const MentionToken&)> onLinkTapped;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // One embedded link of a block: where it sits in the document's text and in the shown text.
    struct Embed {
        int docOffset = 0;
        int viewStart = 0;
        int viewLength = 0;
        MentionToken token;
    };
    struct Segment {
        QString text;
        int embed = -1; // index into the block's embeds, or plain text
    };
    // One document block as shown.
    struct ShownBlock {
        QString text;
        std::vector<Embed> embeds;
        std::vector<Segment> segments;
    };

    static ShownBlock shownBlockOf(const BlockNode& node);
    void renderBlock(int index, ShownBlock shown);
    void insertSegments(QTextCursor& cursor, const ShownBlock& shown, int from, int to);
    int viewOffset(int block, int docOffset) const;
    int docOffset(int block, int viewOffset, bool forward) const;
    const Embed* embedInside(int block, int viewOffset) const;
    void syncSelectionToView();
    void syncSelectionToState();
    void snapCursor();
    void ensureBlock();
    void typeText(const QString& text);
    void pasteText(const QString& text);
    void undoGuard();

    EditorState* m_state = nullptr;
    std::vector<ShownBlock> m_blocks;
    bool m_editingAllowed = true;
    bool m_showingText = false;
    bool m_syncing = false;
    bool m_foreignChange = false;
    int m_lastPosition = 0;
    int m_pressPosition = -1;
};

class TaskDescriptionField : public QWidget {
    Q_OBJECT
public:
    explicit TaskDescriptionField(ProviderContainer& container, QWidget* parent = nullptr);
    ~TaskDescriptionField() override;

    // The controller stays the caller's; it must outlive the field or be taken back with setEditor(nullptr).
    void setEditor(UnifiedEditorController* controller);
    // Read-only once the task is completed.
    void setTask(const Task& task);
    void focusEditor();
    void setLeftInset(int inset);

    std::function<void()> onChanged;
    std::function<void(QList<MentionToken>)> onLinksChanged;
    // Empty: a tap on a link does nothing.
    std::function<void(const MentionToken&)> onLinkTapped;

    PlainDescriptionView* textView() const { return m_view; }
    DescriptionStats stats() const { return m_stats; }
    bool isReadOnly() const;
    // Whether the document is shown as its plain text because the view cannot edit it.
    bool showsFormattedAsText() const { return m_formatted; }
    // Goes up by one each time the height is worked out again.
    int layoutPasses() const { return m_layoutPasses; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void documentChanged(const EditorChange& change);
    void documentReplaced();
    void refreshMode();
    void relayout();
    void reportLinks();
    void applyLook();
    int windowHeight() const;

    ProviderContainer& m_container;
    UnifiedEditorController* m_controller = nullptr;
    QPointer<EditorState> m_state;
    std::vector<QMetaObject::Connection> m_connections;
    QVBoxLayout* m_layout = nullptr;
    PlainDescriptionView* m_view = nullptr;
    QLabel* m_hint = nullptr;
    QPointer<QWidget> m_watchedWindow;
    DescriptionStats m_stats;
    QList<MentionToken> m_links;
    bool m_completed = false;
    bool m_formatted = false;
    int m_layoutPasses = 0;
    int m_laidOutWidth = -1;
    int m_laidOutWindowHeight = -1;
};

} // namespace korvella
