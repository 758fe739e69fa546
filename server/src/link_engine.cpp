/*
 * Works out how one user's items (tasks, notes, people and so on) relate to one another and serves
 * the results as link lists, backlinks, suggestions and aliases. An in-memory index per user is
 * filled from the entities table and then kept current by reading the change log past a stored
 * cursor. From that index, derive gathers hand-made links, parent references, editor mentions,
 * names found in text and titles with words in common. Methods that answer questions about items
 * take the database lock first and then call indexFor, which must come before any read of the
 * index. Methods that write change the tables and append to the change log in one transaction,
 * leaving the index to pick the change up on its next use.
 */
#include "link_engine.h"

#include "body_reader.h"
#include "change_log.h"
#include "crypto.h"
#include "database.h"
#include "note_plain_text.h"
#include "server_clock.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace korvella::server {

namespace link_text {

namespace {

// Bytes from 0x80 up count as letters so that a multi-byte UTF-8 character stays whole inside a
// word. It also means that non-ASCII punctuation joins its neighbours: two words with an en dash
// between them make one token.
bool isWordByte(unsigned char c) {
    return std::isalnum(c) || c >= 0x80;
}

// Words in nearly every title, which tie nothing together.
constexpr std::array<std::string_view, 40> kLittleWords = {
    "the", "and", "for", "with", "from", "that", "this", "into", "about", "your", "have", "will", "are", "was",
    "not", "but", "all", "any",  "can",  "our",  "out",  "new",  "get",   "one",  "two",  "its",  "has", "had",
    "you", "her", "his", "him",  "they", "them", "some", "more", "over",  "than", "then", "when"};

} // namespace

// Skips separators, then takes a run of word bytes, until the text ends. The two numbers kept with
// a word are byte offsets into the given text, end exclusive, so they hold only for that same
// text. "Ann's car" gives "ann" (0 to 3), "s" (4 to 5) and "car" (6 to 9).
std::vector<Token> tokenize(std::string_view text) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && !isWordByte(static_cast<unsigned char>(text[i])))
            ++i;
        const std::size_t begin = i;
        while (i < text.size() && isWordByte(static_cast<unsigned char>(text[i])))
            ++i;
        // Separators at the very end leave an empty run, which must not become a token.
        if (i > begin)
            tokens.push_back({lowered(text.substr(begin, i - begin)), begin, i});
    }
    return tokens;
}

// Works byte by byte, so the length stays the same. In the default C locale only A to Z change, so
// "É" and "é" remain different words.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Text made up of blanks alone gives an empty string, which callers test for.
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return std::string(text.substr(first, last - first + 1));
}

// Gives the distinct words worth comparing between titles, in the order they first appear. "The
// 2024 Budget for Budget Review" gives "budget" and "review": two words are in the little list,
// one has no letter and one is a repeat.
std::vector<std::string> titleWords(std::string_view title) {
    std::vector<std::string> words;
    for (const Token& token : tokenize(title)) {
        // The size is in bytes, so a single character of three UTF-8 bytes passes while "to" does
        // not.
        if (token.word.size() < 3)
            continue;
        // A word of digits alone, such as a year, would tie unrelated titles together, so at least
        // one letter or non-ASCII byte is needed.
        if (std::none_of(token.word.begin(), token.word.end(),
                         [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || (c & 0x80); }))
            continue;
        if (std::find(kLittleWords.begin(), kLittleWords.end(), token.word) != kLittleWords.end())
            continue;
        if (std::find(words.begin(), words.end(), token.word) == words.end())
            words.push_back(token.word);
    }
    return words;
}

// Finds each "Name (Inside)" that could give somebody a nickname. "Call Ann Lee (Annie)" gives
// inside "Annie" with before "call", "ann", "lee". How many of those words belong to the name is
// not known here; refreshNames settles it by comparing their end with real names.
std::vector<Parenthetical> parentheticals(std::string_view text) {
    std::vector<Parenthetical> found;
    const std::vector<Token> tokens = tokenize(text);
    std::size_t next = 0; // the first token past the last parenthesis looked at
    for (std::size_t open = text.find('('); open != std::string_view::npos; open = text.find('(', open + 1)) {
        // The search stops at another parenthesis or a line break, so "(a (b)" gives up on the
        // outer one and tries the inner one on the next round.
        const std::size_t close = text.find_first_of("()\n", open + 1);
        if (close == std::string_view::npos || text[close] != ')')
            continue;
        const std::string inside = trimmed(text.substr(open + 1, close - open - 1));
        // A nickname needs a letter, which rules out "(2024)", and may have at most 60 characters,
        // the same limit addAlias sets.
        if (inside.empty() || codePointCount(inside) > 60 || std::none_of(inside.begin(), inside.end(), [](char c) {
                return std::isalpha(static_cast<unsigned char>(c)) || (c & 0x80);
            }))
            continue;
        // The opening positions only grow, so this index moves forward across the whole text once.
        // Afterwards the token before it is the last one that ends at or before the parenthesis.
        while (next < tokens.size() && tokens[next].end <= open)
            ++next;
        // Only blanks may stand between the name and its parenthesis, and the name keeps to one line.
        if (next == 0 || text.substr(tokens[next - 1].end, open - tokens[next - 1].end).find_first_not_of(" \t") !=
                             std::string_view::npos)
            continue;
        Parenthetical entry;
        entry.inside = inside;
        // Walks backwards from the nearest word and inserts at the front, so the words end up in
        // text order. Six is the most kept, so a longer name can't be matched through its
        // parenthesis.
        for (std::size_t i = next; i-- > 0 && entry.before.size() < 6;) {
            entry.before.insert(entry.before.begin(), tokens[i].word);
            // The words before stop at a line break or an earlier parenthesis.
            if (i > 0 && text.substr(tokens[i - 1].end, tokens[i].begin - tokens[i - 1].end).find_first_of("\n()") !=
                             std::string_view::npos)
                break;
        }
        found.push_back(std::move(entry));
    }
    return found;
}

namespace {

// Moves `at` back to the start of the UTF-8 character it falls in.
std::size_t characterStart(std::string_view text, std::size_t at) {
    // UTF-8 continuation bytes have the top bits 10. A position at the very end of the text is
    // left alone, since there is no byte to look at.
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

} // namespace

// Cuts out the match with up to 70 bytes on either side, without leaving its line, and marks a cut
// with an ellipsis. A match at bytes 100 to 105 on a line from 0 to 300 gives bytes 30 to 175 with
// an ellipsis at both ends.
std::string snippetAround(std::string_view text, std::size_t begin, std::size_t end) {
    constexpr std::size_t kReach = 70;
    // Clamping first keeps the subtractions below from wrapping around when offsets lie past the
    // text or stand in the wrong order.
    begin = std::min(begin, text.size());
    end = std::clamp(end, begin, text.size());
    // Without a line break before the match, rfind gives npos, and adding one wraps it to 0, the
    // start of the text. A begin of 0 is handled apart because begin - 1 would wrap and search the
    // whole text.
    const std::size_t lineStart = begin == 0 ? 0 : text.rfind('\n', begin - 1) + 1;
    const std::size_t lineBreak = text.find('\n', end);
    const std::size_t lineEnd = lineBreak == std::string_view::npos ? text.size() : lineBreak;
    // Both cuts are moved back to the start of a character, so the left side may reach a few bytes
    // further than 70 and the right side a few bytes less.
    std::size_t from = begin - lineStart > kReach ? characterStart(text, begin - kReach) : lineStart;
    std::size_t to = lineEnd - end > kReach ? characterStart(text, end + kReach) : lineEnd;
    std::string out;
    if (from > lineStart)
        out += "…";
    out += trimmed(text.substr(from, to - from));
    if (to < lineEnd)
        out += "…";
    return out;
}

// The id is a hash of the two ends and the relation, so it comes out the same after a rebuild or
// restart. Stored verdicts depend on that: changing the recipe would detach them from their
// relationships.
std::string relationshipId(const std::string& sourceType, const std::string& sourceId, const std::string& targetType,
                           const std::string& targetId, const std::string& relation) {
    std::string a = sourceType + ':' + sourceId;
    std::string b = targetType + ':' + targetId;
    // Similarity has no direction, so its ends are put in a fixed order and both items arrive at
    // one id. The other relations keep their order, because "a sits in b" is not "b sits in a".
    if (relation == "similar_to" && b < a)
        std::swap(a, b);
    return "rel_" + sha256Hex(a + '\n' + b + '\n' + relation).substr(0, 32);
}

} // namespace link_text

namespace {

using link_text::Token;

// How each stored kind is read: the singular word, the member holding its title, the members whose text is
// searched for names, the editor document holding mentions, and its structural references.
struct StoredKindSpec {
    // The kind as the entities table and the change log write it, such as "tasks"; the word below
    // it is what ItemKey, links and mentions use.
    const char* stored;
    const char* word;
    const char* titleMember;
    // When true, the title leads the searched text, so a person named in a task's title counts as
    // a reference.
    bool titleInText;
    std::vector<const char*> textMembers;
    // Null for the kinds without an editor document.
    const char* deltaMember;
    std::vector<std::array<const char*, 3>> parents; // member, relation, kind word
};

// Built on the first call and kept until the program ends, so pointers to its entries stay valid.
// A kind added here also has to join the list in the query of build; otherwise its records are
// indexed only when they change.
const std::vector<StoredKindSpec>& storedKindSpecs() {
    static const std::vector<StoredKindSpec> specs = {
        {"tasks",
         "task",
         "title",
         true,
         {"description"},
         "description_delta",
         {{"project_id", "in_project", "project"}, {"area_id", "in_area", "area"}}},
        {"notes",
         "note",
         "title",
         true,
         {"content"},
         "content_delta",
         {{"project_id", "in_project", "project"}, {"area_id", "in_area", "area"}}},
        // A person's own name is not a reference to them.
        {"people", "person", "name", false, {"notes"}, nullptr, {{"organization_id", "works_at", "organization"}}},
        {"organizations",
         "organization",
         "name",
         false,
         {"notes"},
         nullptr,
         {{"parent_organization_id", "suborg_of", "organization"}}},
        {"projects",
         "project",
         "name",
         true,
         {},
         nullptr,
         {{"area_id", "in_area", "area"}, {"parent_project_id", "subproject_of", "project"}}},
        {"areas", "area", "name", true, {}, nullptr, {}},
        {"goals", "goal", "title", true, {"description"}, nullptr, {{"parent_goal_id", "subgoal_of", "goal"}}},
        {"habits", "habit", "title", true, {"description"}, nullptr, {}},
        {"tags", "tag", "name", false, {}, nullptr, {}},
    };
    return specs;
}

// Null tells the caller that the kind is not indexed; catchUp uses this to pass over log rows of
// other kinds.
const StoredKindSpec* specOfStored(const std::string& stored) {
    for (const auto& spec : storedKindSpecs())
        if (stored == spec.stored)
            return &spec;
    return nullptr;
}

// Takes the singular word, so "task" is found and "tasks" is not.
const StoredKindSpec* specOfWord(const std::string& word) {
    for (const auto& spec : storedKindSpecs())
        if (word == spec.word)
            return &spec;
    return nullptr;
}

// Also decides whose names are searched for in text: a person named in a note gives a "references"
// relationship, a project named there does not.
bool hasAliases(const std::string& kind) {
    return kind == "person" || kind == "organization";
}

// There is no default case, so compilers can warn when a new enumerator is left out; the last
// return covers values outside the enumeration.
const char* sourceKindName(LinkSource source) {
    switch (source) {
    case LinkSource::Manual:
        return "manual";
    case LinkSource::Structural:
        return "structural";
    case LinkSource::System:
        return "system";
    }
    return "manual";
}

// A missing member, a null and a value of another type all read as empty text, so callers have one
// case to test.
std::string stringMember(const Json& body, const char* member) {
    const auto it = body.find(member);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The mentions of an editor document ({"document": page}, or its JSON text): the items they name.
struct DocumentMention {
    // Taken from the document as written; whether the item still exists is checked when
    // relationships are derived.
    ItemKey target;
    // The label the mention carried in the document, possibly empty. It serves only to find the
    // mention in the plain text for a snippet.
    std::string name;
};
// Walks the page tree with its own stack instead of recursion, so a deeply nested page can't
// exhaust the call stack. The last child pushed is visited first, so mentions from different
// blocks don't come in reading order, and repeated mentions are kept.
std::vector<DocumentMention> documentMentions(const Json& value) {
    std::vector<DocumentMention> found;
    Json parsed;
    // A pointer spares a copy when the value is already an object. When it is text, the pointer
    // moves to the parsed value, which lives until the function returns.
    const Json* document = &value;
    if (value.is_string()) {
        try {
            parsed = readJsonText(value.get_ref<const std::string&>());
        } catch (const std::invalid_argument&) {
            // Text that can't be parsed counts as a document without mentions, so the rest of the
            // record can still be indexed.
            return found;
        }
        document = &parsed;
    }
    if (!document->is_object())
        return found;
    std::vector<const Json*> pending{document};
    while (!pending.empty()) {
        const Json* node = pending.back();
        pending.pop_back();
        if (!node->is_object())
            continue;
        if (const auto page = node->find("document"); page != node->end())
            pending.push_back(&*page);
        if (const auto children = node->find("children"); children != node->end() && children->is_array())
            for (const auto& child : *children)
                pending.push_back(&child);
        const auto data = node->find("data");
        if (data == node->end() || !data->is_object())
            continue;
        const auto delta = data->find("delta");
        if (delta == data->end() || !delta->is_array())
            continue;
        for (const auto& op : *delta) {
            if (!op.is_object())
                continue;
            const auto attributes = op.find("attributes");
            if (attributes == op.end() || !attributes->is_object())
                continue;
            const auto mention = attributes->find("mention");
            if (mention == attributes->end() || !mention->is_object())
                continue;
            const std::string type = stringMember(*mention, "type");
            const std::string id = stringMember(*mention, "id");
            // Mentions of a kind without an entry in the table are dropped here, so a stored
            // mention has a kind the index can hold.
            if (!type.empty() && !id.empty() && specOfWord(type))
                found.push_back({{type, id}, stringMember(*mention, "name")});
        }
    }
    return found;
}

// Where the words `phrase` stand together in `tokens`, or none.
std::optional<std::size_t> phraseAt(const std::vector<Token>& tokens, const std::vector<std::string>& phrase) {
    // An empty phrase would otherwise match at word 0 of any text.
    if (phrase.empty() || tokens.size() < phrase.size())
        return std::nullopt;
    // Adding on the left side avoids an unsigned subtraction. The first place that fits wins, and
    // the snippet is later taken from there.
    for (std::size_t i = 0; i + phrase.size() <= tokens.size(); ++i) {
        bool all = true;
        for (std::size_t j = 0; all && j < phrase.size(); ++j)
            all = tokens[i + j].word == phrase[j];
        if (all)
            return i;
    }
    return std::nullopt;
}

// Names must be split exactly as item text is, or they would not compare: "O'Neil" becomes "o" and
// "neil" on both sides.
std::vector<std::string> wordsOf(std::string_view text) {
    std::vector<std::string> words;
    for (const Token& token : link_text::tokenize(text))
        words.push_back(token.word);
    return words;
}

// Compares from the back, so "call", "ann", "lee" ends with "ann", "lee". The size test must come
// first, since std::equal would read past the start of a shorter list, and an empty tail matches
// nothing.
bool endsWith(const std::vector<std::string>& words, const std::vector<std::string>& tail) {
    return !tail.empty() && words.size() >= tail.size() && std::equal(tail.rbegin(), tail.rend(), words.rbegin());
}

// Three words read as "budget", "review" and "plan"; the last one gets "and" in place of a comma,
// and a single word gets no joiner.
std::string quotedList(const std::vector<std::string>& words) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            out += i + 1 == words.size() ? " and " : ", ";
        out += "\"" + words[i] + "\"";
    }
    return out;
}

} // namespace

// What is held in memory about one user. The maps from words and items back to items repeat what
// each Item holds, so they may change only through add and remove, which must mirror each other.
struct LinkEngine::UserIndex {
    struct Item {
        ItemKey key;
        std::string title;
        bool completed = false;
        // The title, where the kind asks for it, followed by the text members on lines of their
        // own. The offsets in tokens point into this string, so the two must change together.
        std::string text;
        std::vector<Token> tokens;
        // Left empty for tags, which keeps them out of the title comparison.
        std::vector<std::string> titleWords;
        std::vector<DocumentMention> mentions;
        std::vector<std::pair<std::string, ItemKey>> parents; // relation, parent
        // Filled for notes alone, the one place aliases are derived from.
        std::vector<link_text::Parenthetical> parens;
        // Becomes the date of the relationships derived from this item's fields and text, for
        // which nothing else is recorded.
        std::int64_t updatedAt = 0;
    };
    // The id is a row of entity_aliases for an alias the user added, or a "derived_" hash for one
    // found in a note.
    struct Alias {
        std::string id;
        std::string text;
        bool derived = false;
    };
    // One searchable name of a person or organization. The lowercase words are what gets compared,
    // and text keeps the spelling for the explanation shown.
    struct Name {
        std::vector<std::string> words;
        ItemKey item;
        std::string text;
        bool alias = false;
    };

    std::unordered_map<ItemKey, Item, ItemKeyHash> items;
    // From a word to the items whose text holds it, so that finding who names a person doesn't
    // need every text read.
    std::unordered_map<std::string, std::set<ItemKey>> textPostings;
    std::unordered_map<std::string, std::set<ItemKey>> titlePostings;
    // From a mentioned item to the items mentioning it. The mentioned one need not be in the
    // index, and a set may be left empty, so readers check with find.
    std::map<ItemKey, std::set<ItemKey>> mentionedBy;
    // From a parent to its children, each with the relation that ties them, since an item can sit
    // in a project and an area at once.
    std::map<ItemKey, std::set<std::pair<ItemKey, std::string>>> children;
    // Keyed by the word just before a parenthesis, so the notes that may give "Ann Lee" an alias
    // are found under "lee".
    std::unordered_map<std::string, std::set<ItemKey>> parensByLastWord;
    std::map<std::string, std::string> verdicts;
    std::map<ItemKey, std::vector<Alias>> manualAliases;
    // The position in the change log up to which this index is current.
    std::int64_t cursor = 0;

    // Set by whatever changes names or aliases. The rebuild waits for indexFor, so many changes in
    // one catch-up cost a single rebuild.
    bool namesStale = true;
    std::map<ItemKey, std::vector<Alias>> aliases; // the user's own, then derived
    std::unordered_map<std::string, std::vector<Name>> namesByFirstWord;
    // Every relationship handed out since start, by id, so feedback can find its ends.
    std::map<std::string, Relationship> known;
    // The relationships of the items read since the last change of anything they are made from (a panel reads
    // an item four times at once).
    std::map<ItemKey, std::vector<Relationship>> derived;

    // A title word in more titles than this ties nothing together.
    std::size_t commonTitleWordLimit() const { return std::max<std::size_t>(8, items.size() / 100); }

    // Null for an item that is not indexed. The pointer holds until that item is removed or the
    // index is built anew.
    const Item* find(const ItemKey& key) const {
        const auto it = items.find(key);
        return it == items.end() ? nullptr : &it->second;
    }

    // Undoes add with the help of the stored item, which still knows the words, mentions and
    // parents it was entered under. An unknown key is left without effect.
    void remove(const ItemKey& key) {
        const auto it = items.find(key);
        if (it == items.end())
            return;
        const Item& item = it->second;
        // A word that stands twice in a text comes here twice, so finding its entry already gone
        // is normal.
        const auto unpost = [&key](auto& postings, const std::string& word) {
            const auto entry = postings.find(word);
            if (entry == postings.end())
                return;
            entry->second.erase(key);
            // Dropping empty entries keeps words that are no longer used from piling up, and lets
            // derive take a missing word to mean that no text holds it.
            if (entry->second.empty())
                postings.erase(entry);
        };
        for (const Token& token : item.tokens)
            unpost(textPostings, token.word);
        for (const auto& word : item.titleWords)
            unpost(titlePostings, word);
        for (const auto& paren : item.parens)
            if (!paren.before.empty())
                unpost(parensByLastWord, paren.before.back());
        for (const auto& mention : item.mentions)
            if (auto entry = mentionedBy.find(mention.target); entry != mentionedBy.end())
                entry->second.erase(key);
        for (const auto& [relation, parent] : item.parents)
            if (auto entry = children.find(parent); entry != children.end())
                entry->second.erase({key, relation});
        // A note with parentheses may have supplied aliases, and a person or organization supplies
        // names, so the lists made from them are out of date.
        if (!item.parens.empty() || hasAliases(key.kind))
            namesStale = true;
        items.erase(it);
    }

    // Drops the kept relationships a change of `key` (from `before` to `after`, either none) may alter: the item's
    // own, those with it at an end, those of items it sat in or mentioned, shared title words with, or whose name
    // or alias words its text holds.
    void forgetDerivedTouching(const ItemKey& key, const Item* before, const Item* after) {
        // This narrow clearing matters for changes that leave names alone. When names are stale,
        // refreshNames empties the whole map afterwards anyway.
        for (auto it = derived.begin(); it != derived.end();) {
            const ItemKey& viewed = it->first;
            bool touched = viewed == key;
            for (std::size_t i = 0; !touched && i < it->second.size(); ++i)
                touched = it->second[i].source == key || it->second[i].target == key;
            const Item* viewedItem = touched ? nullptr : find(viewed);
            // Single words are compared, not the whole name. A hit on "lee" alone may drop a list
            // that was still right, which costs no more than deriving it again.
            std::set<std::string> nameWords;
            if (viewedItem && hasAliases(viewed.kind)) {
                for (auto& word : wordsOf(viewedItem->title))
                    nameWords.insert(std::move(word));
                if (const auto known = aliases.find(viewed); known != aliases.end())
                    for (const auto& alias : known->second)
                        for (auto& word : wordsOf(alias.text))
                            nameWords.insert(std::move(word));
            }
            // The earlier state finds lists that lose a relationship, the later one those that
            // gain one.
            for (const Item* changed : {before, after}) {
                if (touched || !changed || !viewedItem)
                    continue;
                for (const auto& [relation, parent] : changed->parents)
                    touched = touched || parent == viewed;
                for (const auto& mention : changed->mentions)
                    touched = touched || mention.target == viewed;
                for (const auto& word : changed->titleWords)
                    touched = touched || std::find(viewedItem->titleWords.begin(), viewedItem->titleWords.end(),
                                                   word) != viewedItem->titleWords.end();
                for (std::size_t i = 0; !touched && !nameWords.empty() && i < changed->tokens.size(); ++i)
                    touched = nameWords.count(changed->tokens[i].word) > 0;
            }
            it = touched ? derived.erase(it) : std::next(it);
        }
    }

    // The key must not be in the index yet: emplace would keep the old item while the maps took on
    // the new one's words. indexRecord therefore calls remove first.
    void add(Item item) {
        // A copy, because the item is moved away at the end while its key is still needed.
        const ItemKey key = item.key;
        for (const Token& token : item.tokens)
            textPostings[token.word].insert(key);
        for (const auto& word : item.titleWords)
            titlePostings[word].insert(key);
        for (const auto& paren : item.parens)
            if (!paren.before.empty())
                parensByLastWord[paren.before.back()].insert(key);
        // A note that mentions itself gives no relationship, so it is not entered under its own
        // key.
        for (const auto& mention : item.mentions)
            if (!(mention.target == key))
                mentionedBy[mention.target].insert(key);
        for (const auto& [relation, parent] : item.parents)
            children[parent].insert({key, relation});
        if (!item.parens.empty() || hasAliases(key.kind))
            namesStale = true;
        items.emplace(key, std::move(item));
    }
};

LinkEngine::LinkEngine(Database& db, ChangeLog& changes, const ServerClock& clock)
    : m_db(db)
    , m_changes(changes)
    , m_clock(clock) {}

// Defined here because m_users owns its UserIndex objects through unique_ptr, which needs the
// complete type to delete them.
LinkEngine::~LinkEngine() = default;

// Expects the singular word, so "note" passes and "notes" doesn't.
bool LinkEngine::isLinkKind(const std::string& kind) {
    return specOfWord(kind) != nullptr;
}

// The next call for a user builds from the tables again. Relationship ids handed out earlier are
// forgotten too, which feedback makes up for by deriving everything once.
void LinkEngine::reset() {
    auto guard = m_db.lock();
    m_users.clear();
}

void LinkEngine::forget(const std::string& userId) {
    auto guard = m_db.lock();
    m_users.erase(userId);
}

// Brings the user's index up to date and returns it. The caller must already hold the database
// lock and keep it while using the reference, since forget and reset destroy the object behind it.
LinkEngine::UserIndex& LinkEngine::indexFor(const std::string& userId) {
    auto& slot = m_users[userId];
    if (!slot) {
        slot = std::make_unique<UserIndex>();
        build(userId, *slot);
    } else {
        catchUp(userId, *slot);
    }
    // Comes after the catch-up, because indexing records is what marks the names stale.
    if (slot->namesStale)
        refreshNames(*slot);
    return *slot;
}

// Reads everything afresh. The cursor is taken before the records, so a change landing in between
// would be read again later instead of being missed.
void LinkEngine::build(const std::string& userId, UserIndex& index) {
    // Clears an index that was already in use, as when catchUp falls back to this. A fresh one
    // starts with stale names, so indexFor goes on to refresh them.
    index = UserIndex();
    auto head = m_db.prepare("SELECT COALESCE(MAX(cursor), 0) FROM change_log");
    index.cursor = head.step() ? head.integer(0) : 0;
    auto st = m_db.prepare("SELECT kind, id, body, updated_at FROM entities WHERE user_id = ? AND deleted = 0 AND "
                           "kind IN ('tasks', 'notes', 'people', 'organizations', 'projects', 'areas', 'goals', "
                           "'habits', 'tags')");
    st.bind(1, userId);
    while (st.step())
        indexRecord(index, st.text(0), st.text(1), st.text(2), st.integer(3));
    loadJudgements(userId, index);
}

// Applies what the log holds past the cursor. The rows only tell which items changed; their
// present state is read from the entities table.
void LinkEngine::catchUp(const std::string& userId, UserIndex& index) {
    // A log pruned past what this index has read cannot tell what changed since.
    if (index.cursor < m_changes.floor()) {
        // The rebuild sets the cursor and loads verdicts and aliases itself, so nothing below
        // needs to run.
        build(userId, index);
        return;
    }
    auto st = m_db.prepare("SELECT cursor, kind, entity_id FROM change_log WHERE user_id = ? AND cursor > ? "
                           "ORDER BY cursor");
    st.bind(1, userId).bind(2, index.cursor);
    // A set, so an item changed ten times since the last call is read once.
    std::set<std::pair<std::string, std::string>> changed;
    bool judgements = false;
    std::int64_t last = index.cursor;
    while (st.step()) {
        last = st.integer(0);
        const std::string kind = st.text(1);
        // These rows come from logLinks and stand for links, verdicts or aliases. A flag is
        // enough, since loadJudgements reads its tables whole.
        if (kind == "links")
            judgements = true;
        else if (specOfStored(kind))
            changed.emplace(kind, st.text(2));
    }
    // Rows of kinds that aren't indexed move the cursor as well, so they are not read again next
    // time.
    index.cursor = last;
    // Taken before items come and go. The limit is 8 up to 899 items and 9 from 900, so passing
    // such a step can change which title words count for items nobody touched.
    const std::size_t commonBefore = index.commonTitleWordLimit();
    for (const auto& [kind, id] : changed) {
        const ItemKey key{specOfStored(kind)->word, id};
        std::optional<UserIndex::Item> before;
        // A copy, because reindex erases the stored item that the pointer leads to.
        if (const auto* item = index.find(key))
            before = *item;
        reindex(userId, index, kind, id);
        index.forgetDerivedTouching(key, before ? &*before : nullptr, index.find(key));
    }
    // Which title words count as uncommon moves with the number of items.
    if (index.commonTitleWordLimit() != commonBefore)
        index.derived.clear();
    // Changed links also need this, though they are not kept in the index: it marks the names
    // stale, and refreshNames then drops the kept relationships.
    if (judgements)
        loadJudgements(userId, index);
}

// A record that is gone or marked deleted gives no row and leaves the index, so deletions need no
// separate path in catchUp.
void LinkEngine::reindex(const std::string& userId, UserIndex& index, const std::string& storedKind,
                         const std::string& id) {
    auto st = m_db.prepare("SELECT body, updated_at FROM entities WHERE user_id = ? AND kind = ? AND id = ? AND "
                           "deleted = 0");
    st.bind(1, userId).bind(2, storedKind).bind(3, id);
    if (st.step())
        indexRecord(index, storedKind, id, st.text(0), st.integer(1));
    else if (const StoredKindSpec* spec = specOfStored(storedKind))
        index.remove({spec->word, id});
}

// Turns one stored record into an Item and enters it, replacing any earlier one.
void LinkEngine::indexRecord(UserIndex& index, const std::string& storedKind, const std::string& id,
                             const std::string& bodyText, std::int64_t updatedAt) {
    const StoredKindSpec* spec = specOfStored(storedKind);
    if (!spec)
        return;
    const ItemKey key{spec->word, id};
    // Removed before the body is read, so a record whose body can't be read drops out instead of
    // staying with its old content.
    index.remove(key);
    const auto body = readStoredJson(bodyText);
    if (!body || !body->is_object())
        return;
    UserIndex::Item item;
    item.key = key;
    item.updatedAt = updatedAt;
    item.title = stringMember(*body, spec->titleMember);
    item.completed = (body->contains("completed_at") && !(*body)["completed_at"].is_null());
    if (spec->titleInText)
        item.text = item.title;
    for (const char* member : spec->textMembers) {
        const std::string text = stringMember(*body, member);
        if (text.empty())
            continue;
        // The line break stops a snippet and a parenthesis from running from one member into the
        // next. Tokens take no notice of it, so a name may still match across it.
        if (!item.text.empty())
            item.text += '\n';
        item.text += text;
    }
    // Waits until the text is complete, since the offsets refer to the final string.
    item.tokens = link_text::tokenize(item.text);
    // The conversion to std::string makes this compare the letters and not two pointers.
    if (spec->word != std::string("tag"))
        item.titleWords = link_text::titleWords(item.title);
    if (spec->deltaMember)
        if (const auto delta = body->find(spec->deltaMember); delta != body->end())
            item.mentions = documentMentions(*delta);
    // A parent that isn't in the index is recorded all the same. Records load in no fixed order,
    // so whether it exists is asked when relationships are derived.
    for (const auto& [member, relation, kind] : spec->parents) {
        const std::string parent = stringMember(*body, member);
        if (!parent.empty())
            item.parents.emplace_back(relation, ItemKey{kind, parent});
    }
    if (storedKind == "notes")
        item.parens = link_text::parentheticals(item.text);
    index.add(std::move(item));
}

// Reads the user's verdicts and own aliases whole, replacing what was held. Marking the names
// stale also leads to the kept relationships being dropped, which carry verdicts of their own.
void LinkEngine::loadJudgements(const std::string& userId, UserIndex& index) {
    index.verdicts.clear();
    auto verdicts = m_db.prepare("SELECT relationship_id, verdict FROM relationship_feedback WHERE user_id = ?");
    verdicts.bind(1, userId);
    while (verdicts.step())
        index.verdicts[verdicts.text(0)] = verdicts.text(1);
    index.manualAliases.clear();
    auto aliases = m_db.prepare(
        "SELECT id, entity_type, entity_id, alias FROM entity_aliases WHERE user_id = ? ORDER BY created_at, id");
    aliases.bind(1, userId);
    while (aliases.step())
        index.manualAliases[{aliases.text(1), aliases.text(2)}].push_back({aliases.text(0), aliases.text(3), false});
    index.namesStale = true;
}

// Rebuilds the aliases and the searchable names of people and organizations from scratch. It
// relies on the items, the parentheses and the user's own aliases being current, so it runs last
// in indexFor.
void LinkEngine::refreshNames(UserIndex& index) {
    index.aliases.clear();
    index.namesByFirstWord.clear();
    for (const auto& [key, item] : index.items) {
        if (!hasAliases(key.kind))
            continue;
        const std::vector<std::string> nameWords = wordsOf(item.title);
        std::vector<UserIndex::Alias> all;
        // Starting with the item's own name keeps an alias that merely repeats it off the list.
        // The user's aliases go in before the derived ones, so they win when both have the same
        // text in any case.
        std::set<std::string> seen{link_text::lowered(link_text::trimmed(item.title))};
        if (const auto manual = index.manualAliases.find(key); manual != index.manualAliases.end())
            for (const auto& alias : manual->second)
                if (seen.insert(link_text::lowered(alias.text)).second)
                    all.push_back(alias);
        // "Name (Nick)" in a note gives the item the alias "Nick".
        if (!nameWords.empty()) {
            // The last word narrows the search and endsWith checks the rest. For "Ann Lee", the
            // note text "Met Ann Lee (Annie)" is found under "lee", its words before end with
            // "ann", "lee", and "Annie" becomes an alias.
            if (const auto notes = index.parensByLastWord.find(nameWords.back());
                notes != index.parensByLastWord.end()) {
                for (const ItemKey& noteKey : notes->second) {
                    const auto* note = index.find(noteKey);
                    if (!note)
                        continue;
                    for (const auto& paren : note->parens) {
                        if (!endsWith(paren.before, nameWords) || !seen.insert(link_text::lowered(paren.inside)).second)
                            continue;
                        // Hashed from the item and the lowercase alias, so the id stays the same
                        // each time the names are rebuilt and whichever note the alias comes from.
                        const std::string id =
                            "derived_" +
                            sha256Hex(key.kind + '/' + key.id + '/' + link_text::lowered(paren.inside)).substr(0, 24);
                        all.push_back({id, paren.inside, true});
                    }
                }
            }
        }
        const auto addName = [&index, &key = key](const std::string& text, bool alias) {
            std::vector<std::string> words = wordsOf(text);
            // A name without words can't be looked up, and one of a single character would match
            // far too often.
            if (words.empty() || codePointCount(text) < 2)
                return;
            // Copied before the words are moved into the entry, which empties the list.
            const std::string first = words.front();
            index.namesByFirstWord[first].push_back({std::move(words), key, text, alias});
        };
        addName(item.title, false);
        for (const auto& alias : all)
            addName(alias.text, true);
        // Moved only now, because the loop above still reads the aliases.
        if (!all.empty())
            index.aliases[key] = std::move(all);
    }
    index.namesStale = false;
    // Relationships kept so far may rest on names that no longer exist, or lack those just added.
    index.derived.clear();
}

// Gathers all relationships of one item from both directions, including the rejected ones, which
// callers filter out. It asks nothing of the kept lists; derived is the method that stores its
// result. An item that isn't indexed ends in a 404.
std::vector<Relationship> LinkEngine::derive(const std::string& userId, UserIndex& index, const ItemKey& key) {
    const auto* self = index.find(key);
    if (!self)
        throw HttpError(404, "Not found");
    std::vector<Relationship> out;
    const auto make = [](const ItemKey& source, const ItemKey& target, LinkSource kind, const std::string& relation) {
        Relationship rel;
        rel.source = source;
        rel.target = target;
        rel.sourceKind = kind;
        rel.relation = relation;
        rel.id = link_text::relationshipId(source.kind, source.id, target.kind, target.id, relation);
        return rel;
    };

    // Links the user made, from either end (each side through its own index).
    auto manual = m_db.prepare(
        "SELECT id, source_type, source_id, target_type, target_id, link_type, relation_type, created_at FROM "
        "entity_links WHERE user_id = ? AND source_type = ? AND source_id = ? UNION ALL SELECT id, source_type, "
        "source_id, target_type, target_id, link_type, relation_type, created_at FROM entity_links WHERE user_id = ? "
        "AND target_type = ? AND target_id = ?");
    // The same item is bound once as source and once as target. createLink refuses to link an item
    // to itself, so a row it wrote can't match both halves.
    manual.bind(1, userId).bind(2, key.kind).bind(3, key.id).bind(4, userId).bind(5, key.kind).bind(6, key.id);
    while (manual.step()) {
        Relationship rel;
        rel.id = manual.text(0);
        rel.source = {manual.text(1), manual.text(2)};
        rel.target = {manual.text(3), manual.text(4)};
        rel.sourceKind = LinkSource::Manual;
        rel.linkType = manual.text(5);
        rel.relation = manual.optionalText(6);
        rel.weight = 1;
        rel.createdAt = manual.integer(7);
        // A link whose other end was deleted stays in its table but is not shown, and shows again
        // if that item comes back.
        if (index.find(rel.source) && index.find(rel.target))
            out.push_back(std::move(rel));
    }

    // Structure read from the records: the item's own parents and the items that sit in it.
    for (const auto& [relation, parent] : self->parents) {
        // The parent may have been deleted while this record still names it.
        if (!index.find(parent))
            continue;
        Relationship rel = make(key, parent, LinkSource::Structural, relation);
        rel.weight = 1;
        rel.createdAt = self->updatedAt;
        out.push_back(std::move(rel));
    }
    if (const auto kids = index.children.find(key); kids != index.children.end()) {
        for (const auto& [child, relation] : kids->second) {
            const auto* item = index.find(child);
            if (!item)
                continue;
            // The child stays the source, as when it is viewed itself, so both views give the
            // relationship the same id.
            Relationship rel = make(child, key, LinkSource::Structural, relation);
            rel.weight = 1;
            rel.createdAt = item->updatedAt;
            out.push_back(std::move(rel));
        }
    }

    // Editor mentions, with the text around them.
    const auto mentionOf = [&make](const UserIndex::Item& from, const DocumentMention& mention) {
        Relationship rel = make(from.key, mention.target, LinkSource::System, "mentioned_in");
        rel.linkType = "mention";
        rel.weight = 1;
        rel.createdAt = from.updatedAt;
        if (mention.name.empty())
            return rel;
        // The plain text holds the mention as "@Name", or as the bare name when it was written without the editor.
        for (const std::string& label : {"@" + mention.name, mention.name}) {
            // The first occurrence counts, so the snippet can come from the title if the same name
            // stands there.
            if (const auto at = from.text.find(label); at != std::string::npos) {
                rel.snippet = link_text::snippetAround(from.text, at, at + label.size());
                break;
            }
        }
        return rel;
    };
    // Several mentions of one item make one relationship, described by the first. Mentions of the
    // item itself and of items not in the index are passed over.
    std::set<ItemKey> mentioned;
    for (const auto& mention : self->mentions)
        if (!(mention.target == key) && index.find(mention.target) && mentioned.insert(mention.target).second)
            out.push_back(mentionOf(*self, mention));
    if (const auto by = index.mentionedBy.find(key); by != index.mentionedBy.end()) {
        for (const ItemKey& sourceKey : by->second) {
            const auto* source = index.find(sourceKey);
            if (!source)
                continue;
            // The map holds only the mentioning item's key, so its mentions are searched again for
            // the label the snippet needs.
            for (const auto& mention : source->mentions)
                if (mention.target == key) {
                    out.push_back(mentionOf(*source, mention));
                    break;
                }
        }
    }

    // Names and aliases found in text.
    const auto referenceOf = [&make](const UserIndex::Item& from, const ItemKey& named, const UserIndex::Name& name,
                                     std::size_t at) {
        Relationship rel = make(from.key, named, LinkSource::System, "references");
        // Finding a name in text is a guess, so this stays a suggestion until the user confirms
        // it.
        rel.established = false;
        // A full name outweighs an alias, and proposed uses the weight to pick among several
        // relationships with one item.
        rel.weight = name.alias ? 0.5 : 0.6;
        rel.createdAt = from.updatedAt;
        const Token& first = from.tokens[at];
        // Callers have checked that the whole name fits at this position, so the index stays
        // within the tokens.
        const Token& last = from.tokens[at + name.words.size() - 1];
        rel.snippet = link_text::snippetAround(from.text, first.begin, last.end);
        rel.explanation = "Names \"" + name.text + "\"";
        return rel;
    };
    // The item's text is read once, and an item named several times is reported at its first
    // match.
    std::set<ItemKey> named;
    for (std::size_t i = 0; i < self->tokens.size(); ++i) {
        const auto entries = index.namesByFirstWord.find(self->tokens[i].word);
        if (entries == index.namesByFirstWord.end())
            continue;
        for (const auto& name : entries->second) {
            // The length test has to come before the comparison below, which reads ahead by the
            // size of the name.
            if (name.item == key || named.count(name.item) || i + name.words.size() > self->tokens.size())
                continue;
            bool all = true;
            // Starts at 1 because the lookup by first word has already matched word 0.
            for (std::size_t j = 1; all && j < name.words.size(); ++j)
                all = self->tokens[i + j].word == name.words[j];
            if (all && index.find(name.item)) {
                named.insert(name.item);
                out.push_back(referenceOf(*self, name.item, name, i));
            }
        }
    }
    // The opposite direction: which texts name this person or organization.
    if (hasAliases(key.kind)) {
        // Shared by all of its names, so an item using both the name and an alias is reported
        // once.
        std::set<ItemKey> naming;
        std::vector<const UserIndex::Name*> names;
        for (const auto& [first, entries] : index.namesByFirstWord)
            for (const auto& name : entries)
                if (name.item == key)
                    names.push_back(&name);
        for (const UserIndex::Name* name : names) {
            // The rarest word of the name picks the items worth reading; those lacking another of its words are
            // passed over before their text is read.
            std::vector<const std::set<ItemKey>*> postings;
            for (const auto& word : name->words) {
                const auto found = index.textPostings.find(word);
                if (found == index.textPostings.end()) {
                    // If no text holds one of the words, the full name can't stand anywhere; the
                    // emptied list makes the test below skip it.
                    postings.clear();
                    break;
                }
                postings.push_back(&found->second);
            }
            if (postings.empty())
                continue;
            std::sort(postings.begin(), postings.end(),
                      [](const std::set<ItemKey>* a, const std::set<ItemKey>* b) { return a->size() < b->size(); });
            for (const ItemKey& candidate : *postings.front()) {
                if (candidate == key || naming.count(candidate))
                    continue;
                if (std::any_of(postings.begin() + 1, postings.end(),
                                [&candidate](const std::set<ItemKey>* other) { return !other->count(candidate); }))
                    continue;
                const auto* item = index.find(candidate);
                if (!item)
                    continue;
                // Having all the words is not enough: "Lee met Ann" gets this far for "Ann Lee"
                // and fails here, because the words don't stand together in order.
                if (const auto at = phraseAt(item->tokens, name->words)) {
                    naming.insert(candidate);
                    out.push_back(referenceOf(*item, key, *name, *at));
                }
            }
        }
    }

    // Two uncommon title words in common.
    const std::size_t common = index.commonTitleWordLimit();
    std::map<ItemKey, std::vector<std::string>> shared;
    for (const auto& word : self->titleWords) {
        const auto postings = index.titlePostings.find(word);
        if (postings == index.titlePostings.end() || postings->second.size() > common)
            continue;
        for (const ItemKey& other : postings->second)
            if (!(other == key))
                shared[other].push_back(word);
    }
    for (const auto& [other, words] : shared) {
        // One common word says too little, so at least two are asked for.
        if (words.size() < 2)
            continue;
        // No null test is needed, as remove takes an item out of the title map together with the
        // item itself.
        const auto* item = index.find(other);
        Relationship rel = make(key, other, LinkSource::System, "similar_to");
        rel.established = false;
        // The share of the longer title that is common, scaled to at most 0.8. Two words shared by
        // titles of three and four words give 0.8 * 2 / 4 = 0.4, below a named reference at 0.6.
        rel.weight = 0.8 * double(words.size()) / double(std::max(self->titleWords.size(), item->titleWords.size()));
        rel.createdAt = std::max(self->updatedAt, item->updatedAt);
        rel.explanation = "Both titles mention " + quotedList(words);
        out.push_back(std::move(rel));
    }

    // Verdicts are attached last, once the ids are fixed. The copy kept by id lets feedback check
    // a relationship without deriving it again.
    for (auto& rel : out) {
        if (const auto verdict = index.verdicts.find(rel.id); verdict != index.verdicts.end())
            rel.verdict = verdict->second;
        index.known[rel.id] = rel;
    }
    return out;
}

// Derives on the first request and returns the kept list afterwards. The reference holds while the
// lock is held and the index isn't caught up again. An unknown item throws before anything is
// stored.
const std::vector<Relationship>& LinkEngine::derived(const std::string& userId, UserIndex& index, const ItemKey& item) {
    if (const auto cached = index.derived.find(item); cached != index.derived.end())
        return cached->second;
    return index.derived.emplace(item, derive(userId, index, item)).first->second;
}

// Returns a copy made while the lock is held, so the caller keeps nothing that points into the
// index. Rejected relationships are included.
std::vector<Relationship> LinkEngine::relationshipsOf(const std::string& userId, const ItemKey& item) {
    auto guard = m_db.lock();
    return derived(userId, indexFor(userId), item);
}

// Derives from every item in turn, so a relationship turns up from both of its ends under one id
// and the map keeps the first. The result is ordered by id and leaves out rejected ones.
std::vector<Relationship> LinkEngine::allRelationships(const std::string& userId) {
    auto guard = m_db.lock();
    UserIndex& index = indexFor(userId);
    std::map<std::string, Relationship> all;
    std::vector<ItemKey> keys;
    for (const auto& [key, item] : index.items)
        keys.push_back(key);
    for (const ItemKey& key : keys)
        for (auto& rel : derive(userId, index, key))
            if (!rel.isRejected())
                all.emplace(rel.id, std::move(rel));
    std::vector<Relationship> out;
    for (auto& [id, rel] : all)
        out.push_back(std::move(rel));
    return out;
}

// Describes a relationship from the viewed item's side, so the title, kind and id are those of the
// other end.
Json LinkEngine::linkedEntity(UserIndex& index, const Relationship& rel, const ItemKey& viewed) {
    const ItemKey& other = rel.source == viewed ? rel.target : rel.source;
    const auto* item = index.find(other);
    Json row = Json::object();
    row["id"] = rel.id;
    row["entity_type"] = other.kind;
    row["entity_id"] = other.id;
    row["canonical_id"] = nullptr;
    row["stack_count"] = 1;
    row["title"] = item ? item->title : std::string();
    row["link_type"] = rel.linkType;
    row["context_snippet"] = rel.snippet ? Json(*rel.snippet) : Json();
    row["is_completed"] = item && item->completed;
    row["source_kind"] = sourceKindName(rel.sourceKind);
    row["relation_type"] = rel.relation ? Json(*rel.relation) : Json();
    row["weight"] = rel.weight;
    row["relationship_state"] = rel.isEstablished() ? "established" : "inferred";
    // Lists never carry a rejected relationship, and a withdrawn judgement is no verdict at all.
    row["feedback_verdict"] = rel.verdict == std::optional<std::string>("confirmed") ? Json("confirmed") : Json();
    row["explanation"] = rel.explanation ? Json(*rel.explanation) : Json();
    return row;
}

namespace {

// Ranks for the link list: hand-made links first, mentions next, and parents and children last.
int linkSourceOrder(LinkSource source) {
    switch (source) {
    case LinkSource::Manual:
        return 0;
    case LinkSource::System:
        return 1;
    case LinkSource::Structural:
        return 2;
    }
    return 3;
}

} // namespace

// Lists the established relationships to show on an item. Links and mentions coming in from
// elsewhere belong to backlinks and are left out here, so the two lists don't repeat each other.
Json LinkEngine::linksPage(const std::string& userId, const ItemKey& item, std::size_t limit) {
    auto guard = m_db.lock();
    UserIndex& index = indexFor(userId);
    const std::vector<Relationship>& rels = derived(userId, index, item);
    std::vector<const Relationship*> listed;
    for (const auto& rel : rels) {
        if (rel.isRejected() || !rel.isEstablished())
            continue;
        const bool outgoing = rel.source == item;
        // Parents and children appear whichever end is viewed, because backlinks doesn't carry
        // them. Similarity appears from both ends because it has no direction.
        const bool shown = rel.sourceKind == LinkSource::Structural ||
                           (rel.sourceKind == LinkSource::Manual && outgoing) ||
                           (rel.sourceKind == LinkSource::System && (outgoing || rel.relation == "similar_to"));
        if (shown)
            listed.push_back(&rel);
    }
    // Within a source, the newest comes first; the id settles equal dates, so repeated calls give
    // the same order.
    std::stable_sort(listed.begin(), listed.end(), [](const Relationship* a, const Relationship* b) {
        if (linkSourceOrder(a->sourceKind) != linkSourceOrder(b->sourceKind))
            return linkSourceOrder(a->sourceKind) < linkSourceOrder(b->sourceKind);
        if (a->createdAt != b->createdAt)
            return a->createdAt > b->createdAt;
        return a->id < b->id;
    });
    Json links = Json::array();
    for (std::size_t i = 0; i < listed.size() && i < limit; ++i)
        links.push_back(linkedEntity(index, *listed[i], item));
    // Compares the full count with the limit, so 12 entries with a limit of 10 return 10 and
    // has_more true, while exactly 10 give false.
    return Json{{"links", std::move(links)}, {"has_more", listed.size() > limit}};
}

// Lists the established links and mentions that point at the item, newest first. The viewed item
// is the target throughout, so each row describes the source.
Json LinkEngine::backlinks(const std::string& userId, const ItemKey& item, std::size_t limit) {
    auto guard = m_db.lock();
    UserIndex& index = indexFor(userId);
    const std::vector<Relationship>& rels = derived(userId, index, item);
    std::vector<const Relationship*> listed;
    for (const auto& rel : rels) {
        if (rel.isRejected() || !rel.isEstablished() || !(rel.target == item))
            continue;
        // Parents and children are in linksPage already, and a similarity isn't something that
        // points here.
        if (rel.sourceKind == LinkSource::Manual ||
            (rel.sourceKind == LinkSource::System && rel.relation != "similar_to"))
            listed.push_back(&rel);
    }
    std::stable_sort(listed.begin(), listed.end(), [](const Relationship* a, const Relationship* b) {
        return a->createdAt != b->createdAt ? a->createdAt > b->createdAt : a->id < b->id;
    });
    Json out = Json::array();
    for (std::size_t i = 0; i < listed.size() && i < limit; ++i) {
        const Relationship& rel = *listed[i];
        const auto* source = index.find(rel.source);
        Json row = Json::object();
        row["link_id"] = rel.id;
        row["source_type"] = rel.source.kind;
        row["source_id"] = rel.source.id;
        row["canonical_id"] = rel.source.id;
        row["stack_count"] = 1;
        row["title"] = source ? source->title : std::string();
        row["link_type"] = rel.linkType;
        row["snippet"] = rel.snippet ? Json(*rel.snippet) : Json();
        row["relation_type"] = rel.relation ? Json(*rel.relation) : Json();
        row["source_kind"] = sourceKindName(rel.sourceKind);
        // Fixed, because the filter above let nothing else through.
        row["relationship_state"] = "established";
        row["feedback_verdict"] = rel.verdict == std::optional<std::string>("confirmed") ? Json("confirmed") : Json();
        row["link_created_at"] = isoTimestamp(rel.createdAt);
        row["explanation"] = rel.explanation ? Json(*rel.explanation) : Json();
        out.push_back(std::move(row));
    }
    return out;
}

namespace {

// The inferred relationships worth proposing: not judged, and not between items already joined otherwise.
std::vector<const Relationship*> proposed(const std::vector<Relationship>& rels, const ItemKey& item) {
    // Other items with an established, unrejected relationship need no proposal, so they are
    // collected before any inferred one is considered. The pointers returned lead into the given
    // list, which must outlive them.
    std::set<ItemKey> joined;
    for (const auto& rel : rels)
        if (!rel.isRejected() && rel.isEstablished())
            joined.insert(rel.source == item ? rel.target : rel.source);
    std::vector<const Relationship*> out;
    std::set<ItemKey> proposedEnds;
    for (const auto& rel : rels) {
        const ItemKey& other = rel.source == item ? rel.target : rel.source;
        if (rel.isRejected() || rel.isEstablished() || joined.count(other))
            continue;
        out.push_back(&rel);
    }
    // Strongest first, which the next loop depends on: it keeps the first entry for each other
    // item. A person both named (0.6) and similar (0.4) is proposed once, for the name.
    std::stable_sort(out.begin(), out.end(), [](const Relationship* a, const Relationship* b) {
        return a->weight != b->weight ? a->weight > b->weight : a->id < b->id;
    });
    // One proposal per other item: the strongest.
    std::vector<const Relationship*> unique;
    for (const Relationship* rel : out)
        if (proposedEnds.insert(rel->source == item ? rel->target : rel->source).second)
            unique.push_back(rel);
    // The cap applies to suggestionsCount too, which therefore reports at most 50.
    if (unique.size() > 50)
        unique.resize(50);
    return unique;
}

} // namespace

// The confirmed ones are missing here because a confirmed relationship counts as established and
// moves to the link lists.
Json LinkEngine::suggestions(const std::string& userId, const ItemKey& item) {
    auto guard = m_db.lock();
    UserIndex& index = indexFor(userId);
    const std::vector<Relationship>& rels = derived(userId, index, item);
    Json out = Json::array();
    for (const Relationship* rel : proposed(rels, item))
        out.push_back(linkedEntity(index, *rel, item));
    return out;
}

// Counts through the same selection as suggestions, so the number agrees with the list.
std::size_t LinkEngine::suggestionsCount(const std::string& userId, const ItemKey& item) {
    auto guard = m_db.lock();
    UserIndex& index = indexFor(userId);
    return proposed(derived(userId, index, item), item).size();
}

// Callers run this inside their transaction, so the log row is committed with the change it
// reports. The id may be that of a link, a relationship or an alias; catchUp reacts to the kind
// alone.
void LinkEngine::logLinks(const std::string& userId, const std::string& id, bool deleted) {
    m_changes.append(userId, "links", id, deleted ? ChangeLog::Op::Delete : ChangeLog::Op::Upsert, m_clock.nowMillis());
}

namespace {

// Missing, of another type and empty all end in the same 422, which names the member at fault.
std::string requiredLinkText(const Json& body, const char* member) {
    const auto it = body.find(member);
    if (it == body.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        throw HttpError(422, std::string(member) + " must be text", Json{{"member", member}});
    return it->get<std::string>();
}

// The relation words derive gives out: three of its own and six from the parents in the kind
// table. A relation added there is refused by createLink until it is listed here too.
constexpr std::array<std::string_view, 9> kRelationWords = {"mentioned_in",  "references", "similar_to",
                                                            "works_at",      "in_project", "in_area",
                                                            "subproject_of", "suborg_of",  "subgoal_of"};

Json entityLinkJson(const std::string& id, const ItemKey& source, const ItemKey& target, const std::string& linkType,
                    std::int64_t createdAt) {
    return Json{{"id", id},
                {"source_type", source.kind},
                {"source_id", source.id},
                {"target_type", target.kind},
                {"target_id", target.id},
                {"link_type", linkType},
                {"created_at", isoTimestamp(createdAt)}};
}

} // namespace

// Checks the request before taking the lock, then looks for the same link before inserting one.
// The second value returned tells a new link (true) from one that was already there (false).
LinkEngine::Created LinkEngine::createLink(const std::string& userId, const Json& body) {
    const ItemKey source{requiredLinkText(body, "source_type"), requiredLinkText(body, "source_id")};
    const ItemKey target{requiredLinkText(body, "target_type"), requiredLinkText(body, "target_id")};
    for (const auto& [end, member] : {std::pair{&source, "source_type"}, std::pair{&target, "target_type"}})
        if (!isLinkKind(end->kind))
            throw HttpError(422, std::string(member) + " must be a kind of item", Json{{"member", member}});
    if (source == target)
        throw HttpError(422, "An item can't be linked to itself");
    std::string linkType = "related";
    if (const auto it = body.find("link_type"); it != body.end() && !it->is_null()) {
        if (!it->is_string() || it->get_ref<const std::string&>().empty())
            throw HttpError(422, "link_type must be text or null", Json{{"member", "link_type"}});
        linkType = it->get<std::string>();
        checkShortText(linkType, "link_type");
    }
    std::optional<std::string> relation;
    if (const auto it = body.find("relation_type"); it != body.end() && !it->is_null()) {
        if (!it->is_string() ||
            std::find(kRelationWords.begin(), kRelationWords.end(), it->get<std::string>()) == kRelationWords.end())
            throw HttpError(422, "relation_type must be null or a kind of relationship",
                            Json{{"member", "relation_type"}});
        relation = it->get<std::string>();
    }

    auto guard = m_db.lock();
    UserIndex& index = indexFor(userId);
    // The index has just caught up, so an item that was deleted a moment ago is refused and a new
    // one is found.
    for (const ItemKey* end : {&source, &target})
        if (!index.find(*end))
            throw HttpError(404, "No " + end->kind + " of yours has this id");
    // The same pair counts as linked in either direction if the relation agrees. link_type isn't
    // compared, so asking again with another type returns the old link unchanged. IS is needed
    // because = would not match two null relations.
    auto existing = m_db.prepare(
        "SELECT id, source_type, source_id, target_type, target_id, link_type, created_at FROM entity_links WHERE "
        "user_id = ? AND ((source_type = ? AND source_id = ? AND target_type = ? AND target_id = ?) OR "
        "(source_type = ? AND source_id = ? AND target_type = ? AND target_id = ?)) AND relation_type IS ? "
        "ORDER BY created_at, id LIMIT 1");
    existing.bind(1, userId)
        .bind(2, source.kind)
        .bind(3, source.id)
        .bind(4, target.kind)
        .bind(5, target.id)
        .bind(6, target.kind)
        .bind(7, target.id)
        .bind(8, source.kind)
        .bind(9, source.id)
        .bind(10, relation);
    if (existing.step())
        return {entityLinkJson(existing.text(0), {existing.text(1), existing.text(2)},
                               {existing.text(3), existing.text(4)}, existing.text(5), existing.integer(6)),
                false};
    const std::string id = uuidV4();
    const auto now = m_clock.nowMillis();
    // The link and its log row belong together: without the row, the index would go on serving
    // lists that lack the link.
    Transaction tx(m_db);
    m_db.prepare("INSERT INTO entity_links (id, user_id, source_type, source_id, target_type, target_id, link_type, "
                 "relation_type, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(1, id)
        .bind(2, userId)
        .bind(3, source.kind)
        .bind(4, source.id)
        .bind(5, target.kind)
        .bind(6, target.id)
        .bind(7, linkType)
        .bind(8, relation)
        .bind(9, now)
        .run();
    logLinks(userId, id, false);
    tx.commit();
    return {entityLinkJson(id, source, target, linkType, now), true};
}

// Needs no index, since the log row makes the next catch-up drop the lists that held the link. The
// id of a derived relationship has no row in this table and gives a 404.
void LinkEngine::deleteLink(const std::string& userId, const std::string& linkId) {
    auto guard = m_db.lock();
    Transaction tx(m_db);
    m_db.prepare("DELETE FROM entity_links WHERE user_id = ? AND id = ?").bind(1, userId).bind(2, linkId).run();
    // Must be asked right after the deletion, before another statement changes the count.
    if (m_db.changes() == 0)
        throw HttpError(404, "Link not found");
    // A link's id is also the key of its verdict, which would otherwise stay behind with nothing
    // to refer to.
    m_db.prepare("DELETE FROM relationship_feedback WHERE user_id = ? AND relationship_id = ?")
        .bind(1, userId)
        .bind(2, linkId)
        .run();
    logLinks(userId, linkId, true);
    tx.commit();
}

// Stores the user's judgement of a relationship and returns the state it leads to. It takes effect
// in the lists through the log row, like the other changes here.
Json LinkEngine::feedback(const std::string& userId, const std::string& relationshipId, const std::string& verdict) {
    if (verdict != "confirmed" && verdict != "rejected" && verdict != "neutral")
        throw HttpError(422, "verdict must be \"confirmed\", \"rejected\" or \"neutral\"", Json{{"member", "verdict"}});
    auto guard = m_db.lock();
    UserIndex& index = indexFor(userId);
    // Holds for an id found in the link table alone, since a link made by hand is established from
    // the start.
    bool established = true;
    // An id handed out before a restart: finding every relationship once names it again.
    if (!index.known.count(relationshipId)) {
        std::vector<ItemKey> keys;
        for (const auto& [key, item] : index.items)
            keys.push_back(key);
        // Called for its side effect of filling the map of known ids; the result itself isn't
        // used.
        for (const ItemKey& key : keys)
            derive(userId, index, key);
    }
    if (const auto known = index.known.find(relationshipId); known != index.known.end()) {
        established = known->second.established;
    } else {
        auto manual = m_db.prepare("SELECT 1 FROM entity_links WHERE user_id = ? AND id = ?");
        manual.bind(1, userId).bind(2, relationshipId);
        if (!manual.step())
            throw HttpError(404, "Relationship not found");
    }
    Transaction tx(m_db);
    // Neutral withdraws a judgement, so its row is deleted and the word itself is not stored by
    // this method.
    if (verdict == "neutral") {
        m_db.prepare("DELETE FROM relationship_feedback WHERE user_id = ? AND relationship_id = ?")
            .bind(1, userId)
            .bind(2, relationshipId)
            .run();
    } else {
        m_db.prepare("INSERT INTO relationship_feedback (user_id, relationship_id, verdict, updated_at) VALUES (?, ?, "
                     "?, ?) ON CONFLICT(user_id, relationship_id) DO UPDATE SET verdict = excluded.verdict, "
                     "updated_at = excluded.updated_at")
            .bind(1, userId)
            .bind(2, relationshipId)
            .bind(3, verdict)
            .bind(4, m_clock.nowMillis())
            .run();
    }
    // Logged as an update even when a verdict was withdrawn, since the relationship itself
    // remains.
    logLinks(userId, relationshipId, false);
    tx.commit();
    // A name found in text turns established when confirmed and goes back to inferred on neutral.
    // Rejecting a link made by hand still answers "established", with the verdict beside it.
    const bool nowEstablished = verdict == "confirmed" || established;
    return Json{{"relationship_state", nowEstablished ? "established" : "inferred"},
                {"verdict", verdict == "neutral" ? Json() : Json(verdict)},
                {"applied", true}};
}

namespace {

// Runs before the lock is taken, so a request for the wrong kind costs no index work.
void requireAliasKind(const ItemKey& item) {
    if (!hasAliases(item.kind))
        throw HttpError(422, "Only people and organizations have aliases");
}

Json aliasJson(const ItemKey& item, const std::string& id, const std::string& text, bool derived) {
    return Json{{"id", id},
                {"entity_type", item.kind},
                {"entity_id", item.id},
                {"alias", text},
                {"source", derived ? "derived" : "manual"}};
}

} // namespace

// Gives the user's own aliases first and those found in notes after them, the order refreshNames
// built. An item without aliases gives an empty list, an unknown one a 404.
Json LinkEngine::aliases(const std::string& userId, const ItemKey& item) {
    requireAliasKind(item);
    auto guard = m_db.lock();
    UserIndex& index = indexFor(userId);
    if (!index.find(item))
        throw HttpError(404, "Not found");
    Json out = Json::array();
    if (const auto it = index.aliases.find(item); it != index.aliases.end())
        for (const auto& alias : it->second)
            out.push_back(aliasJson(item, alias.id, alias.text, alias.derived));
    return out;
}

// Adds an alias after checking it against the name and all aliases already known, derived ones
// included. The index isn't touched here; the log row makes the next call load the alias.
Json LinkEngine::addAlias(const std::string& userId, const ItemKey& item, const Json& body) {
    requireAliasKind(item);
    const auto member = body.find("alias");
    if (member == body.end() || !member->is_string())
        throw HttpError(422, "alias must be text", Json{{"member", "alias"}});
    const std::string text = link_text::trimmed(member->get_ref<const std::string&>());
    if (text.empty())
        throw HttpError(422, "An alias can't be empty", Json{{"member", "alias"}});
    // Measured after trimming, in characters and not bytes, so blanks around the text and accented
    // letters don't use up the limit.
    if (text.find('\n') != std::string::npos || codePointCount(text) > 60)
        throw HttpError(422, "An alias is one line of at most 60 characters", Json{{"member", "alias"}});
    auto guard = m_db.lock();
    UserIndex& index = indexFor(userId);
    const auto* entity = index.find(item);
    if (!entity)
        throw HttpError(404, "Not found");
    const std::string lower = link_text::lowered(text);
    // Ignores case in the same way refreshNames does. An alias accepted here but dropped there
    // would be stored without being listed.
    bool taken = link_text::lowered(link_text::trimmed(entity->title)) == lower;
    if (const auto it = index.aliases.find(item); it != index.aliases.end())
        for (const auto& alias : it->second)
            taken = taken || link_text::lowered(alias.text) == lower;
    if (taken)
        throw HttpError(409, "\"" + text + "\" is already listed", Json{{"member", "alias"}});
    const std::string id = uuidV4();
    Transaction tx(m_db);
    m_db.prepare("INSERT INTO entity_aliases (id, user_id, entity_type, entity_id, alias, created_at) VALUES (?, ?, ?, "
                 "?, ?, ?)")
        .bind(1, id)
        .bind(2, userId)
        .bind(3, item.kind)
        .bind(4, item.id)
        .bind(5, text)
        .bind(6, m_clock.nowMillis())
        .run();
    logLinks(userId, id, false);
    tx.commit();
    return aliasJson(item, id, text, false);
}

// The row must match the item as well as the id, so an alias of somebody else is reported as not
// found.
void LinkEngine::removeAlias(const std::string& userId, const ItemKey& item, const std::string& aliasId) {
    requireAliasKind(item);
    auto guard = m_db.lock();
    UserIndex& index = indexFor(userId);
    if (!index.find(item))
        throw HttpError(404, "Not found");
    Transaction tx(m_db);
    m_db.prepare("DELETE FROM entity_aliases WHERE user_id = ? AND entity_type = ? AND entity_id = ? AND id = ?")
        .bind(1, userId)
        .bind(2, item.kind)
        .bind(3, item.id)
        .bind(4, aliasId)
        .run();
    // A derived alias has no row to delete. Looking the id up among the derived ones gives it a
    // 403 with the reason, while an unknown id gets a 404.
    if (m_db.changes() == 0) {
        if (const auto it = index.aliases.find(item); it != index.aliases.end())
            for (const auto& alias : it->second)
                if (alias.derived && alias.id == aliasId)
                    throw HttpError(403, "This alias was found in your notes and can't be removed");
        throw HttpError(404, "Alias not found");
    }
    logLinks(userId, aliasId, true);
    tx.commit();
}

// Finds people and organizations by part of an alias, ignoring case. Their names proper are not
// searched here, and an item with several fitting aliases gives one hit, its first.
std::vector<LinkEngine::AliasHit> LinkEngine::aliasMatches(const std::string& userId, const std::string& query,
                                                           std::size_t limit) {
    std::vector<AliasHit> hits;
    const std::string needle = link_text::lowered(link_text::trimmed(query));
    // An empty needle is found in every text, so a blank query would return everybody with an
    // alias.
    if (needle.empty())
        return hits;
    auto guard = m_db.lock();
    UserIndex& index = indexFor(userId);
    for (const auto& [item, aliases] : index.aliases) {
        for (const auto& alias : aliases) {
            if (link_text::lowered(alias.text).find(needle) == std::string::npos)
                continue;
            hits.push_back({item, alias.text});
            break;
        }
        if (hits.size() >= limit)
            break;
    }
    return hits;
}

} // namespace korvella::server
