// The test hook that fills an account with a large, lifelike set of tasks and notes at once, for trying the
// client and the stand-in at the sizes real accounts reach. Every record goes through the services the create
// routes use, so it is stored, versioned and logged exactly as they store it; the whole seed is one transaction.
#include "calendar.h"
#include "entity_kinds.h"
#include "note_service.h"
#include "project_service.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"
#include "task_service.h"
#include "test_hook_user.h"
#include "time_zone.h"

#include <array>
#include <limits>

namespace korvella::server {
namespace {

// What one seed request asks for. The two percentages are shares of `tasks`, and the values here
// stand for members the body leaves out.
struct SeedPlan {
    std::int64_t tasks = 0;
    std::int64_t notes = 0;
    std::int64_t projects = 0;
    std::int64_t tags = 0;
    std::int64_t dueTodayPercent = 0;
    std::int64_t overduePercent = 0;
    std::int64_t noteBytesMin = 200;
    std::int64_t noteBytesMax = 2000;
    std::uint64_t seed = 1;
};

// Reads one optional whole number. A missing or null member gives the fallback, which is not
// checked against the range; anything else outside low to high, or not whole, throws 400 naming
// the member.
std::int64_t seedNumber(const Json& body, const char* member, std::int64_t low, std::int64_t high,
                        std::int64_t fallback) {
    const auto it = body.find(member);
    if (it == body.end() || it->is_null())
        return fallback;
    // A number too large for int64 is held unsigned and would turn negative when converted,
    // 18446744073709551615 into -1, so it is compared with `high` while still unsigned. This needs
    // a `high` that is not negative.
    const bool whole = it->is_number_integer() &&
                       !(it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(high));
    if (!whole || it->get<std::int64_t>() < low || it->get<std::int64_t>() > high)
        throw HttpError(400, std::string(member) + " must be a whole number from " + std::to_string(low) + " to " +
                                 std::to_string(high));
    return it->get<std::int64_t>();
}

SeedPlan readPlan(const Json& body) {
    SeedPlan plan;
    plan.tasks = seedNumber(body, "tasks", 0, 100'000, 0);
    plan.notes = seedNumber(body, "notes", 0, 50'000, 0);
    plan.projects = seedNumber(body, "projects", 0, 1'000, 0);
    plan.tags = seedNumber(body, "tags", 0, 1'000, 0);
    plan.dueTodayPercent = seedNumber(body, "due_today_percent", 0, 100, 0);
    plan.overduePercent = seedNumber(body, "overdue_percent", 0, 100, 0);
    // With 60 and 50 percent of 100 tasks, dueClasses would run out of places after 60 due today
    // and 40 overdue.
    if (plan.dueTodayPercent + plan.overduePercent > 100)
        throw HttpError(400, "due_today_percent and overdue_percent must add up to at most 100");
    // A note's body stays well inside the 1 MiB a note write may carry.
    plan.noteBytesMin = seedNumber(body, "note_bytes_min", 0, 500'000, plan.noteBytesMin);
    // The fallback rises with the minimum: note_bytes_min 5000 without a maximum gives notes of
    // exactly 5000 bytes, not an error against the default 2000. A maximum that is sent and lies
    // below the minimum is refused next.
    plan.noteBytesMax = seedNumber(body, "note_bytes_max", 0, 500'000, std::max(plan.noteBytesMin, plan.noteBytesMax));
    if (plan.noteBytesMax < plan.noteBytesMin)
        throw HttpError(400, "note_bytes_max must not be below note_bytes_min");
    plan.seed = static_cast<std::uint64_t>(seedNumber(body, "seed", 0, std::numeric_limits<std::int64_t>::max(), 1));
    return plan;
}

// SplitMix64: the same seed gives the same account on every machine and library.
class SeedRandom {
public:
    explicit SeedRandom(std::uint64_t seed)
        : m_state(seed) {}
    // Moves the state on by a fixed step and returns a mixed copy of it. The arithmetic relies on
    // unsigned 64-bit wrap-around, so the type must stay unsigned.
    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // A whole number in [0, bound).
    std::uint64_t below(std::uint64_t bound) { return bound == 0 ? 0 : next() % bound; }
    // Takes one number from the generator whatever the percentage is; 0 is never true and 100
    // always is.
    bool chance(int percent) { return below(100) < static_cast<std::uint64_t>(percent); }
    template <std::size_t N> const char* pick(const std::array<const char*, N>& words) {
        return words[static_cast<std::size_t>(below(N))];
    }

private:
    std::uint64_t m_state;
};

// The length and order of these lists decide which word a drawn number picks, so editing one
// changes the texts an existing seed gives.
const std::array<const char*, 20> kVerbs = {"Call",  "Email",    "Review", "Draft", "Plan",     "Fix",     "Book",
                                            "Buy",   "Prepare",  "Update", "Clean", "Read",     "Write",   "Send",
                                            "Check", "Organize", "Pay",    "Renew", "Research", "Schedule"};
const std::array<const char*, 20> kObjects = {"the dentist",      "quarterly report", "team offsite",  "garden fence",
                                              "tax return",       "project proposal", "birthday gift", "car insurance",
                                              "onboarding notes", "kitchen shelves",  "budget sheet",  "client invoice",
                                              "travel plans",     "reading list",     "backup drive",  "lease renewal",
                                              "newsletter",       "launch slides",    "grocery list",  "bike repair"};
const std::array<const char*, 8> kQualifiers = {"",           " before Friday", " with Sam",  " for the launch",
                                                " follow-up", " again",         " this week", " part 2"};
const std::array<const char*, 24> kWords = {"meeting",  "agreed",  "next",     "steps",    "budget", "review",
                                            "draft",    "client",  "timeline", "notes",    "ideas",  "follow",
                                            "weekly",   "summary", "open",     "question", "risk",   "owner",
                                            "decision", "later",   "plan",     "scope",    "launch", "feedback"};
const std::array<const char*, 6> kNoteTitles = {"Notes on ",  "Meeting: ", "Ideas for ",
                                                "Research: ", "Journal: ", "Checklist for "};
const std::array<const char*, 4> kPriorities = {"none", "low", "medium", "high"};

// Turns a day number counted from 1 January 1970 into the text of that day's UTC midnight; day 1
// is 2 January 1970.
std::string seedDayText(std::int64_t days) {
    return isoTimestamp(days * kMillisPerDay);
}

// Adds words until the text has at least `bytes` bytes, then cuts it to exactly that size. The
// words are plain ASCII, so the cut cannot split a character, though it may split a word. Zero
// bytes give an empty text and draw nothing.
std::string noteText(SeedRandom& random, std::int64_t bytes) {
    std::string text;
    // The last word may overshoot by up to 8 bytes (a separator and eight letters, added at bytes
    // - 1), so 16 spare bytes avoid a reallocation.
    text.reserve(static_cast<std::size_t>(bytes) + 16);
    int inLine = 0;
    while (static_cast<std::int64_t>(text.size()) < bytes) {
        const std::string word = random.pick(kWords);
        // The counter counts separators, not words, so every 14th separator is a line break and
        // each full line holds 14 words.
        if (!text.empty())
            text += ++inLine % 14 == 0 ? '\n' : ' ';
        text += word;
    }
    text.resize(static_cast<std::size_t>(bytes));
    return text;
}

// Which tasks are due today and which are overdue: exact counts, spread over the list by a seeded shuffle.
enum class Due : std::uint8_t { none, today, overdue, later };

// Gives each task its class by list position. The two counts round down: 7 tasks at 50 percent due
// today give 3.
std::vector<Due> dueClasses(const SeedPlan& plan, SeedRandom& random) {
    const auto count = static_cast<std::size_t>(plan.tasks);
    const auto today = static_cast<std::size_t>(plan.tasks * plan.dueTodayPercent / 100);
    const auto overdue = static_cast<std::size_t>(plan.tasks * plan.overduePercent / 100);
    std::vector<Due> classes(count, Due::none);
    // The classes first stand in blocks, today's in front and the overdue ones behind them; the
    // shuffle then spreads them without changing the counts.
    for (std::size_t i = 0; i < count; ++i)
        classes[i] = i < today ? Due::today : i < today + overdue ? Due::overdue : Due::none;
    // Each step swaps the last open place with a random one up to and including itself, then
    // closes it. It stops at 2, as a single place has nothing to swap with.
    for (std::size_t i = count; i > 1; --i)
        std::swap(classes[i - 1], classes[static_cast<std::size_t>(random.below(i))]);
    // Of the rest, some are due later and the others have no date.
    for (Due& due : classes)
        if (due == Due::none && random.chance(40))
            due = Due::later;
    return classes;
}

// Creates projects and tags first, since tasks and notes refer to their ids, then tasks, then
// notes. An exception on the way leaves the transaction uncommitted.
Json seedAccount(ServerContext& ctx, const std::string& userId, const SeedPlan& plan) {
    const auto user = ctx.users.findById(userId);
    if (!user)
        throw HttpError(404, "No user with this id");
    // Today as the user's own calendar shows it: an all-day date is that day's UTC midnight.
    const std::int64_t today = floorDiv(TimeZone::load(user->timezone).toLocal(ctx.clock.nowSeconds()), 86400);
    // One generator serves the whole seed, so an added or removed draw shifts everything drawn
    // after it.
    SeedRandom random(plan.seed);
    TaskService tasks(ctx);
    NoteService notes(ctx);
    ProjectService places(ctx);
    const EntityKind& tagKind = *findEntityKind("tags");

    Transaction tx(ctx.db);
    Json projectIds = Json::array();
    // The running number keeps names apart when the same object is drawn twice.
    for (std::int64_t i = 0; i < plan.projects; ++i)
        projectIds.push_back(places.createProject(
            userId, Json{{"name", std::string(random.pick(kObjects)) + " " + std::to_string(i + 1)}})["id"]);
    Json tagIds = Json::array();
    for (std::int64_t i = 0; i < plan.tags; ++i)
        tagIds.push_back(ctx.entities.create(userId, tagKind, Json{{"name", "tag" + std::to_string(i + 1)}})["id"]);

    std::int64_t dueToday = 0;
    std::int64_t overdue = 0;
    // Drawn for the whole list before the first task is made; the loop below looks its class up by
    // index.
    const std::vector<Due> classes = dueClasses(plan, random);
    for (std::int64_t i = 0; i < plan.tasks; ++i) {
        Json body = Json::object();
        std::string title = std::string(random.pick(kVerbs)) + " " + random.pick(kObjects) + random.pick(kQualifiers);
        if (random.chance(20))
            title += " #" + std::to_string(i + 1);
        body["title"] = std::move(title);
        if (random.chance(30))
            body["description"] = noteText(random, 40 + static_cast<std::int64_t>(random.below(400)));
        body["priority"] = random.pick(kPriorities);
        switch (classes[static_cast<std::size_t>(i)]) {
        case Due::today:
            body["due_date"] = seedDayText(today);
            ++dueToday;
            break;
        case Due::overdue:
            // From 1 to 30 days back, so an overdue task cannot fall on today.
            body["due_date"] = seedDayText(today - 1 - static_cast<std::int64_t>(random.below(30)));
            ++overdue;
            break;
        case Due::later:
            // From 1 to 90 days ahead, so it stays out of the due_today count.
            body["due_date"] = seedDayText(today + 1 + static_cast<std::int64_t>(random.below(90)));
            break;
        case Due::none:
            break;
        }
        // The empty test comes first, as there would be no element to index; without projects the
        // chance is not drawn either.
        if (!projectIds.empty() && random.chance(50))
            body["project_id"] = projectIds[static_cast<std::size_t>(random.below(projectIds.size()))];
        body["sort_order"] = i;
        // The task must exist before it is tagged, because setTags takes the id from the created
        // record.
        const Json created = tasks.create(userId, std::move(body));
        if (!tagIds.empty() && random.chance(25)) {
            // Both picks are independent, so the second may name the same tag as the first.
            Json chosen = Json::array({tagIds[static_cast<std::size_t>(random.below(tagIds.size()))]});
            if (random.chance(30))
                chosen.push_back(tagIds[static_cast<std::size_t>(random.below(tagIds.size()))]);
            tasks.setTags(userId, created["id"], Json{{"tag_ids", std::move(chosen)}});
        }
    }

    for (std::int64_t i = 0; i < plan.notes; ++i) {
        Json body = Json::object();
        body["title"] = std::string(random.pick(kNoteTitles)) + random.pick(kObjects);
        // The + 1 makes the maximum reachable: 200 to 2000 gives a span of 1801 and offsets 0 to
        // 1800. Equal limits give a span of 1 and offset 0.
        const auto span = static_cast<std::uint64_t>(plan.noteBytesMax - plan.noteBytesMin + 1);
        body["content"] = noteText(random, plan.noteBytesMin + static_cast<std::int64_t>(random.below(span)));
        if (!projectIds.empty() && random.chance(50))
            body["project_id"] = projectIds[static_cast<std::size_t>(random.below(projectIds.size()))];
        if (random.chance(5))
            body["is_pinned"] = true;
        notes.createNote(userId, std::move(body));
    }
    tx.commit();
    // The due counts were taken while creating, so a caller can compare them with its own figures
    // without repeating the rounding.
    return Json{{"user_id", userId},
                {"today", seedDayText(today)},
                {"tasks", plan.tasks},
                {"due_today", dueToday},
                {"overdue", overdue},
                {"notes", plan.notes},
                {"project_ids", std::move(projectIds)},
                {"tag_ids", std::move(tagIds)}};
}

} // namespace

// The user is resolved before the plan is read, so a request with both wrong fails on the user.
// The handler keeps a reference to the context, which has to outlive the router's use of it.
void registerAccountSeedHook(Router& router) {
    ServerContext& ctx = router.context();
    router.hook(Method::Post, "/__test/seed", [&ctx](const httplib::Request& req, httplib::Response& res) {
        const Json body = parseJsonObject(req);
        const std::string userId = testHookUser(ctx, body);
        const SeedPlan plan = readPlan(body);
        sendJson(res, 201, seedAccount(ctx, userId, plan));
    });
}

} // namespace korvella::server
