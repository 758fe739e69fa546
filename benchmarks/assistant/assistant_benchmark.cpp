// The assistant's chat offscreen.
// 1. A 30,000-character reply arriving in 1,500 deltas, one frame each: the bubble takes the new text, lays it out
//    and paints. Goal (release build): p99 frame at most 8.3 ms, and the layout of all frames together within 3x of
//    one layout of the final text from scratch (measured beside it in the same run; painting is timed apart).
// 2. A session of 500 saved messages opened in the message list (rows made, laid out and painted) beside a bare
//    VirtualListView of 500 plain rows. Goal: under 100 ms and within 3x of the bare list.
#include "core/json/json.h"
#include "core/state/provider_container.h"
#include "features/assistant/panel/chat_message_bubble.h"
#include "features/assistant/panel/chat_message_list.h"
#include "shared/components/animation/frame_scheduler.h"
#include "shared/components/list/virtual_list_model.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/theme/bundled_fonts.h"
#include "shared/components/theme/theme.h"
#include "support/bench_percentiles.h"
#include "support/plain_bench_list.h"

#include <QApplication>
#include <QPainter>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace korvella {
namespace {

using SteadyClock = std::chrono::steady_clock;
double msSince(SteadyClock::time_point t0) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
}

constexpr int kReplyChars = 30000;
constexpr int kDeltas = 1500;

// A reply as the assistant writes one: headings, paragraphs with emphasis and code, lists, a fenced block.
QString makeReply() {
    static const char* const pieces[] = {
        "## Your week\n\n",
        "You have **three** overdue tasks and a review on *Thursday*; the `standup` moved to ten. ",
        "Plan the morning around the client call and keep the afternoon for the draft.\n\n",
        "- Call the plumber tomorrow\n- Send the invoice to Ana\n- Book the train to Lisbon\n\n",
        "```\nnext: review draft\nthen: send notes\n```\n\n",
        "> Keep Fridays light.\n\n",
    };
    QString text;
    int i = 0;
    while (text.size() < kReplyChars)
        text += QString::fromLatin1(pieces[i++ % std::size(pieces)]);
    return text.left(kReplyChars);
}

struct StreamRig {
    StreamRig() {
        window.resize(420, 900);
        Theme::install(&window, Theme::light());
        auto* column = new QVBoxLayout(&window);
        bubble = new ChatMessageBubble(container, {.fromUser = false, .content = QString()}, true, false);
        column->addWidget(bubble);
        column->addStretch();
        window.show();
        QCoreApplication::processEvents();
    }
    // One frame per delta: the text so far, laid out and painted.
    struct Frames {
        std::vector<double> whole; // layout and paint
        double layout = 0;         // the layout part, summed
    };
    Frames stream(const QString& reply) {
        Frames frames;
        frames.whole.reserve(kDeltas);
        bubble->setMessage({.fromUser = false, .content = QString()}, true, false);
        const int step = int(reply.size()) / kDeltas;
        for (int i = 1; i <= kDeltas; ++i) {
            const QString so = i == kDeltas ? reply : reply.left(i * step);
            const auto t0 = SteadyClock::now();
            bubble->setContent(so);
            bubble->flushContent();
            // As the message list does: the row measured at the width it is laid out at.
            bubble->heightForWidth(bubble->width());
            frames.layout += msSince(t0);
            bubble->body()->viewport()->repaint();
            frames.whole.push_back(msSince(t0));
        }
        return frames;
    }
    // The final text written and laid out once from nothing, at the streaming bubble's width.
    double layoutOnce(const QString& reply) {
        ChatMessageBubble fresh(container, {.fromUser = false, .content = reply}, false, false, &window);
        const auto t0 = SteadyClock::now();
        fresh.heightForWidth(bubble->width());
        return msSince(t0);
    }
    ProviderContainer container;
    QWidget window;
    ChatMessageBubble* bubble = nullptr;
};

void BM_StreamedReplyFrames(benchmark::State& state) {
    StreamRig rig;
    const QString reply = makeReply();
    std::vector<double> frames, once;
    for (auto _ : state) {
        const std::vector<double> f = rig.stream(reply).whole;
        frames.insert(frames.end(), f.begin(), f.end());
        once.push_back(rig.layoutOnce(reply));
    }
    bench::reportBeside(state, "stream_frame", frames, "layout_once", once);
}
BENCHMARK(BM_StreamedReplyFrames)->Iterations(3)->Unit(benchmark::kMillisecond);

constexpr int kSessionMessages = 500;

QList<ChatMessage> makeSession() {
    QList<ChatMessage> messages;
    messages.reserve(kSessionMessages);
    for (int i = 0; i < kSessionMessages; ++i) {
        const bool user = i % 2 == 0;
        messages << ChatMessage({.id = QStringLiteral("m%1").arg(i),
                                 .sessionId = QStringLiteral("s1"),
                                 .userId = QStringLiteral("u1"),
                                 .role = user ? ChatRole::user : ChatRole::assistant,
                                 .content = user ? QStringLiteral("What is due this week? (%1)").arg(i)
                                                 : QStringLiteral("You have **%1** tasks due; the `review` is on "
                                                                  "*Thursday*.\n\n- Call Ana\n- Send the invoice")
                                                       .arg(i % 7),
                                 .createdAt = DateTime::utc(2026, 3, 2, 9)});
    }
    return messages;
}

// Opening the session: the list made, its rows for the screen bound and laid out, and painted.
double openSession(const QList<ChatMessage>& messages, QWidget& window) {
    ProviderContainer container;
    const auto t0 = SteadyClock::now();
    ChatMessageList list(container, QStringLiteral("s1"), QStringLiteral("/tasks/today"), {}, &window);
    list.setGeometry(0, 0, 420, 900);
    list.setMessages(AsyncValue<QList<ChatMessage>>::data(messages));
    list.show();
    list.list()->viewport()->repaint();
    return msSince(t0);
}

// The bare way: a VirtualListView of as many plain rows, made and painted.
double openPlain(const QList<ChatMessage>& messages, QWidget& window) {
    const auto t0 = SteadyClock::now();
    bench::PlainBenchModel<ChatMessage> model(
        {420, 64}, [](const ChatMessage& m) { return m.content(); }, {16, 0, 16, 0},
        Qt::AlignVCenter | Qt::TextWordWrap);
    model.shown = messages;
    VirtualListView view(&window);
    view.setGeometry(0, 0, 420, 900);
    view.setModel(&model);
    view.show();
    view.viewport()->repaint();
    return msSince(t0);
}

void BM_OpenLongSession(benchmark::State& state) {
    QWidget window;
    window.resize(420, 900);
    Theme::install(&window, Theme::light());
    window.show();
    const QList<ChatMessage> messages = makeSession();
    std::vector<double> ours, plain;
    for (auto _ : state) {
        ours.push_back(openSession(messages, window));
        plain.push_back(openPlain(messages, window));
    }
    bench::reportBeside(state, "open_session", ours, "bare_list", plain);
}
BENCHMARK(BM_OpenLongSession)->Iterations(10)->Unit(benchmark::kMillisecond);

void printSummary() {
    StreamRig rig;
    const QString reply = makeReply();
    const StreamRig::Frames streamed = rig.stream(reply);
    const std::vector<double>& frames = streamed.whole;
    double total = 0;
    for (double f : frames)
        total += f;
    std::vector<double> once;
    for (int i = 0; i < 5; ++i)
        once.push_back(rig.layoutOnce(reply));
    const double single = bench::percentile(once, 0.5);
    std::printf("\nstreamed reply of %d characters in %d deltas:\n", kReplyChars, kDeltas);
    std::printf("  frame p50 %.2f ms, p99 %.2f ms (goal p99 <= 8.3 ms)\n", bench::percentile(frames, 0.5),
                bench::percentile(frames, 0.99));
    std::printf("  all frames %.1f ms, of which layout %.1f ms; one layout of the final text %.1f ms: %.2fx "
                "(goal <= 3x)\n",
                total, streamed.layout, single, streamed.layout / single);

    QWidget window;
    window.resize(420, 900);
    Theme::install(&window, Theme::light());
    window.show();
    const QList<ChatMessage> messages = makeSession();
    std::vector<double> ours, plain;
    for (int i = 0; i < 10; ++i) {
        ours.push_back(openSession(messages, window));
        plain.push_back(openPlain(messages, window));
    }
    const double a = bench::percentile(ours, 0.5);
    const double b = bench::percentile(plain, 0.5);
    std::printf("\nopening a session of %d messages: %.2f ms (goal < 100 ms), bare list %.2f ms: %.2fx (goal <= 3x)\n",
                kSessionMessages, a, b, a / b);
}

} // namespace
} // namespace korvella

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    korvella::registerBundledFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    korvella::printSummary();
    return 0;
}
