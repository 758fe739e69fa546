#include "shared/components/text/rich_text_layout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <set>
#include <vector>

namespace korvella {

namespace {

const QString kEllipsis = QStringLiteral("…");

bool isBreakingSpace(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

QString withoutLineFeeds(QString text) {
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    return text;
}

// One piece of a run placed on a line, before the vertical pass.
struct Placed {
    int run;
    QString text;
    double x;
    double width;
    int chip;
};
using Line = std::vector<Placed>;

// Grapheme boundaries of text, 0 and its length included.
std::vector<int> graphemeStops(const QString& text) {
    std::vector<int> stops{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype p = finder.toNextBoundary(); p > 0; p = finder.toNextBoundary())
        stops.push_back(int(p));
    if (stops.back() != text.size())
        stops.push_back(int(text.size()));
    return stops;
}

class Layouter {
public:
    Layouter(const QList<RichRun>& runs, const RichLayoutOptions& options)
        : m_runs(runs)
        , m_options(options) {
        m_metrics.reserve(std::size_t(runs.size()));
        for (const RichRun& run : runs)
            m_metrics.emplace_back(run.font);
        m_lines.emplace_back();
    }

    RichTextLayout run() {
        placeSegments();
        bool elided = false;
        if (m_options.maxLines > 0 && int(m_lines.size()) > m_options.maxLines) {
            m_lines.resize(std::size_t(m_options.maxLines));
            elideLastLine();
            elided = true;
        }
        return finish(elided);
    }

private:
    double widthOf(int run, const QString& text) const {
        const double w = m_metrics[std::size_t(run)].horizontalAdvance(text);
        return m_runs[run].chip >= 0 ? w + 2 * m_options.chipPaddingX : w;
    }
    bool isChip(int run) const { return m_runs[run].chip >= 0; }
    double lineEnd() const {
        return m_lines.back().empty() ? 0 : m_lines.back().back().x + m_lines.back().back().width;
    }
    void newLine() { m_lines.emplace_back(); }
    void place(int run, const QString& text, double width) {
        if (text.isEmpty())
            return;
        const double x = lineEnd();
        m_lines.back().push_back({run, text, x, width, m_runs[run].chip});
    }

    void placeSegments() {
        struct Part {
            int run;
            QString text;
        };
        QString all;
        std::vector<int> runStart;
        std::set<int> cuts;
        std::vector<std::pair<int, int>> chips;
        for (const RichRun& r : m_runs) {
            runStart.push_back(int(all.size()));
            if (r.chip >= 0) {
                chips.emplace_back(int(all.size()), int(all.size() + r.text.size()));
                cuts.insert(int(all.size()));
                cuts.insert(int(all.size() + r.text.size()));
            }
            all += r.text;
        }
        runStart.push_back(int(all.size()));
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, all);
        for (qsizetype p = finder.toNextBoundary(); p > 0; p = finder.toNextBoundary())
            cuts.insert(int(p));
        for (int i = 0; i < int(all.size()); ++i) {
            if (all[i] == QLatin1Char('\n'))
                cuts.insert(i + 1);
        }
        for (const auto& [from, to] : chips) {
            for (auto it = cuts.upper_bound(from); it != cuts.end() && *it < to;)
                it = cuts.erase(it);
        }
        cuts.insert(int(all.size()));
        cuts.erase(0);

        const double width = std::max(1.0, m_options.width);
        int from = 0;
        std::size_t run = 0;
        for (const int to : cuts) {
            std::vector<Part> parts;
            for (std::size_t r = run; r < std::size_t(m_runs.size()); ++r) {
                const int a = std::max(from, runStart[r]);
                const int b = std::min(to, runStart[r + 1]);
                if (runStart[r] >= to)
                    break;
                if (a < b)
                    parts.push_back({int(r), all.mid(a, b - a)});
            }
            while (run < std::size_t(m_runs.size()) && runStart[run + 1] <= to)
                ++run;
            const bool hardBreak = to > 0 && all[to - 1] == QLatin1Char('\n');
            from = to;
            if (parts.empty())
                continue;

            double full = 0;
            for (const Part& p : parts)
                full += widthOf(p.run, p.text);
            double trailing = 0;
            if (!isChip(parts.back().run)) {
                QString trimmed = parts.back().text;
                while (!trimmed.isEmpty() && isBreakingSpace(trimmed.back()))
                    trimmed.chop(1);
                trailing = widthOf(parts.back().run, parts.back().text) - widthOf(parts.back().run, trimmed);
            }
            const double needed = full - trailing;
            if (lineEnd() > 0 && lineEnd() + needed > width)
                newLine();
            if (needed > width - lineEnd()) {
                for (const Part& p : parts)
                    placeBroken(p.run, withoutLineFeeds(p.text), width);
            } else {
                for (const Part& p : parts) {
                    const QString text = withoutLineFeeds(p.text);
                    place(p.run, text, widthOf(p.run, text));
                }
            }
            if (hardBreak)
                newLine();
        }
    }

    // A piece too wide for a line of its own: a chip is elided, text is broken between characters.
    void placeBroken(int run, const QString& text, double width) {
        if (isChip(run)) {
            if (lineEnd() > 0 && lineEnd() + widthOf(run, text) > width)
                newLine();
            const QString shown = m_metrics[std::size_t(run)].elidedText(
                text, Qt::ElideRight, std::max(0.0, width - lineEnd() - 2 * m_options.chipPaddingX));
            place(run, shown, widthOf(run, shown));
            return;
        }
        const std::vector<int> stops = graphemeStops(text);
        std::size_t begin = 0;
        while (begin + 1 < stops.size()) {
            std::size_t end = begin + 1;
            while (end + 1 < stops.size() &&
                   lineEnd() + widthOf(run, text.mid(stops[begin], stops[end + 1] - stops[begin])) <= width)
                ++end;
            const QString piece = text.mid(stops[begin], stops[end] - stops[begin]);
            if (lineEnd() > 0 && lineEnd() + widthOf(run, piece) > width) {
                newLine();
                continue; // measure again on the fresh line
            }
            place(run, piece, widthOf(run, piece));
            begin = end;
            if (begin + 1 < stops.size())
                newLine();
        }
    }

    void elideLastLine() {
        Line& line = m_lines.back();
        // Nothing shown after the cut ends in blanks.
        while (!line.empty() && !isChip(line.back().run)) {
            QString& t = line.back().text;
            while (!t.isEmpty() && isBreakingSpace(t.back()))
                t.chop(1);
            if (!t.isEmpty()) {
                line.back().width = widthOf(line.back().run, t);
                break;
            }
            line.pop_back();
        }
        m_ellipsisRun = line.empty() ? 0 : line.back().run;
        for (auto it = line.rbegin(); it != line.rend(); ++it) {
            if (!isChip(it->run)) {
                m_ellipsisRun = it->run;
                break;
            }
        }
        if (m_runs.isEmpty())
            return;
        const double ellipsisWidth = m_metrics[std::size_t(m_ellipsisRun)].horizontalAdvance(kEllipsis);
        const double available = std::max(0.0, m_options.width - ellipsisWidth);
        Line kept;
        bool chipElided = false;
        for (const Placed& p : line) {
            if (p.x + p.width <= available) {
                kept.push_back(p);
                continue;
            }
            const double room = available - p.x;
            if (isChip(p.run)) {
                const QString shown = m_metrics[std::size_t(p.run)].elidedText(
                    p.text, Qt::ElideRight, std::max(0.0, room + ellipsisWidth - 2 * m_options.chipPaddingX));
                if (!shown.isEmpty()) {
                    kept.push_back({p.run, shown, p.x, widthOf(p.run, shown), p.chip});
                    chipElided = true;
                }
            } else {
                const std::vector<int> stops = graphemeStops(p.text);
                QString prefix;
                for (std::size_t i = 1; i < stops.size(); ++i) {
                    const QString candidate = p.text.left(stops[i]);
                    if (widthOf(p.run, candidate) > room)
                        break;
                    prefix = candidate;
                }
                while (!prefix.isEmpty() && isBreakingSpace(prefix.back()))
                    prefix.chop(1);
                if (!prefix.isEmpty())
                    kept.push_back({p.run, prefix, p.x, widthOf(p.run, prefix), p.chip});
            }
            break;
        }
        line = std::move(kept);
        m_ellipsisShown = !chipElided;
    }

    RichTextLayout finish(bool elided) {
        RichTextLayout out;
        out.elided = elided;
        out.lineCount = int(m_lines.size());
        const QFontMetricsF lead = m_runs.isEmpty() ? QFontMetricsF(QFont()) : m_metrics.front();
        const double lineHeight = m_options.lineHeight > 0 ? m_options.lineHeight : lead.lineSpacing();
        out.height = lineHeight * out.lineCount;
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            const double top = lineHeight * double(i);
            const double baseline = top + (lineHeight - lead.height()) / 2 + lead.ascent();
            double end = 0;
            for (const Placed& p : m_lines[i]) {
                const RichRun& run = m_runs[p.run];
                const QFontMetricsF& fm = m_metrics[std::size_t(p.run)];
                RichFragment f;
                f.run = p.run;
                f.chip = p.chip;
                f.line = int(i);
                f.text = p.text;
                f.font = run.font;
                f.color = run.color;
                if (p.chip >= 0) {
                    f.baseline = {p.x + m_options.chipPaddingX, baseline};
                    f.box = QRectF(p.x, baseline - fm.ascent() - m_options.chipPaddingY, p.width,
                                   fm.height() + 2 * m_options.chipPaddingY);
                } else {
                    f.baseline = {p.x, baseline};
                    f.box = QRectF(p.x, top, p.width, lineHeight);
                }
                end = p.x + p.width;
                out.fragments.push_back(std::move(f));
            }
            if (elided && i + 1 == m_lines.size() && m_ellipsisShown) {
                RichFragment f;
                f.line = int(i);
                f.text = kEllipsis;
                f.font = m_runs[m_ellipsisRun].font;
                f.color = m_runs[m_ellipsisRun].color;
                const double w = m_metrics[std::size_t(m_ellipsisRun)].horizontalAdvance(kEllipsis);
                f.baseline = {end, baseline};
                f.box = QRectF(end, top, w, lineHeight);
                end += w;
                out.fragments.push_back(std::move(f));
            }
            out.widest = std::max(out.widest, end);
        }
        return out;
    }

    const QList<RichRun>& m_runs;
    RichLayoutOptions m_options;
    std::vector<QFontMetricsF> m_metrics;
    std::vector<Line> m_lines;
    int m_ellipsisRun = 0;
    bool m_ellipsisShown = true;
};

} // namespace

int RichTextLayout::chipAt(const QPointF& point) const {
    for (const RichFragment& f : fragments) {
        if (f.chip >= 0 && f.box.contains(point))
            return f.chip;
    }
    return -1;
}

RichTextLayout layoutRichText(const QList<RichRun>& runs, const RichLayoutOptions& options) {
    return Layouter(runs, options).run();
}

void paintRichText(QPainter& painter, const RichTextLayout& layout, const QPointF& origin, const QColor& defaultColor) {
    painter.save();
    for (const RichFragment& f : layout.fragments) {
        if (f.text.isEmpty())
            continue;
        painter.setFont(f.font);
        painter.setPen(f.color.isValid() ? f.color : defaultColor);
        painter.drawText(origin + f.baseline, f.text);
    }
    painter.restore();
}

QString richLayoutText(const RichTextLayout& layout) {
    QString out;
    int line = 0;
    for (const RichFragment& f : layout.fragments) {
        for (; line < f.line; ++line)
            out += QLatin1Char('\n');
        out += f.text;
    }
    return out;
}

} // namespace korvella
