/*
 * Builds the assistant's chat panel and its two hosts: a resizable dock and a sheet that slides up
 * over a dimmed backdrop. Both hosts watch `aiPanelProvider`, so closing the panel means changing
 * that provider, and the host reacts. Inside the panel, the history flag and the session id
 * provider together choose the content in the middle; `rebuildArea()` swaps it and
 * `refreshHeader()` adapts what surrounds it, so code that changes the flag calls both. Messages
 * leave through `send()`, and changes of the session, its messages or the reply stream schedule a
 * scroll to the end.
 */
#include "features/assistant/panel/assistant_panel.h"

#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/assistant/chat_providers.h"
#include "features/assistant/chat_stream_notifier.h"
#include "features/assistant/panel/ai_chat_width.h"
#include "features/assistant/panel/assistant_glyphs.h"
#include "features/assistant/panel/assistant_panel_parts.h"
#include "features/assistant/panel/chat_empty_state.h"
#include "features/assistant/panel/chat_message_list.h"
#include "features/knowledge/knowledge_providers.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/detail_panel/resizable_panel.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/ai_panel_state.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

// The content being left, as a picture over the new content while it fades out. A picture rather than an opacity
// effect on either content: their views fade in and out with effects of their own, and an effect painted inside
// another one has Qt begin a second painter on the device the outer one is painting.
class FadingSnapshot final : public QWidget {
public:
    FadingSnapshot(QPixmap picture, QWidget* parent)
        : QWidget(parent)
        , m_picture(std::move(picture)) {
        // The new content below can be used while the picture is still fading.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setOpacity(double opacity) {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    // Opaque until the first animation step, so the swap itself is not seen.
    double m_opacity = 1;
};

// A compact text button of the chip: 11 points, semi-bold, in the accent colour.
class ChatTextButton : public ChatHoverTile {
public:
    ChatTextButton(const QString& text, std::function<void()> onTap, QWidget* parent)
        : ChatHoverTile(std::move(onTap), parent)
        , m_text(text) {
        setAccessibleName(text);
        setFixedHeight(28);
        // Measured in the style it is painted with, plus 10 on each side.
        setFixedWidth(QFontMetrics(TextStyle::make(11, 600).font()).horizontalAdvance(text) + 20);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The background follows the hover progress: nothing at 0, a tenth of the accent colour at
        // 1.
        p.setBrush(withOpacity(accentColor, 0.1 * hoverValue()));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
        p.setPen(accentColor);
        p.setFont(TextStyle::make(11, 600).font());
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

// The reply stream's error above the composer, with a close control that dismisses it.
class ChatStreamErrorBanner : public QWidget {
public:
    // Dismissing does not hide the banner from here: `onDismiss` goes to the stream notifier, and
    // the panel's watch on the stream then hides the banner once the error is gone.
    ChatStreamErrorBanner(std::function<void()> onDismiss, QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("chatStreamErrorBanner"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 8, 8, 8);
        row->setSpacing(8);
        auto* icon = new IconView(assistantGlyphs::offline, 18, this);
        icon->setColor(QColor(0xB0, 0x43, 0x2A));
        row->addWidget(icon);
        m_text = new ChatText(
            QString(), TextStyle::make(13, 400), [](const AppColors&) { return QColor(0x5A, 0x22, 0x16); }, this);
        row->addWidget(m_text, 1);
        auto* close = new IconButton(assistantGlyphs::close, 16, QSize(28, 28), QStringLiteral("Dismiss"),
                                     std::move(onDismiss), this);
        close->setToolTip(QStringLiteral("Dismiss"));
        // The strip is pale in both themes: its control is dark on it, as its text is.
        close->setColor(QColor(0x5A, 0x22, 0x16));
        row->addWidget(close);
    }
    void setText(const QString& text) { m_text->setText(text); }
    QString text() const { return m_text->text(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xF9, 0xE2, 0xDC));
    }

private:
    ChatText* m_text;
};

// One chat session of the history: its title and date, selected or not, with a delete control.
class ChatSessionRow : public ChatHoverTile {
public:
    // The row itself selects the session; deleting has its own button inside it and its own
    // callback.
    ChatSessionRow(const ChatSession& session, bool selected, const QString& dateLabel, std::function<void()> onSelect,
                   std::function<void()> onDelete, QWidget* parent)
        : ChatHoverTile(std::move(onSelect), parent)
        , m_selected(selected) {
        setAccessibleName(session.title().value_or(QStringLiteral("New Chat")));
        auto* row = new QHBoxLayout(this);
        // The right margin is small because the delete control brings space of its own: an 18
        // glyph centred in 44 leaves 13 on each side.
        row->setContentsMargins(12, 8, 4, 8);
        row->setSpacing(12);
        auto* icon = new IconView(assistantGlyphs::chatBubble, 18, this);
        icon->setColor(selected ? accentColor : QColor());
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new ChatText(
            session.title().value_or(QStringLiteral("New Chat")), TextStyle::make(14, 500),
            [](const AppColors& c) { return c.textPrimary; }, this);
        // Room for two lines at most: a line height of 19.5 gives ceil(39) + 2 = 41.
        title->setMaximumHeight(int(std::ceil(TextStyle::make(14, 500).lineHeight() * 2)) + 2);
        texts->addWidget(title);
        texts->addWidget(new ChatText(
            dateLabel, TextStyle::make(12, 400), [](const AppColors& c) { return c.textTertiary; }, this));
        row->addLayout(texts, 1);
        auto* remove = new IconButton(0xE1B9, 18, QSize(44, 44), QStringLiteral("Delete"), std::move(onDelete), this);
        remove->setToolTip(QStringLiteral("Delete"));
        row->addWidget(remove, 0, Qt::AlignVCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& c = AppColors::of(this);
        // A selected row keeps its accent tint and does not react to hovering; the others take a
        // faint tint that grows with the hover progress.
        QColor fill = m_selected ? withOpacity(accentColor, 0.1) : withOpacity(c.textPrimary, 0.04 * hoverValue());
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    bool m_selected;
};

// The history view: the first ten sessions, or why there are none.
class ChatHistoryList : public QWidget {
public:
    // The selected id is taken once, at construction. That is enough because choosing a row leaves
    // the history, and the next visit builds a new list with the id of that time.
    ChatHistoryList(ProviderContainer& container, std::optional<QString> selected,
                    std::function<void(const QString&)> onSelect, QWidget* parent)
        : QWidget(parent)
        , m_container(container)
        , m_selected(std::move(selected))
        , m_onSelect(std::move(onSelect)) {
        setObjectName(QStringLiteral("chatHistoryList"));
        new QVBoxLayout(this);
        layout()->setContentsMargins(0, 0, 0, 0);
        // Each change of the sessions rebuilds the whole content in `show()`, so a deleted session
        // leaves the view by way of the provider.
        m_sessions = watch(container, chatSessionsProvider, this,
                           [this](const AsyncValue<QList<ChatSession>>& sessions) { show(sessions); });
    }

private:
    // An icon and a title between two stretches, which keep them in the middle at any height. An
    // empty `line` leaves out the second text and its spacing.
    static QWidget* centred(char32_t glyph, QColor color, const QString& title, const QString& line, QWidget* parent) {
        auto* box = new QWidget(parent);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(24, 24, 24, 24);
        column->addStretch();
        auto* icon = new IconView(glyph, 40, box);
        icon->setColor(color);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        column->addSpacing(12);
        column->addWidget(new ChatText(
                              title, TextStyle::make(14, 500), [](const AppColors& c) { return c.textPrimary; }, box),
                          0, Qt::AlignHCenter);
        if (!line.isEmpty()) {
            column->addSpacing(4);
            column->addWidget(
                new ChatText(
                    line, TextStyle::make(12, 400), [](const AppColors& c) { return c.textTertiary; }, box),
                0, Qt::AlignHCenter);
        }
        column->addStretch();
        return box;
    }

    void show(const AsyncValue<QList<ChatSession>>& sessions) {
        // One content at a time: the old one goes first, and each branch below sets a new one
        // before it is added to the layout.
        delete m_content;
        m_content = nullptr;
        const AppColors& colors = AppColors::of(this);
        // The order of these checks matters. A settled error wins even over an older value; an
        // error that is being retried falls through to "Loading" or to the list still held. A
        // reload with a value present therefore keeps the list on screen.
        if (sessions.hasError() && !sessions.isLoading()) {
            m_content = centred(assistantGlyphs::offline, withOpacity(QColor(0xB0, 0x43, 0x2A), 0.7),
                                QStringLiteral("Could not load history"), QString(), this);
        } else if (!sessions.hasValue()) {
            m_content = centred(assistantGlyphs::history, withOpacity(colors.textTertiary, 0.5),
                                QStringLiteral("Loading\u2026"), QString(), this);
        } else if (sessions.valuePtr()->isEmpty()) {
            m_content = centred(assistantGlyphs::chatBubble, withOpacity(colors.textTertiary, 0.5),
                                QStringLiteral("No conversations yet"),
                                QStringLiteral("Start a new chat to see it here"), this);
        } else {
            auto* scroll = new QScrollArea(this);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            // Viewport and rows are both made transparent, so that the panel's own background
            // shows behind the list.
            scroll->viewport()->setAutoFillBackground(false);
            scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
            auto* rows = new QWidget;
            rows->setStyleSheet(QStringLiteral("background: transparent;"));
            auto* column = new QVBoxLayout(rows);
            column->setContentsMargins(8, 8, 8, 8);
            column->setSpacing(2);
            // Read once, so that all date labels are measured against the same moment.
            const DateTime now = m_container.read(chatClockProvider)->nowUtc();
            const QList<ChatSession>& list = *sessions.valuePtr();
            // Takes the sessions in the order the provider gives them, without sorting: 3 sessions
            // give 3 rows, 25 give 10.
            for (int i = 0; i < std::min<qsizetype>(10, list.size()); ++i) {
                const ChatSession session = list[i];
                const bool selected = m_selected && *m_selected == session.id();
                // The deletion is a task that may outlast this view. It is therefore given the
                // container, which has to outlive it, and a guarded pointer that turns null with
                // the view, rather than `this`.
                ProviderContainer* container = &m_container;
                QPointer<QWidget> self = this;
                column->addWidget(new ChatSessionRow(
                    session, selected, chatSessionDateLabel(session.updatedAt(), now),
                    [this, id = session.id()] {
                        if (m_onSelect)
                            m_onSelect(id);
                    },
                    [container, self, id = session.id(), selected] {
                        detach(
                            container->read(chatMutationsProvider.notifier()).deleteSessionFromRow(id, selected, self),
                            QStringLiteral("[ChatHistory]"));
                    },
                    rows));
            }
            // Keeps a short list at the top instead of spreading its rows over the height.
            column->addStretch();
            // The scroll area takes ownership of `rows`, which was created without a parent, so
            // deleting `m_content` removes the rows as well.
            scroll->setWidget(rows);
            m_content = scroll;
        }
        layout()->addWidget(m_content);
    }

    ProviderContainer& m_container;
    std::optional<QString> m_selected;
    std::function<void(const QString&)> m_onSelect;
    QWidget* m_content = nullptr;
    // Declared last and so destroyed first, before the fields its callback works with.
    Subscription m_sessions;
};

// A free coroutine with its arguments by value: text and mentions are kept in the coroutine's
// frame across the wait, while the caller's references may be gone. The panel can be destroyed in
// the meantime, hence the guarded pointer; the container has to outlive the send.
QCoro::Task<> sendFromAssistantPanel(QPointer<AssistantPanel> panel, ProviderContainer* container, QString text,
                                     QList<MentionToken> mentions) {
    const ChatSendOutcome outcome = co_await sendChatMessage(*container, text, mentions);
    // With the panel gone there is no field to refill, and the error is not shown either.
    if (!panel || outcome.sent)
        co_return;
    // Nothing was sent: the text and its mentions are back in the draft; the field takes them again.
    panel->restoreDraft();
    // A send can fail without a message; then the text comes back with no toast.
    if (!outcome.error.isEmpty())
        showErrorToast(*container, outcome.error);
}

} // namespace

// ---- ChatLearnedChip

QString ChatLearnedChip::textFor(qint64 count) {
    return QStringLiteral("I learned ") + QString::number(count) +
           (count == 1 ? QStringLiteral(" thing") : QStringLiteral(" things"));
}

ChatLearnedChip::ChatLearnedChip(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("chatLearnedChip"));
    auto* row = new QHBoxLayout(this);
    // Margins 16/12/16/0 around a box with padding 12.
    row->setContentsMargins(16 + 12, 12 + 12, 16 + 12, 12);
    row->setSpacing(10);
    auto* icon = new IconView(assistantGlyphs::learned, 18, this);
    icon->setColor(accentColor);
    row->addWidget(icon);
    auto* label = new ChatText(
        QString(), TextStyle::make(12, 400), [](const AppColors& c) { return c.textPrimary; }, this);
    m_label = label;
    row->addWidget(label, 1);
    m_review = new ChatTextButton(
        QStringLiteral("Review"),
        [&container, navigator] {
            // The panel is closed before the settings page is pushed. Without a navigator, closing
            // is all that happens. The lambda keeps the container by reference and the navigator
            // as a plain pointer, so both have to outlive the chip.
            container.read(aiPanelProvider.notifier()).setFalse();
            if (navigator)
                navigator->push(QStringLiteral("/settings/knowledge"));
        },
        this);
    row->addWidget(m_review);
    m_stats = watch(container, patchStatsProvider, this, [this, label](const AsyncValue<PatchStatsResponse>& stats) {
        // Loading or failed counts as none.
        m_count = pendingPatchCount(stats);
        label->setText(textFor(m_count));
        setVisible(m_count > 0);
    });
}

QString ChatLearnedChip::text() const {
    return textFor(m_count);
}

void ChatLearnedChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withOpacity(accentColor, 0.2), 1));
    p.setBrush(withOpacity(accentColor, 0.1));
    // The box lies inside the outer margins of 16, 12, 16 and 0; the extra half pixel puts the 1
    // wide outline on whole pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(16.5, 12.5, -16.5, -0.5), 12, 12);
}

// ---- AssistantPanel

AssistantPanel::AssistantPanel(ProviderContainer& container, RouteNavigator* navigator, bool embedded, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_embedded(embedded)
    , m_crossFade(new AnimationController(this, std::chrono::milliseconds(200), std::nullopt, 1.0)) {
    setObjectName(embedded ? QStringLiteral("assistantPanelEmbedded") : QStringLiteral("assistantPanel"));
    // A click on the panel's empty space gives it the keyboard, so that Escape arrives in
    // `keyPressEvent()`.
    setFocusPolicy(Qt::ClickFocus);
    auto* column = new QVBoxLayout(this);
    // The free pixel at the left is where `paintEvent()` draws the border; an embedded panel has
    // no such line.
    column->setContentsMargins(embedded ? 0 : 1, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("assistantPanelHeader"));
    auto* header = new QHBoxLayout(m_header);
    // The extra 1 at the bottom is the row for the line that `paintEvent()` draws under the
    // header.
    header->setContentsMargins(20, 16, 12, 12 + 1);
    header->setSpacing(0);
    auto* sparkle = new IconView(assistantGlyphs::sparkle, 20, m_header);
    sparkle->setColor(accentColor);
    header->addWidget(sparkle);
    header->addSpacing(10);
    auto* title = new ChatText(
        QStringLiteral("Ask Korvella"), TextStyle::make(16, 600), [](const AppColors& c) { return c.textPrimary; },
        m_header);
    m_titleLabel = title;
    header->addWidget(title, 1);
    m_history = new IconButton(
        assistantGlyphs::history, 20, QSize(36, 36), QStringLiteral("Chat history"), [this] { toggleHistory(); },
        m_header);
    header->addWidget(m_history);
    m_new = new IconButton(
        assistantGlyphs::add, 20, QSize(36, 36), QStringLiteral("New conversation"), [this] { newConversation(); },
        m_header);
    m_new->setToolTip(QStringLiteral("New conversation"));
    header->addWidget(m_new);
    // An embedded panel has no close button: the sheet around it closes it by a tap on the
    // backdrop or a downward fling.
    if (!embedded) {
        m_close = new IconButton(
            assistantGlyphs::close, 20, QSize(36, 36), QStringLiteral("Close (Esc)"), [this] { close(); }, m_header);
        m_close->setToolTip(QStringLiteral("Close (Esc)"));
        header->addWidget(m_close);
    }
    column->addWidget(m_header);

    m_chip = new ChatLearnedChip(container, navigator, this);
    column->addWidget(m_chip);

    // A fixed place in the column for changing content: `rebuildArea()` swaps the widget inside
    // it, and the stretch gives it the height the other parts leave.
    m_areaHost = new QWidget(this);
    m_areaHost->setObjectName(QStringLiteral("assistantChatArea"));
    auto* areaLayout = new QVBoxLayout(m_areaHost);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_areaHost, 1);

    m_banner =
        new ChatStreamErrorBanner([&container] { container.read(chatStreamProvider.notifier()).dismiss(); }, this);
    m_banner->hide();
    column->addWidget(m_banner);
    m_composer = new ChatComposerBar(
        container, [this](const QString& text, const QList<MentionToken>& mentions) { send(text, mentions); }, this);
    column->addWidget(m_composer);

    // Only the old picture is animated; the new content is fully painted below it from the start.
    // At t = 0.25 the picture is at 0.75 opacity, and at 1 it is removed.
    connect(m_crossFade, &AnimationController::valueChanged, this, [this](double t) {
        if (!m_fadingOut)
            return;
        // Removed through the event loop, since this runs inside the controller's signal.
        if (t >= 1.0)
            m_fadingOut->deleteLater();
        else
            static_cast<FadingSnapshot*>(m_fadingOut.data())->setOpacity(1 - t);
    });
    // The first content is in place before the watches are set up, so their callbacks find an area
    // to compare with and to scroll.
    rebuildArea();
    refreshHeader();
    // The area has to be switched to the new session before its messages are followed and the
    // scroll is scheduled.
    m_sessionSub = watch(container, aiPanelSessionIdProvider, this, [this](const std::optional<QString>& id) {
        rebuildArea();
        watchMessages(id);
        scheduleAutoScroll();
    });
    m_streamSub = watch(container, chatStreamProvider, this, [this](const ChatStreamState&) {
        refreshBanner();
        scheduleAutoScroll();
    });
}

AssistantPanel::~AssistantPanel() = default;

// Follows the messages of one session at a time: assigning `m_messagesSub` lets go of the earlier
// subscription, and without a session it is left empty.
void AssistantPanel::watchMessages(const std::optional<QString>& id) {
    if (!id) {
        m_messagesSub = {};
        return;
    }
    m_messagesSub = watch(m_container, chatMessagesProvider(*id), this,
                          [this](const AsyncValue<QList<ChatMessage>>&) { scheduleAutoScroll(); });
}

std::optional<QString> AssistantPanel::sessionId() const {
    return m_container.read(aiPanelSessionIdProvider);
}

// Called after a send that did not go through, to put the draft's text back into the field.
void AssistantPanel::restoreDraft() {
    m_composer->composer()->restoreFromDraft();
}

QString AssistantPanel::title() const {
    return m_showHistory ? QStringLiteral("Chat History") : QStringLiteral("Ask Korvella");
}

// Brings everything around the content in line with `m_showHistory`. It does not touch the content
// itself, which is the part of `rebuildArea()`.
void AssistantPanel::refreshHeader() {
    static_cast<ChatText*>(m_titleLabel)->setText(title());
    m_history->setGlyph(m_showHistory ? assistantGlyphs::chatBubble : assistantGlyphs::history);
    m_history->setColor(m_showHistory ? accentColor : QColor());
    const QString tip = m_showHistory ? QStringLiteral("Back to chat") : QStringLiteral("Chat history");
    m_history->setToolTip(tip);
    m_history->setAccessibleName(tip);
    // The chip belongs to the chat view and needs a count above zero, which is read from its text
    // here.
    m_chip->setVisible(!m_showHistory && m_chip->text() != ChatLearnedChip::textFor(0));
    m_composer->setVisible(!m_showHistory);
    refreshBanner();
}

void AssistantPanel::refreshBanner() {
    const std::optional<QString>& error = m_container.read(chatStreamProvider).error();
    auto* banner = static_cast<ChatStreamErrorBanner*>(m_banner);
    if (error)
        banner->setText(*error);
    // In the history the banner is only hidden. The error stays in the stream's state, so the
    // banner is back when the chat view returns.
    banner->setVisible(!m_showHistory && error.has_value());
}

// Replaces the content of the middle when its kind or its session has changed, and does nothing
// otherwise, so it can be called after any change. The old content is hidden and deleted later; a
// change of kind also leaves a fading picture of it.
void AssistantPanel::rebuildArea() {
    const std::optional<QString> session = sessionId();
    // The history flag wins over the session: with history on, a chosen session does not matter
    // here. Otherwise a session means its messages, and none means the welcome view.
    const AreaKind kind = m_showHistory ? AreaKind::history : (session ? AreaKind::messages : AreaKind::welcome);
    // The session counts only for messages. A new id while the history is open leaves the list
    // standing, and going from one session to another builds a new message list.
    if (m_areaBuilt && kind == m_areaKind && (kind != AreaKind::messages || session == m_areaSession))
        return;
    // The very first build and a switch between two sessions are not a change of kind, so neither
    // of them fades.
    const bool kindChanged = m_areaBuilt && kind != m_areaKind;
    m_areaKind = kind;
    m_areaSession = session;
    QWidget* next = nullptr;
    // The navigator may be null; the views then get an empty location.
    const QString location = m_navigator ? m_navigator->location() : QString();
    switch (kind) {
    case AreaKind::welcome:
        next = new ChatEmptyState(
            m_container, location, [this](const QString& prompt) { send(prompt, {}); }, m_areaHost);
        break;
    case AreaKind::messages: {
        ChatMessageListActions actions;
        // The actions hold a copy of the id, so they keep acting on the session this list was
        // built for, even if the panel has moved on. Those that start tasks directly capture the
        // container instead of the panel, which such a task may outlast.
        const QString id = *session;
        ProviderContainer* container = &m_container;
        // One button, two meanings: after a failed replacement of the panel's session it tries
        // that replacement again, in any other state it reloads the messages.
        actions.retry = [container, id] {
            if (container->read(panelSessionReplacementProvider).status == PanelSessionReplacement::Status::failed)
                detach(container->read(chatMutationsProvider.notifier()).retryPanelSessionReplacement(),
                       QStringLiteral("[ChatMessageList]"));
            else
                detach(container->read(chatMessagesProvider(id).notifier()).refresh(),
                       QStringLiteral("[ChatMessageList]"));
        };
        actions.replaceMissingSession = [container](const QString& missing) {
            detach(container->read(chatMutationsProvider.notifier()).replaceMissingPanelSession(missing),
                   QStringLiteral("[ChatMessageList]"));
        };
        actions.answerApproval = [container, id](bool approved, std::optional<QString> remember) {
            detach(container->read(chatStreamProvider.notifier()).respondToApproval(id, approved, remember),
                   QStringLiteral("[ChatMessageList]"));
        };
        actions.retryTool = [container, id](const QString& name, const QString& failure) {
            // An empty failure text is passed on as no value rather than as an empty string.
            detach(container->read(chatStreamProvider.notifier())
                       .retryFailedTool(id, name, failure.isEmpty() ? std::nullopt : std::optional<QString>(failure)),
                   QStringLiteral("[ChatMessageList]"));
        };
        actions.send = [this](const QString& prompt) { send(prompt, {}); };
        actions.navigator = m_navigator;
        auto* list = new ChatMessageList(m_container, id, location, std::move(actions), m_areaHost);
        list->watchState();
        next = list;
        break;
    }
    case AreaKind::history:
        next = new ChatHistoryList(
            m_container, session, [this](const QString& id) { selectSession(id); }, m_areaHost);
        break;
    }
    // A fade still running is cut short, so quick changes do not pile up pictures.
    if (m_fadingOut)
        delete m_fadingOut;
    QWidget* previous = m_area;
    m_area = next;
    m_areaHost->layout()->addWidget(next);
    m_areaBuilt = true;
    if (previous) {
        m_areaHost->layout()->removeWidget(previous);
        // A picture is worth taking only if the old content was on screen and had a size. With
        // reduced motion the swap is immediate.
        if (kindChanged && !reduceMotionOf(this) && previous->isVisible() && !previous->size().isEmpty()) {
            // A picture of the old content stays over the new one while it fades out.
            auto* out = new FadingSnapshot(previous->grab(), m_areaHost);
            out->setGeometry(previous->geometry());
            out->show();
            // Above the new content, which would otherwise not be covered while the picture fades.
            out->raise();
            m_fadingOut = out;
            // Starts from 0 even if an earlier fade had come partway, so each picture begins
            // opaque.
            m_crossFade->forward(0.0);
        }
        // Later, not now: a press inside it (a suggestion tile) may be what brought us here.
        previous->hide();
        previous->deleteLater();
    }
    next->show();
}

// Leaves the history before closing, so that the next opening starts with the chat. The panel does
// not hide itself: its host does so when the provider turns false.
void AssistantPanel::close() {
    m_showHistory = false;
    refreshHeader();
    rebuildArea();
    m_container.read(aiPanelProvider.notifier()).setFalse();
}

// Clearing the id leads to the welcome view; nothing here deletes the earlier session. The
// explicit rebuild is needed because the id may already be empty while the history is open, and
// then only the flag changes.
void AssistantPanel::newConversation() {
    m_container.read(aiPanelSessionIdProvider.notifier()).setState(std::nullopt);
    m_showHistory = false;
    refreshHeader();
    rebuildArea();
}

// Used by the composer, the welcome prompts and the message list alike. It returns at once; the
// outcome is handled in the coroutine.
void AssistantPanel::send(const QString& text, const QList<MentionToken>& mentions) {
    detach(sendFromAssistantPanel(this, &m_container, text, mentions), QStringLiteral("[AssistantPanel]"));
}

void AssistantPanel::toggleHistory() {
    m_showHistory = !m_showHistory;
    refreshHeader();
    rebuildArea();
}

void AssistantPanel::selectSession(const QString& id) {
    refreshCutSession(m_container, id);
    // The new id alone would not change the view, because the history flag takes precedence in
    // `rebuildArea()`. The messages come in once the flag is cleared and the area rebuilt.
    m_container.read(aiPanelSessionIdProvider.notifier()).setState(id);
    m_showHistory = false;
    refreshHeader();
    rebuildArea();
}

// Gathers bursts: while a reply streams in, all changes within the 16 ms share one scroll.
void AssistantPanel::scheduleAutoScroll() {
    if (m_scrollPending)
        return;
    m_scrollPending = true;
    // After the next frame, when the list has laid out what came in.
    QTimer::singleShot(16, this, [this] {
        // Cleared before scrolling, so a change that comes from now on schedules a scroll of its
        // own.
        m_scrollPending = false;
        // The area may have become the welcome view or the history since the timer was started;
        // then there is nothing to scroll.
        if (auto* list = qobject_cast<ChatMessageList*>(m_area))
            list->scrollToEnd();
    });
}

void AssistantPanel::keyPressEvent(QKeyEvent* event) {
    // Escape goes back one step at a time, first from the history to the chat, then out of the
    // panel. An embedded panel leaves the key to its parent.
    if (!m_embedded && event->key() == Qt::Key_Escape) {
        if (m_showHistory)
            toggleHistory();
        else
            close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AssistantPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const AppColors& colors = AppColors::of(this);
    p.fillRect(rect(), colors.background);
    if (!m_embedded)
        p.fillRect(QRect(0, 0, 1, height()), colors.border);
    const QRect header = m_header->geometry();
    // `bottom()` is the last row inside the rectangle, not the one after it: a header 65 high at
    // the top has its line on row 64, within the extra pixel of its bottom margin.
    p.fillRect(QRect(header.left(), header.bottom(), header.width(), 1), colors.border);
}

// ---- AssistantPanelDock

AssistantPanelDock::AssistantPanelDock(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_content(new AssistantPanel(container, navigator, false, nullptr)) {
    setObjectName(QStringLiteral("assistantPanelDock"));
    m_panel = new ResizablePanel(m_content, QStringLiteral("Resize chat panel"), this);
    m_panel->setPanelVisible(false);
    // A drag does not set the width directly. The proposal goes to the notifier, which limits it,
    // and comes back through the width watch: in a window of 1000, a proposed 600 becomes 500.
    m_panel->onResize = [this](double proposed) {
        m_container.read(aiChatWidthProvider.notifier()).resize(proposed, m_windowWidth);
    };
    connect(m_panel, &ResizablePanel::boxWidthChanged, this, [this] { emit boxWidthChanged(); });
    m_open = watch(container, aiPanelProvider, this, [this](bool open) { m_panel->setPanelVisible(open); });
    m_widthSub = watch(container, aiChatWidthProvider, this, [this](double width) {
        m_width = width;
        applyWidth();
    });
    // The first state is taken as it is, without opening or closing from the side panel's default.
    m_panel->finishAnimation();
}

// Has to be called as the window changes, because the limit for the dock depends on the window and
// not on the dock's own size.
void AssistantPanelDock::setWindowWidth(int width) {
    if (width == m_windowWidth)
        return;
    m_windowWidth = width;
    applyWidth();
}

// `m_width` itself is not reduced, so the wider dock returns with a wider window: 700 is shown as
// 500 in a window of 1000 and as 700 again in one of 1600. Before the first window width is known,
// the width is used as it is.
void AssistantPanelDock::applyWidth() {
    // A stored width wider than this window allows would leave the screen no room.
    m_panel->setPanelWidth(m_windowWidth > 0 ? aiChatDockWidth(m_width, m_windowWidth) : m_width);
}

int AssistantPanelDock::boxWidth() const {
    return m_panel->boxWidth();
}

// The panel is in no layout, so it is fitted to the dock by hand.
void AssistantPanelDock::resizeEvent(QResizeEvent*) {
    m_panel->setGeometry(rect());
}

// ---- AssistantPanelSheet

AssistantPanelSheet::AssistantPanelSheet(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_sheet(new QWidget(this))
    , m_slide(new AnimationController(this, std::chrono::milliseconds(300))) {
    setObjectName(QStringLiteral("assistantPanelSheet"));
    m_sheet->setObjectName(QStringLiteral("assistantSheetBody"));
    auto* column = new QVBoxLayout(m_sheet);
    // Room for the grab bar that `paintEvent()` draws: 12 above it, 4 for the bar, 8 below it.
    column->setContentsMargins(0, 12 + 4 + 8, 0, 0);
    column->setSpacing(0);
    m_content = new AssistantPanel(container, navigator, true, m_sheet);
    column->addWidget(m_content);
    // The filter sees the mouse events that reach the sheet's body, including those its children
    // leave unhandled; controls that accept a press keep it to themselves.
    m_sheet->installEventFilter(this);
    connect(m_slide, &AnimationController::valueChanged, this, [this] {
        relayout();
        update();
    });
    // When closing, the sheet stays visible until the slide has run back to its start, and only
    // then hides.
    connect(m_slide, &AnimationController::statusChanged, this, [this](AnimationStatus status) {
        if (status == AnimationStatus::Dismissed)
            hide();
    });
    // Hidden before the watch is set up, so that the panel's state alone decides when the sheet
    // appears.
    hide();
    m_open = watch(container, aiPanelProvider, this, [this](bool open) { applyOpen(open); });
}

void AssistantPanelSheet::applyOpen(bool open) {
    if (open) {
        // Shown and raised before the slide starts, since the movement has to be visible from its
        // first step.
        show();
        raise();
        if (reduceMotionOf(this))
            m_slide->setValue(1);
        else
            m_slide->forward();
    } else {
        // With nothing left to slide back, the sheet hides here instead of waiting for the
        // animation's status.
        if (reduceMotionOf(this) || m_slide->value() <= 0) {
            m_slide->setValue(0);
            hide();
        } else {
            m_slide->reverse();
        }
    }
    relayout();
}

double AssistantPanelSheet::extent() const {
    return m_slide->value();
}

// The height stays at nine tenths and only the top moves, so the content is not laid out anew
// during the slide. In a height of 800 the sheet is 720 high; its top is at 800, just out of view,
// when the curve gives 0, at 440 for 0.5 and at 80 for 1.
QRect AssistantPanelSheet::sheetRect() const {
    static const Curve curve = Curves::easeOutCubic();
    const int h = int(height() * 0.9);
    const double t = curve.transform(m_slide->value());
    const int top = height() - int(std::round(h * t));
    return {0, top, width(), h};
}

void AssistantPanelSheet::relayout() {
    m_sheet->setGeometry(sheetRect());
}

void AssistantPanelSheet::resizeEvent(QResizeEvent*) {
    relayout();
}

void AssistantPanelSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The backdrop darkens with the slide, up to 40 percent black.
    p.fillRect(rect(), withOpacity(Qt::black, 0.4 * m_slide->value()));
    const QRectF sheet = sheetRect();
    const AppColors& colors = AppColors::of(this);
    // The shadow above the sheet, then the sheet with its rounded top.
    for (int i = 1; i <= 5; ++i) {
        // Five faint layers reach from 6 to 14 pixels above the sheet; they overlap, so the shadow
        // is darkest next to the edge.
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(Qt::black, 0.04));
        p.drawRoundedRect(sheet.adjusted(0, -4 - i * 2, 0, 0), 20 + i, 20 + i);
    }
    // Rounded only at the top: a plain rectangle from 20 down squares off the lower corners.
    // `simplified()` merges the two shapes, because the path's default odd-even rule would leave
    // their overlap unfilled.
    QPainterPath path;
    path.addRoundedRect(sheet, 20, 20);
    path.addRect(sheet.adjusted(0, 20, 0, 0));
    p.setBrush(colors.background);
    p.drawPath(path.simplified());
    const QRectF bar(sheet.center().x() - 20, sheet.top() + 12, 40, 4);
    p.setBrush(withOpacity(colors.textPrimary, 0.2));
    p.drawRoundedRect(bar, 2, 2);
}

void AssistantPanelSheet::mousePressEvent(QMouseEvent* event) {
    // A tap on the backdrop, beside the sheet, closes the panel.
    if (!sheetRect().contains(event->position().toPoint())) {
        // Goes through the panel rather than straight to the provider, so the history view is left
        // as well.
        m_content->close();
        return;
    }
    QWidget::mousePressEvent(event);
}

// Speed alone decides, not the distance dragged. Downward is positive, so an upward fling does not
// close the panel.
void AssistantPanelSheet::endDrag(double velocity) {
    if (velocity > flingSpeed)
        m_content->close();
}

// Only watches the drag and consumes nothing: each event goes on to the sheet as usual.
bool AssistantPanelSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_sheet) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            // A press starts from a clean state, so the speed of an earlier drag cannot count for
            // this one.
            m_dragging = true;
            m_dragStart = m_dragLast = e->globalPosition();
            m_dragTime = m_dragLastTime = e->timestamp();
            m_dragVelocity = 0;
            break;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (!m_dragging)
                break;
            // The speed comes from the last step, in pixels per second: 6 pixels in 10 ms give
            // 600. Two events with the same timestamp would mean a division by zero, so the
            // earlier speed is kept.
            const qint64 dt = qint64(e->timestamp()) - m_dragLastTime;
            if (dt > 0)
                m_dragVelocity = (e->globalPosition().y() - m_dragLast.y()) * 1000.0 / double(dt);
            m_dragLast = e->globalPosition();
            m_dragLastTime = qint64(e->timestamp());
            break;
        }
        case QEvent::MouseButtonRelease:
            if (m_dragging) {
                m_dragging = false;
                endDrag(m_dragVelocity);
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace korvella
