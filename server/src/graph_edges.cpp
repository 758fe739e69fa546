/*
 * Builds the connections graph's JSON answers from one user's relationships, and can fill a
 * workspace with a repeatable test graph. Both answers take relationships from ctx.links, drop the
 * rejected ones and those joinsGraphItems refuses, and order the rest with sortByRelevance before
 * edgeJson writes them. contextAnswer also walks one or two hops out from an item, loads the
 * records of what it keeps and folds recurring tasks together in stackedNodes. relevanceOf feeds
 * the order, the tier and the node cut, so a change there shifts all three. seedGraph writes link
 * rows itself and must have the link engine forget the user afterwards.
 */
#include "graph_edges.h"

#include "crypto.h"
#include "entity_kinds.h"
#include "goal_service.h"
#include "note_service.h"
#include "project_service.h"
#include "server_context.h"
#include "task_service.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <vector>

namespace korvella::server::graph_edges {
namespace {

// A relationship with an end of any other kind is left out of both answers. A kind added here also
// needs a look at nodeTitle, which reads "title" unless the kind is one of those listed there as
// having a "name".
constexpr std::array<std::string_view, 8> kGraphKinds{"task",    "note", "person", "organization",
                                                      "project", "area", "goal",   "habit"};

bool isGraphKind(const std::string& kind) {
    return std::find(kGraphKinds.begin(), kGraphKinds.end(), kind) != kGraphKinds.end();
}

// Manual leaves the switch and shares the final return, so the function returns a text on every
// path.
const char* graphSourceKindName(LinkSource source) {
    switch (source) {
    case LinkSource::Structural:
        return "structural";
    case LinkSource::System:
        return "system";
    case LinkSource::Manual:
        break;
    }
    return "manual";
}

// An item linked to itself is refused too, so the two ends of an edge differ and otherEnd has one
// clear answer.
bool joinsGraphItems(const Relationship& rel) {
    return isGraphKind(rel.source.kind) && isGraphKind(rel.target.kind) && !(rel.source == rel.target);
}

// Every key the client's reader demands, each value in its set.
Json edgeJson(const Relationship& rel) {
    // Worked out once, so the relevance and the tier of an edge cannot disagree.
    const double relevance = relevanceOf(rel);
    Json edge = Json::object();
    edge["link_id"] = rel.id;
    edge["source_type"] = rel.source.kind;
    edge["source_id"] = rel.source.id;
    edge["target_type"] = rel.target.kind;
    edge["target_id"] = rel.target.id;
    edge["link_type"] = rel.linkType;
    // A link made without a relation is the plain "related" one.
    edge["relation_type"] = rel.relation ? *rel.relation : rel.linkType;
    edge["source_kind"] = graphSourceKindName(rel.sourceKind);
    edge["relevance"] = relevance;
    edge["tier"] = tierOf(relevance);
    edge["relationship_state"] = rel.isEstablished() ? "established" : "inferred";
    // Rejected relationships never get here, and a withdrawn judgement is no verdict.
    edge["feedback_verdict"] = rel.verdict == std::optional<std::string>("confirmed") ? Json("confirmed") : Json();
    edge["explanation"] = rel.explanation.value_or(std::string());
    return edge;
}

// Most relevant first; the id keeps the order the same between calls.
void sortByRelevance(std::vector<Relationship>& rels) {
    std::stable_sort(rels.begin(), rels.end(), [](const Relationship& a, const Relationship& b) {
        // The clamped relevance is compared, not the raw weight: weights of 1.0 and 1.3 are both
        // 1.0 here and fall through to the id.
        const double ra = relevanceOf(a);
        const double rb = relevanceOf(b);
        if (ra != rb)
            return ra > rb;
        return a.id < b.id;
    });
}

// An absent member and one that is not a text both read as "", so callers test for empty instead
// of handling errors.
std::string textMember(const Json& record, const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A stored record of the user, or none.
std::optional<Json> findRecord(ServerContext& ctx, const std::string& userId, const ItemKey& key) {
    // Item keys carry the singular kind name ("task"), which is looked up to get the kind the
    // entity store wants. An unknown name gives no record rather than an error.
    const EntityKind* kind = findEntityKindBySingular(key.kind);
    if (!kind)
        return std::nullopt;
    return ctx.entities.find(userId, *kind, key.id);
}

// A note without a title shows the first line of its text.
std::string nodeTitle(const ItemKey& key, const Json& record) {
    // These four kinds keep their label in "name"; the others keep it in "title".
    if (key.kind == "person" || key.kind == "organization" || key.kind == "project" || key.kind == "area")
        return textMember(record, "name");
    std::string title = textMember(record, "title");
    if (key.kind != "note" || !title.empty())
        return title;
    std::string text = textMember(record, "content");
    // Without a line break find gives npos, and substr then keeps the whole text.
    text = text.substr(0, text.find('\n'));
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "Untitled Note";
    // Trims both ends: "  Milk \nEggs" is cut to "  Milk " and then to "Milk". Text on later lines
    // is not looked at, so a blank first line gives the fallback title.
    text = text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
    return text;
}

// One item of a neighbourhood with its loaded record. stackedNodes holds pointers to these, so
// their vector must not change while it runs.
struct NodeInfo {
    ItemKey key;
    Json record = Json::object();
};

// Writes one node. The type, id, title and completion come from the item shown, while canonicalId
// names the whole stack: the item's own id for a single node, the series id for a recurring task.
Json nodeJson(ServerContext& ctx, const std::string& userId, const NodeInfo& node, const std::string& canonicalId,
              const std::vector<std::string>& stacked, std::size_t stackCount) {
    Json subtitle = nullptr;
    if (node.key.kind == "organization") {
        if (const std::string domain = textMember(node.record, "domain"); !domain.empty())
            subtitle = domain;
    } else if (node.key.kind == "person") {
        // A person's subtitle is the name of the organization. When the person names none, or its
        // record is not found, the subtitle stays null.
        if (const std::string orgId = textMember(node.record, "organization_id"); !orgId.empty())
            if (const auto org = findRecord(ctx, userId, {"organization", orgId}))
                subtitle = textMember(*org, "name");
    }
    const auto completed = node.record.find("completed_at");
    return Json{
        {"type", node.key.kind},       {"id", node.key.id},
        {"canonical_id", canonicalId}, {"stacked_ids", stacked},
        {"stack_count", stackCount},   {"title", nodeTitle(node.key, node.record)},
        {"subtitle", subtitle},        {"is_completed", completed != node.record.end() && completed->is_string()}};
}

// The series a task belongs to: its recurring parent's id, its own when it recurs or when another task names it.
std::optional<std::string> seriesOf(const NodeInfo& task, const std::set<std::string>& parents) {
    // The parent is asked first, so an occurrence that is itself marked recurring still joins its
    // parent's series. With tasks B and C naming A as parent, all three give A.
    if (const std::string parent = textMember(task.record, "recurring_parent_id"); !parent.empty())
        return parent;
    const auto recurring = task.record.find("is_recurring");
    if ((recurring != task.record.end() && recurring->is_boolean() && recurring->get<bool>()) ||
        parents.count(task.key.id))
        return task.key.id;
    return std::nullopt;
}

// A task counts as completed only when completed_at holds a text; null or no member at all means
// open.
bool isOpen(const NodeInfo& task) {
    const auto completed = task.record.find("completed_at");
    return completed == task.record.end() || !completed->is_string();
}

// The nodes of a neighbourhood, the tasks of one series as one node led by its open series task, else its first
// open task, else the series task, else the first.
Json stackedNodes(ServerContext& ctx, const std::string& userId, const std::vector<NodeInfo>& nodes) {
    // The parents are gathered in a pass of their own because a series task may stand before its
    // occurrences in nodes, and without is_recurring only their reference shows that it leads a
    // series.
    std::set<std::string> parents;
    for (const NodeInfo& node : nodes)
        if (node.key.kind == "task")
            if (const std::string parent = textMember(node.record, "recurring_parent_id"); !parent.empty())
                parents.insert(parent);
    std::map<std::string, std::vector<const NodeInfo*>> series;
    std::vector<std::string> seriesOrder;
    // Exactly one half of each pair is used: a node pointer for a single item, or null with a
    // series id.
    std::vector<std::pair<const NodeInfo*, std::string>> order; // node, or the series it opens
    for (const NodeInfo& node : nodes) {
        const auto id = node.key.kind == "task" ? seriesOf(node, parents) : std::nullopt;
        if (!id) {
            order.emplace_back(&node, std::string());
            continue;
        }
        // The first member met fixes the place of the whole series, so the answer keeps the
        // ranking of the nodes it was given. Later members join the list without a new place.
        auto& members = series[*id];
        if (members.empty())
            order.emplace_back(nullptr, *id);
        members.push_back(&node);
    }
    Json out = Json::array();
    for (const auto& [single, seriesId] : order) {
        if (single) {
            out.push_back(nodeJson(ctx, userId, *single, single->key.id, {single->key.id}, 1));
            continue;
        }
        const auto& members = series[seriesId];
        // Returns the first member that matches, in ranking order, or null so that the next,
        // weaker rule is tried.
        const auto pick = [&members](auto&& matches) -> const NodeInfo* {
            for (const NodeInfo* member : members)
                if (matches(*member))
                    return member;
            return nullptr;
        };
        const NodeInfo* lead =
            pick([&seriesId = seriesId](const NodeInfo& t) { return t.key.id == seriesId && isOpen(t); });
        if (!lead)
            lead = pick([](const NodeInfo& t) { return isOpen(t); });
        if (!lead)
            lead = pick([&seriesId = seriesId](const NodeInfo& t) { return t.key.id == seriesId; });
        if (!lead)
            lead = members.front();
        // The ids the node stands for, without repeats. The series id is added even when that task
        // is not in the neighbourhood: members B and C of series A give stacked_ids B, C, A, while
        // stack_count stays 2, the members present.
        std::vector<std::string> stacked;
        for (const NodeInfo* member : members)
            if (std::find(stacked.begin(), stacked.end(), member->key.id) == stacked.end())
                stacked.push_back(member->key.id);
        if (std::find(stacked.begin(), stacked.end(), seriesId) == stacked.end())
            stacked.push_back(seriesId);
        out.push_back(nodeJson(ctx, userId, *lead, seriesId, stacked, members.size()));
    }
    return out;
}

// Expects `from` to be one of the two ends; for any other key it would return the source.
const ItemKey& otherEnd(const Relationship& rel, const ItemKey& from) {
    return rel.source == from ? rel.target : rel.source;
}

} // namespace

double relevanceOf(const Relationship& rel) {
    double relevance = std::clamp(rel.weight, 0.0, 1.0);
    // Raised after the clamp and only upwards: a confirmed weight of 0.35 becomes 0.9, one of 0.95
    // stays. The value has to stay at or above the primary bound in tierOf.
    if (rel.verdict == std::optional<std::string>("confirmed"))
        relevance = std::max(relevance, 0.9);
    return relevance;
}

const char* tierOf(double relevance) {
    if (relevance >= 0.7)
        return "primary";
    if (relevance >= 0.4)
        return "secondary";
    return "weak";
}

Json workspaceAnswer(ServerContext& ctx, const std::string& userId, std::size_t limit) {
    // The engine's list is filtered first, then sorted, then cut, so the limit keeps the most
    // relevant edges and `total` counts what would be shown without a limit.
    std::vector<Relationship> rels = ctx.links.allRelationships(userId);
    rels.erase(std::remove_if(rels.begin(), rels.end(),
                              [](const Relationship& rel) { return rel.isRejected() || !joinsGraphItems(rel); }),
               rels.end());
    sortByRelevance(rels);
    const std::size_t total = rels.size();
    Json edges = Json::array();
    for (std::size_t i = 0; i < total && i < limit; ++i)
        edges.push_back(edgeJson(rels[i]));
    // Read before edges is moved into the answer. With 120 relationships and a limit of 100, total
    // is 120 and truncated is true.
    const bool truncated = edges.size() < total;
    return Json{{"edges", std::move(edges)},
                {"nodes", Json::array()},
                {"total", total},
                {"truncated", truncated},
                {"scope_limited", false}};
}

Json contextAnswer(ServerContext& ctx, const std::string& userId, const ItemKey& item, bool nearby,
                   std::size_t nodeLimit) {
    // How an item was reached: the fewest hops, and the highest relevance among the relationships
    // that led to it.
    struct Reach {
        int hop = 0;
        double best = 0;
    };
    // Keyed by relationship id, because with `nearby` the same relationship can be met from both
    // of its ends and must give one edge.
    std::map<std::string, Relationship> found;
    std::map<ItemKey, Reach> reach;
    const auto take = [&](const Relationship& rel, const ItemKey& far, int hop) {
        found.emplace(rel.id, rel);
        // The second hop leads back to the item itself. The edge is kept, but the item is not
        // ranked among its own neighbours.
        if (far == item)
            return;
        auto [it, added] = reach.try_emplace(far, Reach{hop, relevanceOf(rel)});
        if (!added) {
            // An item met again keeps its better figures: first at hop 1 with 0.3, then at hop 2
            // with 0.8, it ranks as hop 1 with 0.8.
            it->second.hop = std::min(it->second.hop, hop);
            it->second.best = std::max(it->second.best, relevanceOf(rel));
        }
    };
    std::vector<ItemKey> firstHop;
    for (const Relationship& rel : ctx.links.relationshipsOf(userId, item)) {
        if (rel.isRejected() || !joinsGraphItems(rel) || (!rel.isEstablished() && !nearby))
            continue;
        take(rel, otherEnd(rel, item), 1);
        // Only established neighbours are walked further; an inferred one is shown but does not
        // bring in its own neighbours.
        if (rel.isEstablished())
            firstHop.push_back(otherEnd(rel, item));
    }
    if (nearby) {
        for (const ItemKey& near : firstHop) {
            for (const Relationship& rel : ctx.links.relationshipsOf(userId, near)) {
                if (rel.isRejected() || !joinsGraphItems(rel) || !rel.isEstablished())
                    continue;
                take(rel, otherEnd(rel, near), 2);
            }
        }
    }

    // The nearest and strongest first; the rest is cut.
    std::vector<std::pair<ItemKey, Reach>> ranked(reach.begin(), reach.end());
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        if (a.second.hop != b.second.hop)
            return a.second.hop < b.second.hop;
        return a.second.best > b.second.best;
    });
    // One place is reserved for the item itself: a limit of 300 leaves 299 for neighbours. The
    // test for 0 keeps the unsigned subtraction from wrapping round.
    const std::size_t room = nodeLimit > 0 ? nodeLimit - 1 : 0;
    const bool scopeLimited = ranked.size() > room;
    if (scopeLimited)
        ranked.resize(room);

    std::vector<NodeInfo> nodes;
    // The items an edge may touch. addNode takes a key out again when its record cannot be found,
    // so no edge points at a node that is not in the answer.
    std::set<ItemKey> kept{item};
    const auto addNode = [&](const ItemKey& key) {
        if (auto record = findRecord(ctx, userId, key))
            nodes.push_back({key, std::move(*record)});
        else
            kept.erase(key);
    };
    addNode(item);
    for (const auto& [key, unused] : ranked) {
        kept.insert(key);
        addNode(key);
    }

    std::vector<Relationship> rels;
    // Both ends must have been kept. This drops edges to neighbours cut by the limit and lets
    // through an edge between two neighbours.
    for (auto& [id, rel] : found)
        if (kept.count(rel.source) && kept.count(rel.target))
            rels.push_back(rel);
    sortByRelevance(rels);
    Json edges = Json::array();
    for (const Relationship& rel : rels)
        edges.push_back(edgeJson(rel));
    // Counted before edges is moved from in the next statement.
    const std::size_t total = edges.size();
    return Json{{"edges", std::move(edges)},
                {"nodes", stackedNodes(ctx, userId, nodes)},
                {"total", total},
                {"truncated", false},
                {"scope_limited", scopeLimited}};
}

// Creates the items through their services, taking turns as task, note, project and goal, then
// links them. The answer reports the links really made, which can be fewer than three per item
// because repeats are left out.
Json seedGraph(ServerContext& ctx, const std::string& userId, std::size_t count) {
    TaskService tasks(ctx);
    NoteService notes(ctx);
    ProjectService places(ctx);
    GoalService goals(ctx);
    std::vector<ItemKey> items;
    items.reserve(count);
    // One transaction covers items, links and their log entries, so a failure midway commits none
    // of them.
    Transaction tx(ctx.db);
    for (std::size_t i = 0; i < count; ++i) {
        // One title word only, so no two seeded titles are proposed as alike.
        const std::string title = "Seeded " + std::to_string(i + 1);
        switch (i % 4) {
        case 0:
            items.push_back({"task", textMember(tasks.create(userId, {{"title", title}}), "id")});
            break;
        case 1:
            items.push_back({"note", textMember(notes.createNote(userId, {{"title", title}}), "id")});
            break;
        case 2:
            items.push_back({"project", textMember(places.createProject(userId, {{"name", title}}), "id")});
            break;
        default:
            items.push_back({"goal", textMember(goals.createGoal(userId, {{"title", title}}), "id")});
            break;
        }
    }
    // A fixed sequence, so one count always gives the same graph. The links go straight into the table, each
    // logged as a link write, and the engine reads them afresh: one by one through createLink each would rebuild
    // its name index.
    std::uint64_t state = 42;
    // A linear congruential generator on 64 bits that wraps by unsigned overflow. The top 31 bits
    // are used, since the low bits of such a sequence vary least.
    const auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 33;
    };
    const std::array<std::optional<std::string>, 3> relations{std::nullopt, std::string("references"),
                                                              std::string("similar_to")};
    std::set<std::string> seen;
    std::size_t made = 0;
    const std::int64_t now = ctx.clock.nowMillis();
    // With fewer than two items there is nothing to link, and count - 1 would be a divisor of 0.
    for (std::size_t k = 0; count > 1 && k < 3 * count; ++k) {
        const std::size_t from = k % count;
        std::size_t other = static_cast<std::size_t>(next() % (count - 1));
        // Steps over the item itself without a second draw. For five items and from 2, the draw is
        // 0 to 3: 1 stays 1, while 2 becomes 3 and 3 becomes 4.
        if (other >= from)
            ++other;
        const ItemKey& source = items[from];
        const ItemKey& target = items[other];
        const auto& relation = relations[k % 3];
        // A repeat of the same ends and relation, either way round, is made once.
        const ItemKey& low = std::min(source, target);
        const ItemKey& high = std::max(source, target);
        // The ends go in sorted order, so A to B and B to A give the same key. The relation is
        // part of it, so one pair can still be linked once per relation.
        if (!seen.insert(low.kind + ":" + low.id + "|" + high.kind + ":" + high.id + "|" + relation.value_or(""))
                 .second)
            continue;
        const std::string id = uuidV4();
        ctx.db
            .prepare("INSERT INTO entity_links (id, user_id, source_type, source_id, target_type, target_id, "
                     "link_type, relation_type, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .bind(1, id)
            .bind(2, userId)
            .bind(3, source.kind)
            .bind(4, source.id)
            .bind(5, target.kind)
            .bind(6, target.id)
            .bind(7, std::string("related"))
            .bind(8, relation)
            .bind(9, now)
            .run();
        ctx.changes.append(userId, "links", id, ChangeLog::Op::Upsert, now);
        ++made;
    }
    tx.commit();
    // After the commit, so that what the engine reads next includes the new rows.
    ctx.links.forget(userId);
    return Json{{"items", items.size()}, {"links", made}};
}

} // namespace korvella::server::graph_edges
