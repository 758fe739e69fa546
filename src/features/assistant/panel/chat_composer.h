#pragma once

#include "core/state/subscription.h"
#include "data/text/mention_markup.h"
#include "shared/utils/text_controller.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QPlainTextEdit;

namespace korvella {

class AnimationController;
class MentionTextField;
class ProviderContainer;

using ChatSendAction = std::function<void(const QString& text, const QList<MentionToken>& mentions)>;

// The mentions whose "@label" still stands where it was inserted: a mention whose text the user removed or
// changed is not sent.
QList<MentionToken> liveChatMentions(const QString& text, const QList<MentionToken>& mentions);
// Whether the field's input method is composing (a pre-edit text is shown): its Enter is the input method's.
bool chatInputComposing(const QPlainTextEdit* edit);

// The round send control: the accent when it can send, a progress ring while a reply streams.
class ChatSendButton : public QWidget {
    Q_OBJECT
public:
    ChatSendButton(bool enabled, bool sending, std::function<void()> action, QWidget* parent = nullptr);
    void setState(bool enabled, bool sending);
    bool canSend() const { return m_enabled; }
    bool sending() const { return m_sending; }
    QSize sizeHint() const override { return {30, 30}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_action;
    bool m_enabled;
    bool m_sending;
    bool m_pressed = false;
    AnimationController* m_press;
    AnimationController* m_color;
    AnimationController* m_spin;
};

// The input of the panel: a field growing to four lines with "@" mentions, and the send button. What is typed
// lives in the draft, so it survives the panel closing and the move between dock and sheet.
class ChatComposer : public QWidget {
    Q_OBJECT
public:
    ChatComposer(ProviderContainer& container, ChatSendAction onSend, QWidget* parent = nullptr);
    ~ChatComposer() override;

    void setStreaming(bool streaming);
    bool isStreaming() const { return m_streaming; }
    void send();
    // Puts a message that could not be sent back into the field, with its mentions.
    void restore(const QString& text, const QList<MentionToken>& mentions);
    // Takes the text and mentions of chatInputDraftProvider.
    void restoreFromDraft();

    bool hasText() const { return m_hasText; }
    QString text() const;
    QList<MentionToken> mentions() const;
    MentionTextField* field() const { return m_field; }
    QPlainTextEdit* input() const;
    ChatSendButton* sendButton() const { return m_send; }
    // Whether the "@" suggestions are open.
    bool mentionOpen() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void onTextChanged();
    void saveDraft();
    void refreshButton();

    ProviderContainer& m_container;
    ChatSendAction m_onSend;
    TextController m_text;
    MentionTextField* m_field;
    ChatSendButton* m_send;
    AnimationController* m_focus;
    bool m_streaming = false;
    bool m_refocusAfterReply = false;
    bool m_hasText = false;
    bool m_restoring = false;
};

// The composer at the foot of the panel, held to the reply stream's state.
class ChatComposerBar : public QWidget {
    Q_OBJECT
public:
    ChatComposerBar(ProviderContainer& container, ChatSendAction onSend, QWidget* parent = nullptr);
    ChatComposer* composer() const { return m_composer; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChatComposer* m_composer;
    Subscription m_streaming;
};

} // namespace korvella
