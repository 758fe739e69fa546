#include "body_reader.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"

#include <string>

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

int readLimit(const httplib::Request& req) {
    if (!req.has_param("limit"))
        return 8;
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
                        "'tags') AND COALESCE(json_extract(body, '$.title'), json_extract(body, '$.name'), '') "
                        "LIKE ? ESCAPE '\\' ORDER BY updated_at DESC, id LIMIT ?");
                    st.bind(1, auth.userId).bind(2, containsPattern(q)).bind(3, limit);
                    Json results = Json::array();
                    while (st.step()) {
                        const std::string stored = st.text(0);
                        const MentionKind* kind = nullptr;
                        for (const MentionKind& k : kMentionKinds)
                            if (stored == k.stored)
                                kind = &k;
                        auto body = readStoredJson(st.text(2));
                        if (!kind || !body)
                            continue;
                        results.push_back(mentionHit(st.text(1), *kind, *body));
                    }
                    sendJson(res, 200, Json{{"results", std::move(results)}, {"query", q}, {"degraded", false}});
                });
}

} // namespace korvella::server
