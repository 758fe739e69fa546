#pragma once

#include "calendar.h"
#include "http_util.h"
#include "version_history.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvella::server {

struct EntityKind;
struct ServerContext;

// Notes behind their routes, daily notes and the scratch pad included. Every answer that reads a note is the
// whole record, every member present in one order. Updates merge: an absent member stays, a null clears, an
// empty `project_id` or `area_id` counts as null; a note sits in a project or an area (setting one empties the
// other, the project winning when both come); a readable `content_delta` also sets `content` to its plain
// text, and an emptied one ("" or null) empties `content` unless the write names it. Each write is one
// transaction whose rows go to the change log under "notes".
class NoteService {
public:
    explicit NoteService(ServerContext& context);

    // {"notes": one page in list order, "has_more"}.
    Json listNotes(const std::string& userId, std::int64_t offset, std::int64_t limit);
    // The same answer as JSON text, written one note at a time, so no tree of the whole page is held at once.
    std::string listNotesText(const std::string& userId, std::int64_t offset, std::int64_t limit);
    Json getNote(const std::string& userId, const std::string& id);
    Json createNote(const std::string& userId, Json body);
    // A stale `expected_version` is answered 409 with the current note. Turning a daily note into an ordinary
    // one that sits nowhere files it where the user's `daily_note_destination` says.
    Json updateNote(const std::string& userId, const std::string& id, Json body);
    void removeNote(const std::string& userId, const std::string& id, std::optional<std::int64_t> expectedVersion);
    Json archiveNote(const std::string& userId, const std::string& id);
    Json togglePin(const std::string& userId, const std::string& id);
    // {"note_ids": the ids positioned}; every id must name a note of the user (one the user deleted is passed
    // over), else 400 and nothing moves.
    Json reorderNotes(const std::string& userId, const Json& body);

    // The user's daily note of the date, made on first asking; one per date however many ask at once.
    Json dailyNote(const std::string& userId, const CivilDate& date);
    // A bare list of the daily notes dated before today in the user's time zone.
    Json oldDailyNotes(const std::string& userId);
    // The user's one scratch pad, made on first asking.
    Json scratchPad(const std::string& userId);

    // A note's earlier states, newest first: one is kept each time an update changes its title or content (the
    // state it replaces, with that state's version and time). Rows of {id, version, title, change_source,
    // created_at}.
    Json versions(const std::string& userId, const std::string& id);
    // One of them with its content_delta.
    Json version(const std::string& userId, const std::string& id, const std::string& versionId);
    // Keeps the current state as a further version, then takes title, content and content_delta back to the
    // version's and answers the note (its version moved on, the change logged as any note write).
    Json restoreVersion(const std::string& userId, const std::string& id, const std::string& versionId);

    // {"tag_ids": [...]}: the note's tags in the order they were set (404 for a note the user does not have).
    Json tags(const std::string& userId, const std::string& id);
    // Sets the note's whole tag set from {"tag_ids": [...]}; ids naming no tag of the user are dropped.
    Json setTags(const std::string& userId, const std::string& id, const Json& body);

    // "yyyy-MM-dd" naming a real day, else null.
    static std::optional<CivilDate> parseNoteDate(const std::string& text);

private:
    // One page of the list: the stored notes in list order and the tag sets to answer them with.
    struct NotePage {
        std::vector<Json> notes;
        bool hasMore = false;
        std::map<std::string, Json> tags;
        Json wireOf(const Json& note) const;
    };
    NotePage notePage(const std::string& userId, std::int64_t offset, std::int64_t limit);
    Json load(const std::string& userId, const std::string& id);
    // The note as the client reads it, its tag ids with it.
    Json wire(const std::string& userId, const Json& stored);
    Json tagsOf(const std::string& userId, const std::string& id);
    std::map<std::string, Json> allTags(const std::string& userId);
    // The client's members checked and turned into what the store keeps: empty references as null, the
    // project-or-area rule, `content` from a readable or emptied `content_delta`.
    Json storedMembers(const std::string& userId, Json body);
    // The area or project of the user's `daily_note_destination`, as members to write; empty for the Inbox.
    Json dailyNoteDestination(const std::string& userId);
    bool isLiveRecord(const std::string& userId, const char* kind, const std::string& id);
    std::int64_t todayOf(const std::string& userId);
    // Keeps `stored` (the note as it is before a write) in the history.
    void keepVersion(const std::string& userId, const Json& stored);
    VersionHistory::Entry findVersion(const std::string& userId, const std::string& id, const std::string& versionId);

    ServerContext& m_ctx;
    const EntityKind& m_notes;
    VersionHistory m_history;
};

} // namespace korvella::server
