/*
 * Runs the chat's message input: a text field with mentions, a round send button and the bar
 * around them. Edits are saved to the draft provider, and a new composer reads the draft back when
 * it is built. Sending collects the text and the mentions that still match, empties the field and
 * the draft, then calls the send action. The bar passes on the stream state; while a reply
 * streams, the input is disabled and the button shows a spinner.
 */
#include "features/assistant/panel/chat_composer.h"

#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/assistant/chat_providers.h"
#include "features/assistant/chat_stream_notifier.h"
#include "features/assistant/panel/assistant_glyphs.h"
#include "features/mentions/mention_text_field.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

namespace korvella {

namespace {

bool chatEnterKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Mixes each channel linearly, alpha included: t = 0 gives a and t = 1 gives b. Keep t within
// 0..1, as fromRgbF() expects channels in that range.
QColor chatBlend(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

// Keeps the tokens whose "@name" label still stands at its recorded offset. In "Hi @Bob!" a token
// with start 3 has a label of 4 characters, so end is 7, and the "!" there keeps it. If text put
// in front has moved the label while start stayed the same, the comparison fails and the token is
// dropped. The range checks come first, so text[end] is never read out of bounds.
QList<MentionToken> liveChatMentions(const QString& text, const QList<MentionToken>& mentions) {
    QList<MentionToken> live;
    for (const MentionToken& token : mentions) {
        const QString label = QStringLiteral("@") + token.name;
        const qsizetype end = token.start + label.size();
        // A label the user typed on from ("@Ann" into "@Anna") is not the mention any more.
        if (token.start >= 0 && end <= text.size() && QStringView(text).mid(token.start, label.size()) == label &&
            (end == text.size() || !text[end].isLetterOrNumber()))
            live.append(token);
    }
    return live;
}

bool chatInputComposing(const QPlainTextEdit* edit) {
    if (!edit)
        return false;
    // Text an input method is still composing sits in the layout of the caret's block, not in the
    // document, so reading the document's text would miss it.
    const QTextBlock block = edit->textCursor().block();
    return block.isValid() && block.layout() && !block.layout()->preeditAreaText().isEmpty();
}

// ---- ChatSendButton

ChatSendButton::ChatSendButton(bool enabled, bool sending, std::function<void()> action, QWidget* parent)
    : QWidget(parent)
    , m_action(std::move(action))
    , m_enabled(enabled)
    , m_sending(sending)
    , m_press(new AnimationController(this, std::chrono::milliseconds(100)))
    , m_color(new AnimationController(this, std::chrono::milliseconds(200), std::nullopt, enabled ? 1.0 : 0.0))
    , m_spin(new AnimationController(this, std::chrono::milliseconds(1000))) {
    setFixedSize(30, 30);
    setCursor(Qt::PointingHandCursor);
    for (auto* c : {m_press, m_color, m_spin})
        connect(c, &AnimationController::valueChanged, this, [this] { update(); });
    // The members already hold both values, so no colour fade starts here; the call sets the
    // spinner, the accessible name and the widget's enabled state.
    setState(enabled, sending);
}

void ChatSendButton::setState(bool enabled, bool sending) {
    // Compared before m_enabled is overwritten, so the colour fades only on a real change and
    // repeated calls with the same state leave it alone.
    const bool changed = enabled != m_enabled;
    m_enabled = enabled;
    m_sending = sending;
    if (changed) {
        if (reduceMotionOf(this))
            m_color->setValue(enabled ? 1 : 0);
        else if (enabled)
            m_color->forward();
        else
            m_color->reverse();
    }
    // A spinner that is already turning is left to run, since starting it again on a repeated call
    // could make the ring jump.
    if (sending && !m_spin->isAnimating())
        m_spin->repeat();
    else if (!sending)
        m_spin->stop();
    setAccessibleName(sending ? QStringLiteral("Sending message") : QStringLiteral("Send message"));
    setEnabled(enabled);
    update();
}

void ChatSendButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    static const Curve ease = Curves::easeOut();
    const double scale = 1.0 - 0.08 * ease.transform(m_press->value());
    // Moves the origin to the centre of the 30 x 30 button and back, so the shrink to 92 % at full
    // press happens around the middle instead of the top left corner.
    p.translate(15, 15);
    p.scale(scale, scale);
    p.translate(-15, -15);
    const QRectF circle(2, 2, 26, 26);
    p.setPen(Qt::NoPen);
    p.setBrush(chatBlend(colors.border, accentColor, m_color->value()));
    p.drawEllipse(circle);
    if (m_sending) {
        QPen pen(withOpacity(Qt::white, 0.8), 2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QRectF ring(8, 8, 14, 14);
        // drawArc() counts in sixteenths of a degree, and a negative start angle goes clockwise.
        // At a spin value of 0.25 the start is -1440, or -90 degrees; the 270 degree span leaves a
        // quarter of the ring open.
        p.drawArc(ring, int(-m_spin->value() * 360 * 16), 270 * 16);
        return;
    }
    IconPainter::paint(p, circle, assistantGlyphs::send, 16, m_enabled ? QColor(Qt::white) : colors.textTertiary);
}

void ChatSendButton::mousePressEvent(QMouseEvent* event) {
    if (!m_enabled || event->button() != Qt::LeftButton)
        return;
    // Remembered so that a release acts only when its press began on this button while it was
    // enabled.
    m_pressed = true;
    m_press->forward();
}

void ChatSendButton::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressed)
        return;
    m_pressed = false;
    m_press->reverse();
    // A press dragged off the button is cancelled.
    if (m_enabled && rect().contains(event->position().toPoint()) && m_action)
        m_action();
}

// ---- ChatComposer

ChatComposer::ChatComposer(ProviderContainer& container, ChatSendAction onSend, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_onSend(std::move(onSend))
    , m_focus(new AnimationController(this, std::chrono::milliseconds(200))) {
    setObjectName(QStringLiteral("chatComposer"));
    MentionTextField::Options options;
    options.hintText = QStringLiteral("Message Korvella\u2026");
    options.style = TextStyle::make(14, 400, 0, 1.4);
    options.multiLine = true;
    options.minLines = 1;
    options.maxLines = 4;
    options.onChanged = [this](const QString&) { onTextChanged(); };
    options.onMentionsChanged = [this](const QList<MentionToken>&) { saveDraft(); };
    m_field = new MentionTextField(container, &m_text, nullptr, options, this);
    // The filter sees the editor's focus changes and key presses before the editor handles them,
    // which lets Enter send instead of adding a line.
    m_field->input()->installEventFilter(this);
    m_send = new ChatSendButton(
        false, false, [this] { send(); }, this);
    connect(m_focus, &AnimationController::valueChanged, this, [this] { update(); });

    auto* outer = new QHBoxLayout(this);
    // The outer padding, then the box's own inner padding around the field and the button.
    outer->setContentsMargins(8 + 14, 4 + 10 - 8, 8 + 4, 6 + 4);
    outer->setSpacing(4);
    outer->addWidget(m_field, 1, Qt::AlignBottom);
    outer->addWidget(m_send, 0, Qt::AlignBottom);
    setFocusProxy(m_field);
    // What was typed before (another presentation, the panel closed) comes back with the caret at its end.
    restoreFromDraft();
}

// Needs the field and the button to exist, because restore() ends in onTextChanged(), which may
// refresh the button. An empty draft leaves the field untouched.
void ChatComposer::restoreFromDraft() {
    const ChatInputDraft draft = m_container.read(chatInputDraftProvider);
    if (draft.isEmpty())
        return;
    restore(draft.text, draft.mentions);
}

ChatComposer::~ChatComposer() = default;

QPlainTextEdit* ChatComposer::input() const {
    return m_field->plainEdit();
}

QString ChatComposer::text() const {
    return m_field->text();
}

QList<MentionToken> ChatComposer::mentions() const {
    return m_field->mentions();
}

bool ChatComposer::mentionOpen() const {
    return m_field->mentionController().activeTrigger().has_value();
}

void ChatComposer::setStreaming(bool streaming) {
    if (streaming == m_streaming)
        return;
    m_streaming = streaming;
    QWidget* input = m_field->input();
    if (streaming) {
        // A disabled field hands its focus to the next control in the window (the sidebar's toggle, whose
        // Space would then fold the sidebar): the composer holds it meanwhile and gives it back after.
        m_refocusAfterReply = input->hasFocus();
        if (m_refocusAfterReply) {
            // The proxy has to go first: setFocus() on a widget with a proxy passes the focus to
            // the proxy, here the field about to be disabled.
            setFocusProxy(nullptr);
            setFocus(Qt::OtherFocusReason);
        }
    }
    // Nothing can be typed while a reply streams; the text stays.
    input->setEnabled(!streaming);
    if (!streaming && m_refocusAfterReply) {
        m_refocusAfterReply = false;
        // hasFocus() follows the proxy, so it is read before the proxy is set again. If the user
        // moved the focus elsewhere during the reply, it stays there.
        const bool held = hasFocus();
        setFocusProxy(m_field);
        if (held)
            input->setFocus(Qt::OtherFocusReason);
    }
    refreshButton();
}

void ChatComposer::onTextChanged() {
    const bool hasText = !m_field->text().trimmed().isEmpty();
    // The button depends only on whether the text is blank, so it is refreshed when that flips,
    // not at each keystroke. Spaces alone count as blank.
    if (hasText != m_hasText) {
        m_hasText = hasText;
        refreshButton();
    }
    saveDraft();
}

void ChatComposer::saveDraft() {
    // While restore() runs, the field can hold the new text with the old mentions; saving then
    // would store a mismatched draft.
    if (m_restoring)
        return;
    m_container.read(chatInputDraftProvider.notifier()).setDraft(m_field->text(), m_field->mentions());
}

void ChatComposer::refreshButton() {
    m_send->setState(m_hasText && !m_streaming, m_streaming);
}

void ChatComposer::send() {
    if (!m_hasText || m_streaming)
        return;
    const QString raw = m_field->text();
    const QString text = raw.trimmed();
    const QList<MentionToken> mentions = liveChatMentions(raw, m_field->mentions());
    m_field->setMentions({});
    m_text.clear();
    m_hasText = false;
    // Comes after the field is emptied, so a save set off by the emptying cannot bring the old
    // text back into the draft.
    m_container.read(chatInputDraftProvider.notifier()).clear();
    refreshButton();
    // The send action is outside code and might destroy this composer; the guarded pointer keeps
    // the focus call from touching a deleted object.
    QPointer<ChatComposer> self = this;
    if (m_onSend)
        m_onSend(text, mentions);
    if (self)
        m_field->setFocus();
}

// Replaces the field's content. The text goes in before the mentions, whose offsets point into it,
// and the closing onTextChanged() brings the button up to date and saves both as one draft.
void ChatComposer::restore(const QString& text, const QList<MentionToken>& mentions) {
    m_restoring = true;
    m_text.setText(text);
    m_field->setMentions(mentions);
    m_restoring = false;
    onTextChanged();
}

// Returning true swallows an event, false lets the field have it. For a first press of Enter the
// order of checks matters: composition comes first, then an open mention list, then Shift, and
// only then sending.
bool ChatComposer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field->input()) {
        if (event->type() == QEvent::FocusIn) {
            if (reduceMotionOf(this))
                m_focus->setValue(1);
            else
                m_focus->forward();
        } else if (event->type() == QEvent::FocusOut) {
            if (reduceMotionOf(this))
                m_focus->setValue(0);
            else
                m_focus->reverse();
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->isAutoRepeat() || !chatEnterKey(key->key()))
                return QWidget::eventFilter(watched, event);
            // While an input method composes, Enter belongs to it.
            if (chatInputComposing(input()))
                return false;
            if (mentionOpen()) {
                const MentionController& mentionState = m_field->mentionController();
                const int index = mentionState.selectedIndex();
                // With 3 results and index 0 this is true and the key goes through to the field;
                // with no results, index 0 is out of range and the key is swallowed.
                const bool canPick = index >= 0 && index < mentionState.results().size();
                // With a suggestion the field inserts it; without one Enter does nothing at all.
                return !canPick;
            }
            if (key->modifiers() & Qt::ShiftModifier) {
                input()->textCursor().insertText(QStringLiteral("\n"));
                return true;
            }
            send();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChatComposer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // The half pixels put the centre of the 1 pixel outline on pixel centres, which keeps its
    // straight edges sharp. A 300 wide composer gets a box from 8.5 to 291.5, so the outline's
    // outer edge lies 8 from each side, matching the outer part of the layout margins.
    const QRectF box = QRectF(rect()).adjusted(8.5, 4.5, -8.5, -6.5);
    p.setPen(QPen(chatBlend(colors.border, accentColor, m_focus->value()), 1));
    p.setBrush(colors.surfaceSunken);
    p.drawRoundedRect(box, 22, 22);
}

// ---- ChatComposerBar

ChatComposerBar::ChatComposerBar(ProviderContainer& container, ChatSendAction onSend, QWidget* parent)
    : QWidget(parent)
    , m_composer(new ChatComposer(container, std::move(onSend), this)) {
    setObjectName(QStringLiteral("chatComposerBar"));
    auto* column = new QVBoxLayout(this);
    // The extra 1 at the top leaves room for the divider that paintEvent() draws there.
    column->setContentsMargins(12, 4 + 1, 12, 8);
    column->addWidget(m_composer);
    // Carries the stream state into setStreaming(), which switches the input, the focus and the
    // button together.
    m_streaming = watch(container, chatStreamProvider, this,
                        [this](const ChatStreamState& state) { m_composer->setStreaming(state.isStreaming()); });
}

void ChatComposerBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), 1), AppColors::of(this).border);
}

} // namespace korvella
