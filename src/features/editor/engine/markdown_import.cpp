// Markdown import. md4c parses CommonMark with the table, strikethrough and task-list extensions; its events are
// mapped onto the stored block types. Where this reading departs from CommonMark, on purpose, so that what
// documentToMarkdown writes reads back as the blocks it came from:
// - Every line is a block of its own: a soft line break, or a hard one of trailing spaces, inside a paragraph,
//   heading or quote starts a new block of the same kind (earlier exports wrote one line per block, unescaped). A
//   backslash line break is a line break inside the block's text (the export's form for one), and a line whose
//   only content is "&nbsp;" is an empty line (so "&nbsp;" alone is an empty paragraph). Inside a list item the first
//   line is the item's text and every further line or paragraph becomes a paragraph nested in it. Empty lines give
//   nothing.
// - A line of three or more "-" directly under a text line is a divider, not a setext heading underline.
// - Table delimiter cells of one or two dashes ("|-|", as the export writes them) count; a table header directly
//   under a text line still starts a table; a table ends at the first line without a "|" (GFM would take that
//   line as a row); "\|" inside inline code in a cell is a pipe, as in the cell's other text.
// - A numbered item that does not start at 1 may start directly under a text line (a list nested in an item).
// - Indented code blocks and HTML blocks are off: indentation means nesting, and HTML lines stay text.
// - Inline "<u>" and "</u>" are underline ("_" stays italic, as the export writes it); other inline HTML stays
//   literal text. Named character references outside a common set stay literal.
// - An image alone on a paragraph line is an image block (its url without an access token, centred); an image
//   anywhere else stays text, in its markdown form.
// - A quote line that begins with an emoji and a space is a callout with that icon (the export's callout form);
//   one that begins with a character reference never is (the export's form for a quote starting with an emoji).
// - Only the first item of a numbered list that does not start at 1 gets "number": the export writes "1. " for
//   every item without one, and a list keeps counting from its first number.
// - Block nesting stops at 8 levels: deeper list items and their contents join the eighth level.
// - Container marks (quote and list markers) reaching past the 64th column of a line are brought within it before
//   md4c reads the text: the line's innermost mark and its text stay, marks that no longer fit go. md4c would
//   otherwise take time that grows with nesting times lines (see the nesting cap below).
// The line pre-pass skips fenced code, which it finds by looking through quote and list markers; it is a line
// scan, not a parse, so a fence inside a construct it does not know may be missed.

#include "features/editor/engine/markdown.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>
#include <exception>
#include <md4c.h>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvella {

namespace {

constexpr unsigned markdownImportFlags =
    MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS | MD_FLAG_NOINDENTEDCODEBLOCKS | MD_FLAG_NOHTMLBLOCKS;
constexpr std::size_t maxBlockDepth = 8;

// ---- the line pre-pass ----

bool isLineSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

bool isBlankLine(std::string_view line) {
    return std::all_of(line.begin(), line.end(), isLineSpace);
}

// Leading white space and quote markers: what a line inserted before this one keeps so it stays in the same quote.
std::string_view containerPrefix(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && (isLineSpace(line[i]) || line[i] == '>'))
        ++i;
    return line.substr(0, i);
}

// The line without leading white space, quote markers and list markers.
std::string_view withoutMarkers(std::string_view line) {
    std::size_t i = 0;
    for (;;) {
        while (i < line.size() && (isLineSpace(line[i]) || line[i] == '>'))
            ++i;
        if (i + 1 < line.size() && (line[i] == '-' || line[i] == '*' || line[i] == '+') &&
            (line[i + 1] == ' ' || line[i + 1] == '\t')) {
            i += 2;
            continue;
        }
        std::size_t j = i;
        while (j < line.size() && j - i < 9 && line[j] >= '0' && line[j] <= '9')
            ++j;
        if (j > i && j + 1 < line.size() && (line[j] == '.' || line[j] == ')') &&
            (line[j + 1] == ' ' || line[j + 1] == '\t')) {
            i = j + 2;
            continue;
        }
        return line.substr(i);
    }
}

struct CodeFence {
    char mark = 0;
    std::size_t length = 0;
};

std::optional<CodeFence> fenceOpening(std::string_view line) {
    const std::string_view rest = withoutMarkers(line);
    if (rest.empty() || (rest[0] != '`' && rest[0] != '~'))
        return std::nullopt;
    std::size_t n = 0;
    while (n < rest.size() && rest[n] == rest[0])
        ++n;
    if (n < 3 || (rest[0] == '`' && rest.substr(n).find('`') != std::string_view::npos))
        return std::nullopt;
    return CodeFence{rest[0], n};
}

bool closesFence(std::string_view line, const CodeFence& fence) {
    const std::string_view rest = line.substr(containerPrefix(line).size());
    std::size_t n = 0;
    while (n < rest.size() && rest[n] == fence.mark)
        ++n;
    return n >= fence.length && isBlankLine(rest.substr(n));
}

// "3. " or "12) ": a numbered item that CommonMark would not let start under a text line.
bool startsNumberedItemAfterOne(std::string_view line) {
    const std::string_view rest = line.substr(containerPrefix(line).size());
    std::size_t n = 0;
    while (n < rest.size() && n < 10 && rest[n] >= '0' && rest[n] <= '9')
        ++n;
    if (n == 0 || n > 9 || n >= rest.size() || (rest[n] != '.' && rest[n] != ')'))
        return false;
    if (n + 1 < rest.size() && rest[n + 1] != ' ' && rest[n + 1] != '\t')
        return false;
    const std::string_view digits = rest.substr(0, n);
    const std::size_t significant = digits.find_first_not_of('0');
    return significant == std::string_view::npos || digits.substr(significant) != "1";
}

bool isDashLine(std::string_view line) {
    const std::string_view rest = line.substr(containerPrefix(line).size());
    std::size_t n = 0;
    while (n < rest.size() && rest[n] == '-')
        ++n;
    return n >= 3 && isBlankLine(rest.substr(n));
}

// A table delimiter row rewritten with at least three dashes per cell; nothing when the line is not one.
std::optional<std::string> widenedDelimiterRow(std::string_view line) {
    const std::string_view prefix = containerPrefix(line);
    std::string_view rest = line.substr(prefix.size());
    while (!rest.empty() && isLineSpace(rest.back()))
        rest.remove_suffix(1);
    if (rest.find('|') == std::string_view::npos)
        return std::nullopt;
    if (!rest.empty() && rest.front() == '|')
        rest.remove_prefix(1);
    if (!rest.empty() && rest.back() == '|')
        rest.remove_suffix(1);
    std::string out(prefix);
    out += '|';
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = rest.find('|', start);
        std::string_view cell =
            rest.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
        while (!cell.empty() && isLineSpace(cell.front()))
            cell.remove_prefix(1);
        while (!cell.empty() && isLineSpace(cell.back()))
            cell.remove_suffix(1);
        const bool left = !cell.empty() && cell.front() == ':';
        if (left)
            cell.remove_prefix(1);
        const bool right = !cell.empty() && cell.back() == ':';
        if (right)
            cell.remove_suffix(1);
        if (cell.empty() || cell.find_first_not_of('-') != std::string_view::npos)
            return std::nullopt;
        if (left)
            out += ':';
        out.append(std::max<std::size_t>(cell.size(), 3), '-');
        if (right)
            out += ':';
        out += '|';
        if (bar == std::string_view::npos)
            break;
        start = bar + 1;
    }
    return out;
}

// ---- the nesting cap ----

// A line's container marks ('>' and list markers) end within this many columns, counted from its start. md4c
// walks every open container on every line, blank lines included, so nesting that grows with the text makes its
// parse quadratic; 64 columns hold 32 levels of "- ", far more than the eight levels the blocks keep.
constexpr int maxContainerColumns = 64;

// One piece of a line's leading container part: a run of white space or one mark.
struct LeadingPiece {
    std::size_t begin = 0;
    std::size_t end = 0;
    int column = 0;
    int endColumn = 0;
    bool mark = false;
    bool listMarker = false;
    bool numberNotOne = false; // an ordered marker that cannot interrupt a paragraph
};

// The piece at byte `at`, column `column`; nothing where the container part ends. A list marker is followed by
// white space or the line's end, as md4c reads one.
std::optional<LeadingPiece> leadingPiece(std::string_view line, std::size_t at, int column) {
    if (at >= line.size())
        return std::nullopt;
    LeadingPiece piece{.begin = at, .end = at, .column = column, .endColumn = column};
    const auto spaceOrEnd = [&](std::size_t i) { return i >= line.size() || line[i] == ' ' || line[i] == '\t'; };
    const char c = line[at];
    if (c == ' ' || c == '\t') {
        while (piece.end < line.size() && (line[piece.end] == ' ' || line[piece.end] == '\t')) {
            piece.endColumn = line[piece.end] == '\t' ? (piece.endColumn / 4 + 1) * 4 : piece.endColumn + 1;
            ++piece.end;
        }
        return piece;
    }
    std::size_t end = at;
    if (c == '>') {
        end = at + 1;
    } else if ((c == '-' || c == '*' || c == '+') && spaceOrEnd(at + 1)) {
        end = at + 1;
        piece.listMarker = true;
    } else {
        while (end < line.size() && end - at < 9 && line[end] >= '0' && line[end] <= '9')
            ++end;
        if (end == at || end >= line.size() || (line[end] != '.' && line[end] != ')') || !spaceOrEnd(end + 1))
            return std::nullopt;
        const std::string_view digits = line.substr(at, end - at);
        const std::size_t significant = digits.find_first_not_of('0');
        piece.numberNotOne = significant == std::string_view::npos || digits.substr(significant) != "1";
        piece.listMarker = true;
        ++end;
    }
    piece.end = end;
    piece.endColumn = column + int(end - at);
    piece.mark = true;
    return piece;
}

std::vector<LeadingPiece> leadingPieces(std::string_view line) {
    std::vector<LeadingPiece> pieces;
    std::size_t at = 0;
    int column = 0;
    while (auto piece = leadingPiece(line, at, column)) {
        pieces.push_back(*piece);
        at = piece->end;
        column = piece->endColumn;
    }
    return pieces;
}

// Where the line's last container mark ends, in columns (0 without one).
int containerMarksEnd(std::string_view line) {
    std::size_t at = 0;
    int column = 0;
    int marksEnd = 0;
    while (auto piece = leadingPiece(line, at, column)) {
        if (piece->mark)
            marksEnd = piece->endColumn;
        at = piece->end;
        column = piece->endColumn;
    }
    return marksEnd;
}

// The line with its container marks brought within maxContainerColumns: its innermost mark and everything after
// it stay, moved left; the pieces before it are kept while they fit, white space as spaces.
std::string cappedLine(std::string_view line) {
    const std::vector<LeadingPiece> pieces = leadingPieces(line);
    std::size_t last = pieces.size() - 1;
    while (!pieces[last].mark)
        --last;
    const LeadingPiece& innermost = pieces[last];
    // One column is kept free for the space a list marker needs before what follows it.
    const int room = maxContainerColumns - int(innermost.end - innermost.begin) - 1;
    std::string out;
    int column = 0;
    bool afterListMarker = false;
    for (std::size_t i = 0; i < last; ++i) {
        const LeadingPiece& piece = pieces[i];
        if (!piece.mark) {
            const int spaces = std::min(piece.endColumn - piece.column, room - column);
            out.append(std::size_t(std::max(spaces, 0)), ' ');
            column += std::max(spaces, 0);
            afterListMarker = afterListMarker && spaces <= 0;
            continue;
        }
        const int gap = afterListMarker ? 1 : 0;
        if (column + gap + (piece.endColumn - piece.column) > room)
            break;
        out.append(std::size_t(gap), ' ');
        out += line.substr(piece.begin, piece.end - piece.begin);
        column += gap + (piece.endColumn - piece.column);
        afterListMarker = piece.listMarker;
    }
    if (afterListMarker)
        out += ' ';
    out += line.substr(innermost.begin);
    return out;
}

// Nesting deeper than maxContainerColumns flattened to it, or nothing when no line reaches past it. Lines are
// split where md4c splits them ("\r" too). Lines of fenced code keep their text while each plainly continues the
// fence's containers (it begins with the fence line's leading part, or is blank outside quotes); after a line
// that does not, or a fence opened where md4c may read no fence, this line scan no longer knows where code is
// and caps every line from there on, so a misread fence cannot hide deep nesting from the cap.
std::optional<std::string> withNestingCapped(std::string_view text) {
    std::optional<std::string> out;
    enum class Fences { Outside, Inside, Unknown } fences = Fences::Outside;
    CodeFence fence;
    std::string continuation;
    std::size_t copied = 0; // text before this is in `out`
    // The next of each line end, looked for again only once passed: a text without one is not searched per line.
    std::size_t newline = text.find('\n');
    std::size_t carriageReturn = text.find('\r');
    for (std::size_t start = 0; start <= text.size();) {
        if (newline < start)
            newline = text.find('\n', start);
        if (carriageReturn < start)
            carriageReturn = text.find('\r', start);
        const std::size_t end = std::min({newline, carriageReturn, text.size()});
        const std::string_view line = text.substr(start, end - start);
        std::size_t next = end + 1;
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n')
            ++next;
        const std::size_t lineStart = start;
        start = next;

        if (fences == Fences::Inside) {
            const bool continues = line.substr(0, continuation.size()) == continuation ||
                                   (isBlankLine(line) && continuation.find('>') == std::string::npos);
            if (continues) {
                if (closesFence(line, fence))
                    fences = Fences::Outside;
                continue;
            }
            fences = Fences::Unknown;
        }
        std::optional<std::string> capped;
        if (containerMarksEnd(line) > maxContainerColumns)
            capped = cappedLine(line);
        const std::string_view read = capped ? std::string_view(*capped) : line;
        if (fences == Fences::Outside) {
            if (auto opening = fenceOpening(read)) {
                const std::vector<LeadingPiece> pieces = leadingPieces(read);
                const bool plain =
                    std::none_of(pieces.begin(), pieces.end(), [](const LeadingPiece& p) { return p.numberNotOne; }) &&
                    read.find('|') == std::string_view::npos;
                fences = plain ? Fences::Inside : Fences::Unknown;
                fence = *opening;
                continuation.clear();
                for (const LeadingPiece& piece : pieces) {
                    for (std::size_t i = piece.begin; i < piece.end; ++i)
                        continuation += piece.listMarker ? ' ' : read[i];
                }
            }
        }
        if (capped) {
            if (!out) {
                out.emplace();
                out->reserve(text.size());
            }
            out->append(text.substr(copied, lineStart - copied));
            *out += *capped;
            copied = end;
        }
    }
    if (out)
        out->append(text.substr(copied));
    return out;
}

// The text md4c reads: blank lines put where the departures above need them, delimiter rows widened.
std::string preparedMarkdown(const QByteArray& utf8) {
    const std::optional<std::string> capped =
        withNestingCapped(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    const std::string_view text =
        capped ? std::string_view(*capped) : std::string_view(utf8.constData(), std::size_t(utf8.size()));
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }

    std::string out;
    out.reserve(text.size() + 64);
    bool first = true;
    auto emitLine = [&](std::string_view line, bool blankBefore) {
        if (blankBefore) {
            if (!first)
                out += '\n';
            out += containerPrefix(line);
            first = false;
        }
        if (!first)
            out += '\n';
        out += line;
        first = false;
    };

    std::optional<CodeFence> fence;
    bool inTable = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        // A bare list or quote marker ("* ", "> ") holds no text to break away from: a blank line under an empty
        // item would end the item and lift what follows out of it.
        const bool underText = i > 0 && !isBlankLine(withoutMarkers(lines[i - 1]));
        bool blankBefore = false;
        if (fence) {
            if (closesFence(line, *fence))
                fence.reset();
        } else if (auto opening = fenceOpening(line)) {
            fence = opening;
            inTable = false;
        } else if (isBlankLine(line)) {
            inTable = false;
        } else if (inTable) {
            if (line.find('|') == std::string_view::npos) {
                blankBefore = true;
                inTable = false;
            }
        } else if (isDashLine(line) || startsNumberedItemAfterOne(line)) {
            blankBefore = underText;
        } else if (line.find('|') != std::string_view::npos && i + 1 < lines.size()) {
            if (auto widened = widenedDelimiterRow(lines[i + 1])) {
                emitLine(line, underText);
                emitLine(*widened, false);
                ++i;
                inTable = true;
                continue;
            }
        }
        emitLine(line, blankBefore);
    }
    return out;
}

// ---- inline text ----

QString decodeEntity(std::string_view entity) {
    const QString literal = QString::fromUtf8(entity.data(), qsizetype(entity.size()));
    if (entity.size() < 3 || entity.front() != '&' || entity.back() != ';')
        return literal;
    const std::string_view body = entity.substr(1, entity.size() - 2);
    if (body.front() == '#') {
        const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
        const std::string_view digits = body.substr(hex ? 2 : 1);
        if (digits.empty() || digits.size() > 8)
            return literal;
        char32_t code = 0;
        for (char c : digits) {
            int value = -1;
            if (c >= '0' && c <= '9')
                value = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                value = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                value = c - 'A' + 10;
            if (value < 0)
                return literal;
            code = code * (hex ? 16 : 10) + char32_t(value);
        }
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            code = 0xFFFD;
        return QString::fromUcs4(&code, 1);
    }
    static constexpr struct {
        std::string_view name;
        char16_t character;
    } named[] = {
        {"amp", u'&'},        {"lt", u'<'},          {"gt", u'>'},          {"quot", u'"'},       {"apos", u'\''},
        {"nbsp", u'\u00A0'},  {"copy", u'\u00A9'},   {"reg", u'\u00AE'},    {"trade", u'\u2122'}, {"hellip", u'\u2026'},
        {"mdash", u'\u2014'}, {"ndash", u'\u2013'},  {"lsquo", u'\u2018'},  {"rsquo", u'\u2019'}, {"ldquo", u'\u201C'},
        {"rdquo", u'\u201D'}, {"bull", u'\u2022'},   {"middot", u'\u00B7'}, {"times", u'\u00D7'}, {"divide", u'\u00F7'},
        {"deg", u'\u00B0'},   {"plusmn", u'\u00B1'}, {"euro", u'\u20AC'},   {"pound", u'\u00A3'}, {"yen", u'\u00A5'},
        {"cent", u'\u00A2'},  {"sect", u'\u00A7'},   {"para", u'\u00B6'},   {"laquo", u'\u00AB'}, {"raquo", u'\u00BB'},
        {"larr", u'\u2190'},  {"rarr", u'\u2192'},   {"uarr", u'\u2191'},   {"darr", u'\u2193'},  {"harr", u'\u2194'},
    };
    for (const auto& entry : named) {
        if (entry.name == body)
            return QString(QChar(entry.character));
    }
    return literal;
}

QString attributeText(const MD_ATTRIBUTE& attribute) {
    QString out;
    if (attribute.text == nullptr || attribute.size == 0)
        return out;
    if (attribute.substr_offsets == nullptr || attribute.substr_types == nullptr)
        return QString::fromUtf8(attribute.text, qsizetype(attribute.size));
    for (std::size_t i = 0; attribute.substr_offsets[i] < attribute.size; ++i) {
        const MD_OFFSET from = attribute.substr_offsets[i];
        const MD_OFFSET to = attribute.substr_offsets[i + 1];
        const std::string_view piece(attribute.text + from, to - from);
        switch (attribute.substr_types[i]) {
        case MD_TEXT_NULLCHAR:
            out += QChar(0xFFFD);
            break;
        case MD_TEXT_ENTITY:
            out += decodeEntity(piece);
            break;
        default:
            out += QString::fromUtf8(piece.data(), qsizetype(piece.size()));
            break;
        }
    }
    return out;
}

} // namespace

qsizetype markdownLeadingEmojiLength(const QString& text) {
    if (text.isEmpty() || text.front().unicode() < 0x80)
        return 0;
    const QString head = text.left(32);
    const char32_t first = head.size() > 1 && head[0].isHighSurrogate() && head[1].isLowSurrogate()
                               ? QChar::surrogateToUcs4(head[0], head[1])
                               : char32_t(head[0].unicode());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, head);
    const qsizetype end = finder.toNextBoundary();
    if (end <= 0)
        return 0;
    const bool pictographic = (first >= 0x1F000 && first <= 0x1FAFF) || (first >= 0x2600 && first <= 0x27BF) ||
                              (first >= 0x2300 && first <= 0x23FF) || (first >= 0x2B00 && first <= 0x2BFF) ||
                              QStringView(head).left(end).contains(QChar(0xFE0F));
    return pictographic ? end : 0;
}

namespace {

// The block types as strings of static data: a node's type is a copy of one, never an allocation of its own.
struct TypeNames {
    QString page = QStringLiteral("page");
    QString paragraph = QStringLiteral("paragraph");
    QString heading = QStringLiteral("heading");
    QString quote = QStringLiteral("quote");
    QString todoList = QStringLiteral("todo_list");
    QString bulletedList = QStringLiteral("bulleted_list");
    QString numberedList = QStringLiteral("numbered_list");
    QString code = QStringLiteral("code");
    QString callout = QStringLiteral("callout");
    QString image = QStringLiteral("image");
    QString divider = QStringLiteral("divider");
    QString table = QStringLiteral("table");
    QString tableCell = QStringLiteral("table/cell");
};

const TypeNames& types() {
    static const TypeNames names;
    return names;
}

// A node whose data will hold `members` members, their room made at once.
BlockNode nodeWithRoom(const QString& type, std::size_t members) {
    BlockNode node(type);
    node.data.get_ref<Json::object_t&>().reserve(members);
    return node;
}

BlockNode quoteOrCallout(Delta line, bool mayBeCallout) {
    auto& runs = line.runs();
    if (mayBeCallout && !runs.empty() && !runs.front().hasAttributes()) {
        QString& text = runs.front().text;
        const qsizetype length = markdownLeadingEmojiLength(text);
        if (length > 0 && (text.size() == length || text[length] == QLatin1Char(' '))) {
            const QString icon = text.left(length);
            text.remove(0, std::min(length + 1, text.size()));
            if (text.isEmpty())
                runs.erase(runs.begin());
            BlockNode callout = nodeWithRoom(types().callout, 2);
            callout.setText(std::move(line));
            callout.setAttribute("icon", icon.toStdString());
            return callout;
        }
    }
    return BlockNode::textBlock(types().quote, std::move(line));
}

// ---- md4c events to blocks ----

class MarkdownBlockReader {
public:
    BlockDocument run(const QString& text);

private:
    // Children are linked by index (first, last, next), so adding one allocates nothing.
    struct Node {
        BlockNode block;
        int firstChild = -1;
        int lastChild = -1;
        int nextSibling = -1;
        int childCount = 0;
    };
    // Nodes in blocks of a fixed size, so adding one never moves those before it; a block (about 30 KB) stays
    // under the size whose freeing makes the allocator consolidate its free lists.
    class NodeStore {
    public:
        Node& operator[](int index) { return m_blocks[std::size_t(index) / blockSize][std::size_t(index) % blockSize]; }
        int add(BlockNode block) {
            if (m_blocks.empty() || m_blocks.back().size() == blockSize) {
                m_blocks.emplace_back();
                m_blocks.back().reserve(blockSize);
            }
            m_blocks.back().push_back({.block = std::move(block)});
            return int(m_size++);
        }
        std::size_t size() const { return m_size; }

    private:
        static constexpr std::size_t blockSize = 256;
        std::vector<std::vector<Node>> m_blocks;
        std::size_t m_size = 0;
    };
    struct OpenItem {
        int node = 0;
        bool textOpen = true;   // the next paragraph line is the item's own text
        std::size_t quotes = 0; // quotes open when the item began
    };
    struct OpenList {
        bool ordered = false;
        unsigned start = 1;
        int items = 0;
    };
    struct OpenTable {
        int node = 0;
        int row = -1;
        int column = 0;
    };
    // What a run of the line being read is marked with: its attributes object is made once, when the line is done.
    struct Marks {
        bool bold = false;
        bool italic = false;
        bool underline = false;
        bool strike = false;
        bool code = false;
        bool link = false;
        QString href;
        friend bool operator==(const Marks&, const Marks&) = default;
    };
    struct LineRun {
        QString text; // never empty
        Marks marks;
    };
    enum class LineKind { Paragraph, Heading, Cell };
    // Inline content being read: a paragraph (explicit, or the bare text of a tight list item), a heading or a
    // table cell.
    struct Group {
        LineKind kind = LineKind::Paragraph;
        bool implicit = false;
        MD_BLOCKTYPE container = MD_BLOCK_DOC;
        int level = 0;
        int cellParagraph = -1;
        bool emitted = false;
    };

    static int onEnterBlock(MD_BLOCKTYPE type, void* detail, void* self);
    static int onLeaveBlock(MD_BLOCKTYPE type, void* detail, void* self);
    static int onEnterSpan(MD_SPANTYPE type, void* detail, void* self);
    static int onLeaveSpan(MD_SPANTYPE type, void* detail, void* self);
    static int onText(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* self);
    // Exceptions must not cross md4c's C frames: keep the first one and stop the parse.
    template <typename F> int guarded(F&& step) noexcept {
        try {
            step();
            return 0;
        } catch (...) {
            m_failure = std::current_exception();
            return 1;
        }
    }

    void enterBlock(MD_BLOCKTYPE type, void* detail);
    void leaveBlock(MD_BLOCKTYPE type);
    void enterSpan(MD_SPANTYPE type, void* detail);
    void leaveSpan(MD_SPANTYPE type);
    void text(MD_TEXTTYPE type, std::string_view text);

    int addChild(int parent, BlockNode block);
    int addBlock(BlockNode block);
    void enterItem(const MD_BLOCK_LI_DETAIL& detail);
    void enterTable(const MD_BLOCK_TABLE_DETAIL& detail);
    void enterCell();
    void leaveCode();
    void beginGroup(Group group);
    void endGroup();
    void appendText(const QString& piece);
    void appendToLine(QString piece);
    Delta takeLine();
    void finishImage();
    void flushLine();
    void placeParagraphLine(Delta line, std::optional<QString> image, bool blank, bool startsWithReference);
    bool isBackslashBreak() const;
    void endSegment();
    Marks currentMarks() const;
    BlockNode assemble(int index);

    NodeStore m_nodes; // [0] is the page
    std::vector<MD_BLOCKTYPE> m_open;
    std::vector<OpenItem> m_items;
    std::vector<OpenList> m_lists;
    std::vector<std::size_t> m_quoteStarts; // node count when each open quote began
    std::vector<OpenTable> m_tables;
    std::optional<Group> m_group;

    std::string_view m_input;
    const char* m_lastTextEnd = nullptr; // where the last inline text ended in m_input

    std::vector<LineRun> m_line; // neighbours differ in marks
    bool m_lineHasContent = false;
    bool m_lineStartsWithReference = false; // the line began with a character reference
    // The segment since the line's start or its last hard break: whether it holds anything, and whether that is
    // exactly one "&nbsp;" (an empty line as the export writes it).
    bool m_segmentHasContent = false;
    bool m_segmentNbspOnly = false;
    std::optional<QString> m_aloneImage;

    int m_bold = 0;
    int m_italic = 0;
    int m_strike = 0;
    int m_codeSpan = 0;
    int m_underline = 0;
    std::vector<QString> m_links;

    int m_imageDepth = 0;
    QString m_imageSource;
    QString m_imageTitle;
    QString m_imageAlt;

    bool m_inCode = false;
    std::string m_code; // UTF-8, made into text once the block ends
    QString m_codeLanguage;

    std::exception_ptr m_failure;
};

int MarkdownBlockReader::onEnterBlock(MD_BLOCKTYPE type, void* detail, void* self) {
    auto* importer = static_cast<MarkdownBlockReader*>(self);
    return importer->guarded([&] { importer->enterBlock(type, detail); });
}

int MarkdownBlockReader::onLeaveBlock(MD_BLOCKTYPE type, void*, void* self) {
    auto* importer = static_cast<MarkdownBlockReader*>(self);
    return importer->guarded([&] { importer->leaveBlock(type); });
}

int MarkdownBlockReader::onEnterSpan(MD_SPANTYPE type, void* detail, void* self) {
    auto* importer = static_cast<MarkdownBlockReader*>(self);
    return importer->guarded([&] { importer->enterSpan(type, detail); });
}

int MarkdownBlockReader::onLeaveSpan(MD_SPANTYPE type, void*, void* self) {
    auto* importer = static_cast<MarkdownBlockReader*>(self);
    return importer->guarded([&] { importer->leaveSpan(type); });
}

int MarkdownBlockReader::onText(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* self) {
    auto* importer = static_cast<MarkdownBlockReader*>(self);
    return importer->guarded([&] { importer->text(type, std::string_view(text, size)); });
}

BlockDocument MarkdownBlockReader::run(const QString& text) {
    m_nodes.add(BlockNode(types().page));
    // As CommonMark asks, a NUL character reads as U+FFFD everywhere (md4c keeps it raw inside code), so an
    // export of the import reads back the same.
    QString clean = text;
    clean.replace(QChar(u'\0'), QChar(u'\uFFFD'));
    const std::string input = preparedMarkdown(clean.toUtf8());
    m_input = input;
    if (input.size() > UINT_MAX)
        throw MarkdownImportError("text too long");
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = markdownImportFlags;
    parser.enter_block = &MarkdownBlockReader::onEnterBlock;
    parser.leave_block = &MarkdownBlockReader::onLeaveBlock;
    parser.enter_span = &MarkdownBlockReader::onEnterSpan;
    parser.leave_span = &MarkdownBlockReader::onLeaveSpan;
    parser.text = &MarkdownBlockReader::onText;
    const int result = md_parse(input.data(), MD_SIZE(input.size()), &parser, this);
    if (m_failure)
        std::rethrow_exception(m_failure);
    if (result != 0)
        throw MarkdownImportError("md_parse returned " + std::to_string(result));
    BlockDocument document;
    document.page = assemble(0);
    return document;
}

BlockNode MarkdownBlockReader::assemble(int index) {
    Node& node = m_nodes[index];
    BlockNode block = std::move(node.block);
    block.children.reserve(std::size_t(node.childCount));
    for (int child = node.firstChild; child >= 0; child = m_nodes[child].nextSibling)
        block.children.push_back(assemble(child));
    return block;
}

int MarkdownBlockReader::addChild(int parent, BlockNode block) {
    const int index = m_nodes.add(std::move(block));
    Node& owner = m_nodes[parent];
    if (owner.lastChild >= 0)
        m_nodes[owner.lastChild].nextSibling = index;
    else
        owner.firstChild = index;
    owner.lastChild = index;
    ++owner.childCount;
    return index;
}

int MarkdownBlockReader::addBlock(BlockNode block) {
    int parent = 0;
    if (!m_items.empty()) {
        // A block inside the eighth level joins it rather than going deeper.
        parent = m_items[std::min(m_items.size(), maxBlockDepth - 1) - 1].node;
        m_items.back().textOpen = false;
    }
    return addChild(parent, std::move(block));
}

void MarkdownBlockReader::enterBlock(MD_BLOCKTYPE type, void* detail) {
    if (m_group)
        endGroup();
    switch (type) {
    case MD_BLOCK_QUOTE:
        m_quoteStarts.push_back(m_nodes.size());
        break;
    case MD_BLOCK_UL:
        m_lists.push_back({false, 1, 0});
        break;
    case MD_BLOCK_OL:
        m_lists.push_back({true, static_cast<const MD_BLOCK_OL_DETAIL*>(detail)->start, 0});
        break;
    case MD_BLOCK_LI:
        enterItem(*static_cast<const MD_BLOCK_LI_DETAIL*>(detail));
        break;
    case MD_BLOCK_HR:
        addBlock(BlockNode(types().divider));
        break;
    case MD_BLOCK_H: {
        Group group{.kind = LineKind::Heading};
        group.level = int(static_cast<const MD_BLOCK_H_DETAIL*>(detail)->level);
        beginGroup(group);
        break;
    }
    case MD_BLOCK_CODE:
        m_inCode = true;
        m_code.clear();
        m_codeLanguage = attributeText(static_cast<const MD_BLOCK_CODE_DETAIL*>(detail)->lang);
        break;
    case MD_BLOCK_P:
    case MD_BLOCK_HTML:
        beginGroup({.kind = LineKind::Paragraph});
        break;
    case MD_BLOCK_TABLE:
        enterTable(*static_cast<const MD_BLOCK_TABLE_DETAIL*>(detail));
        break;
    case MD_BLOCK_TR:
        if (!m_tables.empty()) {
            ++m_tables.back().row;
            m_tables.back().column = 0;
        }
        break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD:
        enterCell();
        break;
    default:
        break;
    }
    m_open.push_back(type);
}

void MarkdownBlockReader::leaveBlock(MD_BLOCKTYPE type) {
    if (m_group)
        endGroup();
    if (!m_open.empty())
        m_open.pop_back();
    switch (type) {
    case MD_BLOCK_QUOTE:
        if (!m_quoteStarts.empty()) {
            if (m_nodes.size() == m_quoteStarts.back())
                addBlock(BlockNode::textBlock(types().quote));
            m_quoteStarts.pop_back();
        }
        break;
    case MD_BLOCK_UL:
    case MD_BLOCK_OL:
        if (!m_lists.empty())
            m_lists.pop_back();
        break;
    case MD_BLOCK_LI:
        if (!m_items.empty())
            m_items.pop_back();
        break;
    case MD_BLOCK_CODE:
        leaveCode();
        break;
    case MD_BLOCK_TABLE:
        if (!m_tables.empty())
            m_tables.pop_back();
        break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD:
        if (!m_tables.empty())
            ++m_tables.back().column;
        break;
    default:
        break;
    }
}

void MarkdownBlockReader::enterItem(const MD_BLOCK_LI_DETAIL& detail) {
    OpenList* list = m_lists.empty() ? nullptr : &m_lists.back();
    const bool numbered = !detail.is_task && list && list->ordered;
    const bool showsNumber = numbered && list->items == 0 && list->start != 1;
    BlockNode item = nodeWithRoom(detail.is_task ? types().todoList
                                  : numbered     ? types().numberedList
                                                 : types().bulletedList,
                                  detail.is_task || showsNumber ? 2 : 1);
    if (detail.is_task)
        item.setAttribute("checked", detail.task_mark == 'x' || detail.task_mark == 'X');
    item.setText({});
    if (showsNumber)
        item.setAttribute("number", qint64(list->start));
    if (list)
        ++list->items;
    const int node = addBlock(std::move(item));
    m_items.push_back({node, true, m_quoteStarts.size()});
}

void MarkdownBlockReader::enterTable(const MD_BLOCK_TABLE_DETAIL& detail) {
    BlockNode table = nodeWithRoom(types().table, 5);
    table.setAttribute("colsLen", qint64(detail.col_count));
    table.setAttribute("rowsLen", qint64(detail.head_row_count) + qint64(detail.body_row_count));
    table.setAttribute("colDefaultWidth", 160.0);
    table.setAttribute("rowDefaultHeight", 40.0);
    table.setAttribute("colMinimumWidth", 40.0);
    m_tables.push_back({addBlock(std::move(table))});
}

void MarkdownBlockReader::enterCell() {
    if (m_tables.empty())
        return;
    const OpenTable& table = m_tables.back();
    BlockNode cell = nodeWithRoom(types().tableCell, 2);
    cell.setAttribute("colPosition", table.column);
    cell.setAttribute("rowPosition", std::max(table.row, 0));
    const int cellNode = addChild(table.node, std::move(cell));
    Group group{.kind = LineKind::Cell};
    group.cellParagraph = addChild(cellNode, BlockNode::textBlock(types().paragraph));
    beginGroup(group);
}

void MarkdownBlockReader::leaveCode() {
    m_inCode = false;
    if (!m_code.empty() && m_code.back() == '\n')
        m_code.pop_back();
    Delta text;
    text.append(QString::fromUtf8(m_code.data(), qsizetype(m_code.size())));
    m_code.clear();
    BlockNode block = nodeWithRoom(types().code, m_codeLanguage.isEmpty() ? 1 : 2);
    block.setText(std::move(text));
    if (!m_codeLanguage.isEmpty())
        block.setAttribute("language", m_codeLanguage.toStdString());
    addBlock(std::move(block));
}

void MarkdownBlockReader::beginGroup(Group group) {
    group.container = m_open.empty() ? MD_BLOCK_DOC : m_open.back();
    m_group = group;
    m_line.clear();
    m_lineHasContent = false;
    m_lineStartsWithReference = false;
    m_segmentHasContent = false;
    m_segmentNbspOnly = false;
    m_aloneImage.reset();
}

void MarkdownBlockReader::endGroup() {
    if (!m_group)
        return;
    flushLine();
    if (m_group->kind == LineKind::Heading && !m_group->emitted) {
        BlockNode heading = nodeWithRoom(types().heading, 2);
        heading.setText({});
        heading.setAttribute("level", m_group->level);
        addBlock(std::move(heading));
    }
    m_group.reset();
    m_underline = 0;
}

MarkdownBlockReader::Marks MarkdownBlockReader::currentMarks() const {
    Marks marks{.bold = m_bold > 0,
                .italic = m_italic > 0,
                .underline = m_underline > 0,
                .strike = m_strike > 0,
                .code = m_codeSpan > 0,
                .link = !m_links.empty()};
    if (marks.link)
        marks.href = m_links.back();
    return marks;
}

void MarkdownBlockReader::enterSpan(MD_SPANTYPE type, void* detail) {
    if (m_imageDepth > 0) {
        if (type == MD_SPAN_IMG)
            ++m_imageDepth;
        return;
    }
    switch (type) {
    case MD_SPAN_EM:
        ++m_italic;
        break;
    case MD_SPAN_STRONG:
        ++m_bold;
        break;
    case MD_SPAN_DEL:
        ++m_strike;
        break;
    case MD_SPAN_CODE:
        ++m_codeSpan;
        break;
    case MD_SPAN_U:
        ++m_underline;
        break;
    case MD_SPAN_A:
        m_links.push_back(attributeText(static_cast<const MD_SPAN_A_DETAIL*>(detail)->href));
        break;
    case MD_SPAN_IMG: {
        const auto* image = static_cast<const MD_SPAN_IMG_DETAIL*>(detail);
        m_imageDepth = 1;
        m_imageSource = stripImageUrlToken(attributeText(image->src));
        m_imageTitle = attributeText(image->title);
        m_imageAlt.clear();
        return;
    }
    default:
        return;
    }
}

void MarkdownBlockReader::leaveSpan(MD_SPANTYPE type) {
    if (m_imageDepth > 0) {
        if (type == MD_SPAN_IMG && --m_imageDepth == 0)
            finishImage();
        return;
    }
    auto decrement = [](int& counter) { counter = std::max(counter - 1, 0); };
    switch (type) {
    case MD_SPAN_EM:
        decrement(m_italic);
        break;
    case MD_SPAN_STRONG:
        decrement(m_bold);
        break;
    case MD_SPAN_DEL:
        decrement(m_strike);
        break;
    case MD_SPAN_CODE:
        decrement(m_codeSpan);
        break;
    case MD_SPAN_U:
        decrement(m_underline);
        break;
    case MD_SPAN_A:
        if (!m_links.empty())
            m_links.pop_back();
        break;
    default:
        return;
    }
}

void MarkdownBlockReader::text(MD_TEXTTYPE type, std::string_view text) {
    if (m_inCode) {
        m_code += text;
        return;
    }
    if (type != MD_TEXT_BR && type != MD_TEXT_SOFTBR && type != MD_TEXT_NULLCHAR && !text.empty() &&
        text.data() >= m_input.data() && text.data() + text.size() <= m_input.data() + m_input.size())
        m_lastTextEnd = text.data() + text.size();
    QString piece;
    bool nbspReference = false;
    switch (type) {
    case MD_TEXT_NULLCHAR:
        piece = QChar(0xFFFD);
        break;
    case MD_TEXT_BR:
    case MD_TEXT_SOFTBR:
        if (m_imageDepth > 0 || (m_group && m_group->kind == LineKind::Cell)) {
            piece = QStringLiteral(" ");
        } else if (m_group && type == MD_TEXT_BR && m_group->kind != LineKind::Heading && isBackslashBreak()) {
            // A backslash line break is a line break inside the block's text.
            endSegment();
            appendToLine(QStringLiteral("\n"));
            m_lineHasContent = true;
            m_aloneImage.reset();
            return;
        } else if (m_group) {
            flushLine();
        }
        break;
    case MD_TEXT_ENTITY:
        piece = decodeEntity(text);
        nbspReference = text == "&nbsp;";
        if (!m_lineHasContent)
            m_lineStartsWithReference = true;
        break;
    case MD_TEXT_HTML:
        piece = QString::fromUtf8(text.data(), qsizetype(text.size()));
        if (m_imageDepth == 0) {
            if (piece.compare(QLatin1String("<u>"), Qt::CaseInsensitive) == 0) {
                ++m_underline;
                return;
            }
            if (m_underline > 0 && piece.compare(QLatin1String("</u>"), Qt::CaseInsensitive) == 0) {
                --m_underline;
                return;
            }
        }
        break;
    case MD_TEXT_CODE:
        piece = QString::fromUtf8(text.data(), qsizetype(text.size()));
        if (m_group && m_group->kind == LineKind::Cell)
            piece.replace(QLatin1String("\\|"), QLatin1String("|"));
        break;
    default:
        piece = QString::fromUtf8(text.data(), qsizetype(text.size()));
        break;
    }
    if (m_imageDepth > 0) {
        m_imageAlt += piece;
        return;
    }
    const bool segmentStart = !m_segmentHasContent;
    appendText(piece);
    if (nbspReference && segmentStart)
        m_segmentNbspOnly = true;
}

bool MarkdownBlockReader::isBackslashBreak() const {
    if (m_lastTextEnd == nullptr)
        return false;
    const char* end = m_input.data() + m_input.size();
    const char* newline = std::find(m_lastTextEnd, end, '\n');
    if (newline > m_lastTextEnd && newline[-1] == '\r')
        --newline;
    return newline > m_lastTextEnd && newline[-1] == '\\';
}

// A segment that held only "&nbsp;" is an empty line: the character goes.
void MarkdownBlockReader::endSegment() {
    if (m_segmentNbspOnly && !m_line.empty()) {
        m_line.back().text.chop(1);
        if (m_line.back().text.isEmpty())
            m_line.pop_back();
    }
    m_segmentHasContent = false;
    m_segmentNbspOnly = false;
}

void MarkdownBlockReader::appendText(const QString& piece) {
    if (piece.isEmpty())
        return;
    if (!m_group)
        beginGroup({.kind = LineKind::Paragraph, .implicit = true});
    appendToLine(piece);
    m_lineHasContent = true;
    m_segmentHasContent = true;
    m_segmentNbspOnly = false;
    m_aloneImage.reset();
}

void MarkdownBlockReader::appendToLine(QString piece) {
    if (piece.isEmpty())
        return;
    Marks marks = currentMarks();
    if (!m_line.empty() && m_line.back().marks == marks)
        m_line.back().text += piece;
    else
        m_line.push_back({std::move(piece), std::move(marks)});
}

Delta MarkdownBlockReader::takeLine() {
    std::vector<TextRun> runs;
    runs.reserve(m_line.size());
    for (LineRun& run : m_line) {
        const Marks& marks = run.marks;
        Json attributes = Json::object();
        const std::size_t members = std::size_t(marks.bold) + std::size_t(marks.italic) + std::size_t(marks.underline) +
                                    std::size_t(marks.strike) + std::size_t(marks.code) + std::size_t(marks.link);
        if (members > 0) {
            attributes.get_ref<Json::object_t&>().reserve(members);
            if (marks.bold)
                attributes["bold"] = true;
            if (marks.italic)
                attributes["italic"] = true;
            if (marks.underline)
                attributes["underline"] = true;
            if (marks.strike)
                attributes["strikethrough"] = true;
            if (marks.code)
                attributes["code"] = true;
            if (marks.link)
                attributes["href"] = marks.href.toStdString();
        }
        runs.push_back({std::move(run.text), std::move(attributes)});
    }
    m_line.clear();
    return Delta(std::move(runs));
}

void MarkdownBlockReader::finishImage() {
    QString form = QLatin1String("![") + m_imageAlt + QLatin1String("](") + m_imageSource;
    if (!m_imageTitle.isEmpty())
        form += QLatin1String(" \"") + m_imageTitle + QLatin1Char('"');
    form += QLatin1Char(')');
    if (!m_group)
        beginGroup({.kind = LineKind::Paragraph, .implicit = true});
    const bool alone = !m_lineHasContent && currentMarks() == Marks{};
    appendToLine(form);
    m_lineHasContent = true;
    m_segmentHasContent = true;
    m_segmentNbspOnly = false;
    if (alone)
        m_aloneImage = m_imageSource;
    else
        m_aloneImage.reset();
}

void MarkdownBlockReader::flushLine() {
    if (!m_group)
        return;
    const bool blank = m_group->kind != LineKind::Cell && m_segmentNbspOnly && m_line.size() == 1 &&
                       m_line.front().text == QChar(0xA0);
    if (m_group->kind != LineKind::Cell)
        endSegment();
    m_segmentHasContent = false;
    m_segmentNbspOnly = false;
    Delta line = takeLine();
    std::optional<QString> image = std::exchange(m_aloneImage, std::nullopt);
    m_lineHasContent = false;
    const bool startsWithReference = std::exchange(m_lineStartsWithReference, false);
    switch (m_group->kind) {
    case LineKind::Cell: {
        auto& cellText = m_nodes[m_group->cellParagraph].block.delta;
        // The line's neighbouring runs differ already, so a cell's first line is its text as it stands.
        if (cellText->isEmpty()) {
            *cellText = std::move(line);
            return;
        }
        for (const auto& run : line.runs())
            cellText->append(run);
        return;
    }
    case LineKind::Heading: {
        if (line.isEmpty())
            return;
        BlockNode heading = nodeWithRoom(types().heading, 2);
        heading.setText(std::move(line));
        heading.setAttribute("level", m_group->level);
        addBlock(std::move(heading));
        m_group->emitted = true;
        return;
    }
    case LineKind::Paragraph:
        placeParagraphLine(std::move(line), std::move(image), blank, startsWithReference);
        return;
    }
}

void MarkdownBlockReader::placeParagraphLine(Delta line, std::optional<QString> image, bool blank,
                                             bool startsWithReference) {
    if (line.isEmpty() && !blank)
        return;
    if (m_group->container == MD_BLOCK_LI && !m_items.empty() && m_items.back().textOpen) {
        m_nodes[m_items.back().node].block.setText(std::move(line));
        m_items.back().textOpen = false;
        return;
    }
    const std::size_t quotesOutside = m_items.empty() ? 0 : m_items.back().quotes;
    if (m_quoteStarts.size() > quotesOutside) {
        addBlock(quoteOrCallout(std::move(line), !startsWithReference));
        return;
    }
    if (image) {
        BlockNode block = nodeWithRoom(types().image, 2);
        block.setAttribute("url", image->toStdString());
        block.setAttribute("align", "center");
        addBlock(std::move(block));
        return;
    }
    addBlock(BlockNode::textBlock(types().paragraph, std::move(line)));
}

} // namespace

BlockDocument markdownToDocument(const QString& text) {
    return MarkdownBlockReader().run(text);
}

} // namespace korvella
