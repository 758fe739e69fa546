/*
 * Serves a user's knowledge entries and the patches that propose changes to them. Entries and
 * patches live in two KnowledgeTable objects shared by the handlers, and reviewing a patch is
 * where the two meet: approval changes an entry and marks the patch in one transaction. The read
 * routes derive their answers from full lists at request time, so the pending count, the pinned
 * facts and the summary text are not stored anywhere here. Handlers that write open a Transaction
 * first and answer only after its commit.
 */
#include "body_reader.h"
#include "crypto.h"
#include "knowledge_store.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"
#include "test_hook_user.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvella::server {
namespace {

// The id in path segment `index` (0 is "knowledge") as the client sent it, decoded from the raw path; an id that
// holds ".." anywhere is refused too.
std::string knowledgePathId(const httplib::Request& req, std::size_t index, std::size_t segmentCount) {
    // The routes match ids with (.+), which also takes slashes, so the exact count is what refuses
    // a path with extra parts. For /knowledge/entities/abc/pin the segments are knowledge,
    // entities, abc and pin: index 2 of 4 gives abc.
    const std::vector<std::string> segments = decodedPathSegments(req, "/", "Unsafe id in the path");
    if (segments.size() != segmentCount || index >= segments.size() || segments[index].find("..") != std::string::npos)
        throw HttpError(400, "Unsafe id in the path");
    return segments[index];
}

// A patch without a status does not count as pending, so it can be neither listed nor reviewed.
bool isPendingPatch(const Json& patch) {
    return patch.value("status", std::string()) == "pending";
}

// A sentence per category that holds entries, in the categories' order.
std::string knowledgeSummary(const std::vector<Json>& entities) {
    // The outer loop runs over the categories, which fixes the order of the sentences whatever
    // order the entries come in. An entry whose category is not in the table is left out.
    std::string summary;
    for (const auto& category : kKnowledgeCategories) {
        std::string sentence;
        for (const Json& entity : entities) {
            if (entity.value("category", std::string()) != category.wire)
                continue;
            // Trailing dots and spaces go because the separators are added below: under a label L,
            // "Likes tea." and "Runs. " become "L: Likes tea; Runs." with a single dot at the end.
            std::string content = entity.value("content", std::string());
            while (!content.empty() && (content.back() == '.' || content.back() == ' '))
                content.pop_back();
            // Content made of dots and spaces alone is skipped before it can open a sentence with
            // nothing behind its label.
            if (content.empty())
                continue;
            // The first content kept opens the sentence with the label; later ones are joined by a
            // semicolon.
            sentence += sentence.empty() ? std::string(category.label) + ": " : std::string("; ");
            sentence += content;
        }
        if (sentence.empty())
            continue;
        summary += summary.empty() ? "" : " ";
        summary += sentence + ".";
    }
    return summary;
}

} // namespace

// The tables are captured by shared pointer because the handlers outlive this call; ctx is
// captured by reference and so must outlive the handlers.
void registerKnowledgeRoutes(Router& router) {
    ServerContext& ctx = router.context();
    auto entities = std::make_shared<KnowledgeTable>(ctx.db, "knowledge_entities");
    auto patches = std::make_shared<KnowledgeTable>(ctx.db, "knowledge_patches");
    // Reads the clock at each call, so two stamps set in one request may differ slightly.
    const auto now = [&ctx] { return isoTimestamp(ctx.clock.nowMillis()); };

    router.user(Method::Get, "/knowledge/entities",
                [entities](const httplib::Request&, httplib::Response& res, const AuthContext& auth) {
                    // Starts as an array so that a user without entries gets [] and not null.
                    Json list = Json::array();
                    for (auto& entity : entities->list(auth.userId))
                        list.push_back(std::move(entity));
                    sendJson(res, 200, list);
                });

    router.user(Method::Get, "/knowledge/patches",
                [patches](const httplib::Request&, httplib::Response& res, const AuthContext& auth) {
                    // Reviewed patches stay in the table with their new status; the filter is what
                    // keeps them out of this list.
                    Json list = Json::array();
                    for (auto& patch : patches->list(auth.userId))
                        if (isPendingPatch(patch))
                            list.push_back(std::move(patch));
                    sendJson(res, 200, list);
                });

    router.user(Method::Get, "/knowledge/patches/stats",
                [patches](const httplib::Request&, httplib::Response& res, const AuthContext& auth) {
                    const auto all = patches->list(auth.userId);
                    // Counts with the same test the list uses, so the number agrees with the
                    // patches listed.
                    const auto pending = std::count_if(all.begin(), all.end(), isPendingPatch);
                    sendJson(res, 200, Json{{"pending_count", pending}});
                });

    router.user(Method::Get, "/knowledge/profile/summary",
                [entities](const httplib::Request&, httplib::Response& res, const AuthContext& auth) {
                    const auto all = entities->list(auth.userId);
                    std::vector<Json> pinned;
                    for (const Json& entity : all)
                        if (entity.value("is_pinned", false))
                            pinned.push_back(entity);
                    // Oldest pin first. The stamps are compared as text, which follows time as
                    // long as they share one format; an entry without the member sorts first, and
                    // equal stamps keep the table's order.
                    std::stable_sort(pinned.begin(), pinned.end(), [](const Json& a, const Json& b) {
                        return a.value("pinned_at", std::string()) < b.value("pinned_at", std::string());
                    });
                    Json facts = Json::array();
                    for (const Json& entity : pinned)
                        facts.push_back(Json{{"category", entity.value("category", std::string())},
                                             {"content", entity.value("content", std::string())},
                                             {"entity_id", entity.value("id", std::string())}});
                    // The summary is built from all entries, while core_facts holds just the
                    // pinned ones.
                    sendJson(res, 200, Json{{"summary", knowledgeSummary(all)}, {"core_facts", facts}});
                });

    // Approving applies the proposed change; a patch already reviewed is no longer there to review.
    router.user(
        Method::Post, "/knowledge/patches/(.+)",
        [&ctx, entities, patches, now](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
            const std::string id = knowledgePathId(req, 2, 3);
            const Json body = parseJsonObject(req);
            const std::string action = optionalText(body, "action");
            if (action != "approve" && action != "reject")
                throw HttpError(400, "action must be approve or reject", Json{{"member", "action"}});
            // Opened before the patch is read, so the pending check and the writes belong to one
            // transaction. The throws below leave before the commit.
            Transaction tx(ctx.db);
            auto patch = patches->find(auth.userId, id);
            if (!patch || !isPendingPatch(*patch))
                throw HttpError(404, "No pending patch with this id");
            // Stays null for a rejection and for an approved delete, which have no entry to send
            // back.
            Json answer = nullptr;
            if (action == "approve") {
                const std::string operation = patch->value("operation", std::string());
                // A reference into the patch, not a copy, so the patch has to stay in place until
                // the last use of proposed.
                const Json& proposed = (*patch)["proposed_content"];
                const Json entityId = patch->value("entity_id", Json());
                if (operation == "create") {
                    // Copied so that dropping the id does not alter the proposal kept in the
                    // patch. The proposed id never reaches knowledgeEntityFrom.
                    Json given = proposed;
                    given.erase("id");
                    answer = knowledgeEntityFrom(given, auth.userId, now());
                    entities->put(auth.userId, answer);
                } else if (operation == "update" || operation == "delete") {
                    // Update and delete both need the id as text; the check comes before get,
                    // which would throw on another type.
                    if (!entityId.is_string())
                        throw HttpError(400, "The patch names no entry");
                    auto entity = entities->find(auth.userId, entityId.get<std::string>());
                    if (operation == "delete") {
                        // Already gone is what the patch asked for.
                        if (entity)
                            entities->remove(auth.userId, entityId.get<std::string>());
                    } else {
                        // Unlike a delete, an update needs its entry. The throw comes before the
                        // patch is written, so the patch stays pending and can still be rejected.
                        if (!entity)
                            throw HttpError(404, "The entry of this patch was deleted");
                        if (proposed.contains("category") && !isKnowledgeCategory(proposed["category"]))
                            throw HttpError(400, "category is not a knowledge category");
                        // Only these members are taken over, and only as text, so a proposal
                        // cannot change the id or the pin through an update. Attributes are
                        // replaced as a whole below, not merged.
                        for (const char* key : {"category", "entity_type", "subject", "content"})
                            if (proposed.contains(key) && proposed[key].is_string())
                                (*entity)[key] = proposed[key];
                        if (proposed.contains("attributes") && proposed["attributes"].is_object())
                            (*entity)["attributes"] = proposed["attributes"];
                        (*entity)["updated_at"] = now();
                        entities->put(auth.userId, *entity);
                        answer = *entity;
                    }
                } else {
                    // The operation is looked at only on approval, so a patch with an unknown one
                    // can still be rejected.
                    throw HttpError(400, "The patch's operation cannot be applied");
                }
            }
            (*patch)["status"] = action == "approve" ? "approved" : "rejected";
            (*patch)["reviewed_at"] = now();
            // The patch is kept and marked rather than removed; a second review then fails the
            // pending test and gets a 404.
            patches->put(auth.userId, *patch);
            tx.commit();
            sendJson(res, 200, answer);
        });

    // Matched before the routes of one entry, so "all" never reads as an id.
    router.user(Method::Delete, "/knowledge/entities/all",
                [&ctx, entities, patches](const httplib::Request&, httplib::Response& res, const AuthContext& auth) {
                    Transaction tx(ctx.db);
                    // The answer counts entries alone; the patches cleared next are not part of
                    // deleted_count.
                    const std::int64_t deleted = entities->clear(auth.userId);
                    patches->clear(auth.userId);
                    tx.commit();
                    sendJson(res, 200, Json{{"deleted_count", deleted}});
                });

    // Builds the handler for either direction. The flag is captured by value, since the handler
    // runs long after this call has ended.
    const auto pinRoute = [&ctx, entities, now](bool pin) {
        return
            [&ctx, entities, now, pin](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                const std::string id = knowledgePathId(req, 2, 4);
                Transaction tx(ctx.db);
                auto entity = entities->find(auth.userId, id);
                if (!entity)
                    throw HttpError(404, "No knowledge entry with this id");
                // Writes only on a real change: pinning a pinned entry keeps its first pinned_at,
                // and with it its place among the core facts.
                if ((*entity).value("is_pinned", false) != pin) {
                    (*entity)["is_pinned"] = pin;
                    (*entity)["pinned_at"] = pin ? Json(now()) : Json(nullptr);
                    (*entity)["updated_at"] = now();
                    entities->put(auth.userId, *entity);
                }
                tx.commit();
                sendJson(res, 200, *entity);
            };
    };
    router.user(Method::Post, "/knowledge/entities/(.+)/pin", pinRoute(true));
    // Must stay ahead of the plain delete below, whose (.+) also fits "<id>/pin" and would refuse
    // it for having four segments.
    router.user(Method::Delete, "/knowledge/entities/(.+)/pin", pinRoute(false));

    router.user(Method::Delete, "/knowledge/entities/(.+)",
                [&ctx, entities](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    const std::string id = knowledgePathId(req, 2, 3);
                    Transaction tx(ctx.db);
                    // The result is not looked at, which lets a missing entry end in the same 204.
                    entities->remove(auth.userId, id);
                    tx.commit();
                    // Already gone answers the same: a delete sent twice has done what it asked.
                    res.status = 204;
                });

    if (!ctx.options.testHooks)
        return;
    // Seeds entries and patches for a user, filling in what the body leaves out; answers them as stored.
    router.hook(Method::Post, "/__test/knowledge",
                [&ctx, entities, patches, now](const httplib::Request& req, httplib::Response& res) {
                    const Json body = parseJsonObject(req);
                    const std::string userId = testHookUser(ctx, body);
                    Json answer{{"entities", Json::array()}, {"patches", Json::array()}};
                    // One transaction spans both lists, so a bad item late in the second one
                    // throws before anything has been committed.
                    Transaction tx(ctx.db);
                    for (const char* member : {"entities", "patches"}) {
                        const auto list = body.find(member);
                        if (list == body.end())
                            continue;
                        if (!list->is_array())
                            throw HttpError(400, std::string(member) + " must be a list", Json{{"member", member}});
                        for (const Json& item : *list) {
                            if (!item.is_object())
                                throw HttpError(400, std::string(member) + " must hold objects");
                            // Compared as a string_view because comparing two const char pointers
                            // would compare addresses, not letters.
                            const bool isEntity = std::string_view(member) == "entities";
                            Json stored = isEntity ? knowledgeEntityFrom(item, userId, now())
                                                   : knowledgePatchFrom(item, userId, now());
                            (isEntity ? entities : patches)->put(userId, stored);
                            // Moved only after put has used it; the other way round an emptied
                            // value would be stored.
                            answer[member].push_back(std::move(stored));
                        }
                    }
                    tx.commit();
                    sendJson(res, 201, answer);
                });
}

} // namespace korvella::server
