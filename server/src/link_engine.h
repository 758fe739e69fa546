#pragma once

#include "http_util.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvella::server {

class ChangeLog;
class Database;
class ServerClock;

// The text rules the link engine matches by, kept apart so they can be checked on their own.
namespace link_text {

// One word of a text: lower-cased (ASCII letters), with where it sits in the text.
struct Token {
    std::string word;
    std::size_t begin = 0;
    std::size_t end = 0;
};
// Runs of letters, digits and non-ASCII bytes; everything else separates words.
std::vector<Token> tokenize(std::string_view text);
std::string lowered(std::string_view text);
std::string trimmed(std::string_view text);

// The words of a title that can tie two items together: three characters or more, holding a letter, not one of
// the little words every title has. Each once, in order.
std::vector<std::string> titleWords(std::string_view title);

// "Name (Nick)": the words before each parenthesis on its line (at most six) and the trimmed text inside it,
// when that is 1 to 60 characters holding a letter.
struct Parenthetical {
    std::vector<std::string> before;
    std::string inside;
};
std::vector<Parenthetical> parentheticals(std::string_view text);

// The line of `text` around [begin, end), cut to about 160 bytes on character boundaries.
std::string snippetAround(std::string_view text, std::size_t begin, std::size_t end);

// A relationship's id: the same ends and relation always give the same id, so judgements outlive recomputation.
// Relations without a direction (similar_to) give one id for both orders of the ends.
std::string relationshipId(const std::string& sourceType, const std::string& sourceId, const std::string& targetType,
                           const std::string& targetId, const std::string& relation);

} // namespace link_text

// An item's address: its singular kind word ("task", "person") and id.
struct ItemKey {
    std::string kind;
    std::string id;
    auto operator<=>(const ItemKey&) const = default;
};

struct ItemKeyHash {
    std::size_t operator()(const ItemKey& key) const {
        return std::hash<std::string>()(key.id) * 31 + std::hash<std::string>()(key.kind);
    }
};

enum class LinkSource { Manual, Structural, System };

// One relationship between two items of a user, as the engine derives or keeps it.
struct Relationship {
    std::string id;
    ItemKey source;
    ItemKey target;
    LinkSource sourceKind = LinkSource::Manual;
    std::string linkType = "related";
    std::optional<std::string> relation;
    // Established by its nature (a manual, structural or mention link), before any judgement.
    bool established = true;
    // "confirmed" or "rejected"; none when the user has not judged it (or withdrew the judgement).
    std::optional<std::string> verdict;
    std::optional<std::string> snippet;
    std::optional<std::string> explanation;
    double weight = 0;
    std::int64_t createdAt = 0;

    bool isEstablished() const { return established || verdict == std::optional<std::string>("confirmed"); }
    bool isRejected() const { return verdict == std::optional<std::string>("rejected"); }
};

// The links between a user's items: manual links kept in the database, structural links read from the records,
// and the links the server finds in the items' text (mentions, names and aliases, shared uncommon title words).
// Matching runs against a per-user index of names and words that follows every write through the change log
// (built from the database on a user's first request after start), never a scan of every note per request.
// Every call takes the database lock; the index lives under it.
class LinkEngine {
public:
    LinkEngine(Database& db, ChangeLog& changes, const ServerClock& clock);
    ~LinkEngine();

    // The kinds a link may join (the graph's eight and tags).
    static bool isLinkKind(const std::string& kind);

    // Every relationship touching the item, rejected ones included; 404 when the item is none of the user's.
    std::vector<Relationship> relationshipsOf(const std::string& userId, const ItemKey& item);
    // Every relationship among the user's items, each once; rejected ones left out.
    std::vector<Relationship> allRelationships(const std::string& userId);

    // The routes' answers, in the shapes the client reads.
    Json linksPage(const std::string& userId, const ItemKey& item, std::size_t limit = 100);
    Json backlinks(const std::string& userId, const ItemKey& item, std::size_t limit);
    Json suggestions(const std::string& userId, const ItemKey& item);
    std::size_t suggestionsCount(const std::string& userId, const ItemKey& item);

    // A manual link from a create body; a link of the same ends and relation answers the one made first
    // (`created` false). 422 for a bad body, 404 when an end is not the user's.
    struct Created {
        Json link;
        bool created = false;
    };
    Created createLink(const std::string& userId, const Json& body);
    void deleteLink(const std::string& userId, const std::string& linkId);
    // "confirmed", "rejected" or "neutral" (withdraws the judgement); 404 for an id of no known relationship.
    Json feedback(const std::string& userId, const std::string& relationshipId, const std::string& verdict);

    // Aliases of a person or organization: the user's own first, then those found in the user's notes.
    Json aliases(const std::string& userId, const ItemKey& item);
    Json addAlias(const std::string& userId, const ItemKey& item, const Json& body);
    void removeAlias(const std::string& userId, const ItemKey& item, const std::string& aliasId);

    // People and organizations one of whose aliases holds `query` (any case), for the mention search.
    struct AliasHit {
        ItemKey item;
        std::string alias;
    };
    std::vector<AliasHit> aliasMatches(const std::string& userId, const std::string& query, std::size_t limit);

    // Forgets every index (the test reset empties the database under it), or one user's (an account removed).
    void reset();
    void forget(const std::string& userId);

    struct UserIndex;

private:
    UserIndex& indexFor(const std::string& userId);
    void build(const std::string& userId, UserIndex& index);
    void catchUp(const std::string& userId, UserIndex& index);
    void reindex(const std::string& userId, UserIndex& index, const std::string& storedKind, const std::string& id);
    void indexRecord(UserIndex& index, const std::string& storedKind, const std::string& id,
                     const std::string& bodyText, std::int64_t updatedAt);
    void loadJudgements(const std::string& userId, UserIndex& index);
    void refreshNames(UserIndex& index);
    std::vector<Relationship> derive(const std::string& userId, UserIndex& index, const ItemKey& item);
    const std::vector<Relationship>& derived(const std::string& userId, UserIndex& index, const ItemKey& item);
    Json linkedEntity(UserIndex& index, const Relationship& rel, const ItemKey& viewed);
    void logLinks(const std::string& userId, const std::string& id, bool deleted);

    Database& m_db;
    ChangeLog& m_changes;
    const ServerClock& m_clock;
    std::map<std::string, std::unique_ptr<UserIndex>> m_users;
};

} // namespace korvella::server
