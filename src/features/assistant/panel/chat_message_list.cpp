/*
 * Shows a chat session as a scrolling list of messages, with a spinner, an empty state or a
 * connection form in its place when there are no rows to show. Watched state for the messages, the
 * running reply and the replacement of a missing session arrives through setters that store it and
 * call rebuild. Rebuild picks one form and, for the list, builds keyed items that the model hands
 * to row widgets. A row then assembles its tool steps, approval prompt, bubble or thinking
 * indicator, reusing the widgets it has where it can. Callbacks supplied by the owner carry
 * retries, approvals and prompts back out.
 */
#include "features/assistant/panel/chat_message_list.h"

#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/assistant/cards/agent_steps_summary.h"
#include "features/assistant/cards/tool_approval_prompt.h"
#include "features/assistant/cards/tool_call_card.h"
#include "features/assistant/chat_providers.h"
#include "features/assistant/chat_stream_notifier.h"
#include "features/assistant/panel/assistant_glyphs.h"
#include "features/assistant/panel/assistant_panel_parts.h"
#include "features/assistant/panel/chat_empty_state.h"
#include "features/assistant/panel/chat_message_bubble.h"
#include "features/assistant/panel/thinking_indicator.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/list/keyed_rows_model.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace korvella {

namespace {
// Each kind has its own delegate in the list's constructor, and that delegate's bind reads the
// optional field filled for the kind: message for chatRowMessage, stream for chatRowStream,
// neither for chatRowSpacer.
constexpr int chatRowMessage = 0;
constexpr int chatRowStream = 1;
constexpr int chatRowSpacer = 2;

// True only for an ApiError with status 404. An exception_ptr can't be inspected directly, so the
// error is rethrown and caught by type; a null pointer or another exception type gives false,
// which rebuild shows as a connection issue.
bool chatNotFound(const std::exception_ptr& error) {
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        return e.statusCode() == 404;
    } catch (...) {
        return false;
    }
}

// A centred column of widgets, for the loading and error forms.
QWidget* chatCentred(QWidget* content, QWidget* parent) {
    // Equal stretches above and below keep the content in the middle. Adding it to the layout
    // makes the box its parent, so callers may pass a widget that has none yet.
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch();
    column->addWidget(content, 0, Qt::AlignHCenter);
    column->addStretch();
    return box;
}

// "Retry" with its refresh icon, in the accent colour.
class ChatRetryButton : public ChatHoverTile {
public:
    ChatRetryButton(std::function<void()> onTap, QWidget* parent)
        : ChatHoverTile(std::move(onTap), parent) {
        setAccessibleName(QStringLiteral("Retry"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 6, 12, 6);
        row->setSpacing(6);
        auto* icon = new IconView(assistantGlyphs::refresh, 18, this);
        icon->setColor(accentColor);
        row->addWidget(icon);
        row->addWidget(new ChatText(
            QStringLiteral("Retry"), TextStyle::make(14, 600), [](const AppColors&) { return accentColor; }, this));
    }
};
} // namespace

// One row of the list's model.
struct ChatListItem {
    // Message ids share this key space with the fixed keys "top", "streaming" and "bottom" that
    // rebuild uses.
    QString key;
    int kind = chatRowMessage;
    std::optional<ChatMessage> message;
    std::optional<ChatStreamState> stream;
    bool streamingNow = false;
    int height = 0;

    int widgetKind() const { return kind; }
    bool persistent() const { return false; }
    bool fills() const { return false; }
    // Only the spacer knows its height beforehand, 12; message and stream rows depend on their
    // content and the width.
    std::optional<int> fixedHeight() const { return kind == chatRowSpacer ? std::optional<int>(12) : std::nullopt; }
    QWidget* makeWidget() const { return nullptr; }
    // Compares what a bind would show, leaving out key and height. The streaming flag counts
    // because showMessage offers retries only while no reply runs, so a row with unchanged text
    // still differs when a reply starts or ends.
    bool sameContent(const ChatListItem& other) const {
        return kind == other.kind && message == other.message && stream == other.stream &&
               streamingNow == other.streamingNow;
    }
};

// Turns the JSON object saved with a message, keyed by call id, into call states. A missing map or
// one that isn't an object gives an empty list. Badly formed entries still count: {"c1": 5} yields
// a call with id c1, the name "unknown" and neither result nor error.
QList<ToolCallState> savedToolCalls(const ChatMessage& message) {
    QList<ToolCallState> calls;
    const std::optional<Json>& map = message.toolCalls();
    if (!map || !map->is_object())
        return calls;
    for (auto it = map->begin(); it != map->end(); ++it) {
        const Json& entry = it.value();
        QString name = QStringLiteral("unknown");
        std::optional<QString> error;
        std::optional<Json> result;
        if (entry.is_object()) {
            const auto n = entry.find("name");
            if (n != entry.end() && n->is_string())
                name = QString::fromStdString(n->get<std::string>());
            const auto e = entry.find("error");
            if (e != entry.end() && e->is_string())
                error = QString::fromStdString(e->get<std::string>());
            // Only a JSON null counts as no result; false, 0 or an empty string is kept as one.
            const auto r = entry.find("result");
            if (r != entry.end() && !r->is_null())
                result = *r;
        }
        calls << ToolCallState({.id = QString::fromStdString(it.key()),
                                .name = name,
                                .isComplete = true,
                                .result = std::move(result),
                                .error = std::move(error)});
    }
    return calls;
}

// ---- ChatMessageRow

ChatMessageRow::ChatMessageRow(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_column(new QVBoxLayout(this)) {
    m_column->setContentsMargins(16, 0, 16, 8);
    m_column->setSpacing(8);
}

// Makes, updates or removes the summary to match the calls. An existing summary is updated in
// place, so a caller that moves the row to another message must delete the old one first, as
// showMessage and showStream do through m_stepsOf.
void ChatMessageRow::setSteps(const QList<ToolCallState>& calls,
                              std::function<std::function<void()>(const ToolCallState&)> retry,
                              const ChatMessageListActions* actions) {
    if (calls.isEmpty()) {
        delete m_steps;
        m_steps = nullptr;
        return;
    }
    if (m_steps) {
        // The same reply's newer steps keep the summary, folded as the user left it.
        m_steps->setSteps(calls, std::move(retry));
        return;
    }
    m_steps = new AgentStepsSummary(PreviewContext{&m_container, actions ? actions->navigator : nullptr}, calls,
                                    std::move(retry), this);
    // Index 0 keeps the steps above the approval prompt and the bubble, even when those were added
    // earlier.
    m_column->insertWidget(0, m_steps);
    m_steps->show();
}

// The copy control is offered exactly when the bubble isn't streaming, hence the negated flag
// passed as showActions.
void ChatMessageRow::setBubble(const ChatMessage* message, const QString& content, bool fromUser, bool streaming,
                               bool incomplete) {
    Q_UNUSED(message);
    ChatMessageBubble::Message m{.fromUser = fromUser, .content = content, .incomplete = incomplete};
    if (!m_bubble) {
        m_bubble = new ChatMessageBubble(m_container, m, streaming, !streaming, this);
        m_column->addWidget(m_bubble);
        m_bubble->show();
        return;
    }
    // Taken only when the bubble was streaming already. Going from a saved to a streaming bubble,
    // or back, also changes the flags, so it needs setMessage below.
    if (streaming && m_bubble->isStreaming() && !fromUser) {
        // The streamed text goes in on the next frame, with every piece that came before it.
        m_bubble->setContent(content);
        return;
    }
    m_bubble->setMessage(m, streaming, !streaming);
}

// Binds the row to a saved message. The approval prompt and thinking indicator belong to a running
// reply, so they are removed first; then the steps are settled, and last the bubble.
void ChatMessageRow::showMessage(const ChatMessage& message, bool streamingNow, const ChatMessageListActions* actions) {
    delete m_approval;
    m_approval = nullptr;
    delete m_thinking;
    m_thinking = nullptr;
    const bool fromUser = message.role() == ChatRole::user;
    const QList<ToolCallState> calls =
        fromUser || message.role() != ChatRole::assistant ? QList<ToolCallState>() : savedToolCalls(message);
    m_column->setContentsMargins(16, 0, 16, 8);
    // Another message bound to this row starts with a summary of its own.
    if (m_stepsOf != message.id()) {
        delete m_steps;
        m_steps = nullptr;
        m_stepsOf = message.id();
    }
    std::function<std::function<void()>(const ToolCallState&)> retry;
    // A failed call offers to run again only while no reply streams.
    if (!streamingNow && actions && actions->retryTool) {
        // The function is copied, so the callbacks kept by the summary don't reach back through
        // the actions pointer.
        auto retryTool = actions->retryTool;
        retry = [retryTool](const ToolCallState& call) -> std::function<void()> {
            // An empty function tells the summary that this call has nothing to retry.
            if (!toolCallIsFailure(call))
                return {};
            return [retryTool, call] { retryTool(call.name(), failureText(call).value_or(QString())); };
        };
    }
    setSteps(calls, retry, actions);
    // An assistant message with two calls and no text shows just its steps, while one with no
    // calls and no text still gets a bubble, so the row is never left without either.
    if (calls.isEmpty() || !message.content().isEmpty()) {
        setBubble(&message, message.content(), fromUser, false, message.isIncomplete());
    } else {
        delete m_bubble;
        m_bubble = nullptr;
    }
}

// Binds the row to the running reply: steps first, then a pending approval, then either the text
// so far or a thinking indicator. It runs again for each new state, so parts that still apply are
// updated rather than remade.
void ChatMessageRow::showStream(const ChatStreamState& state, const QString& sessionId,
                                const ChatMessageListActions* actions) {
    Q_UNUSED(sessionId);
    m_column->setContentsMargins(16, 0, 16, 4);
    // The fixed marker stands where showMessage stores a message id, so the summary survives from
    // one state of the reply to the next but isn't carried over from a saved message.
    if (m_stepsOf != QStringLiteral("streaming")) {
        delete m_steps;
        m_steps = nullptr;
        m_stepsOf = QStringLiteral("streaming");
    }
    // The empty retry function means no call offers to run again while the reply streams.
    setSteps(state.toolCalls(), {}, actions);
    const std::optional<PendingToolApproval>& approval = state.pendingApproval();
    if (approval) {
        // The same approval id updates the prompt in place; a different id is a new question and
        // gets a new prompt.
        if (m_approval && m_approval->approval().id() == approval->id()) {
            m_approval->setApproval(*approval);
        } else {
            delete m_approval;
            auto answer = actions ? actions->answerApproval : nullptr;
            m_approval = new ToolApprovalPrompt(
                *approval,
                [answer](bool approved, std::optional<QString> remember) {
                    if (answer)
                        answer(approved, remember);
                },
                this);
            // The prompt goes right below the summary when there is one, otherwise at the top. A
            // summary that arrives later is inserted at 0 and pushes the prompt down, so the order
            // holds.
            m_column->insertWidget(m_steps ? 1 : 0, m_approval);
            m_approval->show();
        }
    } else {
        delete m_approval;
        m_approval = nullptr;
    }
    if (!state.content().isEmpty()) {
        delete m_thinking;
        m_thinking = nullptr;
        setBubble(nullptr, state.content(), false, true, false);
    } else {
        delete m_bubble;
        m_bubble = nullptr;
        // The indicator is for a reply that has nothing else to show. With no text but one tool
        // call, waiting is false and the steps stand alone; with no text, calls or approval, the
        // indicator appears and is kept across updates.
        const bool waiting = state.toolCalls().isEmpty() && !approval;
        if (waiting && !m_thinking) {
            m_thinking = new ThinkingIndicator(false, this);
            m_column->addWidget(m_thinking, 0, Qt::AlignLeft);
        } else if (!waiting) {
            delete m_thinking;
            m_thinking = nullptr;
        }
    }
}

// ---- ChatMessageList

ChatMessageList::ChatMessageList(ProviderContainer& container, QString sessionId, QString location,
                                 ChatMessageListActions actions, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_sessionId(std::move(sessionId))
    , m_location(std::move(location))
    , m_actions(std::move(actions))
    , m_scroll(new AnimationController(this, std::chrono::milliseconds(300))) {
    setObjectName(QStringLiteral("chatMessageList"));
    // Installed as this widget's layout and fetched again in showForm with a static_cast, so it
    // must stay a QStackedLayout.
    new QStackedLayout(this);
    m_list = new VirtualListView(this);
    m_list->setObjectName(QStringLiteral("chatMessageRows"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->viewport()->setAutoFillBackground(false);
    m_model = new KeyedRowsModel<ChatListItem>(this);
    m_model->setView(m_list);
    m_model->setDelegate(
        chatRowMessage,
        {.create = [this](QWidget* parent) -> QWidget* { return new ChatMessageRow(m_container, parent); },
         .bind =
             [this](QWidget* w, const ChatListItem& item) {
                 // The dereference relies on rebuild filling message for each item of this kind;
                 // the stream delegate below relies on it in the same way.
                 static_cast<ChatMessageRow*>(w)->showMessage(*item.message, item.streamingNow, &m_actions);
             }});
    m_model->setDelegate(
        chatRowStream,
        {.create = [this](QWidget* parent) -> QWidget* { return new ChatMessageRow(m_container, parent); },
         .bind =
             [this](QWidget* w, const ChatListItem& item) {
                 static_cast<ChatMessageRow*>(w)->showStream(*item.stream, m_sessionId, &m_actions);
             }});
    m_model->setDelegate(chatRowSpacer, {.create = [](QWidget* parent) { return new QWidget(parent); }, .bind = {}});
    m_list->setModel(m_model);
    layout()->addWidget(m_list);

    connect(m_scroll, &AnimationController::valueChanged, this, [this](double t) {
        static const Curve ease = Curves::easeOut();
        // The end is worked out anew on each tick, so the scroll still lands at the bottom when
        // rows grow meanwhile. From offset 200 with content 1000 and viewport 400, the end is 600
        // and an eased 0.5 gives 400; if the content grows to 1200, the end is 800 and the same
        // 0.5 gives 500.
        const double end = std::max<double>(0, double(m_list->contentHeight()) - m_list->viewport()->height());
        m_list->scrollTo(m_scrollFrom + (end - m_scrollFrom) * ease.transform(t));
    });
    // The spinner is made when the list shows while it still loads: a session whose messages are at hand never
    // needs it.
    m_shown = Shown::loading;
}

ChatMessageList::~ChatMessageList() = default;

// Builds the spinner only if the list is still loading when it shows and rebuild hasn't made one
// already.
void ChatMessageList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_shown == Shown::loading && !m_loading)
        showForm(Shown::loading);
}

QWidget* ChatMessageList::makeIssueForm() {
    auto* issue = new QWidget;
    auto* column = new QVBoxLayout(issue);
    column->setSpacing(0);
    auto* icon = new IconView(assistantGlyphs::offline, 40, issue);
    icon->setColor(withOpacity(QColor(0xB0, 0x43, 0x2A), 0.7));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(new ChatText(
                          QStringLiteral("Connection issue"), TextStyle::make(14, 500),
                          [](const AppColors& c) { return c.textPrimary; }, issue),
                      0, Qt::AlignHCenter);
    column->addSpacing(4);
    column->addWidget(new ChatText(
                          QStringLiteral("Tap to retry"), TextStyle::make(12, 400),
                          [](const AppColors& c) { return c.textSecondary; }, issue),
                      0, Qt::AlignHCenter);
    column->addSpacing(16);
    m_retry = new ChatRetryButton(
        [this] {
            // Both marks are cleared before the retry runs, so another 404 is handled as a first
            // one. With the failure flag still set it would lead straight back to this form, and
            // with the old id remembered no new session would be asked for.
            m_replacementFailed = false;
            m_replacedFor.reset();
            if (m_actions.retry)
                m_actions.retry();
        },
        issue);
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    return chatCentred(issue, this);
}

void ChatMessageList::setMessages(const AsyncValue<QList<ChatMessage>>& messages) {
    m_messages = messages;
    rebuild();
}

void ChatMessageList::setStream(const ChatStreamState& state) {
    m_stream = state;
    rebuild();
}

// While this is set, a 404 shows the connection form instead of waiting on the spinner for a
// replacement.
void ChatMessageList::setReplacementFailed(bool failed) {
    m_replacementFailed = failed;
    rebuild();
}

int ChatMessageList::rowCount() const {
    return m_model->rowCount();
}

// Null for the spacer rows, which are plain widgets, and for a row that has no widget at the
// moment.
ChatMessageRow* ChatMessageList::rowWidget(int row) const {
    return qobject_cast<ChatMessageRow*>(m_list->widgetForRow(row));
}

// Makes each form on first use and raises it. The spinner and connection form are kept for later,
// while the empty state is dropped on leaving and built afresh next time.
void ChatMessageList::showForm(Shown shown) {
    m_shown = shown;
    auto* stack = static_cast<QStackedLayout*>(layout());
    if (shown != Shown::empty && m_empty) {
        stack->removeWidget(m_empty);
        // Deletion waits for the event loop, so a send callback of the empty state that leads here
        // can still return into a live widget.
        m_empty->deleteLater();
        m_empty = nullptr;
    }
    switch (shown) {
    case Shown::loading:
        if (!m_loading) {
            m_loading = chatCentred(new ThinkingIndicator(true, nullptr), this);
            stack->addWidget(m_loading);
        }
        stack->setCurrentWidget(m_loading);
        break;
    case Shown::connectionIssue:
        if (!m_issue) {
            m_issue = makeIssueForm();
            stack->addWidget(m_issue);
        }
        stack->setCurrentWidget(m_issue);
        break;
    case Shown::empty:
        if (!m_empty) {
            auto send = m_actions.send;
            m_empty = new ChatEmptyState(
                m_container, m_location,
                [send](const QString& prompt) {
                    if (send)
                        send(prompt);
                },
                this);
            stack->addWidget(m_empty);
        }
        stack->setCurrentWidget(m_empty);
        break;
    case Shown::messages:
        stack->setCurrentWidget(m_list);
        break;
    }
}

// Chooses the form from the stored state, in order: a settled error, no value yet, an empty
// session with no reply running, and otherwise the rows. An error that is being reloaded doesn't
// count as settled, so a value still held stays on show, and without one the spinner does.
void ChatMessageList::rebuild() {
    if (m_messages.hasError() && !m_messages.isLoading()) {
        if (chatNotFound(m_messages.error()) && !m_replacementFailed) {
            // The session is gone on the server: ask once per id for a new one, after this frame.
            if (m_replacedFor != m_sessionId) {
                m_replacedFor = m_sessionId;
                QPointer<ChatMessageList> self = this;
                const QString id = m_sessionId;
                QTimer::singleShot(0, this, [self, id] {
                    if (self && self->m_actions.replaceMissingSession)
                        self->m_actions.replaceMissingSession(id);
                });
            }
            // The spinner stays up until new messages arrive or the replacement is reported as
            // failed, which calls rebuild again.
            showForm(Shown::loading);
            return;
        }
        showForm(Shown::connectionIssue);
        return;
    }
    const QList<ChatMessage>* messages = m_messages.valuePtr();
    if (!messages) {
        showForm(Shown::loading);
        return;
    }
    // A first reply can stream before any message is in the list, so an empty session with a
    // running reply goes on to show rows.
    if (messages->isEmpty() && !m_stream.isStreaming()) {
        showForm(Shown::empty);
        return;
    }
    QVector<ChatListItem> items;
    // The extra three are the two spacers and the stream row: two messages during a reply give
    // top, two messages, streaming and bottom, five in all.
    items.reserve(messages->size() + 3);
    items.append({.key = QStringLiteral("top"), .kind = chatRowSpacer});
    const bool streaming = m_stream.isStreaming();
    for (const ChatMessage& message : *messages)
        items.append({.key = message.id(), .kind = chatRowMessage, .message = message, .streamingNow = streaming});
    if (streaming)
        items.append({.key = QStringLiteral("streaming"), .kind = chatRowStream, .stream = m_stream});
    items.append({.key = QStringLiteral("bottom"), .kind = chatRowSpacer});
    m_model->setItems(std::move(items));
    showForm(Shown::messages);
}

void ChatMessageList::scrollToEnd() {
    // Stored before the animation starts, since each tick interpolates from this offset.
    m_scrollFrom = m_list->scrollOffset();
    if (reduceMotionOf(this)) {
        m_scroll->setValue(1);
        // Scrolls directly as well, so reaching the end doesn't depend on setValue signalling a
        // change.
        m_list->scrollTo(std::max<double>(0, double(m_list->contentHeight()) - m_list->viewport()->height()));
        return;
    }
    m_scroll->forward(0.0);
}

} // namespace korvella

namespace korvella {

// Connects the three setters to their providers. Messages are watched for this session's id, while
// the stream and the replacement come from providers that take no id.
void ChatMessageList::watchState() {
    m_messagesSub = watch(m_container, chatMessagesProvider(m_sessionId), this,
                          [this](const AsyncValue<QList<ChatMessage>>& messages) { setMessages(messages); });
    m_streamSub =
        watch(m_container, chatStreamProvider, this, [this](const ChatStreamState& state) { setStream(state); });
    m_replacementSub =
        watch(m_container, panelSessionReplacementProvider, this, [this](const PanelSessionReplacement& replacement) {
            // A failure counts only when it concerns this list's session. Any other status or id
            // passes false, which also clears an earlier failure.
            setReplacementFailed(replacement.status == PanelSessionReplacement::Status::failed &&
                                 replacement.missingSessionId == m_sessionId);
        });
}

} // namespace korvella
