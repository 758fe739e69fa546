/*
 * Records each user's changes as numbered rows and serves them in pages that a client follows by
 * cursor. append writes a row and queues a realtime notice for after the commit; page then returns
 * the ids that changed, grouped by kind, with the cursor to ask from next. Cursor 0 is answered
 * from the entities table instead of the log. Pruning deletes rows and raises a floor kept in the
 * meta table, and page answers a cursor below that floor with a resync.
 */
#include "change_log.h"

#include "database.h"
#include "realtime_hub.h"

#include <map>

namespace korvella::server {
namespace {

std::optional<std::int64_t> parseCursor(const std::string& text) {
    // Eighteen digits always fit in 64 bits, so std::stoll cannot overflow. A sign, a blank or an
    // empty text is refused.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(text);
}

// Groups (kind, id, op) rows into the feed's shape; the latest op of an id within the page wins.
struct KindChanges {
    std::map<std::string, bool> deleted; // id -> deleted
    // Ids in the order first met, which the map, sorted by id, would lose.
    std::vector<std::string> order;
};

Json toChanges(const std::map<std::string, KindChanges>& byKind) {
    Json changes = Json::object();
    for (const auto& [kind, entry] : byKind) {
        Json upserts = Json::array();
        Json deletes = Json::array();
        for (const auto& id : entry.order) {
            (entry.deleted.at(id) ? deletes : upserts).push_back(Json{{"id", id}});
        }
        changes[kind] = Json{{"upserts", upserts}, {"deletes", deletes}};
    }
    return changes;
}

void note(std::map<std::string, KindChanges>& byKind, const std::string& kind, const std::string& id, bool deleted) {
    auto& entry = byKind[kind];
    // Must be asked before the assignment below, which makes the id known. An upsert followed by a
    // delete leaves one entry in `order`, flagged as deleted.
    if (!entry.deleted.count(id))
        entry.order.push_back(id);
    entry.deleted[id] = deleted;
}

} // namespace

void ChangeLog::append(const std::string& userId, const std::string& kind, const std::string& entityId, Op op,
                       std::int64_t nowMillis) {
    // The row's cursor is not bound here; the database assigns it.
    m_db.prepare("INSERT INTO change_log (user_id, kind, entity_id, op, at) VALUES (?, ?, ?, ?, ?)")
        .bind(1, userId)
        .bind(2, kind)
        .bind(3, entityId)
        .bind(4, op == Op::Upsert ? "upsert" : "delete")
        .bind(5, nowMillis)
        .run();
    // One notice per user and kind for the whole transaction: a cascade of many rows must not flood the
    // streams' queues (a full queue ends the stream).
    m_db.afterCommitOnce(userId + '\n' + kind, [this, userId, kind] { m_hub.invalidate(userId, {kind}); });
}

std::int64_t ChangeLog::head() {
    // SQLite keeps the highest AUTOINCREMENT number here even after rows are deleted, so pruning
    // does not move the head back.
    auto st = m_db.prepare("SELECT seq FROM sqlite_sequence WHERE name = 'change_log'");
    return st.step() ? st.integer(0) : 0;
}

std::int64_t ChangeLog::floor() {
    // page and dump call this with their own guard held, so the lock has to be reentrant.
    auto guard = m_db.lock();
    auto st = m_db.prepare("SELECT value FROM meta WHERE key = 'change_log_floor'");
    return st.step() ? std::stoll(st.text(0)) : 0;
}

Json ChangeLog::snapshot(const std::string& userId, int limit) {
    // The beginning of the feed: name every kind the user has, without walking the log.
    std::map<std::string, KindChanges> byKind;
    auto st =
        m_db.prepare("SELECT kind, id, deleted FROM (SELECT kind, id, deleted, ROW_NUMBER() OVER "
                     "(PARTITION BY kind, deleted ORDER BY updated_at DESC) AS n FROM entities WHERE user_id = ?) "
                     "WHERE n <= ? ORDER BY kind");
    st.bind(1, userId).bind(2, limit);
    while (st.step())
        note(byKind, st.text(0), st.text(1), st.integer(2) != 0);
    return toChanges(byKind);
}

Json ChangeLog::page(const std::string& userId, const std::string& since, int limit) {
    // Held to the end, so the head, the floor and the rows are read under one lock.
    auto guard = m_db.lock();
    const std::int64_t current = head();
    const auto cursor = parseCursor(since);
    // Comes before the floor test: a resync sends the client back to "0", which would be refused
    // again once anything had been pruned.
    if (cursor && *cursor == 0) {
        return Json{{"changes", snapshot(userId, limit)},
                    {"next_cursor", std::to_string(current)},
                    {"has_more", false},
                    {"resync", false}};
    }
    // A cursor this log cannot continue from (pruned, from another database, or unreadable).
    if (!cursor || *cursor < floor() || *cursor > current) {
        return Json{{"changes", Json::object()}, {"next_cursor", "0"}, {"has_more", false}, {"resync", true}};
    }
    auto st = m_db.prepare(
        "SELECT cursor, kind, entity_id, op FROM change_log WHERE user_id = ? AND cursor > ? ORDER BY cursor "
        "LIMIT ?");
    // One row more than the page holds shows whether more follow. With a limit of 100, row 101
    // sets `more` and is not reported, and `last` stays at row 100.
    st.bind(1, userId).bind(2, *cursor).bind(3, limit + 1);
    std::map<std::string, KindChanges> byKind;
    int rows = 0;
    std::int64_t last = *cursor;
    bool more = false;
    while (st.step()) {
        if (++rows > limit) {
            more = true;
            break;
        }
        last = st.integer(0);
        note(byKind, st.text(1), st.text(2), st.text(3) == "delete");
    }
    // Nothing of this user lies between `last` and the head, so an idle page may jump there.
    const std::int64_t next = more ? last : current;
    return Json{
        {"changes", toChanges(byKind)}, {"next_cursor", std::to_string(next)}, {"has_more", more}, {"resync", false}};
}

void ChangeLog::pruneThrough(std::int64_t cursor) {
    // The delete and the new floor belong in one transaction: with rows gone and the floor
    // unmoved, a client behind them would miss changes without being told to resync.
    Transaction tx(m_db);
    // Capped at the head, since a floor above it would refuse even an up-to-date cursor.
    const std::int64_t through = cursor <= 0 ? head() : std::min(cursor, head());
    m_db.prepare("DELETE FROM change_log WHERE cursor <= ?").bind(1, through).run();
    // Cursors below the floor are refused; one equal to it still continues correctly.
    if (through > floor())
        m_db.prepare("INSERT INTO meta (key, value) VALUES ('change_log_floor', ?) "
                     "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
            .bind(1, std::to_string(through))
            .run();
    tx.commit();
}

void ChangeLog::pruneOlderThan(std::int64_t millis) {
    std::int64_t through = 0;
    {
        auto guard = m_db.lock();
        auto st = m_db.prepare("SELECT MAX(cursor) FROM change_log WHERE at < ?");
        st.bind(1, millis);
        // MAX over no rows still returns one row, holding NULL.
        if (st.step() && !st.isNull(0))
            through = st.integer(0);
    }
    // Zero must not be passed on, because pruneThrough takes it to mean the whole log.
    if (through > 0)
        pruneThrough(through);
}

Json ChangeLog::dump(const std::string& userId) {
    auto guard = m_db.lock();
    auto st = m_db.prepare(
        "SELECT cursor, user_id, kind, entity_id, op, at FROM change_log WHERE (? = '' OR user_id = ?) ORDER BY "
        "cursor");
    st.bind(1, userId).bind(2, userId);
    Json rows = Json::array();
    while (st.step())
        rows.push_back(Json{{"cursor", std::to_string(st.integer(0))},
                            {"user_id", st.text(1)},
                            {"kind", st.text(2)},
                            {"entity_id", st.text(3)},
                            {"op", st.text(4)},
                            {"at", isoTimestamp(st.integer(5))}});
    return Json{{"floor", std::to_string(floor())}, {"entries", rows}};
}

} // namespace korvella::server
