/*
 * Builds a block document from one seeded stream of random numbers. generatedEditorDocument makes
 * a single Draw and passes it by reference to block, which picks a block type and fills it through
 * listItem, table and formattedText. That engine is the only state they share, and each choice
 * takes the next number from it. The order and number of draws therefore decide the result:
 * adding, removing or moving one changes what follows it for the same seed.
 */
#include "support/editor_document_generator.h"

#include <random>

namespace korvella::test {

namespace {

// Draws from the engine itself (not std distributions), so a seed gives the same document on every library.
class Draw {
public:
    explicit Draw(std::uint32_t seed)
        : m_engine(seed) {}
    // Gives 0 to n - 1 as a remainder, so n must be above zero.
    int below(int n) { return int(m_engine() % std::uint32_t(n)); }
    // below(100) gives 0 to 99, so chance(30) holds for 30 of the 100 values, chance(0) never and
    // chance(100) always.
    bool chance(int percent) { return below(100) < percent; }

private:
    std::mt19937 m_engine;
};

// The index is drawn modulo the size of this list, so adding or removing a word changes the text a
// seed gives.
const char* const generatorWords[] = {
    "plan",   "review", "the",   "quarterly", "budget", "with",  "team", "and",     "draft",  "notes",
    "before", "Friday", "call",  "ship",      "fix",    "a",     "bug",  "in",      "sync",   "écrire",
    "Ünter",  "naïve",  "café",  "sprint",    "design", "ideas", "for",  "launch",  "list",   "of",
    "things", "to",     "check", "overview",  "user",   "flow",  "data", "storage", "editor", "block",
};

QString word(Draw& draw) {
    return QString::fromUtf8(generatorWords[draw.below(int(std::size(generatorWords)))]);
}

// A sentence of formatted runs: plain words, bold and italic stretches, a link, a mention (one U+FFFC and a
// space after it), now and then inline code or a colour.
Delta formattedText(Draw& draw, int minWords, int maxWords) {
    Delta delta;
    // The + 1 makes maxWords reachable: for 3 and 14 the draw is below(12), 0 to 11, which gives 3
    // to 14 words.
    const int words = minWords + draw.below(maxWords - minWords + 1);
    for (int i = 0; i < words; ++i) {
        const QString text = word(draw) + QLatin1Char(' ');
        // The limits are cumulative: of 100 values 70 are plain, 8 bold, 6 italic, 5 links, 5
        // mentions, 3 code and 3 coloured bold. The word is drawn before the kind, even when a
        // mention then leaves it unused.
        const int kind = draw.below(100);
        if (kind < 70) {
            delta.append(text);
        } else if (kind < 78) {
            delta.append(text, {{"bold", true}});
        } else if (kind < 84) {
            delta.append(text, {{"italic", true}});
        } else if (kind < 89) {
            // The link covers the word and its trailing space; trimming keeps that space out of
            // the address.
            delta.append(text, {{"href", "https://example.org/" + text.trimmed().toStdString()}});
        } else if (kind < 94) {
            const int id = draw.below(500);
            delta.append(QString(QChar(embedCharacter)), {{"mention",
                                                           {{"type", draw.chance(50) ? "person" : "task"},
                                                            {"id", "id-" + std::to_string(id)},
                                                            {"name", "Name " + std::to_string(id)},
                                                            {"triggerType", "at"}}}});
            delta.append(QStringLiteral(" "));
        } else if (kind < 97) {
            delta.append(text, {{"code", true}});
        } else {
            delta.append(text, {{"font_color", "0xff3e5766"}, {"bold", true}});
        }
    }
    return delta;
}

BlockNode textBlock(const char* type, Delta text) {
    return BlockNode::textBlock(QString::fromLatin1(type), std::move(text));
}

BlockNode listItem(Draw& draw, const char* type, int depth) {
    BlockNode node = textBlock(type, formattedText(draw, 3, 14));
    // Depth starts at 0 and a node at depth 2 gets no children, so a list has at most three levels
    // and the recursion ends.
    if (depth < 2 && draw.chance(30)) {
        for (int i = 1 + draw.below(3); i > 0; --i)
            node.children.push_back(listItem(draw, type, depth + 1));
    }
    return node;
}

BlockNode table(Draw& draw) {
    const int cols = 2 + draw.below(2);
    const int rows = 2 + draw.below(3);
    BlockNode node(QString::fromLatin1(BlockType::table));
    node.setAttribute("colsLen", cols);
    node.setAttribute("rowsLen", rows);
    node.setAttribute("colDefaultWidth", 160.0);
    node.setAttribute("rowDefaultHeight", 40.0);
    node.setAttribute("colMinimumWidth", 40.0);
    // Cells are stored column by column: with 2 columns and 3 rows the (column, row) order is
    // (0,0), (0,1), (0,2), (1,0), (1,1), (1,2). Their number equals colsLen times rowsLen.
    for (int c = 0; c < cols; ++c) {
        for (int r = 0; r < rows; ++r) {
            BlockNode cell(QString::fromLatin1(BlockType::tableCell));
            cell.setAttribute("colPosition", c);
            cell.setAttribute("rowPosition", r);
            cell.children.push_back(textBlock(BlockType::paragraph, formattedText(draw, 1, 4)));
            node.children.push_back(std::move(cell));
        }
    }
    return node;
}

BlockNode block(Draw& draw) {
    // A type's share is the gap between its limit and the one before: a heading gets 46 - 38 = 8
    // in 100, and a table the last 4, values 96 to 99.
    const int kind = draw.below(100);
    if (kind < 38)
        return textBlock(BlockType::paragraph, formattedText(draw, 6, 40));
    if (kind < 46) {
        BlockNode node = textBlock(BlockType::heading, formattedText(draw, 2, 6));
        node.setAttribute("level", 1 + draw.below(3));
        return node;
    }
    if (kind < 58)
        return listItem(draw, BlockType::bulletedList, 0);
    if (kind < 64)
        return listItem(draw, BlockType::numberedList, 0);
    if (kind < 72) {
        BlockNode node = textBlock(BlockType::todoList, formattedText(draw, 2, 10));
        node.setAttribute("checked", draw.chance(40));
        return node;
    }
    if (kind < 77)
        return textBlock(BlockType::quote, formattedText(draw, 8, 30));
    if (kind < 82) {
        Delta code;
        QString text;
        // The count, 2 to 9 lines, is drawn once when the loop starts. Each line ends in a
        // newline, the last one too.
        for (int line = 2 + draw.below(8); line > 0; --line)
            text += QStringLiteral("    call(%1, \"%2\");\n").arg(draw.below(1000)).arg(word(draw));
        code.append(text);
        BlockNode node = textBlock(BlockType::code, code);
        node.setAttribute("language", "cpp");
        return node;
    }
    if (kind < 86) {
        BlockNode node = textBlock(BlockType::callout, formattedText(draw, 4, 20));
        node.setAttribute("icon", "\xF0\x9F\x92\xA1");
        return node;
    }
    if (kind < 90)
        return BlockNode(QString::fromLatin1(BlockType::divider));
    if (kind < 96) {
        BlockNode node(QString::fromLatin1(BlockType::image));
        node.setAttribute("url", "https://files.example.org/images/" + std::to_string(draw.below(100000)) + ".png");
        node.setAttribute("align", draw.chance(70) ? "center" : "left");
        node.setAttribute("width", double(200 + draw.below(400)));
        return node;
    }
    return table(draw);
}

} // namespace

BlockDocument generatedEditorDocument(int blocks, std::uint32_t seed) {
    Draw draw(seed);
    BlockDocument document;
    // A negative count would become a huge size_t, so it is raised to 0; the loop below then adds
    // nothing.
    document.blocks().reserve(std::size_t(std::max(blocks, 0)));
    // No block depends on the total, so with one seed a request for 10 blocks gives the first 10
    // of a longer document.
    for (int i = 0; i < blocks; ++i)
        document.blocks().push_back(block(draw));
    return document;
}

} // namespace korvella::test
