#include "body_reader.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace korvella::server {
namespace {

// The kinds a mention can name, the member holding each one's title, and the word the answer uses for it.
struct MentionKind {
    const char* stored;
    const char* word;
    const char* titleMember;
};
constexpr MentionKind kMentionKinds[] = {
    {"tasks", "task", "title"},      {"notes", "note", "title"},
    {"people", "person", "name"},    {"organizations", "organization", "name"},
    {"projects", "project", "name"}, {"areas", "area", "name"},
    {"goals", "goal", "title"},      {"habits", "habit", "title"},
    {"tags", "tag", "name"},
};

// `q` as a LIKE pattern matching it anywhere: its own "%", "_" and the escape character stand for themselves.
std::string containsPattern(const std::string& q) {
    std::string out = "%";
    for (char c : q) {
        if (c == '%' || c == '_' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '%';
    return out;
}

int readLimit(const httplib::Request& req, int fallback = 8) {
    if (!req.has_param("limit"))
        return fallback;
    const std::string text = req.get_param_value("limit");
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(text) < 1 || std::stoi(text) > 50)
        throw HttpError(400, "limit must be a whole number from 1 to 50");
    return std::stoi(text);
}

bool isSet(const Json& body, const char* member) {
    const auto it = body.find(member);
    return it != body.end() && !it->is_null() && !(it->is_boolean() && !it->get<bool>());
}

Json optionalMember(const Json& body, const char* member) {
    const auto it = body.find(member);
    return it == body.end() ? Json() : *it;
}

Json mentionHit(const std::string& id, const MentionKind& kind, const Json& body) {
    Json hit = Json::object();
    hit["id"] = id;
    hit["entity_type"] = kind.word;
    const Json title = optionalMember(body, kind.titleMember);
    hit["name"] = title.is_string() ? title : Json("");
    hit["subtitle"] = nullptr;
    const bool isTask = std::string(kind.word) == "task";
    hit["due_date"] = isTask ? optionalMember(body, "due_date") : Json();
    hit["has_due_time"] = isTask && isSet(body, "has_due_time");
    hit["priority"] = isTask ? optionalMember(body, "priority") : Json();
    hit["completed_at"] = isTask ? optionalMember(body, "completed_at") : Json();
    hit["archived"] = isSet(body, "archived") || isSet(body, "archived_at");
    hit["matched_alias"] = nullptr;
    return hit;
}

const MentionKind* mentionKindOf(const std::string& stored) {
    for (const MentionKind& k : kMentionKinds)
        if (stored == k.stored)
            return &k;
    return nullptr;
}

// The filters of the keyword and hybrid searches: "active" leaves completed tasks out, and archived items
// stay out unless `include_archived` is true.
struct SearchFilters {
    bool allStatuses = false;
    bool includeArchived = false;
};

SearchFilters readSearchFilters(const httplib::Request& req) {
    SearchFilters filters;
    const std::string status = req.has_param("status") ? req.get_param_value("status") : std::string("active");
    if (status != "active" && status != "all")
        throw HttpError(400, "status must be \"active\" or \"all\"");
    filters.allStatuses = status == "all";
    if (req.has_param("include_archived")) {
        const std::string value = req.get_param_value("include_archived");
        if (value != "true" && value != "false")
            throw HttpError(400, "include_archived must be true or false");
        filters.includeArchived = value == "true";
    }
    return filters;
}

struct SearchHit {
    std::string id;
    const MentionKind* kind = nullptr;
    Json body;
};

// The user's items whose title or name, or a note's text or a task's description, holds `needle` in any case
// (the needle bound, never spliced into the statement); those matched by title first, then newest change first.
std::vector<SearchHit> findHits(ServerContext& ctx, const std::string& userId, const std::string& needle,
                                const SearchFilters& filters, int limit) {
    auto st =
        ctx.db.prepare("SELECT kind, id, body, COALESCE(json_extract(servable_json(body), '$.title'), "
                       "json_extract(servable_json(body), '$.name'), '') LIKE ?2 ESCAPE '\\' AS by_title "
                       "FROM entities WHERE user_id = ?1 AND deleted = 0 AND kind IN "
                       "('tasks', 'notes', 'people', 'organizations', 'projects', 'areas', 'goals', 'habits', 'tags') "
                       "AND servable_json(body) IS NOT NULL AND (COALESCE(json_extract(servable_json(body), "
                       "'$.title'), json_extract(servable_json(body), '$.name'), '') LIKE ?2 ESCAPE '\\' "
                       "OR (kind = 'notes' AND COALESCE(json_extract(servable_json(body), '$.content'), '') "
                       "LIKE ?2 ESCAPE '\\') "
                       "OR (kind = 'tasks' AND COALESCE(json_extract(servable_json(body), '$.description'), '') "
                       "LIKE ?2 ESCAPE '\\')) "
                       "AND (?3 = 1 OR kind <> 'tasks' OR json_extract(servable_json(body), '$.completed_at') IS NULL) "
                       "AND (?4 = 1 OR (json_extract(servable_json(body), '$.archived_at') IS NULL AND "
                       "COALESCE(json_extract(servable_json(body), '$.archived'), 0) = 0)) "
                       "ORDER BY by_title DESC, updated_at DESC, id LIMIT ?5");
    st.bind(1, userId)
        .bind(2, containsPattern(needle))
        .bind(3, filters.allStatuses ? 1 : 0)
        .bind(4, filters.includeArchived ? 1 : 0)
        .bind(5, limit);
    std::vector<SearchHit> hits;
    while (st.step()) {
        const MentionKind* kind = mentionKindOf(st.text(0));
        auto body = readStoredJson(st.text(2));
        if (kind && body)
            hits.push_back({st.text(1), kind, std::move(*body)});
    }
    return hits;
}

bool isBlankQuery(const std::string& q) {
    return q.find_first_not_of(" \t\r\n") == std::string::npos;
}

std::vector<std::string> queryWords(const std::string& q) {
    std::vector<std::string> words;
    std::istringstream in(q);
    std::string word;
    while (in >> word && words.size() < 16) {
        if (std::find(words.begin(), words.end(), word) == words.end())
            words.push_back(word);
    }
    return words;
}

// A tag's items of one kind that keep their tag ids in their own body.
Json taggedInBody(ServerContext& ctx, const std::string& userId, const std::string& tagId, const char* kind,
                  const char* titleMember) {
    auto st =
        ctx.db.prepare("SELECT id, body FROM entities WHERE user_id = ? AND kind = ? AND deleted = 0 AND EXISTS "
                       "(SELECT 1 FROM json_each(servable_json(entities.body), '$.tag_ids') WHERE json_each.value = ?) "
                       "ORDER BY updated_at DESC, id");
    st.bind(1, userId).bind(2, kind).bind(3, tagId);
    Json items = Json::array();
    while (st.step()) {
        auto body = readStoredJson(st.text(1));
        if (!body)
            continue;
        const Json title = optionalMember(*body, titleMember);
        items.push_back(
            Json{{"id", st.text(0)}, {"name", title.is_string() ? title : Json("")}, {"subtitle", nullptr}});
    }
    return items;
}

// A tag's notes: those given it through their tag set, and those that keep its id in their own body.
Json taggedNotes(ServerContext& ctx, const std::string& userId, const std::string& tagId) {
    auto st = ctx.db.prepare(
        "SELECT n.id, n.body FROM entities n WHERE n.user_id = ?1 AND n.kind = 'notes' AND n.deleted = 0 AND ("
        "EXISTS (SELECT 1 FROM note_tags nt, json_each(servable_json(nt.tag_ids)) WHERE nt.user_id = n.user_id "
        "AND nt.note_id = n.id AND json_each.value = ?2) OR "
        "EXISTS (SELECT 1 FROM json_each(servable_json(n.body), '$.tag_ids') WHERE json_each.value = ?2)) "
        "ORDER BY n.updated_at DESC, n.id");
    st.bind(1, userId).bind(2, tagId);
    Json items = Json::array();
    while (st.step()) {
        auto body = readStoredJson(st.text(1));
        if (!body)
            continue;
        const Json title = optionalMember(*body, "title");
        items.push_back(
            Json{{"id", st.text(0)}, {"name", title.is_string() ? title : Json("")}, {"subtitle", nullptr}});
    }
    return items;
}

} // namespace

void registerSearchRoutes(Router& router) {
    ServerContext& ctx = router.context();
    // The "@" suggestions: the user's items whose title or name holds `q` in any case, newest change first, at
    // most `limit`. An empty `q` lists the latest items.
    router.user(Method::Get, "/search/mentions",
                [&ctx](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    const std::string q = req.has_param("q") ? req.get_param_value("q") : std::string();
                    const int limit = readLimit(req);
                    auto guard = ctx.db.lock();
                    auto st = ctx.db.prepare(
                        "SELECT kind, id, body FROM entities WHERE user_id = ? AND deleted = 0 AND kind IN "
                        "('tasks', 'notes', 'people', 'organizations', 'projects', 'areas', 'goals', 'habits', "
                        "'tags') AND servable_json(body) IS NOT NULL AND COALESCE(json_extract(servable_json(body), "
                        "'$.title'), json_extract(servable_json(body), '$.name'), '') LIKE ? ESCAPE '\\' "
                        "ORDER BY updated_at DESC, id LIMIT ?");
                    st.bind(1, auth.userId).bind(2, containsPattern(q)).bind(3, limit);
                    Json results = Json::array();
                    while (st.step()) {
                        const MentionKind* kind = mentionKindOf(st.text(0));
                        auto body = readStoredJson(st.text(2));
                        if (!kind || !body)
                            continue;
                        results.push_back(mentionHit(st.text(1), *kind, *body));
                    }
                    // People and organizations found by one of their aliases, after those found by name.
                    if (!isBlankQuery(q) && static_cast<int>(results.size()) < limit) {
                        std::set<std::pair<std::string, std::string>> listed;
                        for (const auto& hit : results)
                            listed.emplace(hit["entity_type"].get<std::string>(), hit["id"].get<std::string>());
                        auto entity = ctx.db.prepare(
                            "SELECT body FROM entities WHERE user_id = ? AND kind = ? AND id = ? AND deleted = 0");
                        for (const auto& alias : ctx.links.aliasMatches(auth.userId, q, limit)) {
                            if (static_cast<int>(results.size()) >= limit)
                                break;
                            if (!listed.emplace(alias.item.kind, alias.item.id).second)
                                continue;
                            const char* stored = alias.item.kind == "person" ? "people" : "organizations";
                            entity.reset().bind(1, auth.userId).bind(2, stored).bind(3, alias.item.id);
                            const MentionKind* kind = mentionKindOf(stored);
                            auto body = entity.step() ? readStoredJson(entity.text(0)) : std::nullopt;
                            if (!kind || !body)
                                continue;
                            Json hit = mentionHit(alias.item.id, *kind, *body);
                            hit["matched_alias"] = alias.alias;
                            results.push_back(std::move(hit));
                        }
                    }
                    sendJson(res, 200, Json{{"results", std::move(results)}, {"query", q}, {"degraded", false}});
                });

    // The keyword search: items whose title or name holds `q` (or a note's text, a task's description), filtered
    // by `status` and `include_archived`.
    router.user(Method::Get, "/search",
                [&ctx](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    const std::string q = req.has_param("q") ? req.get_param_value("q") : std::string();
                    const int limit = readLimit(req, 20);
                    const SearchFilters filters = readSearchFilters(req);
                    Json results = Json::array();
                    if (!isBlankQuery(q)) {
                        auto guard = ctx.db.lock();
                        for (const SearchHit& hit : findHits(ctx, auth.userId, q, filters, limit))
                            results.push_back(mentionHit(hit.id, *hit.kind, hit.body));
                    }
                    sendJson(res, 200, Json{{"results", std::move(results)}, {"query", q}, {"degraded", false}});
                });

    // The hybrid search. Without a meaning index, it takes the keyword hits first, then the items that hold any
    // one word of `q`; the second count stands for the semantic matches.
    router.user(Method::Get, "/search/hybrid",
                [&ctx](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    const std::string q = req.has_param("q") ? req.get_param_value("q") : std::string();
                    const std::string strategy =
                        req.has_param("strategy") ? req.get_param_value("strategy") : std::string("balanced");
                    if (strategy != "balanced" && strategy != "keyword" && strategy != "semantic")
                        throw HttpError(400, "strategy must be balanced, keyword or semantic");
                    const int limit = readLimit(req, 20);
                    const SearchFilters filters = readSearchFilters(req);
                    Json results = Json::array();
                    int keywordMatches = 0;
                    int wordMatches = 0;
                    if (!isBlankQuery(q)) {
                        auto guard = ctx.db.lock();
                        std::set<std::pair<std::string, std::string>> seen;
                        auto take = [&](const SearchHit& hit) {
                            if (static_cast<int>(results.size()) >= limit ||
                                !seen.emplace(hit.kind->word, hit.id).second)
                                return false;
                            Json row = mentionHit(hit.id, *hit.kind, hit.body);
                            Json out = Json::object();
                            for (auto it = row.begin(); it != row.end(); ++it) {
                                if (it.key() == "matched_alias")
                                    continue;
                                out[it.key() == "name" ? std::string("title") : it.key()] = it.value();
                            }
                            results.push_back(std::move(out));
                            return true;
                        };
                        for (const SearchHit& hit : findHits(ctx, auth.userId, q, filters, limit))
                            keywordMatches += take(hit) ? 1 : 0;
                        const std::vector<std::string> words = queryWords(q);
                        if (words.size() > 1) {
                            for (const std::string& word : words)
                                for (const SearchHit& hit : findHits(ctx, auth.userId, word, filters, limit))
                                    wordMatches += take(hit) ? 1 : 0;
                        }
                    }
                    sendJson(res, 200,
                             Json{{"results", std::move(results)},
                                  {"query", q},
                                  {"strategy", strategy},
                                  {"total_keyword_matches", keywordMatches},
                                  {"total_semantic_matches", wordMatches},
                                  {"degraded", false}});
                });

    // Everything that carries one tag: tasks through their tag sets, the other kinds through the tag ids they
    // keep themselves.
    router.user(Method::Get, "/search/tag-contents/([^/]+)",
                [&ctx](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    const std::string tagId = req.matches[1];
                    auto guard = ctx.db.lock();
                    auto tag = ctx.db.prepare(
                        "SELECT body FROM entities WHERE user_id = ? AND kind = 'tags' AND id = ? AND deleted = 0");
                    tag.bind(1, auth.userId).bind(2, tagId);
                    if (!tag.step())
                        throw HttpError(404, "Tag not found");
                    const auto tagBody = readStoredJson(tag.text(0));
                    const Json tagName = tagBody ? optionalMember(*tagBody, "name") : Json();
                    auto st = ctx.db.prepare(
                        "SELECT t.id, t.body FROM task_tags tt JOIN entities t ON t.user_id = tt.user_id AND "
                        "t.kind = 'tasks' AND t.id = tt.task_id AND t.deleted = 0 WHERE tt.user_id = ? AND EXISTS "
                        "(SELECT 1 FROM json_each(servable_json(tt.tag_ids)) WHERE json_each.value = ?) "
                        "ORDER BY t.updated_at DESC, t.id");
                    st.bind(1, auth.userId).bind(2, tagId);
                    Json tasks = Json::array();
                    while (st.step()) {
                        auto body = readStoredJson(st.text(1));
                        if (!body)
                            continue;
                        const Json title = optionalMember(*body, "title");
                        tasks.push_back(Json{
                            {"id", st.text(0)}, {"name", title.is_string() ? title : Json("")}, {"subtitle", nullptr}});
                    }
                    sendJson(res, 200,
                             Json{{"tag_id", tagId},
                                  {"tag_name", tagName.is_string() ? tagName : Json("")},
                                  {"tasks", std::move(tasks)},
                                  {"notes", taggedNotes(ctx, auth.userId, tagId)},
                                  {"people", taggedInBody(ctx, auth.userId, tagId, "people", "name")},
                                  {"organizations", taggedInBody(ctx, auth.userId, tagId, "organizations", "name")}});
                });
}

} // namespace korvella::server
