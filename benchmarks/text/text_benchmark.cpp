// The list rows' titles, offscreen: a recycled title view given the next task's title, laid out at a row's
// width and painted, as a list does for each row that scrolls in. Plain titles, titles with two links, and
// titles with a highlighted query; and the markup parse alone.
#include "data/text/mention_markup.h"
#include "shared/components/text/highlighted_text.h"
#include "shared/components/text/mention_rich_text.h"
#include "shared/components/theme/bundled_fonts.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <vector>

using namespace korvella;

namespace {

constexpr int kTitles = 1000;
constexpr int kWidth = 360;

std::vector<QString> titles(bool withLinks) {
    std::vector<QString> out;
    for (int i = 0; i < kTitles; ++i) {
        if (withLinks)
            out.push_back(
                QStringLiteral("Ask [@Ann Lee](person:p%1) about the [#launch](tag:t%1) plan, draft %1").arg(i));
        else
            out.push_back(QStringLiteral("Prepare the quarterly planning review, draft %1 for the team").arg(i));
    }
    return out;
}

TextStyle titleStyle() {
    return TextStyle::make(14, 500, 0, 1.43);
}

void bindAndPaint(benchmark::State& state, PaintedRichText& view, const std::function<void(int)>& bind) {
    QImage canvas(kWidth, 60, QImage::Format_ARGB32_Premultiplied);
    int i = 0;
    for (auto _ : state) {
        bind(i % kTitles);
        view.resize(kWidth, view.heightForWidth(kWidth));
        canvas.fill(Qt::white);
        view.render(&canvas);
        ++i;
    }
}

void BM_MentionTitlePlain(benchmark::State& state) {
    const auto texts = titles(false);
    MentionRichText view(QString(), titleStyle(), 2);
    bindAndPaint(state, view, [&](int i) { view.setText(texts[std::size_t(i)]); });
}

void BM_MentionTitleWithLinks(benchmark::State& state) {
    const auto texts = titles(true);
    MentionRichText view(QString(), titleStyle(), 2);
    bindAndPaint(state, view, [&](int i) { view.setText(texts[std::size_t(i)]); });
}

void BM_HighlightedTitle(benchmark::State& state) {
    const auto texts = titles(false);
    HighlightedText view(QString(), QStringLiteral("plan"), titleStyle(), 2);
    bindAndPaint(state, view, [&](int i) { view.setText(texts[std::size_t(i)]); });
}

void BM_ParseMentionLinks(benchmark::State& state) {
    const auto texts = titles(true);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parseMentionLinks(texts[std::size_t(i % kTitles)]));
        ++i;
    }
}

// The layout alone, without a view or painting.
void BM_LayoutPlainTitle(benchmark::State& state) {
    const auto texts = titles(false);
    const QFont font = titleStyle().font();
    RichLayoutOptions options;
    options.width = kWidth;
    options.maxLines = 2;
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(layoutRichText({{texts[std::size_t(i % kTitles)], font, {}, -1}}, options));
        ++i;
    }
}

BENCHMARK(BM_LayoutPlainTitle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MentionTitlePlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MentionTitleWithLinks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HighlightedTitle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseMentionLinks)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerBundledFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
