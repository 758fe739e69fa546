// Gallery pages of the assistant's panel: message bubbles (the user's, a markdown reply, a streaming one, a cut one),
// the empty state, the entry button with and without reviews, and the composer.
#include "core/state/provider_container.h"
#include "data/session/auth_state_notifier.h"
#include "data/session/session_providers.h"
#include "features/assistant/assistant_providers.h"
#include "features/assistant/chat_stream_notifier.h"
#include "features/assistant/panel/assistant_entry_button.h"
#include "features/assistant/panel/assistant_panel.h"
#include "features/assistant/panel/chat_composer.h"
#include "features/assistant/panel/chat_empty_state.h"
#include "features/assistant/panel/chat_message_bubble.h"
#include "features/knowledge/knowledge_providers.h"
#include "shared/components/scope/provider_scope.h"
#include "ui/gallery.h"

#include <QCoreApplication>
#include <QVBoxLayout>

using namespace korvella;

namespace {

// Builds five still scenes of the chat assistant out of fixed data, so that nothing in them
// depends on a server, a login or today's date. Each page first makes a container whose overrides
// supply the signed-in user, the clock and the review count, then creates widgets that read from
// it, and last settles. Settling has to come after the widgets exist, since it delivers their
// queued events, flushes the container and moves the page's time on. Input such as a hover or a
// stream error is then applied by hand rather than by a real pointer or a real reply.
class GalleryChatSession final : public AuthStateNotifier {
public:
    AuthState build(Ref&) override {
        // Both the name and the dates are constants, so whatever the widgets derive from the user
        // stays the same from run to run.
        const Json user{
            {"id", "u1"},        {"email", "ana@example.com"},           {"display_name", "Ana Lima"},
            {"timezone", "UTC"}, {"created_at", "2026-01-01T00:00:00Z"}, {"updated_at", "2026-01-01T00:00:00Z"}};
        return AuthState::signedIn(User::fromJson(user), QStringLiteral("access"), QStringLiteral("refresh"));
    }
};

// Returns a pointer because the clock override takes one. The clock is a function-local static, so
// the pointer stays valid for the whole run, and 2 March 2026, 15:10 local time is what each page
// of the chat gets as its present.
const Clock* galleryChatClock() {
    static const ManualClock clock(DateTime::local(2026, 3, 2, 15, 10));
    return &clock;
}

// Call this before creating any widget of the page, since their constructors take the container.
// The container is handed the canvas and no page deletes it. The pending count goes in as finished
// data, so no loading state comes first; it is 0 unless a page passes its own, as the entry button
// page does with 3.
ProviderContainer* galleryChatContainer(gallery::Page& page, qint64 pending = 0) {
    auto* container = new ProviderContainer(
        std::vector<ProviderOverride>{
            authStateProvider.overrideWith([] { return std::make_shared<GalleryChatSession>(); }),
            previewClockProvider.overrideWithValue(galleryChatClock()),
            patchStatsProvider.overrideWithValue(
                AsyncValue<PatchStatsResponse>::data(PatchStatsResponse({.pendingCount = pending})))},
        page.canvas);
    setProviderScope(page.canvas, *container);
    return container;
}

// Alternates event delivery and flushing six times, because a flush can queue new events and an
// event can change state again; a single round could leave the second step undone. The time is
// moved on once, after the state has come to rest, so ms is how far animations get before the
// picture: 1000 by default, 300 after a hover, 0 to skip the wait.
void galleryChatSettle(gallery::Page& page, ProviderContainer* container, int ms = 1000) {
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents();
        container->flush();
    }
    page.advance(std::chrono::milliseconds(ms));
}

// One reply that passes through many markdown forms: heading, bold, inline code, italics, list,
// fenced block, quote and link. The blank lines between them matter, as they end one block before
// the next begins.
const char* const galleryChatReply = "## Your afternoon\n\n"
                                     "You have **three** overdue tasks. The `standup` moved to *ten*.\n\n"
                                     "- Call the plumber tomorrow\n- Send the invoice to Ana\n\n"
                                     "```\nnext: review draft\n```\n\n"
                                     "> Keep Fridays light.\n\n"
                                     "See [the plan](https://example.com) for more.";

} // namespace

KORVELLA_GALLERY_PAGE(assistant_bubbles, QSize(420, 900), [](gallery::Page& page) {
    ProviderContainer* c = galleryChatContainer(page);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    column->addWidget(new ChatMessageBubble(
        *c, {.fromUser = true, .content = QStringLiteral("What should I do **first** this afternoon?")}, false, true));
    // Kept in a variable, unlike the other bubbles, because the page copies and hovers it after
    // the first settle.
    auto* reply =
        new ChatMessageBubble(*c, {.fromUser = false, .content = QString::fromUtf8(galleryChatReply)}, false, true);
    column->addWidget(reply);
    column->addWidget(new ChatMessageBubble(
        *c, {.fromUser = false, .content = QStringLiteral("Looking at your tasks for"), .incomplete = true}, false,
        true));
    // The streaming bubble: the two flags at the end are swapped against those of the three
    // bubbles above.
    column->addWidget(
        new ChatMessageBubble(*c, {.fromUser = false, .content = QStringLiteral("Creating the task")}, true, false));
    column->addStretch();
    galleryChatSettle(page, c);
    // Done after the first settle, so that copying and hovering act on a reply that is already
    // laid out. The shorter second settle then advances 300 ms, which shows the bubble soon after
    // both.
    reply->copy();
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    // sendEvent delivers at once and does not take ownership, so the event may live on the stack.
    QCoreApplication::sendEvent(reply, &enter);
    galleryChatSettle(page, c, 300);
});

KORVELLA_GALLERY_PAGE(assistant_empty_state, QSize(420, 820), [](gallery::Page& page) {
    ProviderContainer* c = galleryChatContainer(page);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    // Differs from the narrow page below in the route it is given and in the width, 420 against
    // 320.
    column->addWidget(new ChatEmptyState(*c, QStringLiteral("/tasks/today"), {}));
    galleryChatSettle(page, c);
});

KORVELLA_GALLERY_PAGE(assistant_empty_state_narrow, QSize(320, 820), [](gallery::Page& page) {
    ProviderContainer* c = galleryChatContainer(page);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new ChatEmptyState(*c, QStringLiteral("/people"), {}));
    galleryChatSettle(page, c);
});

KORVELLA_GALLERY_PAGE(assistant_entry_button, QSize(360, 200), [](gallery::Page& page) {
    ProviderContainer* c = galleryChatContainer(page, 3);
    auto* plain = new AssistantEntryButton(*c, page.canvas);
    // Both buttons read the same container with its count of 3; what sets this one apart is the
    // enter event it gets further down.
    auto* many = new AssistantEntryButton(*c, page.canvas);
    for (auto* b : {plain, many})
        b->setWindowWidth(1200);
    galleryChatSettle(page, c, 0);
    // Shown as with the assistant switched on (the setting's own page covers switching it).
    plain->show();
    many->show();
    // There is no layout on this canvas, so positions are set by hand: this button ends at 24 + 48
    // = 72, clear of the other one at 110.
    plain->setGeometry(24, 24, 48, 48);
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(many, &enter);
    galleryChatSettle(page, c, 300);
    // Measured last, because the size hint is wanted as it is after the hover has had its 300 ms;
    // asked for earlier, it could give the width from before the hover.
    many->setGeometry(24, 110, many->sizeHint().width(), 48);
});

KORVELLA_GALLERY_PAGE(assistant_composer, QSize(420, 160), [](gallery::Page& page) {
    ProviderContainer* c = galleryChatContainer(page);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    // The stretch comes first and so takes up the spare height, pushing both bars to the bottom
    // edge.
    column->addStretch();
    auto* bar = new ChatComposerBar(*c, {});
    column->addWidget(bar);
    auto* typed = new ChatComposerBar(*c, {});
    column->addWidget(typed);
    // Fills the second bar without key events; the first stays untouched, so the page shows an
    // empty and a filled composer together.
    typed->composer()->restore(QStringLiteral("Create a task to call the plumber tomorrow"), {});
    galleryChatSettle(page, c, 300);
});

// The reply stream's error banner above the composer: dark text on its pale strip in both themes.
KORVELLA_GALLERY_PAGE(assistant_panel_stream_error, QSize(420, 520), [](gallery::Page& page) {
    ProviderContainer* container = galleryChatContainer(page);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new AssistantPanel(*container, nullptr, true, page.canvas));
    // Set once the panel exists, so the error reaches it as a change of state, as it would when a
    // stream breaks off. No request is sent.
    container->read(chatStreamProvider.notifier())
        .setState(ChatStreamState(ChatStreamState::Fields{
            .isStreaming = false,
            .error = QStringLiteral("Unable to connect to server. Please check your connection.")}));
    galleryChatSettle(page, container);
});
