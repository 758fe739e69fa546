/*
 * Checks the parts of the chat panel one by one: the texts of the empty state, the message bubble
 * with its Markdown renderer, and the composer with its mentions. Plain functions are called
 * directly with tables of cases, while widgets use a fixture that replaces the session, clock,
 * timers, clipboard and mention search with fakes. There make() has to run before a widget is
 * built, because it creates the container that widgets take, and showInWindow() then gives the
 * widget to the fixture's window. Two kinds of time are moved by hand: advance() runs animation
 * frames, and timers.advance() runs delays such as the copied mark and the wait before a mention
 * search. The renderer tests compare a document built from growing prefixes with one built in a
 * single call.
 */
#include "core/state/provider_container.h"
#include "data/session/auth_state_notifier.h"
#include "data/session/session_providers.h"
#include "features/assistant/assistant_providers.h"
#include "features/assistant/panel/ai_chat_width.h"
#include "features/assistant/panel/assistant_panel_parts.h"
#include "features/assistant/panel/chat_composer.h"
#include "features/assistant/panel/chat_empty_state.h"
#include "features/assistant/panel/chat_markdown.h"
#include "features/assistant/panel/chat_message_bubble.h"
#include "features/mentions/mention_controller.h"
#include "features/mentions/mention_text_field.h"
#include "shared/components/frames/greeting_heading.h"
#include "shared/components/rows/staggered_entrance.h"
#include "shared/components/search/icon_button.h"
#include "shared/utils/platform_clipboard.h"
#include "support/fake_mention_search.h"
#include "support/manual_frame_time.h"
#include "support/manual_timers.h"
#include "support/qt_printers.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace korvella {
namespace {

// Signed in under a display name the test chooses; signed out without one.
class ChatNamedSession final : public AuthStateNotifier {
public:
    explicit ChatNamedSession(std::optional<QString> name)
        : m_name(std::move(name)) {}
    // No name at all means signed out. An empty name is still a signed-in user, one whose display
    // name is "", and the greeting has to handle that case too. The user is read from JSON, so the
    // fields it is given here are filled in with fixed values.
    AuthState build(Ref&) override {
        if (!m_name)
            return AuthState::signedOut();
        const Json user{{"id", "u1"},
                        {"email", "a@example.com"},
                        {"display_name", m_name->toStdString()},
                        {"timezone", "UTC"},
                        {"created_at", "2026-01-01T00:00:00Z"},
                        {"updated_at", "2026-01-01T00:00:00Z"}};
        return AuthState::signedIn(User::fromJson(user), QStringLiteral("access"), QStringLiteral("refresh"));
    }

private:
    std::optional<QString> m_name;
};

// ---- the empty state's texts

struct GreetingCase {
    int hour;
    const char* greeting;
    const char* firstSuggestion;
};
class ChatGreetingHours : public ::testing::TestWithParam<GreetingCase> {};
TEST_P(ChatGreetingHours, FollowTheLocalHour) {
    const GreetingCase& c = GetParam();
    EXPECT_EQ(chatGreetingForHour(c.hour), QString::fromUtf8(c.greeting));
    EXPECT_EQ(chatHourSuggestion(c.hour), QString::fromUtf8(c.firstSuggestion));
}
// The pairs 11 and 12, and 16 and 17, stand on both sides of a change, and 0 and 23 are the ends
// of the day. Morning is thus 0 to 11, afternoon 12 to 16 and evening 17 to 23, and the greeting
// and the first suggestion change at the same hours.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, ChatGreetingHours,
    ::testing::Values(GreetingCase{0, "Good morning", "Plan my day and check overdue tasks"},
                      GreetingCase{11, "Good morning", "Plan my day and check overdue tasks"},
                      GreetingCase{12, "Good afternoon", "Review my progress and reschedule remaining tasks"},
                      GreetingCase{16, "Good afternoon", "Review my progress and reschedule remaining tasks"},
                      GreetingCase{17, "Good evening", "Summarize today's work and plan tomorrow"},
                      GreetingCase{23, "Good evening", "Summarize today's work and plan tomorrow"}));

TEST(ChatFirstName, IsTheNameBeforeItsFirstBlankOrThere) {
    struct Case {
        std::optional<QString> name;
        const char* expected;
    };
    // A missing name, an empty one and one made of blanks all end as "there". The leading blank in
    // the last case has to be skipped first, or the part before the first blank would be empty and
    // Ana would be greeted as "there".
    const Case cases[] = {
        {QStringLiteral("Ana Lima"), "Ana"},
        {QStringLiteral("Ana"), "Ana"},
        {std::nullopt, "there"},
        {QString(), "there"},
        {QStringLiteral("   "), "there"},
        {QStringLiteral(" Ana Lima"), "Ana"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chatFirstName(c.name), QString::fromUtf8(c.expected))
            << c.name.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(ChatLocationSuggestions, TakeTheFirstMatchingPlace) {
    struct Case {
        const char* location;
        int count;
        const char* first;
    };
    const Case cases[] = {
        {"/tasks/today", 3, "What tasks are overdue?"},
        {"/notes/today", 3, "What tasks are overdue?"}, // "today" is tested before "notes"
        {"/notes", 3, "Summarize my recent notes"},
        {"/calendar", 3, "Find a free slot tomorrow"},
        {"/people/p1", 2, "Who should I follow up with?"},
        {"/settings", 3, "What's most important right now?"},
    };
    for (const Case& c : cases) {
        const QStringList got = chatLocationSuggestions(QString::fromUtf8(c.location));
        // The size is asserted, not just expected, because first() must not be called on an empty
        // list.
        ASSERT_EQ(got.size(), c.count) << c.location;
        EXPECT_EQ(got.first(), QString::fromUtf8(c.first)) << c.location;
    }
}

// The window is the last member and so the first to be destroyed, which takes the widgets placed
// in it down while the container and the fakes they use are still there.
class ChatViews : public testing::ManualFrameTime {
protected:
    ManualTimers timers;
    ManualClock clock{DateTime::local(2026, 3, 2, 9, 30)};
    // Shared with the container, so a test can read what a widget copied through its own pointer.
    std::shared_ptr<InMemoryClipboard> clipboard = std::make_shared<InMemoryClipboard>();
    std::shared_ptr<test::FakeMentionSearch> search = std::make_shared<test::FakeMentionSearch>();
    std::unique_ptr<ProviderContainer> container;
    QWidget window;

    // The container is null until this has run. The copied mark and the mention delay take their
    // timers from two providers, but both get the same ManualTimers, so one timers.advance() moves
    // them together.
    void make(std::optional<QString> name = QStringLiteral("Ana Lima")) {
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            authStateProvider.overrideWith([name] { return std::make_shared<ChatNamedSession>(name); }),
            previewClockProvider.overrideWithValue(static_cast<const Clock*>(&clock)),
            assistantTimersProvider.overrideWithValue(static_cast<TimerFactory*>(&timers)),
            mentionTimersProvider.overrideWithValue(static_cast<TimerFactory*>(&timers)),
            mentionSearchProvider.overrideWithValue(std::shared_ptr<MentionSearchService>(search)),
            platformClipboardProvider.overrideWithValue(std::shared_ptr<PlatformClipboard>(clipboard))});
    }
    // The layout makes the widget a child of the window, which then owns it; this is why tests
    // create it with new and do not delete it. A widget can have one layout at a time, so a second
    // call in the same test needs the first layout deleted.
    void showInWindow(QWidget* w, QSize size = {420, 700}) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(w);
        window.resize(size);
        window.show();
        QApplication::processEvents();
    }
};

TEST_F(ChatViews, TheEmptyStateGreetsAndSendsAChoiceAtOnce) {
    make();
    QStringList sent;
    auto* state = new ChatEmptyState(*container, QStringLiteral("/tasks/today"),
                                     [&sent](const QString& prompt) { sent << prompt; });
    showInWindow(state);
    // The clock stands at 9:30, which makes it morning, and "Ana" is the first word of the default
    // name.
    EXPECT_EQ(state->greeting()->text(), QStringLiteral("Good morning, Ana"));
    // The first suggestion comes from the hour and the other three from the location,
    // "/tasks/today".
    EXPECT_EQ(state->suggestions(), (QStringList{"Plan my day and check overdue tasks", "What tasks are overdue?",
                                                 "Help me plan my week", "Show completed tasks from today"}));
    ASSERT_EQ(state->quickActionTiles().size(), 4);
    // A tile sends a whole question as its prompt, while a suggestion row sends the very text it
    // shows. Both reach the callback with a single click, in the order of the clicks.
    QWidget* schedule = state->quickActionTiles()[2];
    QTest::mouseClick(schedule, Qt::LeftButton, {}, schedule->rect().center());
    QWidget* row = state->suggestionRows()[1];
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    EXPECT_EQ(sent, (QStringList{"What's on my schedule today?", "What tasks are overdue?"}));
}

TEST_F(ChatViews, TheSuggestionRowsEnterOneAfterAnother) {
    make();
    auto* state = new ChatEmptyState(*container, QStringLiteral("/tasks/today"), {});
    showInWindow(state);
    const QList<StaggeredEntrance*> rows = state->entrances();
    ASSERT_EQ(rows.size(), 4);
    // The fourth starts 75 ms after the first.
    advance(74);
    // At 74 ms the first row is moving and the fourth has not started, so its progress is exactly
    // 0. Another 20 ms brings the time to 94, past the fourth's start at 75.
    EXPECT_GT(rows[0]->progress(), 0.0);
    EXPECT_EQ(rows[3]->progress(), 0.0);
    advance(20);
    EXPECT_GT(rows[3]->progress(), 0.0);
}

// The panel can be narrower than the greeting: it wraps and the column gives it every line.
TEST_F(ChatViews, TheGreetingWrapsInANarrowPanel) {
    make();
    auto* state = new ChatEmptyState(*container, QStringLiteral("/tasks/today"), {});
    showInWindow(state, {180, 700});
    GreetingHeading* greeting = state->greeting();
    // At a width of 180 the greeting needs two lines or more. Its height must cover all of them,
    // and the heading must not get wider than the window to avoid wrapping.
    EXPECT_GE(greeting->lineCount(), 2);
    EXPECT_GE(greeting->height(), greeting->heightForWidth(greeting->width()));
    EXPECT_LE(greeting->width(), 180);
}

TEST_F(ChatViews, AnEmptyDisplayNameIsGreetedAsThere) {
    // An empty string rather than no name: the user is signed in, which std::nullopt would not
    // give.
    make(QString());
    auto* state = new ChatEmptyState(*container, QStringLiteral("/settings"), {});
    showInWindow(state);
    EXPECT_EQ(state->greeting()->text(), QStringLiteral("Good morning, there"));
}

// ---- the bubble

ChatMessageBubble::Message chatReply(const QString& text) {
    return {.fromUser = false, .content = text};
}

TEST_F(ChatViews, CopyingShowsCopiedForTwoSecondsOfTheInjectedClock) {
    make();
    auto* bubble = new ChatMessageBubble(*container, chatReply(QStringLiteral("**Done**: 3 tasks")), false, true);
    showInWindow(bubble);
    ASSERT_NE(bubble->copyButton(), nullptr);
    EXPECT_EQ(bubble->copyButton()->toolTip(), QStringLiteral("Copy"));
    bubble->copy();
    EXPECT_EQ(clipboard->text(), QStringLiteral("**Done**: 3 tasks")) << "the raw markdown is copied";
    EXPECT_TRUE(bubble->copied());
    EXPECT_EQ(bubble->copyButton()->toolTip(), QStringLiteral("Copied"));
    timers.advance(1000ms);
    bubble->copy(); // a second copy starts its own delay; the first to end clears the mark
    // The first copy was made at 0 and the second at 1000 ms. This brings the time to 1999, one
    // millisecond short of the end of the first delay, and the next step ends it at 2000. The
    // second delay would have run until 3000.
    timers.advance(999ms);
    EXPECT_TRUE(bubble->copied());
    timers.advance(1ms);
    EXPECT_FALSE(bubble->copied());
    EXPECT_EQ(bubble->copyButton()->toolTip(), QStringLiteral("Copy"));
}

TEST_F(ChatViews, CopyIsOfferedOnlyOnSavedRepliesOfTheAssistant) {
    make();
    struct Case {
        bool fromUser;
        bool streaming;
        bool showActions;
        bool offered;
    };
    // The first case alone offers the copy control. The others each miss one condition: the second
    // is the user's text, the third is still streaming with its actions off, and the fourth is a
    // saved reply with its actions off.
    const Case cases[] = {{false, false, true, true},
                          {true, false, true, false},
                          {false, true, false, false},
                          {false, false, false, false}};
    for (const Case& c : cases) {
        ChatMessageBubble bubble(*container, {.fromUser = c.fromUser, .content = QStringLiteral("hi")}, c.streaming,
                                 c.showActions);
        EXPECT_EQ(bubble.copyButton() != nullptr, c.offered) << c.fromUser << c.streaming << c.showActions;
        // The caret depends on streaming alone, whoever wrote the message.
        EXPECT_EQ(bubble.caret() != nullptr, c.streaming);
    }
}

TEST_F(ChatViews, UserTextShowsItsMarksAsTypedAndRepliesRenderMarkdown) {
    make();
    ChatMessageBubble user(*container, {.fromUser = true, .content = QStringLiteral("**not bold**")}, false, true);
    EXPECT_EQ(user.body()->document()->toPlainText(), QStringLiteral("**not bold**"));

    ChatMessageBubble reply(*container, chatReply(QStringLiteral("Intro\n\n```\nlet x = 1\n```\n\n> quoted")), false,
                            true);
    QTextDocument* doc = reply.body()->document();
    QStringList code;
    QStringList quotes;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        // The renderer marks code and quote blocks with a property of the block format. A block
        // without it reads as 0.
        const int mark = b.blockFormat().intProperty(chatBlockMarkProperty);
        if (mark == chatCodeBlockMark) {
            code << b.text();
            // The monospace family may be set on the block's own character format or on its first
            // run of text, and either will do.
            EXPECT_TRUE(
                b.charFormat().fontFamilies().toStringList().contains(QStringLiteral("monospace")) ||
                b.begin().fragment().charFormat().fontFamilies().toStringList().contains(QStringLiteral("monospace")));
        }
        if (mark == chatQuoteMark)
            quotes << b.text();
    }
    // The fence lines and the "> " are syntax: they choose the format of the block and leave no
    // text in it.
    EXPECT_EQ(code, QStringList{"let x = 1"});
    EXPECT_EQ(quotes, QStringList{"quoted"});
    EXPECT_FALSE(doc->toPlainText().contains(QStringLiteral("```")));
}

TEST_F(ChatViews, ResourcesOfARepliesLoadNothing) {
    ChatTextDocument doc;
    // The document answers a request for an image's address with an invalid QVariant, so a picture
    // named in a reply is not loaded.
    EXPECT_FALSE(
        doc.resource(QTextDocument::ImageResource, QUrl(QStringLiteral("https://example.com/a.png"))).isValid());
}

// Each block's text runs with the look that tells them apart; trailing spaces, invisible, are left out.
QStringList chatRuns(const QTextDocument& doc) {
    // A block becomes its mark in brackets, then each run as flags and colour in braces followed
    // by the text. A bold black run "day" in a block without a mark reads "[0]{b#000000}day".
    QStringList runs;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QString line = QStringLiteral("[%1]").arg(b.blockFormat().intProperty(chatBlockMarkProperty));
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            line += QStringLiteral("{%1%2%3%4}")
                        .arg(f.fontWeight() >= QFont::Bold ? "b" : "", f.fontItalic() ? "i" : "",
                             f.fontFamilies().toStringList().contains(QStringLiteral("monospace")) ? "m" : "",
                             f.foreground().color().name()) +
                    it.fragment().text();
        }
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        runs << line;
    }
    return runs;
}

TEST_F(ChatViews, AStreamedReplyBuildsTheSameDocumentAsTheWholeText) {
    // Texts where words added to the open line could change how the line reads, whatever the pieces' sizes.
    const QString texts[] = {
        QStringLiteral("# Plan\n\nFirst **bold** part.\n\n```\ncode line\n\nstill code\n```\n\n"
                       "- one\n- two\n\nLast line with `code`."),
        QStringLiteral("Plain words, then `code` and more words after it"),
        QStringLiteral("An _open emphasis_d stays plain and *this one* closes"),
        QStringLiteral("Trailing space  \nnext line and **bold words** then plain"),
        QStringLiteral("> quoted words go on\n\n## A heading grows longer"),
        QStringLiteral("| a | b |\n| --- | --- |\n| cell words | more cell words"),
        QStringLiteral("```\ninside a fence words *stay* literal\n```\nafter"),
    };
    for (const QString& full : texts) {
        QTextDocument whole;
        ChatMarkdownRenderer once(&whole);
        // Both renderers get the same colours before any text, because the colour is part of what
        // is compared.
        once.setColors({Qt::black, Qt::red});
        once.setMarkdown(full);
        for (int step : {1, 3, 7}) {
            QTextDocument streamed;
            ChatMarkdownRenderer pieces(&streamed);
            pieces.setColors({Qt::black, Qt::red});
            // The renderer is given the whole text so far each time, not the new piece. With a
            // text of 10 characters and a step of 7 the loop passes 1 and 8 characters, and the
            // call after it supplies the rest.
            for (int i = 1; i <= full.size(); i += step)
                pieces.setMarkdown(full.left(i));
            pieces.setMarkdown(full);
            EXPECT_EQ(chatRuns(streamed), chatRuns(whole)) << full.toStdString() << " in pieces of " << step;
        }
    }
}

// Every block of a document with its whole format and its text's runs (neighbours of one format joined).
struct ChatDumpedBlock {
    QTextBlockFormat block;
    QTextCharFormat chars;
    std::vector<std::pair<QString, QTextCharFormat>> runs;
    // The defaulted comparison covers the block format, the character format and the runs, so a
    // margin or an indent that differs counts as much as different words.
    friend bool operator==(const ChatDumpedBlock&, const ChatDumpedBlock&) = default;
};

std::vector<ChatDumpedBlock> chatDump(const QTextDocument& doc) {
    std::vector<ChatDumpedBlock> blocks;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        ChatDumpedBlock dumped{b.blockFormat(), b.charFormat(), {}};
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // Text that went in by several calls may come out as several fragments of an equal
            // format. Joining them means that "Pl" and "an" compare equal to "Plan", and a
            // difference in the dump is one in text or format.
            if (!dumped.runs.empty() && dumped.runs.back().second == f.charFormat())
                dumped.runs.back().first += f.text();
            else
                dumped.runs.emplace_back(f.text(), f.charFormat());
        }
        blocks.push_back(std::move(dumped));
    }
    return blocks;
}

// Where a streamed document first departs from the one made at once: "" when it never does.
std::string chatFirstDifference(const QTextDocument& streamed, const QTextDocument& whole) {
    const std::vector<ChatDumpedBlock> a = chatDump(streamed);
    const std::vector<ChatDumpedBlock> b = chatDump(whole);
    // Goes up to the longer of the two dumps, so a missing or extra block is a difference as well.
    // The checks of the index stand before the comparison because a[i] and b[i] may be read only
    // when both exist.
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (i >= a.size() || i >= b.size() || !(a[i] == b[i])) {
            // The message gives the texts alone. When it shows the same text twice, it is the
            // format of that block that differs.
            const QString got = i < a.size() ? streamed.findBlockByNumber(int(i)).text() : QStringLiteral("<none>");
            const QString want = i < b.size() ? whole.findBlockByNumber(int(i)).text() : QStringLiteral("<none>");
            return "block " + std::to_string(i) + ": \"" + got.toStdString() + "\", made at once \"" +
                   want.toStdString() + "\"";
        }
    }
    return {};
}

// A reply fed in pieces ends as the same document, formats and all, as the reply written at once: cut inside a
// marker, a fence, a list that goes on after a blank line, a character of two code units, wherever.
TEST_F(ChatViews, AReplyInPiecesEndsAsTheDocumentOfTheWholeReply) {
    struct Case {
        const char* name;
        QString text;
        std::vector<int> cuts; // where the pieces end, besides every step below
    };
    // "Plan " takes units 0 to 4, so the character after it fills units 5 and 6. A cut at 6 falls
    // between its halves, and the prefix ends in half a character.
    const QString emoji =
        QString::fromUtf8("Plan \xF0\x9F\x98\x80 the **day** \xE2\x9C\x93 done\n\n> \xE5\xBC\x95 text");
    // The cuts sit where a prefix reads differently from the finished text. In the bold case 6
    // ends after one star, 7 after both, and 17 just before the closing ones. In the fence case 8,
    // 9 and 10 end after one, two and three backticks. "Title" is a paragraph until the line under
    // it turns it into a heading, and the link's definition comes after a paragraph that has
    // already been drawn, so earlier blocks have to be rebuilt.
    const Case cases[] = {
        {"a reply of every kind",
         QStringLiteral("## Your week\n\nYou have **three** tasks and a review on *Thursday*; the `standup` moved. "
                        "Plan the morning.\n\n- Call the plumber\n- Send the invoice\n\n```\nnext: review\nthen: "
                        "send\n```\n\n> Keep Fridays light.\n\n"),
         {15, 28, 30}},
        {"inside a bold marker", QStringLiteral("Some **bold words** and more"), {6, 7, 17}},
        {"inside a fence", QStringLiteral("Intro\n\n```\nlet x = 1\n\nlet y = 2\n```\n\nAfter"), {8, 9, 10, 20}},
        {"a fence with the other fence's marks in it",
         QStringLiteral("```\ncode\n~~~\n\nstill code\n```\n\nafter"),
         {12, 13}},
        {"a numbered list on both sides of a blank line",
         QStringLiteral("1. one\n2. two\n\n3. three\n\n1. again\n\nAfter"),
         {15, 16, 17}},
        {"an item that goes on after a blank line", QStringLiteral("- item\n\n  more of the item\n\nAfter"), {8, 9}},
        {"a link defined below its use",
         QStringLiteral("See [the notes][n] first.\n\nThen more.\n\n[n]: https://example.com\n\nEnd"),
         {40, 41}},
        {"characters of two code units", emoji, {6, 7, 8, 20}},
        {"a table", QStringLiteral("| a | b |\n| --- | --- |\n| cell | more |\n\nafter"), {10, 12}},
        {"a heading underlined", QStringLiteral("Title\n===\n\nNext line"), {6, 7}},
    };
    for (const Case& c : cases) {
        QTextDocument whole;
        ChatMarkdownRenderer once(&whole);
        once.setColors({Qt::black, Qt::red});
        once.setMarkdown(c.text);
        // Six plans per case: its own cuts first, then one plan for each step. Steps of 1 and 2
        // pass through nearly all the half-finished states, and 20 brings in several at once.
        std::vector<std::vector<int>> plans{c.cuts};
        for (int step : {1, 2, 3, 7, 20}) {
            std::vector<int> cuts;
            for (int i = step; i < c.text.size(); i += step)
                cuts.push_back(i);
            plans.push_back(cuts);
        }
        for (const std::vector<int>& cuts : plans) {
            QTextDocument streamed;
            ChatMarkdownRenderer pieces(&streamed);
            pieces.setColors({Qt::black, Qt::red});
            // The cuts must go up, so that each call passes a longer prefix of the same text, as a
            // stream does.
            for (int cut : cuts)
                pieces.setMarkdown(c.text.left(cut));
            pieces.setMarkdown(c.text);
            EXPECT_EQ(chatFirstDifference(streamed, whole), "")
                << c.name << ", cut at " << ::testing::PrintToString(cuts);
        }
    }
}

// What a reply that a blank line runs through reads as: the blocks on both sides of the blank line belong together,
// as a whole parse of the reply gives them.
TEST_F(ChatViews, BlocksThatABlankLineRunsThroughStayTogether) {
    struct Case {
        const char* name;
        QString markdown;
        QStringList blocks; // indent, then the text; "@" before a text in a link's format
    };
    // List markers are part of a block's text, which is how the counting can be read off: "1.
    // again" after the blank line comes out as "4. again", because the list goes on. The second
    // paragraph of an item has no marker and an indent of 1. A link's definition leaves no block
    // of its own, and a blank line inside a fence stays as an empty one.
    const Case cases[] = {
        {"a numbered list goes on counting",
         QStringLiteral("1. one\n2. two\n\n3. three\n\n1. again\n\nAfter"),
         {"0 1. one", "0 2. two", "0 3. three", "0 4. again", "0 After"}},
        {"an item's paragraph stays in the item",
         QStringLiteral("- item\n\n  more of the item\n\nAfter"),
         {QString::fromUtf8("0 \xE2\x80\xA2  item"), "1 more of the item", "0 After"}},
        {"a link defined further down",
         QStringLiteral("See [notes][n].\n\n[n]: https://example.com\n\nEnd"),
         {"0 See @notes.", "0 End"}},
        {"a fence holds the other fence's marks and a blank line",
         QStringLiteral("```\ncode\n~~~\n\nstill code\n```\n\nafter"),
         {"0 code", "0 ~~~", "0 ", "0 still code", "0 after"}},
    };
    for (const Case& c : cases) {
        QTextDocument doc;
        ChatMarkdownRenderer renderer(&doc);
        renderer.setColors({Qt::black, Qt::red});
        renderer.setMarkdown(c.markdown);
        QStringList got;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            QString text;
            // Links are recognised by their underline. "See [notes][n]." has three runs, and the
            // middle one alone gets the "@": "See @notes."
            for (auto it = b.begin(); !it.atEnd(); ++it)
                text += (it.fragment().charFormat().fontUnderline() ? QStringLiteral("@") : QString()) +
                        it.fragment().text();
            got << QStringLiteral("%1 %2").arg(b.blockFormat().indent()).arg(text);
        }
        EXPECT_EQ(got, c.blocks) << c.name;
    }
}

// The text's lines are 1.5 times its 14-point size apart (21), not 1.5 times the font's own line spacing.
TEST_F(ChatViews, LinesAreOneAndAHalfTimesTheTextSizeApart) {
    // Sixty words are far more than fit on one line at a width of 240, so the three lines that are
    // compared below exist.
    const QString words = QString(QStringLiteral("word ")).repeated(60);
    struct Case {
        const char* name;
        QString markdown; // empty: the user's plain text
    };
    const Case cases[] = {
        {"a paragraph", words},
        {"a quote", QStringLiteral("> ") + words},
        {"the user's text", QString()},
    };
    for (const Case& c : cases) {
        QTextDocument document;
        ChatMarkdownRenderer renderer(&document);
        renderer.setColors({Qt::black, Qt::red});
        if (c.markdown.isEmpty())
            renderer.setPlainText(words, Qt::white);
        else
            renderer.setMarkdown(c.markdown);
        // The width has to be set before the size is asked for: asking for it makes the layout
        // run, and until then the block's lines cannot be read.
        document.setTextWidth(240);
        (void)document.documentLayout()->documentSize();
        const QTextLayout* layout = document.firstBlock().layout();
        ASSERT_GE(layout->lineCount(), 3) << c.name;
        // Compares the distance between line tops, so space above the first line has no effect.
        // The exact 21 must hold for plain text, paragraphs and quotes, whatever the font's own
        // metrics.
        EXPECT_DOUBLE_EQ(layout->lineAt(1).y() - layout->lineAt(0).y(), 21.0) << c.name;
        EXPECT_DOUBLE_EQ(layout->lineAt(2).y() - layout->lineAt(1).y(), 21.0) << c.name;
    }
}

TEST_F(ChatViews, ABubbleStaysInsideItsRowInANarrowWindow) {
    make();
    // A 400-unit window whose list leaves rows of 368: 85 % of the window (340) would overflow the row.
    window.resize(400, 600);
    auto* bubble = new ChatMessageBubble(*container, chatReply(QString(QStringLiteral("word ")).repeated(80)), false,
                                         true, &window);
    // The bubble has the window as its parent but is in no layout, so the test sets the row's
    // geometry itself: 16 from the left, 368 wide and as tall as the bubble asks for at that
    // width.
    bubble->setGeometry(16, 0, 368, bubble->heightForWidth(368));
    window.show();
    QApplication::processEvents();
    const QRect box = bubble->bubbleRect();
    // The upper limit keeps the side padding free inside the row, and the lower one shows that the
    // limit does not shrink a long reply more than needed. QRect::right() is the last pixel
    // inside, so 367 is the furthest the box may reach.
    EXPECT_LE(box.width(), 368 - ChatMessageBubble::sidePadding);
    EXPECT_GE(box.width(), 300) << "a long reply fills the row";
    EXPECT_LE(box.right(), bubble->width() - 1);
    EXPECT_EQ(box.left(), 0);
}

TEST_F(ChatViews, StreamingLaysOutOncePerFrame) {
    make();
    auto* bubble = new ChatMessageBubble(*container, chatReply(QStringLiteral("a")), true, false);
    showInWindow(bubble);
    // Two changes within one frame. The document keeps "a" until the frame comes and then holds
    // the latest text, so fast pieces of a reply do not each cost a layout.
    bubble->setContent(QStringLiteral("ab"));
    bubble->setContent(QStringLiteral("abc"));
    EXPECT_EQ(bubble->body()->document()->toPlainText(), QStringLiteral("a")) << "nothing until the frame";
    advance(16);
    EXPECT_EQ(bubble->body()->document()->toPlainText(), QStringLiteral("abc"));
}

// A saved bubble paints its own text until its editor is needed: what it shows is the same either way.
TEST_F(ChatViews, ABubbleLooksTheSameBeforeAndAfterItsEditorIsMade) {
    make();
    // The reply mixes the kinds of content that are painted in their own way: a heading, inline
    // formats, a rule, a code block, a quote, a list and a word too long for a line.
    const QString reply = QStringLiteral(
        "## Plan\n\nA **bold** start, a `code` run, a [link](https://example.com) and averyveryveryverylong"
        "wordthatcannotbreakanywhereatallbutmustwrap.\n\n---\n\n```\nlet x = 1\n```\n\n> quoted\n\n- one\n- two");
    auto* bubble = new ChatMessageBubble(*container, chatReply(reply), false, true);
    QCursor::setPos(5000, 5000); // the pointer away: over the bubble it would make the editor
    showInWindow(bubble, {420, 900});
    // Has to be checked before body() is called, since that call makes the editor. The first image
    // must show the bubble's own painting and the second one the editor's.
    ASSERT_FALSE(bubble->hasBody());
    const QImage painted = bubble->grab().toImage();
    const int height = bubble->heightForWidth(bubble->width());
    ASSERT_NE(bubble->body(), nullptr);
    QApplication::processEvents();
    // An unchanged height matters to a list of bubbles: a row must not jump when the pointer first
    // touches it.
    EXPECT_EQ(bubble->heightForWidth(bubble->width()), height);
    EXPECT_TRUE(bubble->grab().toImage() == painted);
}

// The pointer over a saved reply makes its editor (the I-beam, a selection) and its copy control, which fades in.
TEST_F(ChatViews, ThePointerOverABubbleMakesItsEditorAndCopyControl) {
    make();
    auto* bubble = new ChatMessageBubble(*container, chatReply(QStringLiteral("Done: 3 tasks")), false, true);
    QCursor::setPos(5000, 5000);
    showInWindow(bubble);
    ASSERT_FALSE(bubble->hasBody());
    // Aims at the box that is drawn. A short reply's box can be narrower than the widget, whose
    // centre might then lie outside it.
    QTest::mouseMove(bubble, bubble->bubbleRect().center());
    QApplication::processEvents();
    EXPECT_TRUE(bubble->hovered());
    ASSERT_TRUE(bubble->hasBody());
    EXPECT_EQ(bubble->body()->viewport()->cursor().shape(), Qt::IBeamCursor);
    // Gives the fade of the copy control 200 ms of frame time before it is looked at.
    advance(200);
    QApplication::processEvents();
    ASSERT_NE(bubble->copyButton(), nullptr);
    EXPECT_TRUE(bubble->copyButton()->isVisible());
}

// A press on painted text, with no move over it before, still selects: the press and the drag reach the editor.
TEST_F(ChatViews, DraggingOverPaintedTextSelectsIt) {
    make();
    auto* bubble =
        new ChatMessageBubble(*container, chatReply(QStringLiteral("Select these words please")), false, true);
    QCursor::setPos(5000, 5000);
    showInWindow(bubble);
    ASSERT_FALSE(bubble->hasBody());
    const QRect box = bubble->bubbleRect();
    const QPoint from = box.topLeft() + QPoint(20, 20);
    const QPoint to = from + QPoint(120, 0);
    // The events go to the bubble itself, where there is no editor yet. The bubble has to make it
    // on the press and pass on this press, the move and the release, or the drag would start with
    // nothing to select in.
    QMouseEvent press(QEvent::MouseButtonPress, from, bubble->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(bubble, &press);
    // In a move event the button that changed is none, while the left one is listed as held down.
    // This is what makes it a drag and not a hover.
    QMouseEvent move(QEvent::MouseMove, to, bubble->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bubble, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, bubble->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(bubble, &release);
    ASSERT_TRUE(bubble->hasBody());
    EXPECT_FALSE(bubble->body()->textCursor().selectedText().isEmpty());
    // How many letters lie under 120 pixels depends on the font, so the test asks for some part of
    // the text and not for certain words.
    EXPECT_TRUE(QStringLiteral("Select these words please").contains(bubble->body()->textCursor().selectedText()));
}

TEST_F(ChatViews, AnIncompleteReplyIsMarked) {
    make();
    ChatMessageBubble bubble(*container, {.fromUser = false, .content = QStringLiteral("Half"), .incomplete = true},
                             false, true);
    // The bubble is not shown in a window, so it gets its size by hand.
    bubble.resize(360, bubble.heightForWidth(360));
    ChatMessageBubble whole(*container, chatReply(QStringLiteral("Half")), false, true);
    // The two bubbles differ in the incomplete mark alone. Equal heights mean that a reply's row
    // keeps its size whether or not the reply is marked.
    EXPECT_EQ(bubble.heightForWidth(360), whole.heightForWidth(360)) << "the mark sits in the copy row";
    EXPECT_TRUE(bubble.message().incomplete);
}

// A bubble a list row reuses: after the user's text, a reply (a cut one with no words among them) shows only its
// own text, in the reply's colour.
TEST_F(ChatViews, AReusedBubbleShowsNothingOfTheTextBefore) {
    make();
    // The empty reply comes first because it is the hardest: it has no words to write over the old
    // text and its format, so both must be cleared by the change of message itself.
    const ChatMessageBubble::Message replies[] = {
        {.fromUser = false, .content = QString(), .incomplete = true},
        {.fromUser = false, .content = QStringLiteral("Here is"), .incomplete = true},
        {.fromUser = false, .content = QStringLiteral("Here is")},
    };
    for (const ChatMessageBubble::Message& reply : replies) {
        auto* bubble = new ChatMessageBubble(
            *container, {.fromUser = true, .content = QStringLiteral("An earlier question of mine")}, false, false);
        showInWindow(bubble);
        bubble->setMessage(reply, false, true);
        EXPECT_EQ(bubble->body()->document()->toPlainText(), reply.content) << reply.content.toStdString();
        const QTextCharFormat format = bubble->body()->document()->firstBlock().charFormat();
        // The user's text is white. A white first block here would mean that its format outlived
        // the change.
        EXPECT_NE(format.foreground().color(), QColor(Qt::white)) << reply.content.toStdString();
        delete bubble;
        // The layout belongs to the window and outlives the bubble. It has to go before the next
        // round, because showInWindow() installs a new one and a widget takes no second layout.
        delete window.layout();
    }
}

// A text of a fixed colour keeps it when the window's styler gives every label the theme's text colour (the error
// banner's dark text on its pale strip in the dark theme).
TEST_F(ChatViews, AFixedTextColourOutlivesAStyledPalette) {
    make();
    // The colour function ignores the theme colours it is passed, so the text must keep this
    // colour under any theme.
    const QColor dark(0x5A, 0x22, 0x16);
    auto* text = new ChatText(QStringLiteral("Unable to connect to server."), TextStyle::make(13, 400),
                              [dark](const AppColors&) { return dark; });
    showInWindow(text);
    // Does what a styler does: takes the current palette, changes the text colour and sets it
    // back. The text has to put its own colour in again when it gets the new palette.
    QPalette styled = text->palette();
    styled.setColor(QPalette::WindowText, QColor(0xF2, 0xEE, 0xE8));
    text->setPalette(styled);
    EXPECT_EQ(text->palette().color(QPalette::WindowText), dark);
}

// ---- the composer

class ChatComposerKeys : public ChatViews {
protected:
    // Owned by the window once build() has shown it, so it is not deleted here.
    ChatComposer* composer = nullptr;
    QList<std::pair<QString, QList<MentionToken>>> sent;

    void build() {
        make();
        // Both hits are ready in advance, so a search has its answer as soon as it is asked. What
        // a test still has to wait for is the typing delay, which timers.advance() moves.
        search->answerAtOnce = QList<SearchResult>{test::mentionHit("p1", "person", "Ann Lee"),
                                                   test::mentionHit("o1", "organization", "Acme")};
        composer = new ChatComposer(*container, [this](const QString& text, const QList<MentionToken>& mentions) {
            sent.append({text, mentions});
        });
        showInWindow(composer, {420, 400});
        window.activateWindow();
        // A widget has the keyboard focus only in an active window, so the focus checks need the
        // window to be active before the input is given focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        composer->input()->setFocus();
    }
    void type(const QString& text) { QTest::keyClicks(composer->input(), text); }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(composer->input(), k, mods); }
};

TEST_F(ChatComposerKeys, EnterSendsTrimmedShiftEnterBreaksTheLine) {
    build();
    type(QStringLiteral("  two"));
    key(Qt::Key_Return, Qt::ShiftModifier);
    type(QStringLiteral("lines  "));
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(composer->text(), QStringLiteral("  two\nlines  "));
    key(Qt::Key_Return);
    ASSERT_EQ(sent.size(), 1);
    // The blanks at both ends are gone, while the line break between the words stays.
    EXPECT_EQ(sent[0].first, QStringLiteral("two\nlines"));
    EXPECT_EQ(composer->text(), QString());
    EXPECT_FALSE(composer->sendButton()->canSend());
    EXPECT_TRUE(composer->input()->hasFocus());
}

TEST_F(ChatComposerKeys, EnterOnBlanksIsConsumedAndSendsNothing) {
    build();
    // Enter is tried on an empty field first and then on three blanks, which trim to nothing.
    key(Qt::Key_Return);
    type(QStringLiteral("   "));
    key(Qt::Key_Return);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(composer->text(), QStringLiteral("   ")) << "no line break went in";
    EXPECT_FALSE(composer->sendButton()->canSend());
}

TEST_F(ChatComposerKeys, EnterIsLeftToAComposingInputMethod) {
    build();
    type(QStringLiteral("ni"));
    // Preedit text is shown in the field but is not yet part of its text. While there is some,
    // Enter belongs to the input method, which uses it to accept what is being composed.
    QInputMethodEvent preedit(QStringLiteral("hao"), {});
    QApplication::sendEvent(composer->input(), &preedit);
    ASSERT_TRUE(chatInputComposing(composer->input()));
    key(Qt::Key_Return);
    EXPECT_TRUE(sent.isEmpty()) << "the input method's Enter does not send";
    // An event with a commit string and no preedit puts the text in and ends the composing.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("hao"));
    QApplication::sendEvent(composer->input(), &commit);
    EXPECT_FALSE(chatInputComposing(composer->input()));
}

TEST_F(ChatComposerKeys, WhileStreamingNothingIsSentAndTheTextStays) {
    build();
    type(QStringLiteral("next"));
    composer->setStreaming(true);
    // send() is called directly, without the button or a key, so the refusal must come from the
    // composer's own state. The draft stays in the field and goes out once the reply has ended.
    composer->send();
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(composer->sendButton()->sending());
    EXPECT_EQ(composer->sendButton()->accessibleName(), QStringLiteral("Sending message"));
    EXPECT_EQ(composer->text(), QStringLiteral("next"));
    // The focus stays in the composer (not on whatever control comes next in the window) and goes back into
    // the field when the reply ends.
    EXPECT_TRUE(composer->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == composer);
    composer->setStreaming(false);
    EXPECT_TRUE(composer->input()->hasFocus());
    composer->send();
    EXPECT_EQ(sent.size(), 1);
}

TEST_F(ChatComposerKeys, AMentionAfterAnEmojiKeepsItsOffsets) {
    build();
    // The emoji goes in as an input method would put it; the keys follow.
    composer->input()->insertPlainText(QStringLiteral("\U0001F600 "));
    type(QStringLiteral("@an"));
    // The search starts 150 ms after the typing, and its answer is there at once, so the
    // suggestions are open when this returns.
    timers.advance(150ms);
    ASSERT_TRUE(composer->mentionOpen());
    key(Qt::Key_Return);
    EXPECT_TRUE(sent.isEmpty()) << "Enter picked the suggestion";
    EXPECT_EQ(composer->text(), QStringLiteral("\U0001F600 @Ann Lee "));
    // The same key now sends, because picking the suggestion closed the list. The blank put in
    // after the name is trimmed off, which does not move the mention, as nothing before it is
    // removed.
    key(Qt::Key_Return);
    ASSERT_EQ(sent.size(), 1);
    ASSERT_EQ(sent[0].second.size(), 1);
    // The emoji is two UTF-16 units, then the blank: the "@" stands at 3.
    EXPECT_EQ(sent[0].second[0].start, 3);
    // "@Ann Lee" is 8 units long, so it runs from 3 to 11. The end is exclusive and leaves out the
    // blank that follows.
    EXPECT_EQ(sent[0].second[0].end, 11);
    EXPECT_EQ(sent[0].second[0].id, QStringLiteral("p1"));
}

TEST_F(ChatComposerKeys, EnterWithTheSuggestionsOpenAndNoResultsDoesNothing) {
    build();
    // Replaces the two hits that build() prepared. The suggestions open all the same, and Enter is
    // taken by them even with nothing to pick, so neither a message nor a line break comes of it.
    search->answerAtOnce = QList<SearchResult>{};
    type(QStringLiteral("see @zz"));
    timers.advance(150ms);
    ASSERT_TRUE(composer->mentionOpen());
    key(Qt::Key_Return);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(composer->text(), QStringLiteral("see @zz"));
}

TEST_F(ChatComposerKeys, EscapeClosesTheSuggestionsOnly) {
    build();
    QList<int> reached;
    // Records the key presses that reach the window. A key goes to the input first and climbs to
    // its parents only when it is not accepted on the way, so an entry here means the composer let
    // it pass. Returning false leaves the event to be handled as usual.
    struct Witness : QObject {
        QList<int>* keys;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress)
                keys->append(static_cast<QKeyEvent*>(e)->key());
            return false;
        }
    } witness;
    witness.keys = &reached;
    type(QStringLiteral("@an"));
    timers.advance(150ms);
    ASSERT_TRUE(composer->mentionOpen());
    // Installed after the typing, so that the list holds the Escape presses and nothing else.
    window.installEventFilter(&witness);
    key(Qt::Key_Escape);
    EXPECT_FALSE(composer->mentionOpen());
    EXPECT_TRUE(reached.isEmpty()) << "the first Escape stays in the composer";
    key(Qt::Key_Escape);
    EXPECT_EQ(reached, QList<int>{Qt::Key_Escape}) << "the second reaches the panel";
    window.removeEventFilter(&witness);
}

TEST(LiveChatMentions, DropTokensWhoseLabelIsGone) {
    // The offsets fit "Ask @Ann @Bob": "@Ann" is 4 to 8 and "@Bob" is 9 to 13, with the end
    // exclusive.
    const MentionToken ann{.id = "p1", .type = "person", .name = "Ann", .start = 4, .end = 8};
    const MentionToken bob{.id = "p2", .type = "person", .name = "Bob", .start = 9, .end = 13};
    struct Case {
        const char* text;
        QList<QString> kept;
    };
    // A token lives while its own label still stands at its offsets. In "Ask @Anna @Bo" the range
    // 4 to 8 still reads "@Ann", but the letter after it makes it another word, and 9 to 13 now
    // reads " @Bo". In the last text one blank took the place of the "@", so Bob's offsets still
    // fit and his token stays.
    const Case cases[] = {
        {"Ask @Ann @Bob now", {"p1", "p2"}},
        {"Ask @Ann now", {"p1"}},  // Bob's label was deleted
        {"Ask @Anna @Bo", {}},     // both labels changed in place
        {"Ask", {}},               // past the end of the text
        {"Ask  Ann @Bob", {"p2"}}, // the "@" before Ann is gone
    };
    for (const Case& c : cases) {
        QList<QString> ids;
        for (const MentionToken& t : liveChatMentions(QString::fromUtf8(c.text), {ann, bob}))
            ids << t.id;
        EXPECT_EQ(ids, c.kept) << c.text;
    }
}

} // namespace
} // namespace korvella
