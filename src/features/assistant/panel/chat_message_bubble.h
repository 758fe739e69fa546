#pragma once

#include "features/assistant/panel/chat_markdown.h"
#include "shared/components/animation/frame_ticker.h"

#include <QPainter>
#include <QPointer>
#include <QString>
#include <QTextEdit>
#include <QWidget>

#include <memory>
#include <vector>

namespace korvella {

class AnimationController;
struct AppColors;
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

// Paints the boxes of code blocks and the bars of quotes of `document` that reach into `area` (in the document's
// coordinates), behind its text; `width` is how wide the text's box is.
void paintChatBlockMarks(QPainter& painter, const QTextDocument& document, const QRectF& area, qreal width,
                         const AppColors& colors);

// The selectable text of a bubble, over the bubble's document; paints the boxes of code blocks and the bars of
// quotes behind the text.
class ChatBubbleText : public QTextEdit {
    Q_OBJECT
public:
    // Laid out at `wrapWidth` from the start, so taking a document that is laid out already costs one layout.
    ChatBubbleText(QTextDocument* document, int wrapWidth, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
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
    IconButton* copyButton() const;
    StreamingCaret* caret() const { return m_caret; }
    // The text, with any content not yet written into it. The bubble paints its text itself until the pointer
    // comes over it, a press lands on it or this is asked for: only then is the text's editor made.
    ChatBubbleText* body() const;
    bool hasBody() const { return m_body != nullptr; }
    QTextDocument* document() const {
        writeContent();
        return m_document;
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
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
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
    int hintWidth() const;
    void makeBody() const;
    void forwardToBody(QMouseEvent* event);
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
    ChatTextDocument* m_document;
    mutable ChatMarkdownRenderer m_renderer;
    mutable ChatBubbleText* m_body = nullptr;
    // A press that came before the editor was made: it and the moves after it go on to the editor.
    bool m_forwarding = false;
    StreamingCaret* m_caret = nullptr;
    bool m_offersCopy = false;
    mutable IconButton* m_copy = nullptr;
    AnimationController* m_copyFade;
    FrameTicker m_layoutTick;
    std::vector<std::unique_ptr<Timer>> m_copyTimers;
};

} // namespace korvella
