/*
 * Breaks styled runs into lines, cuts them at a line limit and paints the result. Layouter works
 * in passes: placeSegments fills m_lines with stretches that have only a horizontal position,
 * elideLastLine shortens the last allowed line if there were too many, and finish adds the
 * vertical positions and builds the fragments. paintRichText draws the fragments and keeps the
 * shaped glyphs on them, so a later paint of the same layout needs no shaping.
 */
#include "shared/components/text/rich_text_layout.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace korvella {

namespace {

const QString kEllipsis = QStringLiteral("…");

bool isBreakingSpace(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

bool isLineFeed(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// One run's text shaped once; the width of any stretch of it is the distance between two cursor positions, so
// measuring a word costs no shaping of its own.
class RunMeasure {
public:
    RunMeasure(const QString& text, const QFont& font) {
        // Line feeds are swapped one for one for spaces, so positions in the shaped text stay
        // equal to positions in the run's text.
        QString shaped = text;
        for (QChar& c : shaped) {
            if (isLineFeed(c))
                c = QLatin1Char(' ');
        }
        m_layout.setText(shaped);
        m_layout.setFont(font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        m_layout.setTextOption(option);
        m_layout.beginLayout();
        m_line = m_layout.createLine();
        if (m_line.isValid())
            m_line.setLineWidth(1e6);
        m_layout.endLayout();
    }
    double width(int from, int to) const {
        if (!m_line.isValid() || to <= from)
            return 0;
        return m_line.cursorToX(to) - m_line.cursorToX(from);
    }

private:
    QTextLayout m_layout;
    QTextLine m_line;
};

// A stretch [start, end) of one run placed on a line, before the vertical pass. `shown` replaces the stretch's
// text when a chip had to be elided.
struct Placed {
    int run;
    int start;
    int end;
    // Null means the run's own text is shown. The range start to end stays that of the source text
    // even when this is set.
    QString shown;
    double x;
    double width;
    int chip;
};
using Line = std::vector<Placed>;

// Grapheme boundaries of text[from, to), from and to included.
std::vector<int> graphemeStops(const QString& text, int from, int to) {
    // An "e" with a combining accent, followed by "x", starting at 4 gives the stops 4, 6 and 7,
    // so a break never parts the accent from its letter. The finder returns -1 past the end, which
    // ends the loop.
    std::vector<int> stops{from};
    const QString part = text.mid(from, to - from);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, part);
    for (qsizetype p = finder.toNextBoundary(); p > 0; p = finder.toNextBoundary())
        stops.push_back(from + int(p));
    if (stops.back() != to)
        stops.push_back(to);
    return stops;
}

class Layouter {
public:
    Layouter(const QList<RichRun>& runs, const RichLayoutOptions& options)
        : m_runs(runs)
        , m_options(options) {
        // Metrics and measures are filled in run order, so a run's index finds both. One line is
        // opened at once, because place and lineEnd read m_lines.back() without checking.
        m_metrics.reserve(std::size_t(runs.size()));
        m_measures.reserve(std::size_t(runs.size()));
        for (const RichRun& run : runs) {
            m_metrics.emplace_back(run.font);
            m_measures.push_back(std::make_unique<RunMeasure>(run.text, run.font));
        }
        m_lines.emplace_back();
    }

    RichTextLayout run() {
        placeSegments();
        bool elided = false;
        // The limit is applied after the whole text is placed: with 5 lines and a limit of 3, the
        // last two are dropped and the third gets the ellipsis. A limit of 0 skips this.
        if (m_options.maxLines > 0 && int(m_lines.size()) > m_options.maxLines) {
            m_lines.resize(std::size_t(m_options.maxLines));
            elideLastLine();
            elided = true;
        }
        return finish(elided);
    }

private:
    bool isChip(int run) const { return m_runs[run].chip >= 0; }
    const QString& textOf(int run) const { return m_runs[run].text; }
    // Counts both sides of a chip: text 40 wide with a chipPaddingX of 3 makes 46. It is added on
    // every measurement, so a chip has to be measured whole; two halves added up would count it
    // twice.
    double padding(int run) const { return isChip(run) ? 2 * m_options.chipPaddingX : 0; }
    double widthOf(int run, int from, int to) const {
        return m_measures[std::size_t(run)]->width(from, to) + padding(run);
    }
    double shownWidth(int run, const QString& shown) const {
        return m_metrics[std::size_t(run)].horizontalAdvance(shown) + padding(run);
    }
    QString textOfPlaced(const Placed& p) const {
        return p.shown.isNull() ? textOf(p.run).mid(p.start, p.end - p.start) : p.shown;
    }
    double lineEnd() const {
        return m_lines.back().empty() ? 0 : m_lines.back().back().x + m_lines.back().back().width;
    }
    void newLine() { m_lines.emplace_back(); }

    // Places text[start, end) of a run after what the line holds; a stretch continuing the line's last one of the
    // same run joins it, so a line draws each run once.
    void place(int run, int start, int end, const QString& shown = QString()) {
        // Line feeds at the end are never drawn. A stretch that held nothing else becomes empty
        // and is not placed; the line break itself comes from placeSegments.
        while (end > start && shown.isNull() && isLineFeed(textOf(run)[end - 1]))
            --end;
        if (end <= start && shown.isNull())
            return;
        Line& line = m_lines.back();
        if (!line.empty() && shown.isNull() && !isChip(run)) {
            Placed& last = line.back();
            if (last.run == run && last.end == start && last.shown.isNull()) {
                last.end = end;
                // Measured again from the start of the joined stretch rather than added up, so
                // spacing across the seam is what the shaped run has.
                last.width = widthOf(run, last.start, end);
                return;
            }
        }
        const double width = shown.isNull() ? widthOf(run, start, end) : shownWidth(run, shown);
        line.push_back({run, start, end, shown, lineEnd(), width, m_runs[run].chip});
    }

    // Joins the texts of the runs before looking for break positions, so a word spread over two
    // runs is not split where they meet. Runs "foo" and "bar baz" give the cuts 7 and 10, and the
    // first segment has two parts: "foo" and "bar " with its space. Each segment is then put on
    // the current line, on a new one, or broken up if it is wider than a line.
    void placeSegments() {
        struct Part {
            int run;
            int start; // in the run's text
            int end;
        };
        QString all;
        std::vector<int> runStart;
        std::set<int> cuts;
        std::vector<std::pair<int, int>> chips;
        for (const RichRun& r : m_runs) {
            runStart.push_back(int(all.size()));
            if (r.chip >= 0) {
                chips.emplace_back(int(all.size()), int(all.size() + r.text.size()));
                // Cutting at both ends makes a chip a segment of its own, even with no blank
                // beside it.
                cuts.insert(int(all.size()));
                cuts.insert(int(all.size() + r.text.size()));
            }
            all += r.text;
        }
        // One entry more than there are runs, so runStart[r + 1] is the end of run r for the last
        // run too.
        runStart.push_back(int(all.size()));
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, all);
        for (qsizetype p = finder.toNextBoundary(); p > 0; p = finder.toNextBoundary())
            cuts.insert(int(p));
        for (int i = 0; i < int(all.size()); ++i) {
            if (all[i] == QLatin1Char('\n'))
                cuts.insert(i + 1);
        }
        // Break positions inside a chip are removed, so its blanks can't split it. For "@Big plan"
        // at 4 to 13 the cut at 9 goes, while 4 and 13 stay.
        for (const auto& [from, to] : chips) {
            for (auto it = cuts.upper_bound(from); it != cuts.end() && *it < to;)
                it = cuts.erase(it);
        }
        // The end is added before 0 is removed. For an empty text both are the same value, so no
        // cuts are left and the layout is a single empty line.
        cuts.insert(int(all.size()));
        cuts.erase(0);

        // At least 1, so a width of zero or less still places text, about one character a line.
        const double width = std::max(1.0, m_options.width);
        int from = 0;
        std::size_t first = 0;
        std::vector<Part> parts;
        for (const int to : cuts) {
            parts.clear();
            for (std::size_t r = first; r < std::size_t(m_runs.size()) && runStart[r] < to; ++r) {
                const int a = std::max(from, runStart[r]);
                const int b = std::min(to, runStart[r + 1]);
                if (a < b)
                    parts.push_back({int(r), a - runStart[r], b - runStart[r]});
            }
            // Skips runs that end at or before this cut, so the next segment doesn't search them
            // again. A run that reaches past the cut stays first.
            while (first < std::size_t(m_runs.size()) && runStart[first + 1] <= to)
                ++first;
            const bool hardBreak = to > 0 && all[to - 1] == QLatin1Char('\n');
            from = to;
            if (parts.empty())
                continue;

            double full = 0;
            for (const Part& p : parts)
                full += widthOf(p.run, p.start, p.end);
            // Blanks at the end of a segment may hang over the edge and don't cause a wrap. With a
            // width of 100 and the line filled to 60, a segment of 44 with 4 of trailing blanks
            // needs 40 and stays. The line then ends at 104, so the next segment that has a width
            // of its own wraps.
            double trailing = 0;
            const Part& last = parts.back();
            if (!isChip(last.run)) {
                int trimmed = last.end;
                while (trimmed > last.start && isBreakingSpace(textOf(last.run)[trimmed - 1]))
                    --trimmed;
                trailing = widthOf(last.run, trimmed, last.end);
            }
            const double needed = full - trailing;
            // An empty line is not left for a new one, or a segment wider than the widget would
            // have a blank line above it.
            if (lineEnd() > 0 && lineEnd() + needed > width)
                newLine();
            if (needed > width - lineEnd()) {
                for (const Part& p : parts)
                    placeBroken(p.run, p.start, p.end, width);
            } else {
                for (const Part& p : parts)
                    place(p.run, p.start, p.end);
            }
            // A text ending in a line feed keeps an empty last line, which counts towards the
            // height and the line limit: "a" and a line feed make two lines.
            if (hardBreak)
                newLine();
        }
    }

    // A stretch too wide for a line of its own: a chip is elided, text is broken between characters.
    void placeBroken(int run, int start, int end, double width) {
        if (isChip(run)) {
            if (lineEnd() > 0 && lineEnd() + widthOf(run, start, end) > width)
                newLine();
            const QString text = textOf(run).mid(start, end - start);
            // The text gets what remains after the chip's padding: a width of 120 with 8 of
            // padding leaves 112.
            const QString shown = m_metrics[std::size_t(run)].elidedText(
                text, Qt::ElideRight, std::max(0.0, width - lineEnd() - padding(run)));
            place(run, start, end, shown == text ? QString() : shown);
            return;
        }
        const std::vector<int> stops = graphemeStops(textOf(run), start, end);
        std::size_t begin = 0;
        while (begin + 1 < stops.size()) {
            // Takes at least one character even if it is wider than the line, so the loop always
            // moves on. With characters 10 wide and a width of 30, seven of them make lines of 3,
            // 3 and 1.
            std::size_t stop = begin + 1;
            while (stop + 1 < stops.size() && lineEnd() + widthOf(run, stops[begin], stops[stop + 1]) <= width)
                ++stop;
            // Only true when an earlier part already fills some of the line. On the fresh line
            // lineEnd() is 0, so the same character is not sent round twice.
            if (lineEnd() > 0 && lineEnd() + widthOf(run, stops[begin], stops[stop]) > width) {
                newLine();
                continue; // measure again on the fresh line
            }
            place(run, stops[begin], stops[stop]);
            begin = stop;
            if (begin + 1 < stops.size())
                newLine();
        }
    }

    // Makes room for the ellipsis on the last line: blanks at its end go first, then the stretches
    // are kept up to the width less the ellipsis.
    void elideLastLine() {
        Line& line = m_lines.back();
        // Nothing shown before the ellipsis ends in blanks.
        while (!line.empty() && !isChip(line.back().run)) {
            Placed& last = line.back();
            while (last.end > last.start && isBreakingSpace(textOf(last.run)[last.end - 1]))
                --last.end;
            if (last.end > last.start) {
                last.width = widthOf(last.run, last.start, last.end);
                break;
            }
            line.pop_back();
        }
        if (m_runs.isEmpty())
            return;
        // The ellipsis takes font and colour from the last text stretch on the line, so it doesn't
        // look like part of a chip. A line with chips only falls back to the last chip's run, and
        // an empty line to run 0.
        m_ellipsisRun = line.empty() ? 0 : line.back().run;
        for (auto it = line.rbegin(); it != line.rend(); ++it) {
            if (!isChip(it->run)) {
                m_ellipsisRun = it->run;
                break;
            }
        }
        const double ellipsisWidth = m_metrics[std::size_t(m_ellipsisRun)].horizontalAdvance(kEllipsis);
        // With a width of 100 and an ellipsis of 8, stretches ending at 92 or before stay whole.
        // The first one past that is cut, and the break at the end of the loop drops the rest.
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
                // The chip's own ellipsis stands for the cut, so it may use the ellipsis' room too.
                const QString shown = m_metrics[std::size_t(p.run)].elidedText(
                    textOfPlaced(p), Qt::ElideRight, std::max(0.0, room + ellipsisWidth - padding(p.run)));
                if (!shown.isEmpty()) {
                    kept.push_back({p.run, p.start, p.end, shown, p.x, shownWidth(p.run, shown), p.chip});
                    chipElided = true;
                }
            } else {
                const std::vector<int> stops = graphemeStops(textOf(p.run), p.start, p.end);
                int end = p.start;
                // Finds the longest start of the stretch that fits the room, at character
                // boundaries. Blanks at the cut are then dropped so the ellipsis follows a visible
                // character, and a stretch with nothing left is not kept.
                for (std::size_t i = 1; i < stops.size() && widthOf(p.run, p.start, stops[i]) <= room; ++i)
                    end = stops[i];
                while (end > p.start && isBreakingSpace(textOf(p.run)[end - 1]))
                    --end;
                if (end > p.start)
                    kept.push_back({p.run, p.start, end, QString(), p.x, widthOf(p.run, p.start, end), p.chip});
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
        // One height serves every line, taken from the options or else from the first run's font.
        const double lineHeight = m_options.lineHeight > 0 ? m_options.lineHeight : lead.lineSpacing();
        out.height = lineHeight * out.lineCount;
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            const double top = lineHeight * double(i);
            // The first run's font also sets the baseline, so runs with other fonts sit on the
            // same one. With a line height of 20, a font height of 16 and an ascent of 12, the
            // second line has its top at 20 and its baseline at 20 + 2 + 12 = 34.
            const double baseline = top + (lineHeight - lead.height()) / 2 + lead.ascent();
            double end = 0;
            for (const Placed& p : m_lines[i]) {
                const RichRun& run = m_runs[p.run];
                const QFontMetricsF& fm = m_metrics[std::size_t(p.run)];
                RichFragment f;
                f.run = p.run;
                f.chip = p.chip;
                f.line = int(i);
                f.text = textOfPlaced(p);
                f.font = run.font;
                f.color = run.color;
                if (p.chip >= 0) {
                    f.baseline = {p.x + m_options.chipPaddingX, baseline};
                    // A chip's box follows its own font and padding, while a text box takes the
                    // full line height. This box is also what chipAt tests, so the area that
                    // reacts to the pointer is this one and not the whole line.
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
            // The end includes blanks hanging over the edge, so the widest line may be wider than
            // the width asked for.
            out.widest = std::max(out.widest, end);
        }
        return out;
    }

    const QList<RichRun>& m_runs;
    RichLayoutOptions m_options;
    std::vector<QFontMetricsF> m_metrics;
    // Held by pointer because RunMeasure contains a QTextLayout, which can't be copied or moved
    // when the vector needs to.
    std::vector<std::unique_ptr<RunMeasure>> m_measures;
    std::vector<Line> m_lines;
    int m_ellipsisRun = 0;
    bool m_ellipsisShown = true;
};

// The underline, strike-out and overline of a text fragment, as wide as the fragment, in the font's own
// positions and thickness; `endsLine` when no fragment follows it on its line.
void paintTextLines(QPainter& painter, const RichFragment& f, bool endsLine, const QPointF& baseline,
                    const QColor& color) {
    const QFontMetricsF metrics(f.font);
    // Never thinner than 1, so that the lines of small fonts stay visible.
    const double thickness = std::max(1.0, metrics.lineWidth());
    double width = f.box.width();
    if (endsLine) {
        // The blanks a line wrapped after are not part of the struck or underlined text.
        qsizetype end = f.text.size();
        while (end > 0 && isBreakingSpace(f.text[end - 1]))
            --end;
        width -= metrics.horizontalAdvance(f.text.mid(end));
    }
    if (f.font.underline())
        painter.fillRect(QRectF(baseline.x(), baseline.y() + metrics.underlinePos(), width, thickness), color);
    // The strike-out and overline positions are distances above the baseline and so are
    // subtracted; the underline's is below it and is added.
    if (f.font.strikeOut())
        painter.fillRect(QRectF(baseline.x(), baseline.y() - metrics.strikeOutPos(), width, thickness), color);
    if (f.font.overline())
        painter.fillRect(QRectF(baseline.x(), baseline.y() - metrics.overlinePos(), width, thickness), color);
}

} // namespace

// The point is in the layout's own coordinates, so an origin used for painting has to be taken off
// first. Gives -1 when no chip is hit.
int RichTextLayout::chipAt(const QPointF& point) const {
    for (const RichFragment& f : fragments) {
        if (f.chip >= 0 && f.box.contains(point))
            return f.chip;
    }
    return -1;
}

// The runs need to live only for this call, since the fragments hold their own text, font and
// colour.
RichTextLayout layoutRichText(const QList<RichRun>& runs, const RichLayoutOptions& options) {
    return Layouter(runs, options).run();
}

void paintRichText(QPainter& painter, const RichTextLayout& layout, const QPointF& origin, const QColor& defaultColor) {
    painter.save();
    for (qsizetype i = 0; i < layout.fragments.size(); ++i) {
        const RichFragment& f = layout.fragments[i];
        if (f.text.isEmpty())
            continue;
        const QColor color = f.color.isValid() ? f.color : defaultColor;
        painter.setPen(color);
        // Shaped on the first paint and kept on the fragment. Neither colour nor origin is part of
        // what is kept: the pen gives the colour and the baseline is added when drawing, so both
        // may differ from one paint to the next.
        if (!f.glyphs) {
            QTextLayout shaped(f.text, f.font);
            shaped.beginLayout();
            QTextLine line = shaped.createLine();
            line.setNumColumns(int(f.text.size()));
            line.setPosition(QPointF(0, -line.ascent())); // glyph positions relative to the baseline
            shaped.endLayout();
            QList<QGlyphRun> runs = shaped.glyphRuns();
            // A glyph run's own lines land off the text when a widget paints through the window's backing store
            // (its offset counts twice), so they are taken off the runs and drawn below.
            for (QGlyphRun& run : runs) {
                run.setUnderline(false);
                run.setStrikeOut(false);
                run.setOverline(false);
            }
            f.glyphs = std::make_shared<const QList<QGlyphRun>>(std::move(runs));
        }
        const QPointF baseline = origin + f.baseline;
        for (const QGlyphRun& run : *f.glyphs)
            painter.drawGlyphRun(baseline, run);
        // A fragment ends its line when it is the last one or the next has another line number.
        // Only then are its trailing blanks left without a line; between fragments the underline
        // has to run through.
        if (f.font.underline() || f.font.strikeOut() || f.font.overline())
            paintTextLines(painter, f, i + 1 == layout.fragments.size() || layout.fragments[i + 1].line != f.line,
                           baseline, color);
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
