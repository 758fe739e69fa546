/*
 * Searches a document's text blocks for an expression, keeps one match current and replaces
 * matches through transactions. The free functions build the pattern, walk the tree within a time
 * budget and work out a replacement's text and attributes; the service keeps the pattern, matches,
 * current index and highlight between calls. Stepping and replacing do nothing until search() has
 * found a match. The current match is shown as the editor's selection. Edits from elsewhere set
 * m_stale, after which replaceCurrent() checks its match or searches again, while replaceAll()
 * works from a new search in any case.
 */
#include "features/editor/engine/editor_find.h"

#include "features/editor/engine/editor_edits.h"

#include <algorithm>

namespace korvella {

namespace {

bool findIsSearchable(const BlockNode& node) {
    return node.hasText() && edits::isTextBlock(node);
}

void findWalk(const BlockNode& node, BlockPath& path, const QRegularExpression& pattern, const Clock& clock,
              std::int64_t deadline, FindResult& result) {
    if (result.stoppedEarly)
        return;
    if (!path.empty() && findIsSearchable(node)) {
        // The clock is read once per searchable block, so a block already being matched is
        // finished even past the deadline. The matches found until then are kept.
        if (clock.nowMicroseconds() > deadline) {
            result.stoppedEarly = true;
            return;
        }
        auto found = findMatchesInText(node.delta->plainText(), path, pattern);
        result.matches.insert(result.matches.end(), std::make_move_iterator(found.begin()),
                              std::make_move_iterator(found.end()));
    }
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        path.push_back(int(i));
        findWalk(node.children[i], path, pattern, clock, deadline, result);
        path.pop_back();
        if (result.stoppedEarly)
            return;
    }
}

// One character further than `offset`: a surrogate pair is one character.
int findNextStart(const QString& text, int offset) {
    if (offset < text.size() && text.at(offset).isHighSurrogate() && offset + 1 < text.size() &&
        text.at(offset + 1).isLowSurrogate())
        return offset + 2;
    return offset + 1;
}

} // namespace

FindPattern buildFindPattern(const QString& query, FindOptions options, const FindLimits& limits) {
    FindPattern pattern;
    pattern.regex = options.regex;
    // Plain text is escaped, so "a.b" finds only those three characters. The body joins the limit
    // after arg() has run, which leaves a "%1" in the query as typed.
    const QString body = options.regex ? query : QRegularExpression::escape(query);
    // The limit goes first: PCRE2 reads such settings only at the very start of the pattern.
    const QString limited = QStringLiteral("(*LIMIT_MATCH=%1)").arg(std::max(1, limits.matchLimitPerBlock)) + body;
    QRegularExpression::PatternOptions flags = QRegularExpression::NoPatternOption;
    if (!options.matchCase)
        flags |= QRegularExpression::CaseInsensitiveOption;
    pattern.expression = QRegularExpression(limited, flags);
    if (!pattern.expression.isValid()) {
        pattern.error = pattern.expression.errorString();
        if (pattern.error.isEmpty())
            pattern.error = QStringLiteral("invalid pattern");
    }
    return pattern;
}

std::vector<FindMatch> findMatchesInText(const QString& text, const BlockPath& path,
                                         const QRegularExpression& pattern) {
    std::vector<FindMatch> matches;
    const int groups = pattern.captureCount();
    int from = 0;
    // The end of the text is a valid start too, since an expression such as "$" can match there.
    // Passing an offset instead of the remaining text lets "^" and lookbehind see what came
    // before.
    while (from <= text.size()) {
        const QRegularExpressionMatch m = pattern.match(text, from);
        // An expression that runs into the match limit also reports no match, which ends this
        // block with the matches it already has.
        if (!m.hasMatch())
            break;
        FindMatch match{path, int(m.capturedStart(0)), int(m.capturedEnd(0)), {}};
        for (int g = 0; g <= groups; ++g)
            match.groups << (m.capturedStart(g) < 0 ? QString() : m.captured(g));
        // An empty match has to step on or it would be found forever. "a*" in "baa" gives 0-0,
        // goes on at 1 with 1-3, then finds 3-3 and leaves with 4.
        from = match.end > match.start ? match.end : findNextStart(text, match.end);
        matches.push_back(std::move(match));
    }
    return matches;
}

FindResult findMatches(const BlockDocument& document, const QRegularExpression& pattern, const Clock& clock,
                       const FindLimits& limits) {
    FindResult result;
    if (!pattern.isValid())
        return result;
    BlockPath path;
    const std::int64_t deadline = clock.nowMicroseconds() + limits.budgetMicroseconds;
    findWalk(document.page, path, pattern, clock, deadline, result);
    return result;
}

QString expandGroupReferences(const QString& replacement, const FindMatch& match) {
    QString out;
    out.reserve(replacement.size());
    for (qsizetype i = 0; i < replacement.size(); ++i) {
        const QChar c = replacement.at(i);
        if (c == QLatin1Char('\\') && i + 1 < replacement.size()) {
            const QChar next = replacement.at(i + 1);
            // isDigit() also accepts digits of other scripts, hence the ASCII test. A single digit
            // is read: with groups "ab" and "a", "\1-\2" becomes "a-\2", as there is no group 2,
            // and "\10" becomes "a0".
            const int group = next.isDigit() && next.unicode() < 128 ? next.digitValue() : -1;
            if (group >= 0 && group < match.groups.size()) {
                out += match.groups.at(group);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Picks the attributes of the replacement from the text before the edit. They follow the character
// before the match, or the first run at a block start; when that character has none, the first
// matched one decides.
Json replacementAttributes(const Delta& text, int start, int end) {
    const Json first = text.attributesAt(std::min(start + 1, std::max(text.length(), 1)));
    Json attributes = start == 0 ? text.attributesAt(0) : text.attributesAt(start);
    if (start > 0) {
        if (attributes.empty()) {
            attributes = first;
        } else {
            // A link or code run before the match goes on only if the match itself begins with
            // that key: replacing plain "def" right after the link "abc" must not lengthen the
            // link. An empty match does not continue it either.
            for (const char* key : {"code", "href"}) {
                if (attributes.contains(key) && !(end > start && first.contains(key)))
                    attributes.erase(key);
            }
        }
    }
    for (const char* embed : {"mention", "tag", "priority"})
        attributes.erase(embed);
    return attributes;
}

QString findCounterText(const QString& fieldText, int matchCount, int currentIndex) {
    if (fieldText.isEmpty())
        return {};
    if (matchCount > 0)
        return QStringLiteral("%1 of %2").arg(currentIndex + 1).arg(matchCount);
    return QStringLiteral("No results");
}

// ---- EditorSearchService ----------------------------------------------------------------------------------

EditorSearchService::EditorSearchService(EditorState& state, const Clock& clock, FindLimits limits, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_clock(clock)
    , m_limits(limits)
    , m_pattern(buildFindPattern({}, {}, limits)) {
    // Edits made while the bar is open leave the matches as they are, but mark them as possibly stale.
    connect(&m_state, &EditorState::changed, this, [this] {
        // The service's own replacements do not count, because both replace methods refresh or
        // drop the matches after applying.
        if (!m_replacing)
            m_stale = true;
    });
    connect(&m_state, &EditorState::documentReplaced, this, [this] { m_stale = true; });
}

const FindMatch* EditorSearchService::currentMatch() const {
    if (m_currentIndex < 0 || m_currentIndex >= int(m_matches.size()))
        return nullptr;
    return &m_matches[std::size_t(m_currentIndex)];
}

// Moving the caret or selecting something else ends the highlight without a further call, as the
// remembered selection no longer equals the editor's.
std::optional<EditorSelection> EditorSearchService::highlight() const {
    if (m_highlight && m_state.selection() == m_highlight)
        return m_highlight;
    return std::nullopt;
}

void EditorSearchService::search(const QString& query) {
    FindPattern pattern = buildFindPattern(query, m_options, m_limits);
    if (!pattern.isValid()) {
        // The last usable pattern and query stay in place; with the matches emptied, stepping and
        // both replace methods do nothing.
        m_patternError = pattern.error;
        m_stoppedEarly = false;
        setMatches({});
        return;
    }
    m_patternError.clear();
    clearHighlight(false);
    setMatches({});
    m_pattern = std::move(pattern);
    m_query = query;
    m_stoppedEarly = false;
    if (query.isEmpty())
        return;
    findAndHighlight();
}

void EditorSearchService::findAndHighlight() {
    m_stale = false;
    FindResult result = findMatches(m_state.document(), m_pattern.expression, m_clock, m_limits);
    m_stoppedEarly = result.stoppedEarly;
    setMatches(std::move(result.matches));
    if (m_matches.empty()) {
        clearHighlight(false);
        return;
    }
    // The old index is kept and only clamped. After index 1 of five is replaced by text that does
    // not match, the following match has moved to 1 and comes next; after the last one, index 4
    // falls back to 3.
    selectIndex(m_currentIndex);
    highlightCurrent();
}

void EditorSearchService::setMatches(std::vector<FindMatch> matches) {
    if (matches == m_matches)
        return;
    m_matches = std::move(matches);
    emit matchesChanged();
}

void EditorSearchService::selectIndex(int index) {
    const int count = int(m_matches.size());
    const int clamped = count == 0 ? -1 : std::clamp(index, 0, count - 1);
    if (clamped == m_currentIndex)
        return;
    m_currentIndex = clamped;
    emit currentIndexChanged();
}

void EditorSearchService::highlightCurrent() {
    const FindMatch* match = currentMatch();
    if (!match)
        return;
    const EditorSelection selection{{match->path, match->start}, {match->path, match->end}};
    m_highlight = selection;
    m_state.setSelection(selection);
    emit revealRequested(match->path.front());
}

void EditorSearchService::clearHighlight(bool keepCaret) {
    if (const auto shown = highlight()) {
        if (keepCaret)
            m_state.setSelection(EditorSelection{shown->head, shown->head});
        else
            m_state.setSelection(std::nullopt);
    }
    m_highlight.reset();
}

void EditorSearchService::step(bool backward) {
    const int count = int(m_matches.size());
    if (count == 0)
        return;
    // The index wraps at both ends: of five matches, forward from 4 goes to 0 and backward from 0
    // to 4. With a single match it stays, but the highlight is set again.
    int next = m_currentIndex;
    if (backward)
        next = m_currentIndex <= 0 ? count - 1 : m_currentIndex - 1;
    else
        next = m_currentIndex >= count - 1 ? 0 : m_currentIndex + 1;
    selectIndex(next);
    highlightCurrent();
}

bool EditorSearchService::stillMatches(const FindMatch& match) const {
    const BlockNode* node = m_state.document().nodeAt(match.path);
    if (!node || !findIsSearchable(*node))
        return false;
    // The whole block is searched instead of the one range, because a match also depends on the
    // text around it and on where the match before it ended.
    const auto found = findMatchesInText(node->delta->plainText(), match.path, m_pattern.expression);
    return std::find(found.begin(), found.end(), match) != found.end();
}

Transaction EditorSearchService::replacementTransaction(const std::vector<FindMatch>& matches,
                                                        const QString& replacement) const {
    Transaction transaction;
    transaction.kind = EditKind::Other;
    // From the last match to the first, so the offsets of those still to come stay valid.
    for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
        const BlockNode* node = m_state.document().nodeAt(it->path);
        if (!node || !node->delta)
            continue;
        const QString text = m_pattern.regex ? expandGroupReferences(replacement, *it) : replacement;
        const Json attributes = replacementAttributes(*node->delta, it->start, it->end);
        if (it->end > it->start)
            transaction.deleteText(it->path, it->start, it->end);
        transaction.insertText(it->path, it->start, text, attributes);
        // The last match handled is the first in the document, and the caret goes behind its new
        // text. Replacing both X in "aXbX" with "yy" gives "ayybyy" with the caret at 3.
        if (it == matches.rend() - 1)
            transaction.selectionAfter = EditorSelection::caret(it->path, it->start + int(text.size()));
    }
    return transaction;
}

bool EditorSearchService::replaceCurrent(const QString& replacement) {
    if (replacement.isEmpty() || m_query.isEmpty() || m_matches.empty())
        return false;
    const FindMatch* match = currentMatch();
    if (!match)
        return false;
    // After an edit, only the match still shown, still matching at its place, is replaced; otherwise the search
    // runs again and shows what is there now, for the next press.
    if (m_stale && !(highlight() && stillMatches(*match))) {
        findAndHighlight();
        return false;
    }
    const Transaction transaction = replacementTransaction({*match}, replacement);
    m_highlight.reset();
    m_replacing = true;
    m_state.apply(transaction);
    m_replacing = false;
    findAndHighlight();
    return true;
}

bool EditorSearchService::replaceAll(const QString& replacement) {
    if (replacement.isEmpty() || m_query.isEmpty() || m_matches.empty())
        return false;
    // The stored matches only tell that there is something to replace; the offsets come from a new
    // search, as the document may have been edited since. If that search runs out of time, only
    // the matches it reached are replaced, all in one transaction.
    FindResult fresh = findMatches(m_state.document(), m_pattern.expression, m_clock, m_limits);
    m_highlight.reset();
    if (!fresh.matches.empty()) {
        const Transaction transaction = replacementTransaction(fresh.matches, replacement);
        m_replacing = true;
        m_state.apply(transaction);
        m_replacing = false;
    }
    m_stale = false;
    setMatches({});
    return !fresh.matches.empty();
}

// If the highlight is still the selection, it collapses to a caret at its head, so editing can go
// on at the match.
void EditorSearchService::close() {
    clearHighlight(true);
    m_patternError.clear();
    m_query.clear();
    m_pattern = buildFindPattern({}, {}, m_limits);
    setMatches({});
}

} // namespace korvella
