/*
 * Fills the chat area shown before any message exists, with all of its text picked in the
 * constructor from the local hour, the signed-in user and the current path. Free functions turn
 * those inputs into strings and need no widget, while the constructor reads the clock and the
 * session once and lays the results out in a scrolling column. A tap on a quick action or a
 * suggestion goes through one shared lambda to the callback the owner passed in. Nothing is
 * refreshed afterwards, so a new hour, user or path needs a new widget.
 */
#include "features/assistant/panel/chat_empty_state.h"

#include "core/state/provider_container.h"
#include "data/session/session_providers.h"
#include "features/assistant/assistant_providers.h"
#include "features/assistant/panel/assistant_glyphs.h"
#include "shared/components/frames/greeting_heading.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/layout/wrap_layout.h"
#include "shared/components/rows/staggered_entrance.h"
#include "shared/components/tiles/suggestion_tile.h"
#include "shared/utils/color_utils.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace korvella {

namespace {

const TextStyle chatHeadingStyle = TextStyle::make(12, 600, 0.5);

// A quick action: icon over its label, tinted in its colour.
class ChatQuickActionTile : public ChatHoverTile {
public:
    ChatQuickActionTile(const ChatQuickAction& action, std::function<void()> onTap, QWidget* parent)
        : ChatHoverTile(std::move(onTap), parent)
        , m_action(action) {
        // With the 8 pixel margins on both sides, the 85 pixel width leaves 69 pixels for the
        // label, so a longer one has to wrap.
        setFixedWidth(85);
        setAccessibleName(action.label);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(8, 14, 8, 14);
        column->setSpacing(8);
        auto* icon = new IconView(action.glyph, 24, this);
        icon->setColor(action.color);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        auto* label = new ChatText(
            action.label, TextStyle::make(11, 500), [](const AppColors& c) { return c.textPrimary; }, this);
        label->setAlignment(Qt::AlignHCenter);
        // Caps the label at two lines, rounded up, with 2 pixels to spare: a line height of 13.2
        // would give ceil(26.4) + 2 = 29.
        label->setMaximumHeight(int(std::ceil(TextStyle::make(11, 500).lineHeight() * 2)) + 2);
        column->addWidget(label);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withOpacity(m_action.color, 0.2), 1));
        // The fill's opacity goes from 0.08 when the hover value is 0 to 0.15 when it is 1, while
        // the border keeps its 0.2.
        p.setBrush(withOpacity(m_action.color, 0.08 + 0.07 * hoverValue()));
        // The half pixel inset centres the 1 pixel pen inside the widget; on the bare rectangle
        // half of the stroke would be clipped at the edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }

private:
    // Held by value because painting needs the colour long after the constructor's reference is
    // gone.
    ChatQuickAction m_action;
};

QWidget* chatSectionHeading(const QString& text, QWidget* parent) {
    return new ChatText(
        text, chatHeadingStyle, [](const AppColors& c) { return c.textSecondary; }, parent);
}

// `index` is the row in the combined list, where 0 is the suggestion of the hour. On a "/people"
// path the rows after it all get the people glyph; on "/notes" row 1 gets the suggestion glyph and
// rows 2 and 3 the search glyph.
char32_t chatSuggestionGlyph(int index, const QString& location) {
    if (index == 0)
        return assistantGlyphs::today;
    // A path that also contains "today" or "tasks" gets the task prompts from
    // chatLocationSuggestions, so the people glyph would not fit them.
    if (location.contains(QLatin1String("people")) && !location.contains(QLatin1String("today")) &&
        !location.contains(QLatin1String("tasks")))
        return assistantGlyphs::people;
    return index == 1 ? assistantGlyphs::suggestion : assistantGlyphs::search;
}

} // namespace

QString chatGreetingForHour(int hour) {
    if (hour < 12)
        return QStringLiteral("Good morning");
    if (hour < 17)
        return QStringLiteral("Good afternoon");
    return QStringLiteral("Good evening");
}

QString chatIntroForHour(int hour) {
    if (hour < 12)
        return QStringLiteral("Let's make today productive. What would you like to accomplish?");
    // For whole hours this is the same boundary as `hour < 17` in the greeting and the suggestion:
    // 16 is still afternoon and 17 is evening. Move the three together, or the greeting and the
    // intro will disagree.
    if (hour > 16)
        return QStringLiteral("Wrapping up or planning ahead? I'm here to help.");
    return QStringLiteral("How can I help you stay on track this afternoon?");
}

QString chatHourSuggestion(int hour) {
    if (hour < 12)
        return QStringLiteral("Plan my day and check overdue tasks");
    if (hour < 17)
        return QStringLiteral("Review my progress and reschedule remaining tasks");
    return QStringLiteral("Summarize today's work and plan tomorrow");
}

QStringList chatLocationSuggestions(const QString& location) {
    // The match is a case-sensitive substring test and the order decides: "/people/tasks" gets
    // these prompts, not the ones for people.
    if (location.contains(QLatin1String("today")) || location.contains(QLatin1String("tasks")))
        return {QStringLiteral("What tasks are overdue?"), QStringLiteral("Help me plan my week"),
                QStringLiteral("Show completed tasks from today")};
    if (location.contains(QLatin1String("notes")))
        return {QStringLiteral("Summarize my recent notes"), QStringLiteral("Find notes about a topic"),
                QStringLiteral("What did I write about last week?")};
    if (location.contains(QLatin1String("calendar")))
        return {QStringLiteral("Find a free slot tomorrow"), QStringLiteral("Block 2 hours for deep work"),
                QStringLiteral("What meetings do I have this week?")};
    // This list has two prompts and the others three, so callers must go by its size.
    if (location.contains(QLatin1String("people")))
        return {QStringLiteral("Who should I follow up with?"), QStringLiteral("Show tasks involving specific people")};
    return {QStringLiteral("What's most important right now?"), QStringLiteral("Remind me about something"),
            QStringLiteral("Search across everything")};
}

QString chatFirstName(const std::optional<QString>& displayName) {
    if (!displayName)
        return QStringLiteral("there");
    // A name that is empty or only blanks would leave the greeting hanging after its comma.
    const QString name = displayName->trimmed();
    if (name.isEmpty())
        return QStringLiteral("there");
    // Searching the trimmed name matters, as a leading blank would be found at 0 and give an empty
    // result. "  Maria Lopez " is trimmed to "Maria Lopez", the blank is at 5, and "Maria" is
    // returned.
    const int blank = int(name.indexOf(QRegularExpression(QStringLiteral("\\s"))));
    return blank < 0 ? name : name.left(blank);
}

const QList<ChatQuickAction>& chatQuickActions() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The order here is the order of the tiles.
    static const QList<ChatQuickAction> actions{
        {QStringLiteral("New Task"), QStringLiteral("Create a new task"), QColor(0xE2, 0x72, 0x5B),
         assistantGlyphs::newTask},
        {QStringLiteral("New Note"), QStringLiteral("Create a new note"), QColor(0x3E, 0x57, 0x66),
         assistantGlyphs::newNote},
        {QStringLiteral("Schedule"), QStringLiteral("What's on my schedule today?"), QColor(0x7A, 0x85, 0x60),
         assistantGlyphs::schedule},
        {QStringLiteral("Priorities"), QStringLiteral("What should I focus on today?"), QColor(0xD9, 0x9C, 0x3B),
         assistantGlyphs::priorities}};
    return actions;
}

// ---- ChatEmptyState

ChatEmptyState::ChatEmptyState(ProviderContainer& container, QString location,
                               std::function<void(const QString&)> onSuggestion, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("chatEmptyState"));
    const Clock* clock = container.read(previewClockProvider);
    // One reading serves the greeting, the intro and the first suggestion, so they cannot fall on
    // different sides of noon or 17:00.
    const int hour = clock->nowLocal().wall().hour;
    const AuthState& auth = container.read(authStateProvider);
    // The user is tested before it is dereferenced; without one the name stays unset and the
    // greeting says "there".
    const std::optional<QString> name =
        auth.isSignedIn() && auth.user ? std::optional<QString>(auth.user->displayName()) : std::nullopt;

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which lets text and tiles wrap instead of running
    // off to the side, where no scroll bar would reach them.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // The panel's own background shows through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    content->setAttribute(Qt::WA_TranslucentBackground);
    content->setStyleSheet(QStringLiteral("background: transparent;"));
    // The content was made without a parent; the scroll area takes ownership of it here.
    scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    // No automatic spacing, so each gap below is an explicit addSpacing. The first adds to the top
    // margin and puts the greeting 24 + 24 = 48 pixels down.
    column->setSpacing(0);

    // Holds its own copy of the callback, since the tiles outlive the constructor's arguments.
    // Calling an empty std::function would throw, so without a callback a tap does nothing.
    auto send = [onSuggestion](const QString& prompt) {
        if (onSuggestion)
            onSuggestion(prompt);
    };

    column->addSpacing(24);
    // It fades in once by itself; the panel is narrow enough for it to wrap.
    m_greeting = new GreetingHeading(chatGreetingForHour(hour), chatFirstName(name), content);
    m_greeting->setWordWrap(true);
    column->addWidget(m_greeting);
    column->addSpacing(8);
    column->addWidget(new ChatText(
        chatIntroForHour(hour), TextStyle::make(14, 400, 0, 1.5), [](const AppColors& c) { return c.textSecondary; },
        content));
    column->addSpacing(32);
    column->addWidget(chatSectionHeading(QStringLiteral("Quick Actions"), content));
    column->addSpacing(12);
    auto* tiles = new QWidget(content);
    auto* wrap = new WrapLayout(tiles, 10);
    wrap->setContentsMargins(0, 0, 0, 0);
    for (const ChatQuickAction& action : chatQuickActions()) {
        // The prompt is copied into the closure and is what gets sent, not the label: "New Task"
        // sends "Create a new task".
        auto* tile = new ChatQuickActionTile(
            action, [send, prompt = action.prompt] { send(prompt); }, tiles);
        wrap->addWidget(tile);
        m_tiles.append(tile);
    }
    column->addWidget(tiles);
    column->addSpacing(28);
    column->addWidget(chatSectionHeading(QStringLiteral("Suggestions"), content));
    column->addSpacing(12);
    // The suggestion of the hour must stay first, because chatSuggestionGlyph gives index 0 its
    // own glyph. The total is 4 rows, or 3 with the people prompts.
    m_suggestions = QStringList{chatHourSuggestion(hour)} + chatLocationSuggestions(location);
    for (int i = 0; i < m_suggestions.size(); ++i) {
        const QString text = m_suggestions[i];
        // The tile carries the 8 pixels to the next one.
        auto* row = new SuggestionTile(AssistantSuggestion{text, chatSuggestionGlyph(i, location)},
                                       [send](const QString& chosen) { send(chosen); });
        // Rows and entrances are appended in step with m_suggestions, so one index finds the text,
        // its row and its entrance.
        m_rows.append(row);
        auto* entrance = new StaggeredEntrance(row, i, content);
        m_entrances.append(entrance);
        column->addWidget(entrance);
    }
    column->addSpacing(16);
    // Takes up the height left over in a tall panel, which keeps the column at the top instead of
    // spreading it out.
    column->addStretch(1);
}

} // namespace korvella

namespace korvella {

void ChatEmptyState::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The scroll area and its content are transparent, so this fill is the background seen behind
    // them. The colour is looked up at each paint and not stored.
    p.fillRect(rect(), AppColors::of(this).background);
}

} // namespace korvella
