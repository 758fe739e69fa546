#pragma once
// A task's description in the detail views: the rich editor in its compact mode over the task's editor controller,
// its height following the amount of text.

#include "data/models/task.h"
#include "data/text/mention_markup.h"
#include "features/editor/engine/block_document.h"
#include "features/editor/view/unified_editor.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace korvella {

class EditorState;
class ProviderContainer;
class UnifiedEditorController;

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

// The field: the editor in compact mode, read-only once the task is completed, as high as `descriptionHeight`
// for its document; it works the height out again only when the line or character count changes.
class TaskDescriptionField : public QWidget {
    Q_OBJECT
public:
    explicit TaskDescriptionField(ProviderContainer& container, QWidget* parent = nullptr);
    ~TaskDescriptionField() override;

    // The controller stays the caller's; it must outlive the field or be taken back with setEditor(nullptr).
    // Each controller gets an editor view of its own.
    void setEditor(UnifiedEditorController* controller);
    // Read-only once the task is completed; the task's id is the record pictures are uploaded for.
    void setTask(const Task& task);
    void focusEditor();
    void setLeftInset(int inset);
    // Given: mention chips are tappable and call it; empty (the panel), a tap on a chip does nothing.
    void setOnLinkTapped(std::function<void(const MentionToken&)> handler);

    std::function<void()> onChanged;
    std::function<void(QList<MentionToken>)> onLinksChanged;

    // Null without a controller.
    UnifiedEditor* editor() const { return m_editor; }
    DescriptionStats stats() const { return m_stats; }
    bool isReadOnly() const;
    // The height last worked out, given to the editor as its box height.
    int descriptionBoxHeight() const { return m_height; }
    // Goes up by one each time the height is worked out again.
    int layoutPasses() const { return m_layoutPasses; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    UnifiedEditorSettings editorSettings();
    void applySettings();
    void dropEditor();
    void documentEdited();
    void documentReplaced();
    void measureAgain();
    void relayout();
    void reportLinks(QList<MentionToken> links);
    int windowHeight() const;

    ProviderContainer& m_container;
    UnifiedEditorController* m_controller = nullptr;
    QPointer<EditorState> m_state;
    std::vector<QMetaObject::Connection> m_connections;
    QVBoxLayout* m_layout = nullptr;
    UnifiedEditor* m_editor = nullptr;
    std::function<void(const MentionToken&)> m_onLinkTapped;
    QPointer<QWidget> m_watchedWindow;
    DescriptionStats m_stats;
    QList<MentionToken> m_links;
    std::optional<QString> m_taskId;
    bool m_completed = false;
    int m_height = 0;
    int m_layoutPasses = 0;
    int m_laidOutWidth = -1;
    int m_laidOutWindowHeight = -1;
};

} // namespace korvella
