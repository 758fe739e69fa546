#include "shared/utils/text_utils.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <simdjson.h>

namespace korvella {
namespace {

using RE = QRegularExpression;

// Every pattern below follows ECMAScript rules: Unicode white space for \s, "." never crossing a line break.
constexpr auto kUnicode = RE::UseUnicodePropertiesOption;
constexpr auto kMultiline = RE::UseUnicodePropertiesOption | RE::MultilineOption;
#define ANY "[^\\n\\r\\x{2028}\\x{2029}]"

struct Pass {
    RE pattern;
    QString replacement; // "\\1" for group 1, empty to drop the match
};

const std::vector<Pass>& previewPasses() {
    static const std::vector<Pass> passes = {
        {RE(QStringLiteral("^#{1,6}\\s+"), kMultiline), {}},
        {RE(QStringLiteral("\\*\\*(" ANY "+?)\\*\\*"), kUnicode), QStringLiteral("\\1")},
        {RE(QStringLiteral("\\*(" ANY "+?)\\*"), kUnicode), QStringLiteral("\\1")},
        {RE(QStringLiteral("~~(" ANY "+?)~~"), kUnicode), QStringLiteral("\\1")},
        {RE(QStringLiteral("`(" ANY "+?)`"), kUnicode), QStringLiteral("\\1")},
        {RE(QStringLiteral("^\\s*[-*+]\\s+"), kMultiline), {}},
        {RE(QStringLiteral("^\\s*[0-9]+\\.\\s+"), kMultiline), {}},
        {RE(QStringLiteral("^\\s*>\\s+"), kMultiline), {}},
        {RE(QStringLiteral("\\[([^\\]]+)\\]\\([^)]+\\)"), kUnicode), QStringLiteral("\\1")},
        {RE(QStringLiteral("^---+$"), kMultiline), {}},
        {RE(QStringLiteral("^\\|" ANY "*\\|$"), kMultiline), {}},
        {RE(QStringLiteral("\\n{3,}"), kUnicode), QStringLiteral("\n\n")},
    };
    return passes;
}

const std::vector<Pass>& inlinePasses() {
    static const std::vector<Pass> passes = {
        {RE(QStringLiteral("!\\[([^\\]]*)\\]\\([^)]+\\)"), kUnicode), QStringLiteral("\\1")},
        {RE(QStringLiteral("\\[([^\\]]+)\\]\\([^)]+\\)"), kUnicode), QStringLiteral("\\1")},
        {RE(QStringLiteral("\\*\\*(" ANY "+?)\\*\\*"), kUnicode), QStringLiteral("\\1")},
        {RE(QStringLiteral("__(" ANY "+?)__"), kUnicode), QStringLiteral("\\1")},
        {RE(QStringLiteral("~~(" ANY "+?)~~"), kUnicode), QStringLiteral("\\1")},
        {RE(QStringLiteral("`([^`]+)`"), kUnicode), QStringLiteral("\\1")},
        {RE(QStringLiteral("(?<!\\*)\\*(?!\\*)(" ANY "+?)(?<!\\*)\\*(?!\\*)"), kUnicode), QStringLiteral("\\1")},
        {RE(QStringLiteral("(?<!_)_(?!_)(" ANY "+?)(?<!_)_(?!_)"), kUnicode), QStringLiteral("\\1")},
        {RE(QStringLiteral("^#{1,6}\\s+"), kMultiline), {}},
        {RE(QStringLiteral("^>\\s?"), kMultiline), {}},
    };
    return passes;
}
#undef ANY

QString applyPasses(QString text, const std::vector<Pass>& passes) {
    for (const Pass& pass : passes)
        text.replace(pass.pattern, pass.replacement);
    return text;
}

// List markers become as many spaces as the marker had leading white space, keeping nested indentation.
QString replaceListMarkers(const QString& text, const RE& marker) {
    QString out;
    qsizetype last = 0;
    auto it = marker.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        const QString matched = m.captured();
        qsizetype leading = 0;
        while (leading < matched.size() && matched.at(leading).isSpace())
            ++leading;
        out += QString(leading, QLatin1Char(' '));
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

std::optional<QString> richPreview(const QString& delta, const DocumentToPlainText& toPlainText) {
    if (!toPlainText)
        return std::nullopt;
    try {
        const QByteArray utf8 = delta.toUtf8();
        simdjson::dom::parser parser;
        simdjson::dom::element doc;
        if (parser.parse(utf8.constData(), size_t(utf8.size())).get(doc) != simdjson::SUCCESS)
            return std::nullopt;
        if (!doc.is_object())
            return std::nullopt;
        const QString plain = toPlainText(doc);
        if (plain.isEmpty())
            return std::nullopt;
        return truncateGraphemes(plain, kPreviewLength);
    } catch (const std::exception&) {
        // A converter failure falls back to the markdown content, as a malformed document does.
        return std::nullopt;
    }
}

} // namespace

int graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString truncateGraphemes(const QString& text, int maxGraphemes, const QString& ellipsis) {
    // Cheap exits: code units never undercount graphemes.
    if (text.size() <= maxGraphemes)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype cut = 0;
    for (int i = 0; i < maxGraphemes; ++i) {
        cut = finder.toNextBoundary();
        if (cut == -1)
            return text;
    }
    if (cut >= text.size())
        return text;
    return text.left(cut) + ellipsis;
}

QString stripMarkdownForPreview(const NotePreviewSource& note, const DocumentToPlainText& toPlainText) {
    if (note.contentDelta && !note.contentDelta->isEmpty()) {
        if (auto rich = richPreview(*note.contentDelta, toPlainText))
            return *rich;
    }
    if (!note.content || note.content->isEmpty())
        return {};
    const QString plain = applyPasses(*note.content, previewPasses()).trimmed();
    return truncateGraphemes(plain, kPreviewLength);
}

QString stripInlineMarkdown(const QString& text) {
    static const RE bullet(QStringLiteral("^[\\s]*[-*+]\\s+"), kMultiline);
    static const RE numbered(QStringLiteral("^[\\s]*[0-9]+\\.\\s+"), kMultiline);
    QString out = applyPasses(text, inlinePasses());
    out = replaceListMarkers(out, bullet);
    return replaceListMarkers(out, numbered);
}

bool matchesQuery(const std::optional<QString>& text, const QString& query) {
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return true;
    return containsIgnoreCase(text, q);
}

bool containsIgnoreCase(const std::optional<QString>& text, const QString& lowerQuery) {
    if (!text || text->isEmpty())
        return false;
    return text->toLower().contains(lowerQuery);
}

QString toWellFormedText(const QString& text) {
    const qsizetype n = text.size();
    const QChar* units = text.constData();
    qsizetype firstBad = -1;
    for (qsizetype i = 0; i < n; ++i) {
        if (units[i].isHighSurrogate()) {
            if (i + 1 < n && units[i + 1].isLowSurrogate()) {
                ++i;
                continue;
            }
            firstBad = i;
            break;
        }
        if (units[i].isLowSurrogate()) {
            firstBad = i;
            break;
        }
    }
    if (firstBad < 0)
        return text; // shares the original's data: no copy
    QString out;
    out.reserve(n);
    out.append(units, firstBad);
    for (qsizetype i = firstBad; i < n; ++i) {
        const QChar u = units[i];
        if (u.isHighSurrogate() && i + 1 < n && units[i + 1].isLowSurrogate()) {
            out.append(u);
            out.append(units[++i]);
        } else if (u.isSurrogate()) {
            out.append(QChar::ReplacementCharacter);
        } else {
            out.append(u);
        }
    }
    return out;
}

bool isWhitespaceChar(const QString& oneCharacter) {
    return oneCharacter == QLatin1String(" ") || oneCharacter == QLatin1String("\n") ||
           oneCharacter == QLatin1String("\t");
}

bool hasNonBlankText(const QString& text) {
    return !text.trimmed().isEmpty();
}

bool hasNonBlankText(const QLineEdit& field) {
    return hasNonBlankText(field.text());
}

} // namespace korvella
