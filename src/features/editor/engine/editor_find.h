#pragma once
// Find and replace over a block document: matches in the plain text of each text block, in document order, and
// the search service the find bar drives. No Gui.
//
// Patterns are compiled by QRegularExpression (PCRE2), not by an ECMAScript engine. Where the two differ:
// - PCRE2 runs in UTF mode: "." and classes step over a surrogate pair as one character, and a match never
//   starts or ends inside one. Case-insensitive matching folds with PCRE2's Unicode tables.
// - "\w", "\d", "\b" are ASCII only, as in ECMAScript without the "u" flag (no Unicode properties).
// - "." stops only at "\n"; ECMAScript also stops at "\r", U+2028 and U+2029. "$" also matches before a final
//   "\n" of a block's text. Block texts rarely hold either ("\n" comes from Shift+Enter).
// - PCRE2 takes more syntax: possessive quantifiers, atomic groups, "\A", "\z", "(?i)", recursion, named groups
//   as "(?P<n>…)"; an ECMAScript-only form such as "\u{…}" or "[^]" is refused as an invalid pattern.
// - Backtracking is bounded: each block's attempt carries "(*LIMIT_MATCH=n)", and a pattern that hits it finds
//   nothing more in that block instead of freezing the editor; the whole search has a time budget.
// Replacement references are a backslash and one digit: "\0" is the whole match, "\1"-"\9" its groups (a group
// that took no part, or a number above the pattern's groups, gives the empty text / stays as written); "$" is an
// ordinary character. Each reference is read once, from the replacement as typed: text a group brings in is
// never read as a reference again.

#include "core/time/clock.h"
#include "features/editor/engine/editor_state.h"

#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace korvella {

struct FindOptions {
    bool regex = false;
    bool matchCase = false;
};

// Bounds that keep a costly pattern from freezing the editor.
struct FindLimits {
    // PCRE2's match limit for one attempt inside one block.
    int matchLimitPerBlock = 200'000;
    // The whole search stops once it has run this long; the matches found so far are kept.
    std::int64_t budgetMicroseconds = 50'000;
};

// One occurrence inside one text block; offsets are UTF-16 units of the block's plain text.
struct FindMatch {
    BlockPath path;
    int start = 0;
    int end = 0;
    // Group 0 (the whole match) first; a group that took no part is empty.
    QStringList groups;
    friend bool operator==(const FindMatch&, const FindMatch&) = default;
};

struct FindPattern {
    QRegularExpression expression;
    bool regex = false;
    // Empty for a valid pattern.
    QString error;
    bool isValid() const { return error.isEmpty(); }
};

// The pattern of `query`: escaped unless `options.regex`, case-sensitive only with `options.matchCase`.
FindPattern buildFindPattern(const QString& query, FindOptions options, const FindLimits& limits = {});

struct FindResult {
    std::vector<FindMatch> matches;
    // The time budget ran out before the last block.
    bool stoppedEarly = false;
};

// Every match in document order (a block before its children); blocks without text are passed over, their children
// still walked. Within a block, left to right without overlaps; after an empty match the next attempt starts one
// character further.
FindResult findMatches(const BlockDocument& document, const QRegularExpression& pattern,
                       const Clock& clock = Clock::system(), const FindLimits& limits = {});

// The matches of one block's text (the block must hold text).
std::vector<FindMatch> findMatchesInText(const QString& text, const BlockPath& path, const QRegularExpression& pattern);

// The replacement with "\0"-"\9" replaced by the match's groups (see the header comment).
QString expandGroupReferences(const QString& replacement, const FindMatch& match);

// The attributes replacement text takes at a match: the character before it (the match's first run's at a block
// start, or when that character has none), without "code" or "href" unless the match's first character has them
// too, and never an embed's keys.
Json replacementAttributes(const Delta& text, int start, int end);

// The counter of the find bar: empty for an empty field, "2 of 7", or "No results".
QString findCounterText(const QString& fieldText, int matchCount, int currentIndex);

// The state of one find bar over one editor: the query and its toggles, the matches and the current one, which
// it shows as the editor's selection. Matches are computed when the query, a toggle or a replacement changes
// them; a replacement first checks that its match still lies where it was found.
class EditorSearchService : public QObject {
    Q_OBJECT

public:
    explicit EditorSearchService(EditorState& state, const Clock& clock = Clock::system(), FindLimits limits = {},
                                 QObject* parent = nullptr);

    bool regex() const { return m_options.regex; }
    void setRegex(bool on) { m_options.regex = on; }
    bool matchCase() const { return m_options.matchCase; }
    void setMatchCase(bool on) { m_options.matchCase = on; }

    // The stored query: the last one that compiled.
    const QString& query() const { return m_query; }
    const std::vector<FindMatch>& matches() const { return m_matches; }
    int currentIndex() const { return m_currentIndex; }
    const FindMatch* currentMatch() const;
    // The last query given did not compile; `patternError` says why.
    bool patternInvalid() const { return !m_patternError.isEmpty(); }
    const QString& patternError() const { return m_patternError; }
    // The last search ran out of its time budget.
    bool stoppedEarly() const { return m_stoppedEarly; }
    // The selection that shows the current match, while the editor still shows it.
    std::optional<EditorSelection> highlight() const;

    void search(const QString& query);
    void step(bool backward);
    void selectIndex(int index);
    // True when text was replaced. A match edited away since the search is not replaced: the search runs again and
    // the match now at the current index is shown instead.
    bool replaceCurrent(const QString& replacement);
    // Searches again and replaces every match in one transaction (one undo step), from the last to the first.
    bool replaceAll(const QString& replacement);
    // The search with the empty text; the caret stays at the end of the match that was shown.
    void close();

signals:
    void matchesChanged();
    void currentIndexChanged();
    // The current match became the selection; the view scrolls `topLevelBlock` into view.
    void revealRequested(int topLevelBlock);

private:
    void findAndHighlight();
    void highlightCurrent();
    void clearHighlight(bool keepCaret);
    void setMatches(std::vector<FindMatch> matches);
    bool stillMatches(const FindMatch& match) const;
    Transaction replacementTransaction(const std::vector<FindMatch>& matches, const QString& replacement) const;

    EditorState& m_state;
    const Clock& m_clock;
    FindLimits m_limits;
    FindOptions m_options;
    QString m_query;
    FindPattern m_pattern;
    QString m_patternError;
    std::vector<FindMatch> m_matches;
    int m_currentIndex = 0;
    bool m_stoppedEarly = false;
    // The document changed since the matches were found.
    bool m_stale = false;
    bool m_replacing = false;
    std::optional<EditorSelection> m_highlight;
};

} // namespace korvella
