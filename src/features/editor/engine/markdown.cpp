#include "features/editor/engine/markdown.h"

#include "core/log/log.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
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

// Embeds written whole by the application's encoder; false when the run holds none as an object.
bool encodeEmbed(QString& out, const Json& attributes) {
    if (const Json& mention = member(attributes, "mention"); mention.is_object()) {
        out += QLatin1String("[@") + valueText(member(mention, "name"), QStringLiteral("unknown")) +
               QLatin1String("](") + valueText(member(mention, "type"), QStringLiteral("person")) + QLatin1Char(':') +
               valueText(member(mention, "id")) + QLatin1Char(')');
        return true;
    }
    if (const Json& tag = member(attributes, "tag"); tag.is_object()) {
        out += QLatin1String("[#") + valueText(member(tag, "name"), QStringLiteral("unknown")) +
               QLatin1String("](tag:") + valueText(member(tag, "id")) + QLatin1Char(')');
        return true;
    }
    if (const Json& priority = member(attributes, "priority"); priority.is_object()) {
        out += QLatin1Char('!') + valueText(member(priority, "priority"), QStringLiteral("none"));
        return true;
    }
    return false;
}

void encodeRun(QString& out, const TextRun& run, bool application) {
    const Json& a = run.attributes;
    if (!a.is_object() || a.empty()) {
        out += run.text;
        return;
    }
    if (application && encodeEmbed(out, a))
        return;
    const bool bold = isTrue(a, "bold");
    const bool italic = isTrue(a, "italic");
    const bool strike = isTrue(a, "strikethrough");
    const bool underline = isTrue(a, "underline");
    const bool code = isTrue(a, "code");
    const Json& hrefValue = member(a, "href");
    const bool link = hrefValue.is_string();
    const Json& formulaValue = member(a, "formula");
    const bool formula = formulaValue.is_string() && !formulaValue.get_ref<const std::string&>().empty();
    const QLatin1String emphasis = bold && italic ? QLatin1String("***")
                                   : bold         ? QLatin1String("**")
                                   : italic       ? QLatin1String("_")
                                                  : QLatin1String("");

    out += emphasis;
    if (strike)
        out += QLatin1String("~~");
    if (underline)
        out += QLatin1String("<u>");
    if (code)
        out += QLatin1Char('`');
    if (link)
        out += QLatin1Char('[');
    if (formula)
        out += QLatin1Char('$');
    out += formula ? valueText(formulaValue) : run.text;
    if (link)
        out += QLatin1String("](") + valueText(hrefValue) + QLatin1Char(')');
    if (code)
        out += QLatin1Char('`');
    if (underline)
        out += QLatin1String("</u>");
    if (strike)
        out += QLatin1String("~~");
    out += emphasis;
    if (formula)
        out += QLatin1Char('$');
}

void encodeRuns(QString& out, const BlockNode& block, bool application) {
    if (!block.delta)
        return;
    for (const auto& run : block.delta->runs())
        encodeRun(out, run, application);
}

// Every non-empty line gets one tab in front.
void appendIndented(QString& out, const QString& nested) {
    qsizetype start = 0;
    while (start < nested.size()) {
        const qsizetype newline = nested.indexOf(QLatin1Char('\n'), start);
        const qsizetype end = newline < 0 ? nested.size() : newline;
        if (end > start) {
            out += QLatin1Char('\t');
            out += QStringView(nested).mid(start, end - start);
        }
        if (newline < 0)
            break;
        out += QLatin1Char('\n');
        start = newline + 1;
    }
}

struct ExportScope {
    bool application = true; // the application's paragraph and callout forms apply
    bool inTable = false;    // paragraphs get no line break
};

void convertBlocks(QString& out, const std::vector<BlockNode>& blocks, ExportScope scope, bool parentFollowed);

// `followed`: something comes after this block's text in the output. A block whose form ends without a line
// break (heading, code, image, table) adds one then, so the next line never joins it; at the top level that is
// "another block follows among its siblings".
void convertChildren(QString& out, const BlockNode& block, ExportScope scope, bool followed) {
    if (block.children.empty())
        return;
    QString nested;
    convertBlocks(nested, block.children, scope, followed);
    appendIndented(out, nested);
}

void convertTable(QString& out, const BlockNode& table, bool followed) {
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
    if (rows <= 0 || columns <= 0)
        return;
    for (qint64 row = 0; row < rows; ++row) {
        if (row > 0)
            out += QLatin1Char('\n');
        for (qint64 column = 0; column < columns; ++column) {
            QString text;
            if (auto it = cells.find({row, column}); it != cells.end())
                convertBlocks(text, it->second->children, {.application = false, .inTable = true}, false);
            // A pipe in a cell's text would split the cell.
            text.replace(QLatin1Char('|'), QLatin1String("\\|"));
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
    if (followed)
        out += QLatin1Char('\n');
}

void convertBlock(QString& out, const BlockNode& block, ExportScope scope, bool followed) {
    const QString& type = block.type;
    if (type == QLatin1String(BlockType::paragraph)) {
        encodeRuns(out, block, scope.application);
        if (!scope.inTable)
            out += QLatin1Char('\n');
        convertChildren(out, block, scope, followed);
    } else if (type == QLatin1String(BlockType::callout)) {
        if (!scope.application)
            return;
        const Json& icon = block.attribute("icon");
        out += QLatin1String("> ") + (icon.is_string() ? valueText(icon) : QStringLiteral("\U0001F4A1")) +
               QLatin1Char(' ');
        encodeRuns(out, block, true);
        out += QLatin1Char('\n');
    } else if (type == QLatin1String(BlockType::bulletedList) || type == QLatin1String(BlockType::quote) ||
               type == QLatin1String(BlockType::todoList) || type == QLatin1String(BlockType::numberedList)) {
        if (type == QLatin1String(BlockType::bulletedList))
            out += QLatin1String("* ");
        else if (type == QLatin1String(BlockType::quote))
            out += QLatin1String("> ");
        else if (type == QLatin1String(BlockType::todoList))
            out += isTrue(block.data, "checked") ? QLatin1String("- [x] ") : QLatin1String("- [ ] ");
        else
            out += QString::number(wholeNumber(block.attribute("number")).value_or(1)) + QLatin1String(". ");
        encodeRuns(out, block, false);
        out += QLatin1Char('\n');
        convertChildren(out, block, scope, followed);
    } else if (type == QLatin1String(BlockType::code)) {
        out += QLatin1String("```") + valueText(block.attribute("language")) + QLatin1Char('\n');
        encodeRuns(out, block, false);
        out += QLatin1String("\n```");
        if (followed)
            out += QLatin1Char('\n');
    } else if (type == QLatin1String(BlockType::heading)) {
        // Markdown has six levels; a stored level outside them is written as the nearest one.
        const qint64 level = std::clamp<qint64>(wholeNumber(block.attribute("level")).value_or(1), 1, 6);
        out += QString(int(level), QLatin1Char('#')) + QLatin1Char(' ');
        encodeRuns(out, block, false);
        if (followed)
            out += QLatin1Char('\n');
    } else if (type == QLatin1String(BlockType::image)) {
        out += QLatin1String("![](") + stripImageUrlToken(valueText(block.attribute("url"))) + QLatin1Char(')');
        if (followed)
            out += QLatin1Char('\n');
    } else if (type == QLatin1String(BlockType::divider)) {
        out += QLatin1String("---\n");
    } else if (type == QLatin1String(BlockType::table)) {
        convertTable(out, block, followed);
    }
}

void convertBlocks(QString& out, const std::vector<BlockNode>& blocks, ExportScope scope, bool parentFollowed) {
    for (std::size_t i = 0; i < blocks.size(); ++i)
        convertBlock(out, blocks[i], scope, i + 1 < blocks.size() || parentFollowed);
}

} // namespace

QString documentToMarkdown(const BlockDocument& document) {
    QString out;
    convertBlocks(out, document.blocks(), {}, false);
    return out;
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
