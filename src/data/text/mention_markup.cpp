#include "data/text/mention_markup.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace korvella {

namespace {

const QRegularExpression& pattern(MentionTriggerType kind) {
    static const QRegularExpression at(QStringLiteral(R"(\[@([^\]]+)\]\(([^:]+):([^)]+)\))"));
    static const QRegularExpression hash(QStringLiteral(R"(\[#([^\]]+)\]\(([^:]+):([^)]+)\))"));
    static const QRegularExpression wiki(QStringLiteral(R"(\[\[\[([^\]]+)\]\]\]\(([^:]+):([^)]+)\))"));
    switch (kind) {
    case MentionTriggerType::At:
        return at;
    case MentionTriggerType::Hash:
        return hash;
    case MentionTriggerType::WikiLink:
        return wiki;
    }
    return at;
}

// Scan order of the parser and of toPlainText.
constexpr MentionTriggerType kScanOrder[] = {MentionTriggerType::WikiLink, MentionTriggerType::Hash,
                                             MentionTriggerType::At};

QString displayReplacement(MentionTriggerType kind) {
    switch (kind) {
    case MentionTriggerType::At:
        return QStringLiteral("@\\1");
    case MentionTriggerType::Hash:
        return QStringLiteral("#\\1");
    case MentionTriggerType::WikiLink:
        return QStringLiteral("[[\\1]]");
    }
    return {};
}

} // namespace

QString MentionToken::markup() const {
    const QString target = QLatin1Char('(') + type + QLatin1Char(':') + id + QLatin1Char(')');
    switch (kind) {
    case MentionTriggerType::At:
        return QStringLiteral("[@") + name + QLatin1Char(']') + target;
    case MentionTriggerType::Hash:
        return QStringLiteral("[#") + name + QLatin1Char(']') + target;
    case MentionTriggerType::WikiLink:
        return QStringLiteral("[[[") + name + QStringLiteral("]]]") + target;
    }
    return {};
}

QString MentionToken::displayForm() const {
    switch (kind) {
    case MentionTriggerType::At:
        return QLatin1Char('@') + name;
    case MentionTriggerType::Hash:
        return QLatin1Char('#') + name;
    case MentionTriggerType::WikiLink:
        return QStringLiteral("[[") + name + QStringLiteral("]]");
    }
    return {};
}

QList<MentionToken> parseMentionLinks(const QString& text) {
    QList<MentionToken> tokens;
    for (const MentionTriggerType kind : kScanOrder) {
        auto matches = pattern(kind).globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch m = matches.next();
            tokens.push_back(
                {m.captured(3), m.captured(2), m.captured(1), int(m.capturedStart(0)), int(m.capturedEnd(0)), kind});
        }
    }
    std::stable_sort(tokens.begin(), tokens.end(),
                     [](const MentionToken& a, const MentionToken& b) { return a.start < b.start; });
    return tokens;
}

namespace MentionMarkup {

QString encode(const QString& text, const QList<MentionToken>& tokens) {
    QList<MentionToken> order = tokens;
    std::stable_sort(order.begin(), order.end(),
                     [](const MentionToken& a, const MentionToken& b) { return a.start > b.start; });
    QString out = text;
    // Everything from `limit` on is already written markup, which holds the display forms of its own tokens:
    // searching only before it keeps a token from being written inside another's link.
    qsizetype limit = out.size();
    for (const MentionToken& token : order) {
        const QString display = token.displayForm();
        const qsizetype length = display.size();
        qsizetype at = -1;
        if (token.start >= 0 && token.start + length <= limit && QStringView(out).mid(token.start, length) == display) {
            at = token.start;
        } else {
            for (qsizetype i = out.indexOf(display); i >= 0 && i + length <= limit; i = out.indexOf(display, i + 1)) {
                if (at < 0 || std::abs(i - token.start) < std::abs(at - token.start))
                    at = i;
            }
        }
        if (at < 0)
            continue;
        out.replace(at, length, token.markup());
        limit = at;
    }
    return out;
}

QString toPlainText(const QString& text) {
    QString out = text;
    for (const MentionTriggerType kind : kScanOrder)
        out.replace(pattern(kind), displayReplacement(kind));
    return out;
}

} // namespace MentionMarkup

QList<MentionTextPiece> mentionTextPieces(int length, const QList<MentionToken>& tokens,
                                          const QList<TextSpan>& highlights) {
    struct Range {
        int start;
        int end;
        int priority;
        int token;
        int highlight;
    };
    // Kept in winning order among equal priorities: tokens by start, then highlights as given.
    std::vector<int> byStart(std::size_t(tokens.size()));
    for (std::size_t i = 0; i < byStart.size(); ++i)
        byStart[i] = int(i);
    std::stable_sort(byStart.begin(), byStart.end(), [&](int a, int b) { return tokens[a].start < tokens[b].start; });
    std::vector<Range> ranges;
    for (const int i : byStart) {
        const MentionToken& t = tokens[i];
        if (t.start >= 0 && t.start < t.end && t.end <= length)
            ranges.push_back({t.start, t.end, 1, i, -1});
    }
    for (int i = 0; i < int(highlights.size()); ++i) {
        const int start = std::clamp(highlights[i].start, 0, length);
        const int end = std::clamp(highlights[i].end, start, length);
        if (start < end)
            ranges.push_back({start, end, 0, -1, i});
    }
    if (ranges.empty())
        return {};
    std::set<int> cuts{0, length};
    for (const Range& r : ranges) {
        cuts.insert(r.start);
        cuts.insert(r.end);
    }
    QList<MentionTextPiece> pieces;
    for (auto it = cuts.begin(); std::next(it) != cuts.end(); ++it) {
        const int a = *it;
        const int b = *std::next(it);
        const Range* best = nullptr;
        for (const Range& r : ranges) {
            if (r.start <= a && r.end >= b && (!best || r.priority > best->priority))
                best = &r;
        }
        pieces.push_back({a, b, best ? best->token : -1, best ? best->highlight : -1});
    }
    return pieces;
}

} // namespace korvella
