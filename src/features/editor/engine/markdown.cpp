#include "features/editor/engine/markdown.h"

#include "core/log/log.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

namespace korvella {

namespace {

// The text of an attribute value: a string as it is, null as `fallback`, anything else as its JSON text.
QString valueText(const Json& value, const QString& fallback = {}) {
    if (value.is_null())
        return fallback;
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string&>());
    return QString::fromStdString(value.dump());
}

const Json& member(const Json& object, const char* key) {
    static const Json none;
    if (!object.is_object())
        return none;
    auto it = object.find(key);
    return it == object.end() ? none : *it;
}

bool isTrue(const Json& attributes, const char* key) {
    const Json& value = member(attributes, key);
    return value.is_boolean() && value.get<bool>();
}

// A whole number held as an integer or an integral float; nothing otherwise.
std::optional<qint64> wholeNumber(const Json& value) {
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9e15)
            return qint64(d);
    }
    return std::nullopt;
}

// ---- export ----

// ASCII punctuation, the characters a backslash can escape.
bool isAsciiPunctuation(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) || (u >= 0x7B && u <= 0x7E);
}

// How a character beside an emphasis delimiter counts: white space, punctuation or neither ("a word character").
bool isFlankingSpace(QChar c) {
    return c.isSpace();
}
bool isFlankingPunctuation(QChar c) {
    return isAsciiPunctuation(c) || c.isPunct() || c.isSymbol();
}
bool isWordCharacter(QChar c) {
    return !isFlankingSpace(c) && !isFlankingPunctuation(c);
}

QString numericEntity(char32_t codePoint) {
    return QLatin1String("&#") + QString::number(quint32(codePoint)) + QLatin1Char(';');
}

// A line keeps its white space at both ends: the first and last white space character become character references.
void keepEdgeSpace(QString& line) {
    // Not only spaces and tabs: a trimmed export (a task's description) loses any white space at its ends.
    if (!line.isEmpty() && line.back().isSpace()) {
        const char16_t last = line.back().unicode();
        line.chop(1);
        line += numericEntity(last);
    }
    if (!line.isEmpty() && line.front().isSpace())
        line.replace(0, 1, numericEntity(line.front().unicode()));
}

// The code point that begins `text` as a numeric character reference, and how many UTF-16 units it took.
std::pair<QString, qsizetype> leadingCodePointEntity(QStringView text) {
    if (text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return {numericEntity(QChar::surrogateToUcs4(text[0], text[1])), 2};
    return {numericEntity(text[0].unicode()), 1};
}

// Plain text escaped so that it reads back as the same characters and nothing more: what could open or close
// inline markup always, what could start a block only where it begins a line.
void appendEscaped(QString& out, QStringView text, bool lineStart, bool heading) {
    const qsizetype size = text.size();
    // Most text holds none of the signs: it is written as it is.
    static constexpr auto special = [] {
        std::array<bool, 128> table{};
        for (char c : std::string_view("\\*`[]<~|_&#!\r"))
            table[std::size_t(c)] = true;
        return table;
    }();
    const char16_t* chars = text.utf16();
    qsizetype plain = 0;
    if (!lineStart || (size > 0 && chars[0] >= 0x80) ||
        (size > 0 && ((chars[0] >= 'a' && chars[0] <= 'z') || (chars[0] >= 'A' && chars[0] <= 'Z')))) {
        while (plain < size && (chars[plain] >= 0x80 || !special[chars[plain]]))
            ++plain;
    }
    if (plain == size) {
        out += text;
        return;
    }
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (lineStart && i == 0) {
            if (u == '#' || u == '>') {
                out += QLatin1Char('\\');
                out += c;
                continue;
            }
            if (u == '-' || u == '+' || u == '=') {
                bool onlyMarks = true;
                for (qsizetype j = 1; j < size && onlyMarks; ++j)
                    onlyMarks = text[j] == c || text[j] == QLatin1Char(' ') || text[j] == QLatin1Char('\t');
                const QChar next = size > 1 ? text[1] : QChar();
                if (onlyMarks || next == QLatin1Char(' ') || next == QLatin1Char('\t')) {
                    out += QLatin1Char('\\');
                    out += c;
                    continue;
                }
            }
            if (u >= '0' && u <= '9') {
                qsizetype j = 0;
                while (j < size && j < 10 && text[j].unicode() >= '0' && text[j].unicode() <= '9')
                    ++j;
                if (j < size && j <= 9 && (text[j] == QLatin1Char('.') || text[j] == QLatin1Char(')'))) {
                    out += text.mid(0, j);
                    out += QLatin1Char('\\');
                    out += text[j];
                    i = j;
                    continue;
                }
            }
        }
        switch (u) {
        case '\\':
            // Before punctuation or at the end of the text (where markup or a line break may follow) a backslash
            // would escape; elsewhere it stands for itself.
            if (i + 1 == size || isAsciiPunctuation(text[i + 1]))
                out += QLatin1Char('\\');
            out += c;
            break;
        case '*':
        case '`':
        case '[':
        case ']':
        case '<':
        case '~':
        case '|':
            out += QLatin1Char('\\');
            out += c;
            break;
        case '!':
            // A link may follow: "![" would make it an image.
            if (i + 1 == size)
                out += QLatin1Char('\\');
            out += c;
            break;
        case '_':
            // Between two word characters an underscore can neither open nor close emphasis.
            if (i == 0 || i + 1 == size || !isWordCharacter(text[i - 1]) || !isWordCharacter(text[i + 1]))
                out += QLatin1Char('\\');
            out += c;
            break;
        case '&':
            if (i + 1 < size && (text[i + 1].isLetterOrNumber() || text[i + 1] == QLatin1Char('#')))
                out += QLatin1Char('\\');
            out += c;
            break;
        case '#':
            // In a heading a closing sequence would be dropped.
            if (heading)
                out += QLatin1Char('\\');
            out += c;
            break;
        case '\r':
            out += numericEntity(u);
            break;
        default:
            out += c;
            break;
        }
    }
}

// A link or image destination that reads back as `url`.
QString linkDestination(const QString& url) {
    // Most targets hold nothing to escape.
    bool plain = true;
    for (QChar c : url) {
        const char16_t u = c.unicode();
        if (u <= 0x20 || u == '<' || u == '>' || u == '`' || u == '(' || u == ')' || u == '\\' || u == '&') {
            plain = false;
            break;
        }
    }
    if (plain)
        return url;
    bool angle = false;
    for (QChar c : url)
        angle = angle || c.unicode() <= 0x20 || c == QLatin1Char('<') || c == QLatin1Char('>');
    QString out;
    if (angle)
        out += QLatin1Char('<');
    for (qsizetype i = 0; i < url.size(); ++i) {
        const QChar c = url[i];
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            out += QLatin1String("%0A");
            continue;
        }
        // A backtick would open a code span, which binds before the link does.
        const bool escape = c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('`') ||
                            (!angle && (c == QLatin1Char('(') || c == QLatin1Char(')'))) ||
                            (c == QLatin1Char('\\') && (i + 1 == url.size() || isAsciiPunctuation(url[i + 1]))) ||
                            (c == QLatin1Char('&') && i + 1 < url.size() &&
                             (url[i + 1].isLetterOrNumber() || url[i + 1] == QLatin1Char('#')));
        if (escape)
            out += QLatin1Char('\\');
        out += c;
    }
    if (angle)
        out += QLatin1Char('>');
    return out;
}

// Inline code: a backtick run the text does not hold, padded when the text would lose an edge.
QString codeSpan(const QString& text) {
    std::vector<bool> used(8, false);
    qsizetype run = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] == QLatin1Char('`')) {
            ++run;
            continue;
        }
        if (run > 0) {
            if (std::size_t(run) >= used.size())
                used.resize(std::size_t(run) + 1, false);
            used[std::size_t(run)] = true;
        }
        run = 0;
    }
    std::size_t fence = 1;
    while (fence < used.size() && used[fence])
        ++fence;
    const QString ticks(qsizetype(fence), QLatin1Char('`'));
    bool allSpaces = true;
    for (QChar c : text)
        allSpaces = allSpaces && c == QLatin1Char(' ');
    const bool pad = text.startsWith(QLatin1Char('`')) || text.endsWith(QLatin1Char('`')) ||
                     (!allSpaces && text.startsWith(QLatin1Char(' ')) && text.endsWith(QLatin1Char(' ')));
    return pad ? ticks + QLatin1Char(' ') + text + QLatin1Char(' ') + ticks : ticks + text + ticks;
}

// Embeds written whole, in their link (mention, tag) or "!" (priority) form; false when the run holds none as an
// object.
bool encodeEmbed(QString& out, const Json& attributes) {
    if (const Json& mention = member(attributes, "mention"); mention.is_object()) {
        out += QLatin1String("[@");
        appendEscaped(out, valueText(member(mention, "name"), QStringLiteral("unknown")), false, false);
        out += QLatin1String("](") +
               linkDestination(valueText(member(mention, "type"), QStringLiteral("person")) + QLatin1Char(':') +
                               valueText(member(mention, "id"))) +
               QLatin1Char(')');
        return true;
    }
    if (const Json& tag = member(attributes, "tag"); tag.is_object()) {
        out += QLatin1String("[#");
        appendEscaped(out, valueText(member(tag, "name"), QStringLiteral("unknown")), false, false);
        out += QLatin1String("](") + linkDestination(QLatin1String("tag:") + valueText(member(tag, "id"))) +
               QLatin1Char(')');
        return true;
    }
    if (const Json& priority = member(attributes, "priority"); priority.is_object()) {
        out += QLatin1Char('!');
        appendEscaped(out, valueText(member(priority, "priority"), QStringLiteral("none")), false, false);
        return true;
    }
    return false;
}

enum class InlineMark { bold, italic, strike, underline };

struct RunMarks {
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool underline = false;
    bool has(InlineMark mark) const {
        switch (mark) {
        case InlineMark::bold:
            return bold;
        case InlineMark::italic:
            return italic;
        case InlineMark::strike:
            return strike;
        case InlineMark::underline:
            return underline;
        }
        return false;
    }
};

struct InlineScope {
    bool embedsWhole = true; // mentions, tags and priorities written in their link or "!" form
    bool heading = false;
    bool inTable = false;
};

// The runs of one block as CommonMark lines (a "\n" in the text starts the next line; the caller joins them with
// hard breaks). Bold, italic, strike-through and underline stay open across runs that share them, so a delimiter
// never stands between two of its own runs; white space at a run's edge is written outside its delimiters; a
// delimiter that touches punctuation inside and a word character outside gets that character as a character
// reference, so it still opens or closes.
class InlineWriter {
public:
    InlineWriter(const std::vector<TextRun>& runs, InlineScope scope)
        : m_runs(runs)
        , m_scope(scope) {
        m_forms.reserve(runs.size());
        for (const TextRun& run : runs)
            m_forms.push_back(run.attributes.empty() ? RunForm{} : formOf(run));
    }

    QStringList lines() {
        for (m_index = 0; m_index < m_runs.size(); ++m_index)
            writeRun(m_runs[m_index]);
        closeTo({});
        flushSpace();
        endLine();
        return m_lines;
    }

private:
    struct OpenMark {
        InlineMark mark;
        QString closer;
    };

    // What one run's attributes ask for, read in one pass over them.
    struct RunForm {
        RunMarks marks;
        bool embed = false;
        bool code = false;
        const Json* href = nullptr;
        const Json* formula = nullptr;
    };

    RunForm formOf(const TextRun& run) const {
        RunForm form;
        const Json& a = run.attributes;
        if (!a.is_object())
            return form;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const std::string& key = it.key();
            const Json& value = *it;
            const bool on = value.is_boolean() && value.get<bool>();
            if (key == "bold")
                form.marks.bold = on;
            else if (key == "italic")
                form.marks.italic = on;
            else if (key == "strikethrough")
                form.marks.strike = on;
            else if (key == "underline")
                form.marks.underline = on;
            else if (key == "code")
                form.code = on;
            else if (key == "href" && value.is_string())
                form.href = &value;
            else if (key == "formula" && value.is_string() && !value.get_ref<const std::string&>().empty())
                form.formula = &value;
            else if ((key == "mention" || key == "tag" || key == "priority") && value.is_object())
                form.embed = m_scope.embedsWhole;
        }
        if (form.embed)
            form.marks = {};
        return form;
    }

    void writeRun(const TextRun& run) {
        const Json& a = run.attributes;
        if (a.empty()) {
            writeText({}, run.text, false, std::nullopt, false);
            return;
        }
        const RunForm& form = m_forms[m_index];
        if (form.embed) {
            QString whole;
            encodeEmbed(whole, a);
            writeAtom({}, whole);
            return;
        }
        writeText(form.marks, form.formula ? valueText(*form.formula) : run.text, form.code,
                  form.href ? std::optional<QString>(valueText(*form.href)) : std::nullopt, form.formula != nullptr);
    }

    void writeText(const RunMarks& marks, const QString& text, bool code, const std::optional<QString>& href,
                   bool formula) {
        qsizetype start = 0;
        for (;;) {
            const qsizetype newline = text.indexOf(QLatin1Char('\n'), start);
            const QStringView piece = QStringView(text).mid(start, (newline < 0 ? text.size() : newline) - start);
            if (!piece.isEmpty())
                writePiece(marks, piece, code, href, formula);
            if (newline < 0)
                break;
            flushSpace();
            endLine();
            start = newline + 1;
        }
    }

    void writePiece(const RunMarks& marks, QStringView piece, bool code, const std::optional<QString>& href,
                    bool formula) {
        QString atom;
        if (code || href || formula) {
            // Written whole: their edges are their own delimiters.
            QString inner;
            if (code) {
                QString content = piece.toString();
                if (m_scope.inTable)
                    content.replace(QLatin1Char('|'), QLatin1String("\\|"));
                inner = codeSpan(content);
            } else {
                appendEscaped(inner, piece, atLineStart(), m_scope.heading);
            }
            if (formula)
                inner = QLatin1Char('$') + inner + QLatin1Char('$');
            atom = href ? QLatin1Char('[') + inner + QLatin1String("](") + linkDestination(*href) + QLatin1Char(')')
                        : inner;
            writeAtom(marks, atom);
            return;
        }
        qsizetype from = 0;
        qsizetype to = piece.size();
        while (from < to && piece[from].isSpace())
            ++from;
        while (to > from && piece[to - 1].isSpace())
            --to;
        if (from == to) {
            // Only white space: it takes the marks around it.
            m_space += piece;
            return;
        }
        m_space += piece.mid(0, from);
        QString escaped;
        appendEscaped(escaped, piece.mid(from, to - from), atLineStart() && m_space.isEmpty(), m_scope.heading);
        writeAtom(marks, escaped);
        m_space += piece.mid(to);
    }

    bool atLineStart() const { return m_line.isEmpty(); }

    // Writes `text` (already markdown) with exactly `marks` open around it.
    void writeAtom(const RunMarks& marks, const QString& text) {
        closeTo(marks);
        flushSpace();
        open(marks, text);
        if (m_closedAfterPunctuation && !text.isEmpty() && isWordCharacter(text[0])) {
            const auto [entity, length] = leadingCodePointEntity(text);
            m_line += entity;
            m_line += QStringView(text).mid(length);
        } else {
            m_line += text;
        }
        m_closedAfterPunctuation = false;
    }

    void closeTo(const RunMarks& marks) {
        std::size_t keep = 0;
        while (keep < m_open.size() && marks.has(m_open[keep].mark))
            ++keep;
        // Italic opened together with bold ("***") closes with it.
        while (keep > 0 && keep < m_open.size() && m_open[keep].closer.isEmpty())
            --keep;
        if (keep == m_open.size())
            return;
        while (m_open.size() > keep) {
            m_line += m_open.back().closer;
            m_open.pop_back();
        }
        m_closedAfterPunctuation = lastDelimiterFollowsPunctuation();
    }

    // The delimiter run that ends the line closes only before white space or punctuation when punctuation stands
    // right before it.
    bool lastDelimiterFollowsPunctuation() const {
        if (m_line.isEmpty())
            return false;
        const QChar mark = m_line.back();
        if (mark != QLatin1Char('*') && mark != QLatin1Char('_') && mark != QLatin1Char('~'))
            return false;
        qsizetype start = m_line.size() - 1;
        while (start > 0 && m_line[start - 1] == mark)
            --start;
        return start > 0 && isFlankingPunctuation(m_line[start - 1]);
    }

    // The run after the last one that carries `mark` from the current run on.
    std::size_t spanEnd(InlineMark mark) const {
        std::size_t end = m_index + 1;
        while (end < m_runs.size() && m_forms[end].marks.has(mark))
            ++end;
        return end;
    }

    void open(const RunMarks& marks, const QString& next) {
        // The mark that lasts longer opens first, so each closes before the ones around it (LIFO).
        std::array<InlineMark, 4> order{InlineMark::underline, InlineMark::bold, InlineMark::italic,
                                        InlineMark::strike};
        std::array<std::size_t, 4> ends{};
        bool opening = false;
        for (std::size_t i = 0; i < order.size(); ++i) {
            ends[i] = marks.has(order[i]) && !isOpen(order[i]) ? spanEnd(order[i]) : 0;
            opening = opening || ends[i] > 0;
        }
        if (!opening)
            return;
        // Four at most: a stable insertion sort, longest span first.
        std::array<std::size_t, 4> byEnd{0, 1, 2, 3};
        for (std::size_t i = 1; i < byEnd.size(); ++i)
            for (std::size_t j = i; j > 0 && ends[byEnd[j]] > ends[byEnd[j - 1]]; --j)
                std::swap(byEnd[j], byEnd[j - 1]);
        QString openers;
        // Bold and italic that open and close together are one "***".
        const bool boldItalic = marks.bold && marks.italic && !isOpen(InlineMark::bold) &&
                                !isOpen(InlineMark::italic) && ends[1] == ends[2];
        for (std::size_t index : byEnd) {
            const InlineMark mark = order[index];
            if (!marks.has(mark) || isOpen(mark))
                continue;
            QString opener;
            QString closer;
            switch (mark) {
            case InlineMark::underline:
                opener = QStringLiteral("<u>");
                closer = QStringLiteral("</u>");
                break;
            case InlineMark::bold:
                opener = closer = boldItalic ? QStringLiteral("***") : QStringLiteral("**");
                break;
            case InlineMark::italic:
                if (boldItalic) {
                    m_open.push_back({mark, QString()});
                    continue;
                }
                opener = closer = italicDelimiter(openers);
                break;
            case InlineMark::strike:
                opener = closer = QStringLiteral("~~");
                break;
            }
            openers += opener;
            m_open.push_back({mark, closer});
        }
        if (openers.isEmpty())
            return;
        // The first delimiter run opens after a word character only when no punctuation follows it.
        const QString after = openers + next.left(1);
        qsizetype run = 0;
        if (after[0] == QLatin1Char('*') || after[0] == QLatin1Char('_') || after[0] == QLatin1Char('~')) {
            while (run < after.size() && after[run] == after[0])
                ++run;
        }
        if (run > 0 && run < after.size() && isFlankingPunctuation(after[run]) && !m_line.isEmpty() &&
            isWordCharacter(m_line.back()) && !m_line.back().isSurrogate()) {
            const char16_t last = m_line.back().unicode();
            m_line.chop(1);
            m_line += numericEntity(last);
        }
        m_line += openers;
        m_closedAfterPunctuation = false;
    }

    bool isOpen(InlineMark mark) const {
        return std::any_of(m_open.begin(), m_open.end(), [mark](const OpenMark& m) { return m.mark == mark; });
    }

    // "_" unless a word character stands right outside the span, where only "*" works.
    QString italicDelimiter(const QString& openersSoFar) const {
        if (openersSoFar.isEmpty() && !m_line.isEmpty() && isWordCharacter(m_line.back()))
            return QStringLiteral("*");
        for (std::size_t i = m_index + 1; i < m_runs.size(); ++i) {
            if (m_forms[i].marks.italic)
                continue;
            const QString& text = m_runs[i].text;
            return !text.isEmpty() && isWordCharacter(text[0]) ? QStringLiteral("*") : QStringLiteral("_");
        }
        return QStringLiteral("_");
    }

    void flushSpace() {
        if (m_space.isEmpty())
            return;
        m_line += m_space;
        m_space.clear();
        m_closedAfterPunctuation = false;
    }

    void endLine() {
        keepEdgeSpace(m_line);
        m_lines.push_back(std::exchange(m_line, {}));
        m_closedAfterPunctuation = false;
    }

    const std::vector<TextRun>& m_runs;
    std::vector<RunForm> m_forms;
    InlineScope m_scope;
    std::size_t m_index = 0;
    std::vector<OpenMark> m_open;
    QString m_line;
    QString m_space; // white space waiting for the next delimiters to be written
    bool m_closedAfterPunctuation = false;
    QStringList m_lines;
};

bool isListItem(const BlockNode& block) {
    return block.type == QLatin1String(BlockType::bulletedList) ||
           block.type == QLatin1String(BlockType::numberedList) || block.type == QLatin1String(BlockType::todoList);
}

bool hasNumber(const BlockNode& block) {
    return wholeNumber(block.attribute("number")).has_value();
}

struct ExportScope {
    bool application = true; // callouts are written
    bool inTable = false;    // blocks are joined with nothing, lines with a space
};

QStringList inlineLines(const BlockNode& block, InlineScope scope) {
    static const std::vector<TextRun> none;
    const std::vector<TextRun>& stored = block.delta ? block.delta->runs() : none;
    if (stored.size() == 1 && stored.front().attributes.empty() && !stored.front().text.contains(QLatin1Char('\n'))) {
        // One plain line, the common case.
        QString line;
        appendEscaped(line, stored.front().text, true, scope.heading);
        keepEdgeSpace(line);
        return {line};
    }
    bool neighboursDiffer = true;
    for (std::size_t i = 1; i < stored.size() && neighboursDiffer; ++i)
        neighboursDiffer = stored[i].attributes != stored[i - 1].attributes;
    if (neighboursDiffer)
        return InlineWriter(stored, scope).lines();
    // Neighbours with equal attributes are joined, as the import will read them.
    std::vector<TextRun> runs;
    runs.reserve(stored.size());
    for (const TextRun& run : stored) {
        if (!runs.empty() && runs.back().attributes == run.attributes)
            runs.back().text += run.text;
        else
            runs.push_back(run);
    }
    return InlineWriter(runs, scope).lines();
}

// Lines joined by hard breaks, each after `first` or `more`. An empty line of several reads back from "&nbsp;"
// alone, which the import takes for nothing (a hard break cannot end a block).
QString joinedLines(const QStringList& lines, const QString& first, const QString& more) {
    QString out = first;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += QLatin1String("\\\n") + more;
        out += lines[i].isEmpty() && lines.size() > 1 ? QStringLiteral("&nbsp;") : lines[i];
    }
    return out;
}

// Every non-empty line gets `indent` in front.
void appendIndented(QString& out, const QString& nested, const QString& indent) {
    qsizetype start = 0;
    while (start < nested.size()) {
        const qsizetype newline = nested.indexOf(QLatin1Char('\n'), start);
        const qsizetype end = newline < 0 ? nested.size() : newline;
        if (end > start) {
            out += indent;
            out += QStringView(nested).mid(start, end - start);
        }
        if (newline < 0)
            break;
        out += QLatin1Char('\n');
        start = newline + 1;
    }
}

QString convertLevel(const std::vector<BlockNode>& blocks, ExportScope scope, bool wholeDocument = false);

// Blocks at one level in writing order: CommonMark cannot nest blocks under a paragraph or a quote, so their
// children follow them at the same level.
void flattenLevel(const std::vector<BlockNode>& blocks, std::vector<const BlockNode*>& out) {
    for (const BlockNode& block : blocks) {
        out.push_back(&block);
        if (block.type == QLatin1String(BlockType::paragraph) || block.type == QLatin1String(BlockType::quote))
            flattenLevel(block.children, out);
    }
}

std::optional<QString> blockMarkdown(const BlockNode& block, ExportScope scope, QChar numberDelimiter);

QString tableMarkdown(const BlockNode& table) {
    std::map<std::pair<qint64, qint64>, const BlockNode*> cells;
    qint64 lastRow = -1;
    qint64 lastColumn = -1;
    for (const auto& child : table.children) {
        if (child.type != QLatin1String(BlockType::tableCell))
            continue;
        const auto column = wholeNumber(child.attribute("colPosition"));
        const auto row = wholeNumber(child.attribute("rowPosition"));
        if (!column || !row || *column < 0 || *row < 0)
            continue;
        cells.emplace(std::pair{*row, *column}, &child);
        lastRow = std::max(lastRow, *row);
        lastColumn = std::max(lastColumn, *column);
    }
    // Sizes beyond the last cell would only add empty positions; a corrupt size must not make millions of them.
    const qint64 rows = std::min(wholeNumber(table.attribute("rowsLen")).value_or(0), lastRow + 1);
    const qint64 columns = std::min(wholeNumber(table.attribute("colsLen")).value_or(0), lastColumn + 1);
    QString out;
    if (rows <= 0 || columns <= 0)
        return out;
    for (qint64 row = 0; row < rows; ++row) {
        if (row > 0)
            out += QLatin1Char('\n');
        for (qint64 column = 0; column < columns; ++column) {
            QString text;
            if (auto it = cells.find({row, column}); it != cells.end()) {
                const std::vector<BlockNode>& inside = it->second->children;
                const std::vector<TextRun>* runs =
                    inside.size() == 1 && inside.front().delta ? &inside.front().delta->runs() : nullptr;
                if (runs && runs->size() == 1 && runs->front().attributes.empty() &&
                    !runs->front().text.contains(QLatin1Char('\n')) &&
                    inside.front().type == QLatin1String(BlockType::paragraph)) {
                    // One plain line, the common cell.
                    appendEscaped(text, runs->front().text, false, false);
                    keepEdgeSpace(text);
                } else if (inside.size() == 1 && inside.front().type == QLatin1String(BlockType::paragraph))
                    text = blockMarkdown(inside.front(), {.application = false, .inTable = true}, QLatin1Char('.'))
                               .value_or(QString());
                else
                    text = convertLevel(inside, {.application = false, .inTable = true});
            }
            out += QLatin1Char('|');
            out += text.isEmpty() ? QStringLiteral(" ") : text;
        }
        out += QLatin1Char('|');
        if (row == 0) {
            out += QLatin1Char('\n');
            for (qint64 column = 0; column < columns; ++column)
                out += QLatin1String("|-");
            out += QLatin1Char('|');
        }
    }
    return out;
}

QString codeMarkdown(const BlockNode& block) {
    const QString language = valueText(block.attribute("language"));
    const QString code = block.delta ? block.delta->plainText() : QString();
    // A backtick in the info string would end it: such a fence is made of tildes.
    const QChar mark = language.contains(QLatin1Char('`')) ? QLatin1Char('~') : QLatin1Char('`');
    qsizetype longest = 0;
    qsizetype run = 0;
    for (QChar c : code) {
        run = c == mark ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    const QString fence(std::max<qsizetype>(3, longest + 1), mark);
    QString info = language;
    info.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return fence + info + QLatin1Char('\n') + code + QLatin1Char('\n') + fence;
}

// The first line of a quote loses a leading emoji to a character reference: the import takes "> emoji text" for
// a callout.
QString quoteFirstLine(QString line) {
    if (markdownLeadingEmojiLength(line) > 0) {
        const auto [entity, length] = leadingCodePointEntity(line);
        line.replace(0, length, entity);
    }
    return line;
}

// One block without a line break at its end; nothing for a block that is not written.
std::optional<QString> blockMarkdown(const BlockNode& block, ExportScope scope, QChar numberDelimiter) {
    const QString& type = block.type;
    if (type.isEmpty())
        return std::nullopt;
    const InlineScope inlineScope{.embedsWhole = true, .heading = false, .inTable = scope.inTable};
    if (type == QLatin1String(BlockType::paragraph)) {
        const QStringList lines = inlineLines(block, inlineScope);
        if (scope.inTable)
            return lines.join(QLatin1Char(' '));
        if (lines.size() == 1 && lines.front().isEmpty())
            return QStringLiteral("&nbsp;");
        return joinedLines(lines, {}, {});
    }
    if (scope.inTable && type != QLatin1String(BlockType::callout)) {
        // A cell holds one line: other blocks give their text alone.
        if (block.delta)
            return inlineLines(block, inlineScope).join(QLatin1Char(' '));
        return std::nullopt;
    }
    if (type == QLatin1String(BlockType::callout)) {
        if (!scope.application)
            return std::nullopt;
        const Json& icon = block.attribute("icon");
        QStringList lines = inlineLines(block, inlineScope);
        const QString first = QLatin1String("> ") + (icon.is_string() ? valueText(icon) : QStringLiteral("\U0001F4A1"));
        if (lines.size() == 1 && lines.front().isEmpty())
            return first;
        return joinedLines(lines, first + QLatin1Char(' '), QStringLiteral("> "));
    }
    if (type == QLatin1String(BlockType::quote)) {
        QStringList lines = inlineLines(block, inlineScope);
        lines.front() = quoteFirstLine(lines.front());
        if (lines.size() == 1 && lines.front().isEmpty())
            return QStringLiteral(">");
        return joinedLines(lines, QStringLiteral("> "), QStringLiteral("> "));
    }
    if (isListItem(block)) {
        QString marker;
        if (type == QLatin1String(BlockType::bulletedList))
            marker = QStringLiteral("* ");
        else if (type == QLatin1String(BlockType::todoList))
            marker = isTrue(block.data, "checked") ? QStringLiteral("- [x] ") : QStringLiteral("- [ ] ");
        else
            marker = QString::number(wholeNumber(block.attribute("number")).value_or(1)) + numberDelimiter +
                     QLatin1Char(' ');
        // Continuation lines and nested blocks start where the item's content does.
        const QString indent(type == QLatin1String(BlockType::numberedList) ? marker.size() : 2, QLatin1Char(' '));
        // An empty item keeps the space after its marker: the import's line pass knows a bare marker by it.
        QString out = joinedLines(inlineLines(block, inlineScope), marker, indent);
        if (!block.children.empty()) {
            const QString nested = convertLevel(block.children, scope);
            if (!nested.isEmpty()) {
                // Only a list that CommonMark lets interrupt a paragraph may follow the item's text directly; an
                // item without text must have its blocks right under its marker, a blank line would end it.
                const BlockNode& first = block.children.front();
                const bool textless = !block.delta || block.delta->isEmpty();
                const bool tight = textless || (isListItem(first) && first.delta && !first.delta->isEmpty() &&
                                                (first.type != QLatin1String(BlockType::numberedList) ||
                                                 wholeNumber(first.attribute("number")).value_or(1) == 1));
                out += tight ? QStringLiteral("\n") : QStringLiteral("\n\n");
                appendIndented(out, nested, indent);
            }
        }
        return out;
    }
    if (type == QLatin1String(BlockType::code))
        return codeMarkdown(block);
    if (type == QLatin1String(BlockType::heading)) {
        // Markdown has six levels; a stored level outside them is written as the nearest one.
        const qint64 level = std::clamp<qint64>(wholeNumber(block.attribute("level")).value_or(1), 1, 6);
        const QString marks(int(level), QLatin1Char('#'));
        const QString text = inlineLines(block, {.embedsWhole = true, .heading = true}).join(QLatin1Char(' '));
        return text.isEmpty() ? marks : marks + QLatin1Char(' ') + text;
    }
    if (type == QLatin1String(BlockType::image))
        return QLatin1String("![](") + linkDestination(stripImageUrlToken(valueText(block.attribute("url")))) +
               QLatin1Char(')');
    if (type == QLatin1String(BlockType::divider))
        return QStringLiteral("---");
    if (type == QLatin1String(BlockType::table)) {
        QString table = tableMarkdown(block);
        if (table.isEmpty())
            return std::nullopt;
        return table;
    }
    return std::nullopt;
}

// Items of one kind in a row form one list and are written without a blank line; every other pair of blocks has
// one, so no block runs into the one before it.
bool continuesList(const BlockNode& previous, const BlockNode& next) {
    return isListItem(previous) && previous.type == next.type;
}

bool isEmptyParagraph(const BlockNode* block) {
    return block->type == QLatin1String(BlockType::paragraph) && (!block->delta || block->delta->isEmpty());
}

QString convertLevel(const std::vector<BlockNode>& blocks, ExportScope scope, bool wholeDocument) {
    std::vector<const BlockNode*> order;
    order.reserve(blocks.size());
    if (scope.inTable) {
        for (const BlockNode& block : blocks)
            order.push_back(&block);
    } else {
        flattenLevel(blocks, order);
    }
    if (wholeDocument) {
        // Empty lines above and below the text are no content: a blank editor exports nothing, as a trimmed
        // export always had it.
        while (!order.empty() && isEmptyParagraph(order.back()))
            order.pop_back();
        const auto first =
            std::find_if(order.begin(), order.end(), [](const BlockNode* b) { return !isEmptyParagraph(b); });
        order.erase(order.begin(), first);
    }
    QString out;
    const BlockNode* previous = nullptr;
    QChar delimiter = QLatin1Char('.');
    for (const BlockNode* block : order) {
        const bool numbered = block->type == QLatin1String(BlockType::numberedList);
        if (numbered && previous && previous->type == block->type) {
            // A numbered item with a start number of its own begins a new list: the other delimiter ends the one
            // before it.
            if (hasNumber(*block))
                delimiter = delimiter == QLatin1Char('.') ? QLatin1Char(')') : QLatin1Char('.');
        } else {
            delimiter = QLatin1Char('.');
        }
        std::optional<QString> markdown = blockMarkdown(*block, scope, delimiter);
        if (!markdown)
            continue;
        if (previous && !scope.inTable)
            out += continuesList(*previous, *block) ? QStringLiteral("\n") : QStringLiteral("\n\n");
        out += *markdown;
        previous = block;
    }
    return out;
}
} // namespace

QString documentToMarkdown(const BlockDocument& document) {
    QString out = convertLevel(document.blocks(), {}, true);
    if (!out.isEmpty())
        out += QLatin1Char('\n');
    return out;
}

QString markdownHeadingText(const QString& text) {
    QString line;
    QString flat = text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    appendEscaped(line, flat, true, true);
    keepEdgeSpace(line);
    return line;
}

BlockDocument documentFromMarkdownOrPlainText(const QString& text) {
    try {
        BlockDocument document = markdownToDocument(text);
        if (!document.blocks().empty())
            return document;
    } catch (...) {
        logLine(QStringLiteral("_documentFromMarkdownOrPlainText: markdown parse failed: ") +
                errorText(std::current_exception()));
    }
    BlockDocument document;
    for (const QString& piece : text.split(QLatin1Char('\n'))) {
        Delta line;
        line.append(piece);
        document.blocks().push_back(BlockNode::textBlock(QString::fromLatin1(BlockType::paragraph), std::move(line)));
    }
    return document;
}

} // namespace korvella
