/*
 * Binds the HTTP paths for notes, their versions and their tags to one NoteService that the
 * handlers share. A handler takes what it needs from the path, query and body, calls the service
 * with the user id from the auth context, and writes the result as JSON, or sets a bare 204 after
 * a delete. A refused date or body throws before the service is called. Where two patterns fit the
 * same path, the order of registration decides which handler runs.
 */
#include "entity_store.h"
#include "note_service.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"

#include <algorithm>
#include <memory>

namespace korvella::server {
namespace {

constexpr std::int64_t kMostNotesPerPage = 10000;

// `expected_version` from the body or, for a delete, the query.
std::optional<std::int64_t> notesExpectedVersion(const httplib::Request& req, Json& body) {
    // The body wins: the query is looked at only when the body gave no version. The has_param
    // check keeps an absent version as nullopt, where wholeQueryParam would have to yield some
    // number.
    auto expected = EntityStore::takeExpectedVersion(body);
    if (!expected && req.has_param("expected_version"))
        expected = wholeQueryParam(req, "expected_version", 0, 0);
    return expected;
}

} // namespace

void registerNoteRoutes(Router& router) {
    // The handlers capture this shared_ptr by value, so the service lives on after this function
    // returns, for as long as a registered handler holds a copy.
    auto notes = std::make_shared<NoteService>(router.context());
    using Req = const httplib::Request&;
    using Res = httplib::Response&;
    using Auth = const AuthContext&;

    // Fixed paths first: the id pattern would take them otherwise.
    router.user(Method::Get, "/notes/daily-old",
                [notes](Req, Res res, Auth auth) { sendJson(res, 200, notes->oldDailyNotes(auth.userId)); });
    router.user(Method::Get, "/notes/scratch-pad",
                [notes](Req, Res res, Auth auth) { sendJson(res, 200, notes->scratchPad(auth.userId)); });
    // Registered ahead of the versions pattern, which also fits /notes/daily/versions: that
    // request lands here, "versions" is not a day, and the answer is 400.
    router.user(Method::Get, "/notes/daily/([^/]+)", [notes](Req req, Res res, Auth auth) {
        const auto date = NoteService::parseNoteDate(req.matches[1]);
        if (!date)
            throw HttpError(400, "The date must be a day written yyyy-MM-dd");
        sendJson(res, 200, notes->dailyNote(auth.userId, *date));
    });
    router.user(Method::Post, "/notes/reorder", [notes](Req req, Res res, Auth auth) {
        sendJson(res, 200, notes->reorderNotes(auth.userId, parseJsonObject(req)));
    });
    router.user(Method::Get, "/notes", [notes](Req req, Res res, Auth auth) {
        const std::int64_t offset = wholeQueryParam(req, "offset", 0, 0);
        // A larger page is served at the most a page holds; the client pages on by what it received.
        const std::int64_t limit = std::min(wholeQueryParam(req, "limit", 1, kMostNotesPerPage), kMostNotesPerPage);
        sendJsonText(res, 200, notes->listNotesText(auth.userId, offset, limit));
    });
    router.user(Method::Post, "/notes", [notes](Req req, Res res, Auth auth) {
        sendJson(res, 201, notes->createNote(auth.userId, parseJsonObject(req)));
    });
    router.user(Method::Post, "/notes/([^/]+)/archive", [notes](Req req, Res res, Auth auth) {
        sendJson(res, 200, notes->archiveNote(auth.userId, req.matches[1]));
    });
    router.user(Method::Post, "/notes/([^/]+)/pin", [notes](Req req, Res res, Auth auth) {
        sendJson(res, 200, notes->togglePin(auth.userId, req.matches[1]));
    });
    router.user(Method::Get, "/notes/([^/]+)/versions", [notes](Req req, Res res, Auth auth) {
        sendJson(res, 200, notes->versions(auth.userId, req.matches[1]));
    });
    router.user(Method::Get, "/notes/([^/]+)/versions/([^/]+)", [notes](Req req, Res res, Auth auth) {
        sendJson(res, 200, notes->version(auth.userId, req.matches[1], req.matches[2]));
    });
    router.user(Method::Post, "/notes/([^/]+)/versions/([^/]+)/restore", [notes](Req req, Res res, Auth auth) {
        (void)parseJsonObject(req); // no members are read, but a body that is not JSON is still refused
        sendJson(res, 200, notes->restoreVersion(auth.userId, req.matches[1], req.matches[2]));
    });
    const std::string note = "/notes/([^/]+)";
    router.user(Method::Get, note, [notes](Req req, Res res, Auth auth) {
        sendJson(res, 200, notes->getNote(auth.userId, req.matches[1]));
    });
    // PUT and PATCH share this handler, so the service is not told which verb came in and a PUT
    // body gets the same treatment as a PATCH body.
    const auto update = [notes](Req req, Res res, Auth auth) {
        sendJson(res, 200, notes->updateNote(auth.userId, req.matches[1], parseJsonObject(req)));
    };
    router.user(Method::Put, note, update);
    router.user(Method::Patch, note, update);
    router.user(Method::Delete, note, [notes](Req req, Res res, Auth auth) {
        // The body needs a named, mutable object because notesExpectedVersion takes it by
        // non-const reference. The 204 is set only after removeNote returns, so an exception from
        // it does not leave a success status behind.
        Json body = parseJsonObject(req);
        notes->removeNote(auth.userId, req.matches[1], notesExpectedVersion(req, body));
        res.status = 204;
    });

    router.user(Method::Get, "/tags/note/([^/]+)",
                [notes](Req req, Res res, Auth auth) { sendJson(res, 200, notes->tags(auth.userId, req.matches[1])); });
    router.user(Method::Put, "/tags/note/([^/]+)", [notes](Req req, Res res, Auth auth) {
        sendJson(res, 200, notes->setTags(auth.userId, req.matches[1], parseJsonObject(req)));
    });
}

} // namespace korvella::server
