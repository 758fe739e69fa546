/*
 * Converts between that text and a document in both directions, so a test can write its input and
 * its expected result as strings. parseNotation reads line by line, works out each block's path
 * from its indent, and turns marks into selection ends as it meets them. notation walks the
 * document depth first and writes the same form back. Both use typeCodes for the type names. Of a
 * block's own attributes only a heading's level and a to-do's checked state are written, so equal
 * text does not prove that, say, two images have the same url.
 */
#pragma once
// A short text form of a block document with its selection, for table-driven editor tests.
// One block a line, two spaces of indent per nesting level, "type:text" (a block without text is its type alone).
// In text, "|" is a caret, "[" the anchor and "]" the head of a range; "<bold,href=u>x</>" is a run whose
// attributes are bold true and href "u" ("key=false" for a false value); a newline inside text is written "\n",
// and a backslash before "|", "[", "]" or "<" makes it a plain character.
// Types: p, h1..h6, b (bulleted), n (numbered), t (todo), x (checked todo), q, c (code), co (callout),
// hr (divider), img (image), table, cell (their layout numbers are left out).

#include "features/editor/engine/editor_state.h"

#include <QStringList>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace korvella::test {

// The selection is set only when the text held both an anchor and a head; a lone "[" or "]" leaves
// it empty.
struct NotedDocument {
    BlockDocument document;
    std::optional<EditorSelection> selection;
};

namespace notation_detail {

// Headings are absent because their code carries the level; both directions handle them
// separately.
inline const std::map<QString, const char*>& typeCodes() {
    static const std::map<QString, const char*> codes = {
        {"p", BlockType::paragraph}, {"b", BlockType::bulletedList}, {"n", BlockType::numberedList},
        {"t", BlockType::todoList},  {"x", BlockType::todoList},     {"q", BlockType::quote},
        {"c", BlockType::code},      {"co", BlockType::callout},     {"hr", BlockType::divider},
        {"img", BlockType::image},   {"table", BlockType::table},    {"cell", BlockType::tableCell},
    };
    return codes;
}

// Inverse of the type lookup in parseNotation. A type without a code is written under its full
// name, which the parser accepts as it stands.
inline QString codeOf(const BlockNode& node) {
    if (node.type == QLatin1String(BlockType::heading)) {
        const Json& level = node.attribute("level");
        // A heading whose level is missing or not a number shows as h0.
        return QStringLiteral("h%1").arg(level.is_number() ? level.get<int>() : 0);
    }
    if (node.type == QLatin1String(BlockType::todoList))
        return node.attribute("checked") == true ? QStringLiteral("x") : QStringLiteral("t");
    for (const auto& [code, type] : typeCodes()) {
        if (node.type == QLatin1String(type) && code != QLatin1String("x"))
            return code;
    }
    return node.type;
}

// The first "=" ends the key, so "bold,href=u?a=b" gives bold true and href "u?a=b". A value
// cannot hold a comma, since that splits the list first, and a value other than "false" is kept as
// a string, so "size=5" gives "5".
inline Json parseAttributes(const QString& spec) {
    Json attributes = Json::object();
    for (const QString& part : spec.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const auto eq = part.indexOf(QLatin1Char('='));
        if (eq < 0) {
            attributes[part.toStdString()] = true;
            continue;
        }
        const QString value = part.mid(eq + 1);
        const std::string key = part.left(eq).toStdString();
        if (value == QLatin1String("false"))
            attributes[key] = false;
        else
            attributes[key] = value.toStdString();
    }
    return attributes;
}

inline QString attributesText(const Json& attributes) {
    QStringList parts;
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        if (it.value() == true)
            parts << key;
        else if (it.value() == false)
            parts << key + QStringLiteral("=false");
        else if (it.value().is_string())
            parts << key + QLatin1Char('=') + QString::fromStdString(it.value().get<std::string>());
        else
            parts << key + QLatin1Char('=') + QString::fromStdString(it.value().dump());
    }
    // Sorted, so the text does not depend on the order in which the attributes are stored;
    // expected strings must list them in this order.
    parts.sort();
    return parts.join(QLatin1Char(','));
}

} // namespace notation_detail

inline NotedDocument parseNotation(const QString& text) {
    using namespace notation_detail;
    NotedDocument out;
    std::optional<TextPosition> anchor;
    std::optional<TextPosition> head;
    // counts[d] is the index the next block at depth d will get under its current parent.
    std::vector<int> counts{0};
    BlockPath path;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        int spaces = 0;
        while (spaces < line.size() && line.at(spaces) == QLatin1Char(' '))
            ++spaces;
        // Two spaces make a level and an odd one is dropped. A line may be at most one level
        // deeper than the line before it, because its parent must already be in the document.
        const std::size_t depth = std::size_t(spaces / 2);
        const QString body = line.mid(spaces);
        const auto colon = body.indexOf(QLatin1Char(':'));
        QString code = colon < 0 ? body : body.left(colon);
        // A mark after the type of a block without text stands at offset 0 of that block.
        const QChar nodeMark = colon < 0 && !code.isEmpty() ? code.back() : QChar();
        const bool markOnNode =
            nodeMark == QLatin1Char('|') || nodeMark == QLatin1Char('[') || nodeMark == QLatin1Char(']');
        if (markOnNode)
            code.chop(1);
        BlockNode node;
        // The digit test keeps "hr", also two characters starting with h, out of the headings.
        if (code.size() == 2 && code.at(0) == QLatin1Char('h') && code.at(1).isDigit()) {
            node.type = QString::fromLatin1(BlockType::heading);
        } else {
            const auto it = typeCodes().find(code);
            node.type = it != typeCodes().end() ? QString::fromLatin1(it->second) : code;
        }
        if (code == QLatin1String("x") || code == QLatin1String("t"))
            node.setAttribute("checked", code == QLatin1String("x"));
        // Cutting counts to this depth forgets the deeper counters, so children of a new parent
        // start at 0 again. For "b:A", "  b:B", "b:C" the paths are {0}, {0,0} and {1}. The path
        // must be final before the text is read, since the marks copy it.
        counts.resize(depth + 1);
        path.resize(depth);
        path.push_back(counts[depth]++);
        counts.push_back(0);
        // Only a line with a colon gets text: "p:" is a paragraph with empty text, while "p" has
        // none.
        if (colon >= 0) {
            Delta delta;
            const QString textPart = body.mid(colon + 1);
            Json attributes = Json::object();
            QString pending;
            // Counts UTF-16 units of the block's text across its runs; marks and tags add nothing.
            // In "p:a<bold>b|c</>" the caret stands at 2.
            int offset = 0;
            // Ends the current run with the attributes that applied to it, so it has to run before
            // attributes changes.
            auto flush = [&] {
                delta.append(pending, attributes);
                pending.clear();
            };
            for (qsizetype i = 0; i < textPart.size(); ++i) {
                const QChar c = textPart.at(i);
                if (c == QLatin1Char('\\') && i + 1 < textPart.size() && textPart.at(i + 1) == QLatin1Char('n')) {
                    pending += QLatin1Char('\n');
                    ++offset;
                    ++i;
                } else if (c == QLatin1Char('\\') && i + 1 < textPart.size() &&
                           QStringLiteral("|[]<").contains(textPart.at(i + 1))) {
                    pending += textPart.at(i + 1);
                    ++offset;
                    ++i;
                } else if (textPart.mid(i, 3) == QLatin1String("</>")) {
                    // Tested ahead of the opening tag, which would take "</>" for a run with an
                    // attribute named "/".
                    flush();
                    attributes = Json::object();
                    i += 2;
                } else if (c == QLatin1Char('<') && textPart.indexOf(QLatin1Char('>'), i) > i) {
                    // Tags do not nest: a new one replaces the attributes in force, and "</>"
                    // clears them all. A "<" with no ">" after it is plain text.
                    flush();
                    const auto close = textPart.indexOf(QLatin1Char('>'), i);
                    attributes = parseAttributes(textPart.mid(i + 1, close - i - 1));
                    i = close;
                } else if (c == QLatin1Char('|')) {
                    anchor = head = TextPosition{path, offset};
                } else if (c == QLatin1Char('[')) {
                    anchor = TextPosition{path, offset};
                } else if (c == QLatin1Char(']')) {
                    head = TextPosition{path, offset};
                } else {
                    pending += c;
                    ++offset;
                }
            }
            // The text after the last tag is still pending here.
            flush();
            node.setText(std::move(delta));
        }
        if (code.size() == 2 && code.at(0) == QLatin1Char('h') && code.at(1).isDigit())
            node.setAttribute("level", code.at(1).digitValue());
        if (markOnNode && nodeMark != QLatin1Char(']'))
            anchor = TextPosition{path, 0};
        if (markOnNode && nodeMark != QLatin1Char('['))
            head = TextPosition{path, 0};
        // The parent is looked up afresh for each line, because adding a block can move its
        // siblings in memory and leave older pointers dangling.
        BlockNode* parent = out.document.nodeAt(BlockPath(path.begin(), path.end() - 1));
        parent->children.push_back(std::move(node));
    }
    if (anchor && head)
        out.selection = EditorSelection{*anchor, *head};
    return out;
}

inline QString notation(const BlockDocument& document, const std::optional<EditorSelection>& selection = {}) {
    using namespace notation_detail;
    QStringList lines;
    auto marksAt = [&](const BlockPath& path, int offset) {
        QString marks;
        if (!selection)
            return marks;
        // A range may run backwards: with the head before the anchor, "]" comes out ahead of "[",
        // as in "p:]ab[".
        const bool anchorHere = selection->anchor.path == path && selection->anchor.offset == offset;
        const bool headHere = selection->head.path == path && selection->head.offset == offset;
        if (selection->isCollapsed())
            return anchorHere ? QStringLiteral("|") : marks;
        if (anchorHere)
            marks += QLatin1Char('[');
        if (headHere)
            marks += QLatin1Char(']');
        return marks;
    };
    std::function<void(const BlockNode&, BlockPath)> walk = [&](const BlockNode& node, BlockPath path) {
        QString line = QString(int(path.size() - 1) * 2, QLatin1Char(' ')) + codeOf(node);
        if (node.delta) {
            line += QLatin1Char(':');
            int offset = 0;
            for (const TextRun& run : node.delta->runs()) {
                // A mark on the border of two runs is written here, outside the tag, and the loop
                // below skips i = 0 so it does not appear twice. Parsing "a<bold>|b</>" and
                // writing it back therefore gives "a|<bold>b</>".
                line += marksAt(path, offset);
                if (run.hasAttributes())
                    line += QLatin1Char('<') + attributesText(run.attributes) + QLatin1Char('>');
                for (qsizetype i = 0; i < run.text.size(); ++i) {
                    if (i > 0)
                        line += marksAt(path, offset);
                    const QChar c = run.text.at(i);
                    if (c == QLatin1Char('\n'))
                        line += QStringLiteral("\\n");
                    else if (QStringLiteral("|[]<").contains(c))
                        line += QLatin1Char('\\') + QString(c);
                    else
                        line += c;
                    ++offset;
                }
                if (run.hasAttributes())
                    line += QStringLiteral("</>");
            }
            // The end of the text belongs to no character in the loops, so a mark there, or in
            // empty text, is written here.
            line += marksAt(path, offset);
        } else {
            // Matches the parser's mark after a bare type, as in "hr|".
            line += marksAt(path, 0);
        }
        lines << line;
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            BlockPath child = path;
            child.push_back(int(i));
            walk(node.children[i], child);
        }
    };
    for (std::size_t i = 0; i < document.blocks().size(); ++i)
        walk(document.blocks()[i], {int(i)});
    // Lines are joined without a final newline, and an empty document gives an empty string.
    return lines.join(QLatin1Char('\n'));
}

inline QString notation(const EditorState& state) {
    return notation(state.document(), state.selection());
}

} // namespace korvella::test
