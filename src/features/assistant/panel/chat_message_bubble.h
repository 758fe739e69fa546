#pragma once

#include "features/assistant/panel/chat_markdown.h"
#include "shared/components/animation/frame_ticker.h"

#include <QPointer>
#include <QString>
#include <QTextEdit>
#include <QWidget>

#include <memory>
#include <vector>

namespace korvella {

class AnimationController;
class IconButton;
class ProviderContainer;
class Timer;

// The blinking bar at the end of a reply that is still streaming: 2 by 18, the accent colour, 530 ms each way.
class StreamingCaret : public QWidget {
    Q_OBJECT
public:
    explicit StreamingCaret(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {3, 18}; }
    double opacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AnimationController* m_blink;
};

// The selectable text of a bubble; paints the boxes of code blocks and the bars of quotes behind the text.
class ChatBubbleText : public QTextEdit {
    Q_OBJECT
public:
    explicit ChatBubbleText(QWidget* parent = nullptr);
    ChatMarkdownRenderer& renderer() { return m_renderer; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChatTextDocument* m_document;
    ChatMarkdownRenderer m_renderer;
};

// One chat message as its row shows it: the user's on the right in the accent colour as typed, the assistant's on
// the left on the surface as markdown; a saved reply offers a copy control while the pointer is over the row. The
// bubble is never wider than its row leaves for it, nor than 85 % of the window.
class ChatMessageBubble : public QWidget {
    Q_OBJECT
public:
    struct Message {
        bool fromUser = false;
        QString content;
        // A reply the connection cut short: shown as incomplete.
        bool incomplete = false;
    };
    static constexpr int sidePadding = 48;
    static constexpr const char* incompleteText = "Response incomplete";

    ChatMessageBubble(ProviderContainer& container, Message message, bool isStreaming, bool showActions,
                      QWidget* parent = nullptr);
    ~ChatMessageBubble() override;

    // A streaming reply's newer text: laid out on the next frame, so many changes in one frame cost one layout.
    void setContent(const QString& content);
    // Lays out what setContent left for the next frame now.
    void flushContent();
    void setMessage(Message message, bool isStreaming, bool showActions);
    const Message& message() const { return m_message; }
    bool isStreaming() const { return m_streaming; }

    void copy();
    bool copied() const { return m_copied; }
    bool hovered() const { return m_hovered; }
    // The copy control, when this bubble offers one.
    IconButton* copyButton() const { return m_copy; }
    StreamingCaret* caret() const { return m_caret; }
    // The text, with any content not yet written into it.
    ChatBubbleText* body() const {
        writeContent();
        return m_body;
    }
    // The bubble's box inside the row.
    QRect bubbleRect() const;
    double copyRowOpacity() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Geometry {
        QRect bubble;
        QRect body;
        QRect caret;
        QRect copy;
        QRect note;
        // The width the text is laid out at: a saved bubble's body may be narrower, as wide as its widest line.
        int layoutWidth = 0;
        int height = 0;
    };
    Geometry geometryFor(int width) const;
    void setDocumentWidth(int width) const;
    int bubbleLimit(int width) const;
    void applyContent();
    void writeContent() const;
    void applyColors();
    void placeChildren();
    void clearCopied();

    ProviderContainer& m_container;
    Message m_message;
    bool m_streaming = false;
    bool m_showActions = false;
    bool m_hovered = false;
    bool m_copied = false;
    QString m_pending;
    bool m_dirty = false;
    // Content taken but not yet in the document: it is written once the width is known, so it is laid out once.
    mutable bool m_unwritten = false;
    QColor m_textColor;
    // What the text measured at: a saved bubble is as wide as its text, computed once per text and width.
    int m_revision = 0;
    mutable int m_measuredRevision = -1;
    mutable int m_measuredLimit = -1;
    mutable int m_measuredInner = 0;
    ChatBubbleText* m_body;
    StreamingCaret* m_caret = nullptr;
    IconButton* m_copy = nullptr;
    AnimationController* m_copyFade;
    FrameTicker m_layoutTick;
    std::vector<std::unique_ptr<Timer>> m_copyTimers;
};

} // namespace korvella
