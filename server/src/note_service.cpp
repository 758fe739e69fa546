/*
 * Reads and writes a user's notes as JSON records in the entity store, with tags and past versions
 * kept beside them. A client's body passes through storedMembers, which checks it and settles its
 * text and placement; stored records go back out through wire or a NotePage, which add the tags.
 * Changes to an existing note open a Transaction, load the note so that a missing one ends in a
 * 404, write, and commit before the answer is built. When an update alters the text, keepVersion
 * puts the previous state into the history, from which restoreVersion can bring it back.
 */
#include "note_service.h"

#include "body_reader.h"
#include "entity_kinds.h"
#include "note_plain_text.h"
#include "server_context.h"
#include "time_zone.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

namespace korvella::server {
namespace {

constexpr const char* kScratchPadTitle = "Scratch Pad";
// Reordered notes sit this far apart, as the client numbers its own copy.
constexpr std::int64_t kNoteOrderStep = 1000;

// A missing member and one of another kind both come back as null, so callers need only test
// is_string or is_null.
Json notesTextOrNull(const Json& record, const char* member) {
    const auto it = record.find(member);
    return it != record.end() && it->is_string() ? *it : Json();
}

// Only a stored true counts; missing, null and values of other kinds read as false.
bool notesFlag(const Json& record, const char* member) {
    const auto it = record.find(member);
    return it != record.end() && it->is_boolean() && it->get<bool>();
}

// The whole note as the client reads it, every member present in one order whatever an earlier build or an
// import stored.
Json noteWire(const Json& stored, const Json& tagIds) {
    // The document goes out as stored, whatever its kind, while the other text members become null
    // when they are not strings. The title alone turns into "" instead of null.
    const auto delta = stored.find("content_delta");
    const Json title = notesTextOrNull(stored, "title");
    // `at` throws when a member is missing, so the record must already carry id, version and both
    // times, as one from the store does.
    return Json{{"id", stored.at("id")},
                {"title", title.is_string() ? title : Json("")},
                {"content", notesTextOrNull(stored, "content")},
                {"content_delta", delta != stored.end() ? *delta : Json()},
                {"area_id", notesTextOrNull(stored, "area_id")},
                {"project_id", notesTextOrNull(stored, "project_id")},
                {"is_pinned", notesFlag(stored, "is_pinned")},
                {"sort_order", EntityStore::sortOrderOf(stored)},
                {"created_at", stored.at("created_at")},
                {"updated_at", stored.at("updated_at")},
                {"archived_at", notesTextOrNull(stored, "archived_at")},
                {"is_daily_note", notesFlag(stored, "is_daily_note")},
                {"daily_note_date", notesTextOrNull(stored, "daily_note_date")},
                {"is_scratch_pad", notesFlag(stored, "is_scratch_pad")},
                {"version", stored.at("version")},
                {"google_event_id", notesTextOrNull(stored, "google_event_id")},
                {"tag_ids", tagIds.is_array() ? tagIds : Json::array()}};
}

std::string noteDateText(const CivilDate& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

// What a note's version holds, and so what a restore takes back.
const char* const kNoteVersioned[] = {"title", "content", "content_delta"};

// A missing member compares equal to null, so writing an explicit null where nothing was stored is
// no change and keeps no version.
bool noteContentChanged(const Json& before, const Json& after) {
    return std::any_of(std::begin(kNoteVersioned), std::end(kNoteVersioned),
                       [&](const char* member) { return before.value(member, Json()) != after.value(member, Json()); });
}

HttpError noteMemberError(const std::string& member, const char* what) {
    return HttpError(400, member + " must be " + what, Json{{"member", member}});
}

// The members whose kind the generic check leaves open, so every stored note reads back in its wire form.
void checkNoteValues(const Json& body) {
    for (const auto& [member, value] : body.items()) {
        // Null passes for every member, which lets a client clear a value.
        if (value.is_null())
            continue;
        if (member == "is_pinned" || member == "is_daily_note" || member == "is_scratch_pad") {
            if (!value.is_boolean())
                throw noteMemberError(member, "true, false or null");
        } else if (member == "sort_order") {
            if (!value.is_number_integer())
                throw noteMemberError(member, "a whole number or null");
        } else if (member == "archived_at") {
            if (!value.is_string() || !parseIsoInstant(value.get<std::string>()))
                throw noteMemberError(member, "an ISO 8601 time or null");
        } else if (member == "daily_note_date") {
            if (!value.is_string() || !NoteService::parseNoteDate(value.get<std::string>()))
                throw noteMemberError(member, "a date written yyyy-MM-dd, or null");
        }
    }
}

} // namespace

// The looked-up kind is dereferenced at once, so "notes" must be a known entity kind before a
// service is built.
NoteService::NoteService(ServerContext& context)
    : m_ctx(context)
    , m_notes(*findEntityKind("notes"))
    , m_history(context.db, "note_versions", "note_id") {}

std::optional<CivilDate> NoteService::parseNoteDate(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    // With dashes at 4 and 7 and digits everywhere else, the stoi calls below can neither throw
    // nor meet a sign.
    for (const std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    const CivilDate date{std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)), std::stoi(text.substr(8, 2))};
    // Catches dates that are well written but do not exist: 2023-02-29 passes the digit check and
    // fails here, as that February has 28 days.
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > daysInMonth(date.year, date.month))
        return std::nullopt;
    return date;
}

// Returns the record or throws, so callers need no null check; some call it for the 404 alone.
Json NoteService::load(const std::string& userId, const std::string& id) {
    // Another user's note answers the same as none at all.
    if (!EntityStore::isValidId(id))
        throw HttpError(404, "Note not found");
    auto record = m_ctx.entities.find(userId, m_notes, id);
    if (!record)
        throw HttpError(404, "Note not found");
    return std::move(*record);
}

// Asks only whether a row exists that is the user's, of this kind and not deleted; the record
// itself is not read.
bool NoteService::isLiveRecord(const std::string& userId, const char* kind, const std::string& id) {
    if (!EntityStore::isValidId(id))
        return false;
    auto guard = m_ctx.db.lock();
    auto st = m_ctx.db.prepare("SELECT 1 FROM entities WHERE kind = ? AND id = ? AND user_id = ? AND deleted = 0");
    st.bind(1, kind).bind(2, id).bind(3, userId);
    return st.step();
}

// Turns a client's body into the members to store, for both create and update; callers have made
// sure it is an object. The order matters: "" becomes null first, so that the checks and the
// reference lookup see no empty id.
Json NoteService::storedMembers(const std::string& userId, Json body) {
    // The client's bulk move to the Inbox names no project with "".
    for (const char* member : {"project_id", "area_id"})
        if (const auto it = body.find(member); it != body.end() && it->is_string() && it->get<std::string>().empty())
            *it = nullptr;
    EntityStore::checkClientMembers(m_notes, body);
    checkNoteValues(body);
    m_ctx.entities.resolveReferences(userId, m_notes, body);
    // A note sits in a project or an area, as the client's own copy does.
    const auto named = [&body](const char* member) {
        const auto it = body.find(member);
        return it != body.end() && it->is_string();
    };
    // When both are named the project wins. Only a string counts as naming, so a body with just
    // "project_id": null leaves the stored area as it is.
    if (named("project_id"))
        body["area_id"] = nullptr;
    else if (named("area_id"))
        body["project_id"] = nullptr;
    // Previews, searches and the daily note's "has text" read `content`; the editor sends only its document.
    if (const auto delta = body.find("content_delta"); delta != body.end()) {
        // Null and "" both mean an emptied document; a body without content_delta skips this whole
        // step and leaves the stored text alone.
        const bool emptied = delta->is_null() || (delta->is_string() && delta->get<std::string>().empty());
        // Text read from the document replaces any `content` the client sent along. If the
        // document cannot be read, `content` stays as sent, or untouched when it was not sent.
        if (!emptied && delta->is_string()) {
            if (auto text = noteDeltaPlainText(delta->get<std::string>()))
                body["content"] = std::move(*text);
        } else if (emptied && !body.contains("content")) {
            // An emptied document (the scratch pad's clear) takes its text along, or the old text would come
            // back as the note's body wherever the document is read empty.
            Json none = *delta;
            // `content` becomes null or "" just as the document did. The value was copied
            // beforehand, so nothing reads through `delta`, which points into body, once this line
            // has added a member.
            body["content"] = std::move(none);
        }
    }
    return body;
}

// Gives the members to merge into a patch. An area or project comes with the other one set to
// null, so the note never ends up in both; the Inbox is an empty object, which changes nothing.
Json NoteService::dailyNoteDestination(const std::string& userId) {
    std::string destination;
    {
        // The inner scope releases this lock before isLiveRecord takes its own.
        auto guard = m_ctx.db.lock();
        auto st = m_ctx.db.prepare("SELECT body FROM preferences WHERE user_id = ?");
        st.bind(1, userId);
        // No row, unreadable JSON or a value that is not text leaves the destination empty, which
        // matches neither prefix below and so means the Inbox.
        if (st.step())
            if (const auto stored = readStoredJson(st.text(0)); stored && stored->is_object())
                if (const Json chosen = notesTextOrNull(*stored, "daily_note_destination"); chosen.is_string())
                    destination = chosen.get<std::string>();
    }
    // A destination that is not the user's live area or project is the Inbox.
    if (startsWith(destination, "area:") && isLiveRecord(userId, "areas", destination.substr(5)))
        return Json{{"area_id", destination.substr(5)}, {"project_id", nullptr}};
    // The prefix "project:" is 8 characters long, so "project:abc" gives the id "abc"; "area:"
    // above is 5.
    if (startsWith(destination, "project:") && isLiveRecord(userId, "projects", destination.substr(8)))
        return Json{{"project_id", destination.substr(8)}, {"area_id", nullptr}};
    return Json::object();
}

std::int64_t NoteService::todayOf(const std::string& userId) {
    const auto user = m_ctx.users.findById(userId);
    // An unknown or unreadable zone reads as UTC.
    const TimeZone zone = TimeZone::load(user ? user->timezone : "UTC");
    // The number of the user's local day, comparable with daysFromCivil. At 1700000000 seconds it
    // is day 19675 in UTC, but already 19676 in a zone two hours ahead. floorDiv rounds down for
    // negative times too.
    return floorDiv(zone.toLocal(m_ctx.clock.nowSeconds()), 86400);
}

// Looks up the tags with a query for each note, which suits single answers; pages go through
// NotePage::wireOf instead.
Json NoteService::wire(const std::string& userId, const Json& stored) {
    const auto id = stored.find("id");
    return noteWire(stored, tagsOf(userId, id != stored.end() && id->is_string() ? id->get<std::string>() : ""));
}

Json NoteService::tagsOf(const std::string& userId, const std::string& id) {
    auto guard = m_ctx.db.lock();
    auto st = m_ctx.db.prepare("SELECT tag_ids FROM note_tags WHERE user_id = ? AND note_id = ?");
    st.bind(1, userId).bind(2, id);
    if (!st.step())
        return Json::array();
    // A stored value that is not a JSON list reads as no tags rather than failing the request.
    auto ids = readStoredJson(st.text(0));
    return ids && ids->is_array() ? *ids : Json::array();
}

// One query fetches the tags of all the user's notes, so a page does not run tagsOf for each note.
// Notes without a row are absent from the map, and wireOf gives them an empty list.
std::map<std::string, Json> NoteService::allTags(const std::string& userId) {
    auto guard = m_ctx.db.lock();
    auto st = m_ctx.db.prepare("SELECT note_id, tag_ids FROM note_tags WHERE user_id = ?");
    st.bind(1, userId);
    std::map<std::string, Json> tags;
    while (st.step()) {
        auto ids = readStoredJson(st.text(1));
        tags.emplace(st.text(0), ids && ids->is_array() ? *ids : Json::array());
    }
    return tags;
}

Json NoteService::tags(const std::string& userId, const std::string& id) {
    // Called only for its 404: tagsOf alone would answer an unknown note with an empty list.
    load(userId, id);
    return Json{{"tag_ids", tagsOf(userId, id)}};
}

Json NoteService::setTags(const std::string& userId, const std::string& id, const Json& body) {
    const auto it = body.find("tag_ids");
    // A body that is no object has no members to find, so it ends in the same 400. The whole list
    // is checked before the transaction opens, and one bad id refuses all of it.
    const bool ok = it != body.end() && it->is_array() && it->size() <= 1000 &&
                    std::all_of(it->begin(), it->end(), [](const Json& tag) {
                        return tag.is_string() && EntityStore::isValidId(tag.get<std::string>());
                    });
    if (!ok)
        throw HttpError(400, "tag_ids must be a list of at most 1000 ids of letters, digits, '-' or '_'");
    Transaction tx(m_ctx.db);
    load(userId, id);
    const EntityKind& tagKind = *findEntityKind("tags");
    // Ids of no tag of the user are dropped, and a repeated one is kept once, where it first came.
    Json kept = Json::array();
    std::set<std::string> seen;
    for (const auto& tag : *it) {
        const std::string tagId = tag;
        // The set is asked first, so a repeated id costs no second lookup. With both tags known,
        // ["b", "a", "b"] is kept as ["b", "a"].
        if (seen.insert(tagId).second && m_ctx.entities.find(userId, tagKind, tagId))
            kept.push_back(tagId);
    }
    // One row per user and note: the new list replaces the old one whole, and an empty list is
    // stored as [] instead of removing the row.
    m_ctx.db
        .prepare("INSERT INTO note_tags (user_id, note_id, tag_ids) VALUES (?, ?, ?) ON CONFLICT (user_id, note_id) "
                 "DO UPDATE SET tag_ids = excluded.tag_ids")
        .bind(1, userId)
        .bind(2, id)
        .bind(3, kept.dump())
        .run();
    // Tags have a table of their own and this path never calls entities.update, so the note's
    // change is logged here, in the same transaction as the row.
    m_ctx.changes.append(userId, m_notes.name, id, ChangeLog::Op::Upsert, m_ctx.clock.nowMillis());
    tx.commit();
    return Json{{"note_id", id}, {"tag_ids", kept}};
}

// Expects an offset and limit of zero or more. The sort needs the whole list, so the page is cut
// out only afterwards.
NoteService::NotePage NoteService::notePage(const std::string& userId, std::int64_t offset, std::int64_t limit) {
    auto notes = m_ctx.entities.list(userId, m_notes);
    // The store lists by creation; the list goes by position, creation breaking ties.
    std::stable_sort(notes.begin(), notes.end(), [](const Json& a, const Json& b) {
        return EntityStore::sortOrderOf(a) < EntityStore::sortOrderOf(b);
    });
    const auto total = static_cast<std::int64_t>(notes.size());
    // An offset past the end gives an empty page. With 25 notes, offset 20 and limit 10, first is
    // 20 and last is 25, so nothing more follows.
    const std::int64_t first = std::min(offset, total);
    const std::int64_t last = std::min(total, first + limit);
    // The tail goes first: erasing the front would shift the positions that `last` counts from.
    notes.erase(notes.begin() + last, notes.end());
    notes.erase(notes.begin(), notes.begin() + first);
    return NotePage{std::move(notes), last < total, allTags(userId)};
}

Json NoteService::NotePage::wireOf(const Json& note) const {
    const auto tag = tags.find(note.value("id", std::string()));
    return noteWire(note, tag == tags.end() ? Json::array() : tag->second);
}

Json NoteService::listNotes(const std::string& userId, std::int64_t offset, std::int64_t limit) {
    const NotePage page = notePage(userId, offset, limit);
    Json notes = Json::array();
    for (const Json& note : page.notes)
        notes.push_back(page.wireOf(note));
    return Json{{"notes", std::move(notes)}, {"has_more", page.hasMore}};
}

// The same answer as listNotes, but written straight to text one note at a time instead of
// building a second JSON tree.
std::string NoteService::listNotesText(const std::string& userId, std::int64_t offset, std::int64_t limit) {
    NotePage page = notePage(userId, offset, limit);
    std::string text = "{\"notes\":[";
    for (Json& note : page.notes) {
        // The comparison is by address, so it still finds the first note after its value has been
        // cleared below.
        if (&note != &page.notes.front())
            text += ',';
        // With `replace`, bytes that are not valid UTF-8 become the replacement character; the
        // default handler would throw and lose the whole page over one note.
        text += page.wireOf(note).dump(-1, ' ', false, Json::error_handler_t::replace);
        // Each note goes as soon as it is written, so the page is never held twice.
        note = Json();
    }
    text += std::string("],\"has_more\":") + (page.hasMore ? "true" : "false") + "}";
    return text;
}

Json NoteService::getNote(const std::string& userId, const std::string& id) {
    return wire(userId, load(userId, id));
}

Json NoteService::createNote(const std::string& userId, Json body) {
    if (!body.is_object())
        throw HttpError(400, "Request body must be a JSON object");
    // References are resolved in the same transaction that creates the note, so what was checked
    // and what is written belong together.
    Transaction tx(m_ctx.db);
    Json record = storedMembers(userId, std::move(body));
    Json created = m_ctx.entities.create(userId, m_notes, std::move(record));
    tx.commit();
    return wire(userId, created);
}

Json NoteService::updateNote(const std::string& userId, const std::string& id, Json body) {
    if (!body.is_object())
        throw HttpError(400, "Request body must be a JSON object");
    // Read before the body is moved into storedMembers. Without an expected version the update
    // goes ahead whatever version is stored.
    const auto expected = EntityStore::takeExpectedVersion(body);
    Transaction tx(m_ctx.db);
    const Json current = load(userId, id);
    // Compared inside the transaction with the record just loaded. The 409 carries the current
    // note, so the client can merge without another request.
    if (expected && *expected != current.at("version").get<std::int64_t>())
        throw HttpError(409, "This record has changed since it was read", Json{{"current", wire(userId, current)}});
    Json patch = storedMembers(userId, std::move(body));
    // A daily note turned into an ordinary one that sits nowhere goes where the user files past daily notes.
    const auto converted = patch.find("is_daily_note");
    // Applies only when the patch itself names is_daily_note; null there counts as false, so it
    // converts the note too.
    if (notesFlag(current, "is_daily_note") && converted != patch.end() && !notesFlag(patch, "is_daily_note")) {
        // The value the note will have once patched: a member the patch names wins, even as null.
        // A daily note in a project whose patch clears project_id therefore counts as sitting
        // nowhere.
        const auto after = [&](const char* member) {
            return patch.contains(member) ? notesTextOrNull(patch, member) : notesTextOrNull(current, member);
        };
        if (after("project_id").is_null() && after("area_id").is_null()) {
            const Json destination = dailyNoteDestination(userId);
            for (const auto& [member, value] : destination.items())
                patch[member] = value;
        }
    }
    Json updated = m_ctx.entities.update(userId, m_notes, id, std::move(patch));
    // Compares the stored result, not the patch, so pinning or moving a note keeps no version.
    // What is kept is the state from before the update.
    if (noteContentChanged(current, updated))
        keepVersion(userId, current);
    tx.commit();
    return wire(userId, updated);
}

void NoteService::removeNote(const std::string& userId, const std::string& id,
                             std::optional<std::int64_t> expectedVersion) {
    Transaction tx(m_ctx.db);
    const Json current = load(userId, id);
    if (expectedVersion && *expectedVersion != current.at("version").get<std::int64_t>())
        throw HttpError(409, "This record has changed since it was read", Json{{"current", wire(userId, current)}});
    // The version was compared above, where the 409 can carry the note with its tags, so the store
    // is given none to check.
    m_ctx.entities.remove(userId, m_notes, id, std::nullopt);
    tx.commit();
}

Json NoteService::archiveNote(const std::string& userId, const std::string& id) {
    Transaction tx(m_ctx.db);
    // Loaded only for the 404. Archiving a note that is already archived sets the time anew.
    load(userId, id);
    Json updated =
        m_ctx.entities.update(userId, m_notes, id, Json{{"archived_at", isoTimestamp(m_ctx.clock.nowMillis())}});
    tx.commit();
    return wire(userId, updated);
}

Json NoteService::togglePin(const std::string& userId, const std::string& id) {
    Transaction tx(m_ctx.db);
    // Read and flipped in one transaction, so two toggles at once do not both start from the same
    // state.
    const Json current = load(userId, id);
    Json updated = m_ctx.entities.update(userId, m_notes, id, Json{{"is_pinned", !notesFlag(current, "is_pinned")}});
    tx.commit();
    return wire(userId, updated);
}

Json NoteService::reorderNotes(const std::string& userId, const Json& body) {
    Transaction tx(m_ctx.db);
    const std::vector<std::string> placed = m_ctx.entities.liveIdsToReorder(userId, m_notes, body, "note_ids", "notes");
    Json applied = Json::array();
    for (std::size_t i = 0; i < placed.size(); ++i) {
        // The first three ids get 0, 1000 and 2000.
        const auto position = static_cast<std::int64_t>(i) * kNoteOrderStep;
        const Json current = load(userId, placed[i]);
        const auto stored = current.find("sort_order");
        // The client keeps the versions it holds: its answer carries no notes to adopt.
        if (stored == current.end() || !stored->is_number_integer() || stored->get<std::int64_t>() != position)
            m_ctx.entities.update(userId, m_notes, placed[i], Json{{"sort_order", position}}, {},
                                  EntityStore::Version::kept);
        // Added even when the position was already right and nothing was written, so the answer
        // names the complete order.
        applied.push_back(placed[i]);
    }
    tx.commit();
    return Json{{"note_ids", std::move(applied)}};
}

Json NoteService::dailyNote(const std::string& userId, const CivilDate& date) {
    // Stored dates have the same zero-padded form, so comparing text compares dates: 5 March 2024
    // is "2024-03-05".
    const std::string day = noteDateText(date);
    // Looking and making in one transaction: a second request for the date waits and then finds this one.
    Transaction tx(m_ctx.db);
    for (const auto& note : m_ctx.entities.list(userId, m_notes))
        if (notesFlag(note, "is_daily_note") && notesTextOrNull(note, "daily_note_date") == day) {
            tx.commit();
            return wire(userId, note);
        }
    // These members are set here and not by a client, so they go to the store without passing
    // storedMembers.
    Json created = m_ctx.entities.create(userId, m_notes,
                                         Json{{"title", ""},
                                              {"content", nullptr},
                                              {"content_delta", nullptr},
                                              {"is_daily_note", true},
                                              {"daily_note_date", day}});
    tx.commit();
    return wire(userId, created);
}

Json NoteService::oldDailyNotes(const std::string& userId) {
    const std::int64_t today = todayOf(userId);
    std::vector<std::pair<std::int64_t, Json>> old;
    // The returned list belongs to this loop alone, which is why its notes can be moved out below.
    for (auto& note : m_ctx.entities.list(userId, m_notes)) {
        if (!notesFlag(note, "is_daily_note"))
            continue;
        const Json day = notesTextOrNull(note, "daily_note_date");
        const auto date = day.is_string() ? parseNoteDate(day.get<std::string>()) : std::nullopt;
        // Today's and later notes are left out, and so is one whose date is missing or unreadable.
        // "Today" follows the user's time zone.
        if (date && daysFromCivil(*date) < today)
            old.emplace_back(daysFromCivil(*date), std::move(note));
    }
    // Oldest day first; notes of the same day keep the store's order.
    std::stable_sort(old.begin(), old.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Json list = Json::array();
    for (const auto& [day, note] : old)
        list.push_back(wire(userId, note));
    return list;
}

// Finds the pad or makes it on first use, in one transaction as dailyNote does, so that two first
// requests do not each make one.
Json NoteService::scratchPad(const std::string& userId) {
    Transaction tx(m_ctx.db);
    // The store lists by creation: should an import have brought a second one, the first stays the pad.
    for (const auto& note : m_ctx.entities.list(userId, m_notes))
        if (notesFlag(note, "is_scratch_pad")) {
            tx.commit();
            return wire(userId, note);
        }
    Json created = m_ctx.entities.create(
        userId, m_notes,
        Json{{"title", kScratchPadTitle}, {"content", nullptr}, {"content_delta", nullptr}, {"is_scratch_pad", true}});
    tx.commit();
    return wire(userId, created);
}

// Expects the record as it was before the change, and is called inside the caller's transaction so
// that history and note are written together. Missing members are stored as null, so a snapshot
// has all the versioned ones.
void NoteService::keepVersion(const std::string& userId, const Json& stored) {
    Json snapshot = Json::object();
    for (const char* member : kNoteVersioned)
        snapshot[member] = stored.value(member, Json());
    // The time that state was written, so the history tells when the note looked like this.
    const Json updatedAt = notesTextOrNull(stored, "updated_at");
    const auto written = updatedAt.is_string() ? parseIsoInstant(updatedAt.get<std::string>()) : std::nullopt;
    // Filed under the version number that state had. If updated_at cannot be read, the present
    // time stands in.
    m_history.record(userId, stored.at("id"), stored.at("version").get<std::int64_t>(), snapshot,
                     written.value_or(m_ctx.clock.nowMillis()));
}

VersionHistory::Entry NoteService::findVersion(const std::string& userId, const std::string& id,
                                               const std::string& versionId) {
    // A malformed id is not looked up and ends in the same 404 as an unknown one. The search names
    // the user and the note as well as the version.
    auto entry = EntityStore::isValidId(versionId) ? m_history.find(userId, id, versionId) : std::nullopt;
    if (!entry)
        throw HttpError(404, "Version not found");
    return std::move(*entry);
}

Json NoteService::versions(const std::string& userId, const std::string& id) {
    // Held across both reads, so the note cannot go away between the check and the listing;
    // nothing is written, so no transaction is needed.
    auto guard = m_ctx.db.lock();
    load(userId, id);
    Json list = Json::array();
    // Entries carry only the title, keeping the list small; version() gives the document of a
    // single one.
    for (const VersionHistory::Entry& entry : m_history.list(userId, id)) {
        const Json title = notesTextOrNull(entry.body, "title");
        list.push_back(Json{{"id", entry.id},
                            {"version", entry.version},
                            {"title", title.is_string() ? title : Json("")},
                            {"change_source", entry.changeSource},
                            {"created_at", isoTimestamp(entry.createdAtMillis)}});
    }
    return list;
}

Json NoteService::version(const std::string& userId, const std::string& id, const std::string& versionId) {
    auto guard = m_ctx.db.lock();
    load(userId, id);
    const VersionHistory::Entry entry = findVersion(userId, id, versionId);
    const Json title = notesTextOrNull(entry.body, "title");
    return Json{{"id", entry.id},
                {"version", entry.version},
                {"title", title.is_string() ? title : Json("")},
                {"content_delta", notesTextOrNull(entry.body, "content_delta")},
                {"change_source", entry.changeSource},
                {"created_at", isoTimestamp(entry.createdAtMillis)}};
}

Json NoteService::restoreVersion(const std::string& userId, const std::string& id, const std::string& versionId) {
    Transaction tx(m_ctx.db);
    const Json current = load(userId, id);
    const VersionHistory::Entry entry = findVersion(userId, id, versionId);
    // The current state first, so the restore can itself be taken back.
    keepVersion(userId, current);
    const Json title = notesTextOrNull(entry.body, "title");
    // All the versioned members are set, so a null in the snapshot clears the present value. Pin,
    // placement and order stay as they are. Text and document come from the same snapshot, so
    // storedMembers need not derive one from the other.
    Json patch{{"title", title.is_string() ? title : Json("")},
               {"content", notesTextOrNull(entry.body, "content")},
               {"content_delta", notesTextOrNull(entry.body, "content_delta")}};
    Json updated = m_ctx.entities.update(userId, m_notes, id, std::move(patch));
    tx.commit();
    return wire(userId, updated);
}

} // namespace korvella::server
