/*
 * Picks one memory a day for a user from their old notes and their completed tasks and goals, and
 * keeps it for the history. Asking for today's memory returns the stored row or makes one:
 * candidates are filtered by suppressions and by memoryTierOf, the newest becomes the hero, and
 * the result is saved as JSON under the user's local date. Dismissing, removing and hiding dates
 * steer that choice through three kinds of rows that the next request reads. Routes with ids split
 * the path themselves and choose the action by the number and words of the segments.
 */
#include "body_reader.h"
#include "calendar.h"
#include "crypto.h"
#include "entity_kinds.h"
#include "entity_store.h"
#include "memory_rules.h"
#include "note_plain_text.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"
#include "test_hook_user.h"
#include "time_zone.h"

#include <algorithm>
#include <string>
#include <vector>

namespace korvella::server {
namespace {

// Counted in code points by memoryCut, not in bytes; the ellipsis added to a cut text comes on
// top.
constexpr std::size_t kMemorySnippetLength = 140;
// A larger limit is not refused but served as 50.
constexpr std::int64_t kMemoryPageMost = 50;
// Companions beside the hero, so one memory shows at most five items.
constexpr std::size_t kMemoryMoreMost = 4;

std::vector<std::string> memoryPathSegments(const httplib::Request& req) {
    return decodedPathSegments(req, "/memories/", "Unsafe segment in the path");
}

// Hands back the same reference it was given, so the list of segments must outlive the result.
const std::string& memoryId(const std::string& segment) {
    if (!EntityStore::isValidId(segment))
        throw HttpError(400, "Not a memory id: " + printable(segment, 40));
    return segment;
}

// Turns an unreadable date into a 400, so callers always hold a valid CivilDate.
CivilDate memoryPathDate(const std::string& segment) {
    const auto date = parseMemoryDate(segment);
    if (!date)
        throw HttpError(400, "Not a date (yyyy-MM-dd): " + printable(segment, 40));
    return *date;
}

// These are the singular names used in memories and suppressions; the entity store's kinds are the
// plurals.
bool isMemoryKind(const std::string& type) {
    return type == "note" || type == "task" || type == "goal";
}

// A text cut to at most `most` code points, never inside one.
std::string memoryCut(const std::string& text, std::size_t most) {
    std::size_t points = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: in C3 A9 only
        // C3 counts, so the two bytes are one code point.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        // Compares before it increments. With most = 2 and "abc", a sees 0, b sees 1 and c sees 2,
        // so the cut falls before c and gives "ab" plus the ellipsis. A text of exactly most code
        // points never gets here and is returned whole.
        if (points++ == most)
            return text.substr(0, i) + "\u2026";
    }
    return text;
}

// A missing member and one that is not text both read as empty, so callers need a single check.
std::string memoryTextOf(const Json& body, const char* member) {
    const auto it = body.find(member);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// One past item that may become a memory, dated in the user's zone.
struct MemoryItem {
    // One of note, task or goal, as in isMemoryKind.
    std::string type;
    std::string id;
    std::string title;
    std::string snippet;
    // When a note was written or a task or goal was completed, in milliseconds since 1970 UTC; the
    // newest value decides the hero.
    std::int64_t atMillis = 0;
    // How far back the item lies as seen from the memory's day. A count of 0 for years or months
    // means that unit does not apply.
    MemoryTierMatch match;
};

// Both age members are always present, as null unless their count is above zero, so a client can
// read them without testing for the key.
Json memorySourceJson(const MemoryItem& item) {
    Json json{{"entity_type", item.type},
              {"entity_id", item.id},
              {"title", item.title},
              {"snippet", item.snippet},
              {"occurred_at", isoTimestamp(item.atMillis)},
              {"years_ago", nullptr},
              {"months_ago", nullptr}};
    if (item.match.yearsAgo > 0)
        json["years_ago"] = item.match.yearsAgo;
    if (item.match.monthsAgo > 0)
        json["months_ago"] = item.match.monthsAgo;
    return json;
}

// Holds the rules for the rows in memories. A row marked deleted = 1 stays behind and blocks its
// day, while a row that is really removed lets the day be made again; remove and clear use the
// first, dismiss the second. Methods are given the user id and put it in their queries, so an id
// belonging to another user is simply not found.
class MemoryService {
public:
    explicit MemoryService(ServerContext& ctx)
        : m_ctx(ctx) {}

    // The user's today in their zone, as days since 1970.
    std::int64_t today(const std::string& userId) const { return dayOf(userId, m_ctx.clock.nowMillis()); }

    // Goes from the cheapest refusal to the most work: memories switched off, date hidden, row
    // already there, and only then a search through the user's items. An empty result means there
    // is no memory today and is not an error.
    std::optional<Json> todayMemory(const std::string& userId) {
        if (!enabled(userId))
            return std::nullopt;
        const CivilDate date = civilFromDays(today(userId));
        if (isHidden(userId, date.month, date.day))
            return std::nullopt;
        // Held from reading the day's row until the new one is inserted, so the two belong
        // together. The helpers called meanwhile lock the database again, so the lock must let one
        // thread take it more than once.
        auto guard = m_ctx.db.lock();
        const std::string dateText = memoryDateText(date);
        std::optional<std::string> storedId;
        std::optional<Json> stored;
        bool deleted = false;
        {
            // The inner block ends the statement before the same table is changed below.
            auto st = m_ctx.db.prepare("SELECT id, body, deleted FROM memories WHERE user_id = ? AND local_date = ?");
            st.bind(1, userId).bind(2, dateText);
            if (st.step()) {
                // Kept apart from the body: a row whose body cannot be read still has an id, so it
                // is deleted and made again further down.
                storedId = st.text(0);
                stored = readStoredJson(st.text(1));
                deleted = st.integer(2) != 0;
            }
        }
        // The user removed this day's memory; making another would bring back what they deleted.
        if (deleted)
            return std::nullopt;
        // Suppressions are checked at each request, because the hero may have been dismissed
        // through another memory after this row was stored.
        if (stored && !isSuppressed(userId, *stored))
            return stored;
        if (storedId) {
            // Its item was dismissed since: the day's memory is made again from what is left.
            Transaction tx(m_ctx.db);
            // The old row has to go before the insert, or the day would have two. If nothing is
            // left to choose from, the day simply stays without a row.
            m_ctx.db.prepare("DELETE FROM memories WHERE id = ?").bind(1, *storedId).run();
            tx.commit();
        }
        auto made = make(userId, date);
        // Nothing is stored for an empty day, so a later request on the same day searches again.
        if (!made)
            return std::nullopt;
        Transaction tx(m_ctx.db);
        // The id is stored both in its column and inside the body; store relies on the one in the
        // body to find the row.
        m_ctx.db.prepare("INSERT INTO memories (id, user_id, local_date, body, created_at) VALUES (?, ?, ?, ?, ?)")
            .bind(1, made->at("id").get<std::string>())
            .bind(2, userId)
            .bind(3, dateText)
            .bind(4, made->dump())
            .bind(5, m_ctx.clock.nowMillis())
            .run();
        tx.commit();
        return made;
    }

    Json history(const std::string& userId, std::int64_t offset, std::int64_t limit) {
        auto guard = m_ctx.db.lock();
        auto st = m_ctx.db.prepare("SELECT body FROM memories WHERE user_id = ? AND deleted = 0 "
                                   "ORDER BY local_date DESC, created_at DESC, id DESC LIMIT ? OFFSET ?");
        // Asks for one row more than the page holds to learn whether another page follows. With
        // limit 20 and offset 40, a 21st row is not sent but makes next_cursor "o60"; without it
        // the cursor is null.
        st.bind(1, userId).bind(2, limit + 1).bind(3, offset);
        Json memories = Json::array();
        bool more = false;
        while (st.step()) {
            if (static_cast<std::int64_t>(memories.size()) == limit) {
                more = true;
                break;
            }
            if (auto body = readStoredJson(st.text(0)))
                memories.push_back(std::move(*body));
        }
        return Json{{"memories", std::move(memories)},
                    {"next_cursor", more ? Json("o" + std::to_string(offset + limit)) : Json(nullptr)}};
    }

    // Throws a 404 for an id that is unknown, deleted, another user's or unreadable, so callers
    // can use the result unchecked.
    Json find(const std::string& userId, const std::string& id) {
        auto guard = m_ctx.db.lock();
        auto st = m_ctx.db.prepare("SELECT body FROM memories WHERE user_id = ? AND id = ? AND deleted = 0");
        st.bind(1, userId).bind(2, id);
        std::optional<Json> body;
        if (st.step())
            body = readStoredJson(st.text(0));
        if (!body)
            throw HttpError(404, "No such memory");
        return *body;
    }

    // Updates in place and never inserts: the memory must come from find, with its id unchanged.
    void store(const std::string& userId, const Json& memory) {
        Transaction tx(m_ctx.db);
        m_ctx.db.prepare("UPDATE memories SET body = ? WHERE user_id = ? AND id = ?")
            .bind(1, memory.dump())
            .bind(2, userId)
            .bind(3, memory.at("id").get<std::string>())
            .run();
        tx.commit();
    }

    void markSeen(const std::string& userId, const std::string& id) {
        // Called only for its 404; the update alone would pass silently over an unknown id.
        find(userId, id);
        Transaction tx(m_ctx.db);
        m_ctx.db.prepare("UPDATE memories SET seen = 1 WHERE user_id = ? AND id = ?").bind(1, userId).bind(2, id).run();
        tx.commit();
    }

    void dismiss(const std::string& userId, const std::string& id) {
        // The hero alone is suppressed; items listed under more may still return in a later
        // memory.
        const Json memory = find(userId, id);
        const Json& hero = memory.at("hero");
        // The suppression and the removal of the row are committed together. With the row gone but
        // no suppression, the next request could choose the same item again.
        Transaction tx(m_ctx.db);
        m_ctx.db
            .prepare("INSERT INTO memory_suppressions (user_id, entity_type, entity_id, title, created_at) "
                     "VALUES (?, ?, ?, ?, ?) ON CONFLICT DO NOTHING")
            .bind(1, userId)
            .bind(2, memoryTextOf(hero, "entity_type"))
            .bind(3, memoryTextOf(hero, "entity_id"))
            .bind(4, memoryTextOf(hero, "title"))
            .bind(5, m_ctx.clock.nowMillis())
            .run();
        // The memory is made again for its day from what is left, or not at all.
        m_ctx.db.prepare("DELETE FROM memories WHERE user_id = ? AND id = ?").bind(1, userId).bind(2, id).run();
        tx.commit();
    }

    // Marks the row instead of deleting it, so that todayMemory finds it and leaves the day empty.
    void remove(const std::string& userId, const std::string& id) {
        find(userId, id);
        Transaction tx(m_ctx.db);
        m_ctx.db.prepare("UPDATE memories SET deleted = 1 WHERE user_id = ? AND id = ?")
            .bind(1, userId)
            .bind(2, id)
            .run();
        tx.commit();
    }

    std::int64_t clear(const std::string& userId) {
        Transaction tx(m_ctx.db);
        // The test on deleted keeps rows removed earlier out of the count: with 5 rows of which 2
        // are already marked, the answer is 3.
        m_ctx.db.prepare("UPDATE memories SET deleted = 1 WHERE user_id = ? AND deleted = 0").bind(1, userId).run();
        // Read directly after the update, since the count belongs to the latest change made on the
        // connection.
        const std::int64_t removed = m_ctx.db.changes();
        tx.commit();
        return removed;
    }

    // Latest dismissal first; type and id break ties, so the order is the same at each request.
    Json suppressions(const std::string& userId) {
        auto guard = m_ctx.db.lock();
        auto st = m_ctx.db.prepare("SELECT entity_type, entity_id, title FROM memory_suppressions WHERE user_id = ? "
                                   "ORDER BY created_at DESC, entity_type, entity_id");
        st.bind(1, userId);
        Json items = Json::array();
        while (st.step())
            items.push_back(Json{{"entity_type", st.text(0)},
                                 {"entity_id", st.text(1)},
                                 {"title", st.isNull(2) ? Json(nullptr) : Json(st.text(2))}});
        return Json{{"items", std::move(items)}};
    }

    // Restoring an item that is not suppressed changes nothing and is no error. Stored memories
    // are left alone; the item merely counts as a candidate again.
    void restore(const std::string& userId, const std::string& type, const std::string& id) {
        Transaction tx(m_ctx.db);
        m_ctx.db.prepare("DELETE FROM memory_suppressions WHERE user_id = ? AND entity_type = ? AND entity_id = ?")
            .bind(1, userId)
            .bind(2, type)
            .bind(3, id)
            .run();
        tx.commit();
    }

    Json hiddenDates(const std::string& userId) {
        auto guard = m_ctx.db.lock();
        auto st = m_ctx.db.prepare("SELECT month, day FROM memory_hidden_dates WHERE user_id = ? ORDER BY month, day");
        st.bind(1, userId);
        Json dates = Json::array();
        while (st.step())
            dates.push_back(Json{{"month", st.integer(0)}, {"day", st.integer(1)}});
        return Json{{"dates", std::move(dates)}};
    }

    // Hidden dates are days of every year: only the month and day count.
    void setHidden(const std::string& userId, const CivilDate& date, bool hidden) {
        Transaction tx(m_ctx.db);
        // The two statements take user, month and day in the same order, so one chain of binds
        // serves both. Repeating either call is harmless: 2024-05-17 and 2025-05-17 both mean the
        // row 5, 17.
        m_ctx.db
            .prepare(hidden ? "INSERT INTO memory_hidden_dates (user_id, month, day) VALUES (?, ?, ?) "
                              "ON CONFLICT DO NOTHING"
                            : "DELETE FROM memory_hidden_dates WHERE user_id = ? AND month = ? AND day = ?")
            .bind(1, userId)
            .bind(2, std::int64_t{date.month})
            .bind(3, std::int64_t{date.day})
            .run();
        tx.commit();
    }

private:
    // Days since 1970 on the user's own calendar. At UTC+1, 84,600,000 ms (23:30 UTC on day 0) is
    // 84,600 s, becomes 88,200 s local and falls on day 1. Flooring matters before 1970, where
    // plain division would put the last second of day -1 on day 0.
    std::int64_t dayOf(const std::string& userId, std::int64_t millis) const {
        const auto user = m_ctx.users.findById(userId);
        // An unknown user is dated in UTC.
        const TimeZone zone = TimeZone::load(user ? user->timezone : "UTC");
        return floorDiv(zone.toLocal(floorDiv(millis, 1000)), 86400);
    }

    // On unless the preferences say false outright: a missing row, an unreadable body, and an
    // absent or non-boolean member all leave memories on.
    bool enabled(const std::string& userId) {
        auto guard = m_ctx.db.lock();
        auto st = m_ctx.db.prepare("SELECT body FROM preferences WHERE user_id = ?");
        st.bind(1, userId);
        if (!st.step())
            return true;
        const auto body = readStoredJson(st.text(0));
        if (!body || !body->is_object())
            return true;
        const auto it = body->find("memory_enabled");
        return it == body->end() || !it->is_boolean() || it->get<bool>();
    }

    // The year plays no part, so one hidden date applies each year.
    bool isHidden(const std::string& userId, int month, int day) {
        auto guard = m_ctx.db.lock();
        auto st = m_ctx.db.prepare("SELECT 1 FROM memory_hidden_dates WHERE user_id = ? AND month = ? AND day = ?");
        st.bind(1, userId).bind(2, std::int64_t{month}).bind(3, std::int64_t{day});
        return st.step();
    }

    bool isSuppressed(const std::string& userId, const std::string& type, const std::string& id) {
        auto guard = m_ctx.db.lock();
        auto st = m_ctx.db.prepare(
            "SELECT 1 FROM memory_suppressions WHERE user_id = ? AND entity_type = ? AND entity_id = ?");
        st.bind(1, userId).bind(2, type).bind(3, id);
        return st.step();
    }

    // A memory without a readable hero counts as suppressed, which makes todayMemory replace it
    // instead of returning it.
    bool isSuppressed(const std::string& userId, const Json& memory) {
        const auto hero = memory.find("hero");
        return hero == memory.end() || !hero->is_object() ||
               isSuppressed(userId, memoryTextOf(*hero, "entity_type"), memoryTextOf(*hero, "entity_id"));
    }

    // Notes by when they were written, tasks and goals by when they were completed.
    std::vector<MemoryItem> candidates(const std::string& userId, const CivilDate& today) {
        std::vector<MemoryItem> items;
        // The filters shared by the three types: an item needs an id, must not be suppressed, and
        // must lie at a distance from today that memoryTierOf accepts.
        const auto consider = [&](const char* type, const Json& record, std::int64_t atMillis,
                                  const std::string& snippet) {
            const std::string id = memoryTextOf(record, "id");
            if (id.empty() || isSuppressed(userId, type, id))
                return;
            // Both dates are in the user's zone, so something written shortly before local
            // midnight keeps the day the user saw.
            const auto match = memoryTierOf(civilFromDays(dayOf(userId, atMillis)), today);
            if (!match)
                return;
            items.push_back(MemoryItem{type, id, memoryCut(memoryTextOf(record, "title"), 200),
                                       memoryCut(snippet, kMemorySnippetLength), atMillis, *match});
        };
        for (const auto& note : m_ctx.entities.list(userId, *findEntityKind("notes"))) {
            // The scratch pad is a working surface, not a note from a certain day, and never
            // becomes a memory.
            if (note.value("is_scratch_pad", false) == true)
                continue;
            const auto at = parseIsoInstant(memoryTextOf(note, "created_at"));
            std::string text = memoryTextOf(note, "content");
            // The plain content comes first; the delta is converted only when that is empty. A
            // delta that cannot be converted leaves an empty snippet, and the note still
            // qualifies.
            if (text.empty()) {
                const auto delta = note.find("content_delta");
                if (delta != note.end() && delta->is_string())
                    text = noteDeltaPlainText(delta->get<std::string>()).value_or("");
            }
            // A note without a readable creation time cannot be dated and is passed over.
            if (at)
                consider("note", note, *at, text);
        }
        // Pairs the store's plural kind with the singular type used in memories. A record whose
        // completed_at does not parse is skipped, so unfinished work stays out.
        for (const auto& [kind, type] : {std::pair{"tasks", "task"}, std::pair{"goals", "goal"}})
            for (const auto& record : m_ctx.entities.list(userId, *findEntityKind(kind)))
                if (const auto at = parseIsoInstant(memoryTextOf(record, "completed_at")))
                    consider(type, record, *at, memoryTextOf(record, "description"));
        // Newest first, as make takes the front item for its hero. Equal times keep the order of
        // collection: notes, tasks, goals.
        std::stable_sort(items.begin(), items.end(),
                         [](const MemoryItem& a, const MemoryItem& b) { return a.atMillis > b.atMillis; });
        return items;
    }

    // Builds the memory without storing it; todayMemory does the insert.
    std::optional<Json> make(const std::string& userId, const CivilDate& date) {
        const auto items = candidates(userId, date);
        if (items.empty())
            return std::nullopt;
        // The newest candidate leads; up to four others come along.
        const MemoryItem& hero = items.front();
        Json more = Json::array();
        // Starts at 1 because item 0 is the hero. With 8 candidates, items 1 to 4 come along and
        // the last 3 are dropped.
        for (std::size_t i = 1; i < items.size() && more.size() < kMemoryMoreMost; ++i)
            more.push_back(memorySourceJson(items[i]));
        // The order of the members matters: a braced list is evaluated from left to right, so
        // more.size() is read for the body text before more is moved away.
        Json memory{{"id", uuidV4()},
                    {"local_date", memoryDateText(date)},
                    {"tier", hero.match.tier},
                    {"years_ago", hero.match.yearsAgo > 0 ? Json(hero.match.yearsAgo) : Json(nullptr)},
                    {"months_ago", hero.match.monthsAgo > 0 ? Json(hero.match.monthsAgo) : Json(nullptr)},
                    {"headline", memoryHeadline(hero.match)},
                    {"body", memoryBody(hero.type, hero.title, static_cast<int>(more.size()))},
                    {"tone", "warm"},
                    {"hero", memorySourceJson(hero)},
                    {"more", std::move(more)},
                    {"feedback", nullptr}};
        return memory;
    }

    ServerContext& m_ctx;
};

// Returns the object to store under feedback, always with both members, reason being null when
// none applies.
Json memoryFeedbackBody(const httplib::Request& req) {
    const Json body = parseJsonObject(req);
    const auto value = body.find("value");
    if (value == body.end() || !value->is_string() ||
        (value->get<std::string>() != "positive" && value->get<std::string>() != "negative"))
        throw HttpError(400, "value must be \"positive\" or \"negative\"", Json{{"member", "value"}});
    Json reason = nullptr;
    if (const auto it = body.find("reason"); it != body.end() && !it->is_null()) {
        static const std::vector<std::string> reasons = {"too_repetitive", "not_meaningful", "dont_show_topic"};
        // Checked before the value is considered, so an unknown reason is a 400 even with positive
        // feedback, while a known one is accepted there and stored as null.
        if (!it->is_string() || std::find(reasons.begin(), reasons.end(), it->get<std::string>()) == reasons.end())
            throw HttpError(400, "reason must be \"too_repetitive\", \"not_meaningful\", \"dont_show_topic\" or null",
                            Json{{"member", "reason"}});
        // A reason goes only with negative feedback.
        if (value->get<std::string>() == "negative")
            reason = *it;
    }
    return Json{{"value", *value}, {"reason", reason}};
}

// Reads back the cursors that history hands out: "o40" means skip 40 rows, and no cursor means the
// first page.
std::int64_t memoryCursor(const httplib::Request& req) {
    if (!req.has_param("cursor"))
        return 0;
    const std::string cursor = req.get_param_value("cursor");
    // Ten characters leave room for nine digits, at most 999999999, so stoll below can neither
    // overflow nor meet a sign or a letter.
    if (cursor.size() < 2 || cursor.size() > 10 || cursor[0] != 'o' ||
        cursor.find_first_not_of("0123456789", 1) != std::string::npos)
        throw HttpError(400, "Not a cursor of this list");
    return std::stoll(cursor.substr(1));
}

// Registers hooks that create the past which memories need, since a fresh account has nothing old
// enough.
void registerMemoryTestHooks(Router& router, ServerContext& ctx, std::shared_ptr<MemoryService> memories) {
    // Moves when a note was written, or when a task or goal was completed, so past memories can be made.
    router.hook(Method::Post, "/__test/memories/backdate", [&ctx](const httplib::Request& req, httplib::Response& res) {
        const Json body = parseJsonObject(req);
        const std::string userId = testHookUser(ctx, body);
        const std::string type = optionalText(body, "entity_type");
        const std::string id = optionalText(body, "entity_id");
        const auto at = parseIsoInstant(optionalText(body, "at"));
        // The kind is checked before it is turned into a plural for the queries below.
        if (!isMemoryKind(type) || !at)
            throw HttpError(400, "entity_type must be note, task or goal, and at an ISO instant");
        // Gives notes, tasks or goals, the kind names candidates looks up.
        const std::string kind = type + "s";
        Transaction tx(ctx.db);
        // The two branches follow candidates: notes are dated by their creation, tasks and goals
        // by completed_at, which sits inside the stored body.
        if (type == "note") {
            ctx.db.prepare("UPDATE entities SET created_at = ? WHERE kind = ? AND id = ? AND user_id = ?")
                .bind(1, *at)
                .bind(2, kind)
                .bind(3, id)
                .bind(4, userId)
                .run();
        } else {
            auto st = ctx.db.prepare("SELECT body FROM entities WHERE kind = ? AND id = ? AND user_id = ?");
            st.bind(1, kind).bind(2, id).bind(3, userId);
            if (!st.step())
                throw HttpError(404, "No such item");
            auto stored = readStoredJson(st.text(0)).value_or(Json::object());
            stored["completed_at"] = isoTimestamp(*at);
            ctx.db.prepare("UPDATE entities SET body = ? WHERE kind = ? AND id = ? AND user_id = ?")
                .bind(1, stored.dump())
                .bind(2, kind)
                .bind(3, id)
                .bind(4, userId)
                .run();
        }
        // For a note this is the only test that the item exists. The throw leaves before the
        // commit.
        if (ctx.db.changes() == 0)
            throw HttpError(404, "No such item");
        tx.commit();
        sendJson(res, 200, Json{{"entity_type", type}, {"entity_id", id}, {"at", isoTimestamp(*at)}});
    });

    // Stores `count` memories for the days before today, newest first, for paging the history.
    router.hook(Method::Post, "/__test/memories/seed",
                [&ctx, memories](const httplib::Request& req, httplib::Response& res) {
                    const Json body = parseJsonObject(req);
                    const std::string userId = testHookUser(ctx, body);
                    const auto count = body.value("count", Json(0));
                    // The type is tested first, so get is not called on a text or a fraction. A
                    // missing count reads as 0 and is refused.
                    if (!count.is_number_integer() || count.get<std::int64_t>() < 1 || count.get<std::int64_t>() > 1000)
                        throw HttpError(400, "count must be a whole number from 1 to 1000");
                    // Read once, so the rows count back from the same day even if midnight passes
                    // during the loop.
                    const std::int64_t today = memories->today(userId);
                    Transaction tx(ctx.db);
                    Json ids = Json::array();
                    for (std::int64_t i = 1; i <= count.get<std::int64_t>(); ++i) {
                        const CivilDate date = civilFromDays(today - i);
                        // The item exists only inside the memory; no entity is created for it. It
                        // is dated 365 days before the memory's own day: with today = 20000 and i
                        // = 1, the memory is for day 19999 and its note for day 19634.
                        MemoryItem item{"note", "seed-" + std::to_string(i),       "Seeded note " + std::to_string(i),
                                        "",     (today - i - 365) * kMillisPerDay, {"on_this_day", 1, 0}};
                        // Written out by hand in the shape make returns, so a member added there
                        // has to be added here too.
                        const Json memory{{"id", uuidV4()},
                                          {"local_date", memoryDateText(date)},
                                          {"tier", "on_this_day"},
                                          {"years_ago", 1},
                                          {"months_ago", nullptr},
                                          {"headline", memoryHeadline(item.match)},
                                          {"body", memoryBody(item.type, item.title, 0)},
                                          {"tone", "warm"},
                                          {"hero", memorySourceJson(item)},
                                          {"more", Json::array()},
                                          {"feedback", nullptr}};
                        ctx.db
                            .prepare("INSERT INTO memories (id, user_id, local_date, body, created_at) "
                                     "VALUES (?, ?, ?, ?, ?) ON CONFLICT DO NOTHING")
                            .bind(1, memory.at("id").get<std::string>())
                            .bind(2, userId)
                            .bind(3, memoryDateText(date))
                            .bind(4, memory.dump())
                            .bind(5, ctx.clock.nowMillis())
                            .run();
                        ids.push_back(memory.at("id"));
                    }
                    tx.commit();
                    sendJson(res, 201, Json{{"ids", std::move(ids)}});
                });
}

} // namespace

void registerMemoryRoutes(Router& router) {
    ServerContext& ctx = router.context();
    // Shared by the handlers, which keep it alive once this function has returned.
    auto memories = std::make_shared<MemoryService>(ctx);
    using Req = const httplib::Request&;
    using Res = httplib::Response&;
    using Auth = const AuthContext&;

    if (ctx.options.testHooks)
        registerMemoryTestHooks(router, ctx, memories);

    router.user(Method::Get, "/memories/today", [memories](Req, Res res, Auth auth) {
        const auto memory = memories->todayMemory(auth.userId);
        // A day without a memory is a normal 200 with null, not a 404.
        sendJson(res, 200, Json{{"memory", memory ? *memory : Json(nullptr)}});
    });
    router.user(Method::Get, "/memories/suppressions",
                [memories](Req, Res res, Auth auth) { sendJson(res, 200, memories->suppressions(auth.userId)); });
    router.user(Method::Get, "/memories/hidden-dates",
                [memories](Req, Res res, Auth auth) { sendJson(res, 200, memories->hiddenDates(auth.userId)); });
    router.user(Method::Get, "/memories", [memories](Req req, Res res, Auth auth) {
        const std::int64_t limit = std::min(wholeQueryParam(req, "limit", 1, 20), kMemoryPageMost);
        // A malformed cursor throws here, before the history is queried.
        sendJson(res, 200, memories->history(auth.userId, memoryCursor(req), limit));
    });
    router.user(Method::Delete, "/memories", [memories](Req, Res res, Auth auth) {
        sendJson(res, 200, Json{{"removed", memories->clear(auth.userId)}});
    });

    // <id>/seen, <id>/dismiss, dates/<yyyy-MM-dd>/hide
    router.user(Method::Post, "/memories/(.+)", [memories](Req req, Res res, Auth auth) {
        // One pattern covers the three actions, so the segments decide: dates, 2024-05-17, hide is
        // the only three-part form, and the two-part forms differ in their last word.
        const auto segments = memoryPathSegments(req);
        if (segments.size() == 3 && segments[0] == "dates" && segments[2] == "hide") {
            memories->setHidden(auth.userId, memoryPathDate(segments[1]), true);
        } else if (segments.size() == 2 && segments[1] == "seen") {
            memories->markSeen(auth.userId, memoryId(segments[0]));
        } else if (segments.size() == 2 && segments[1] == "dismiss") {
            memories->dismiss(auth.userId, memoryId(segments[0]));
        } else {
            throw HttpError(404, "Not found");
        }
        // Reached by the three actions alone, as the else branch throws.
        res.status = 204;
    });
    router.user(Method::Put, "/memories/(.+)", [memories](Req req, Res res, Auth auth) {
        const auto segments = memoryPathSegments(req);
        if (segments.size() != 2 || segments[1] != "feedback")
            throw HttpError(404, "Not found");
        // The memory is looked up before the body is parsed, so an unknown id is a 404 even with a
        // bad body.
        Json memory = memories->find(auth.userId, memoryId(segments[0]));
        // Replaces earlier feedback as a whole, so an old reason does not survive a new value.
        memory["feedback"] = memoryFeedbackBody(req);
        memories->store(auth.userId, memory);
        sendJson(res, 200, memory);
    });
    // <id>, <id>/feedback, suppressions/<type>/<id>, dates/<2000-MM-DD>/hide
    router.user(Method::Delete, "/memories/(.+)", [memories](Req req, Res res, Auth auth) {
        const auto segments = memoryPathSegments(req);
        if (segments.size() == 3 && segments[0] == "suppressions") {
            // Tells a mistyped kind apart from an item that is not suppressed, which restore would
            // accept in silence.
            if (!isMemoryKind(segments[1]))
                throw HttpError(400, "Not a kind of memory item: " + printable(segments[1], 40));
            memories->restore(auth.userId, segments[1], memoryId(segments[2]));
        } else if (segments.size() == 3 && segments[0] == "dates" && segments[2] == "hide") {
            // The year is parsed but not kept. Sending 2000, a leap year, lets 02-29 be shown
            // again too.
            memories->setHidden(auth.userId, memoryPathDate(segments[1]), false);
        } else if (segments.size() == 2 && segments[1] == "feedback") {
            Json memory = memories->find(auth.userId, memoryId(segments[0]));
            // Set back to null rather than erased, which is the state make gives a new memory.
            memory["feedback"] = nullptr;
            memories->store(auth.userId, memory);
            sendJson(res, 200, memory);
            // Returns early because this action answers with the memory; the others fall through
            // to the 204.
            return;
        } else if (segments.size() == 1) {
            // A single segment is the id itself; the day stays blocked afterwards, unlike after a
            // dismiss.
            memories->remove(auth.userId, memoryId(segments[0]));
        } else {
            throw HttpError(404, "Not found");
        }
        res.status = 204;
    });
}

} // namespace korvella::server
