/*
 * Holds JSON texts as strings that are ready to be parsed or compared with written output. Larger
 * records are joined from smaller ones, so a change to a shared piece such as the time stamps or
 * the habit shows up in each text that contains it. The strings are built during static
 * initialisation in the order they stand, so a piece has to be defined above the texts that use
 * it. Since full and sparse texts stand for writer output, key order, number form and date form
 * are part of the data and cannot be tidied freely.
 */
#pragma once
// JSON objects of the organising, contact, goal and habit records: each record's "full" form sets
// every member in the writer's canonical form, "minimal" holds only what is required, "sparse" is
// what the writer gives for the minimal one.

#include <string>

namespace korvella::fixtures {

// A bare member without braces or commas, so the text around it must supply both. The canonical
// form keeps three decimals of the second even when they are zero.
inline const std::string kCreated = R"("created_at":"2024-01-01T08:00:00.000Z")";
// Has microseconds, which need six decimals, so a reader or writer that cuts times to milliseconds
// would change this text.
inline const std::string kUpdated = R"("updated_at":"2024-01-02T09:30:00.123456Z")";
// The comma before and after the pair is left to the user, because some records end with it and
// others go on.
inline const std::string kStamps = kCreated + "," + kUpdated;

// The neighbouring literals are joined by the compiler before the first plus, so the addition
// starts with one literal and a std::string. The icon is a string of digits and must keep its
// quotes, unlike sort_order.
inline const std::string kAreaFull = R"({"id":"a1","name":"Work","color":"#112233","icon":"58000","sort_order":2,)"
                                     R"("default_tab":"notes","archived_at":"2024-03-05T14:07:09.000Z",)" +
                                     kStamps + "}";
// Carries a version that the sparse form below lacks: an area has no such member, so the reader
// has to pass over the key and the writer drops it.
inline const std::string kAreaMinimal = R"({"id":"a1","name":"Work","version":7,)" + kStamps + "}";
// Absent optional members are written out and not skipped: as null where there is no default,
// otherwise with the default, here 0 and "tasks".
inline const std::string kAreaSparse = R"({"id":"a1","name":"Work","color":null,"icon":null,"sort_order":0,)"
                                       R"("default_tab":"tasks","archived_at":null,)" +
                                       kStamps + "}";

// Unlike an area, a project keeps its version, and it is written after the time stamps.
inline const std::string kProjectFull = R"({"id":"p1","name":"Launch","color":"#445566","icon":"58001",)"
                                        R"("area_id":"a1","parent_project_id":"p0","view_mode":"board",)"
                                        R"("sort_order":3,"default_tab":"notes",)"
                                        R"("archived_at":"2024-03-05T14:07:09.000Z",)" +
                                        kStamps + R"(,"version":4})";
inline const std::string kProjectMinimal = R"({"id":"p1","name":"Launch",)" + kStamps + "}";
// A project without a version counts as version 1, and one without a view mode as "list".
inline const std::string kProjectSparse = R"({"id":"p1","name":"Launch","color":null,"icon":null,"area_id":null,)"
                                          R"("parent_project_id":null,"view_mode":"list","sort_order":0,)"
                                          R"("default_tab":"tasks","archived_at":null,)" +
                                          kStamps + R"(,"version":1})";

// A complete project in canonical form, since it is embedded in full texts that must come back
// unchanged. Its parent and area ids match the node that holds it.
inline const std::string kSubproject = R"({"id":"p2","name":"Docs","color":null,"icon":null,"area_id":"a1",)"
                                       R"("parent_project_id":"p1","view_mode":"list","sort_order":0,)"
                                       R"("default_tab":"tasks","archived_at":null,)" +
                                       kStamps + R"(,"version":2})";
// The node itself has no view mode, time stamps or version, while the subprojects inside it are
// whole project records that do. The two shapes are therefore not interchangeable.
inline const std::string kProjectNodeFull = R"({"id":"p1","name":"Launch","color":"#445566","icon":null,)"
                                            R"("area_id":"a1","parent_project_id":null,"sort_order":1,)"
                                            R"("default_tab":"notes","subprojects":[)" +
                                            kSubproject + "]}";
inline const std::string kProjectNodeMinimal = R"({"id":"p1","name":"Launch"})";
// A missing list of subprojects becomes an empty array, not null.
inline const std::string kProjectNodeSparse = R"({"id":"p1","name":"Launch","color":null,"icon":null,)"
                                              R"("area_id":null,"parent_project_id":null,"sort_order":0,)"
                                              R"("default_tab":"tasks","subprojects":[]})";

// Nests three levels, area, project node and subproject, so a fault in reading or writing an inner
// record shows up here too.
inline const std::string kAreaTreeFull = R"({"id":"a1","name":"Work","color":"#112233","icon":"58000",)"
                                         R"("sort_order":2,"default_tab":"notes","projects":[)" +
                                         kProjectNodeFull + "]}";
inline const std::string kAreaTreeMinimal = R"({"id":"a1","name":"Work"})";
inline const std::string kAreaTreeSparse = R"({"id":"a1","name":"Work","color":null,"icon":null,"sort_order":0,)"
                                           R"("default_tab":"tasks","projects":[]})";

// project_id is required along with id and name, so the minimal form below keeps it.
inline const std::string kSectionFull = R"({"id":"s1","project_id":"p1","name":"Backlog","sort_order":5,)"
                                        R"("is_collapsed":true,"archived_at":"2024-03-05T14:07:09.000Z",)" +
                                        kStamps + "}";
inline const std::string kSectionMinimal = R"({"id":"s1","project_id":"p1","name":"Backlog",)" + kStamps + "}";
inline const std::string kSectionSparse = R"({"id":"s1","project_id":"p1","name":"Backlog","sort_order":0,)"
                                          R"("is_collapsed":false,"archived_at":null,)" +
                                          kStamps + "}";

// content has a letter outside ASCII that must be written as it is and not as an escape.
// content_delta is a string that happens to hold JSON: the backslashes are literal in the raw
// literal and escape the inner quotes for the parser, so its value must not be read as an object.
// archived_at comes after the time stamps here, where an area has it before them.
inline const std::string kNoteFull = R"({"id":"n1","title":"Plan","content":"# Plan é","content_delta":)"
                                     R"("{\"document\":{\"children\":[]}}","area_id":"a1","project_id":"p1",)"
                                     R"("is_pinned":true,"sort_order":4,)" +
                                     kStamps +
                                     R"(,"archived_at":"2024-03-05T14:07:09.000Z","is_daily_note":true,)"
                                     R"("daily_note_date":"2024-03-05T00:00:00.000Z","is_scratch_pad":true,)"
                                     R"("version":9,"google_event_id":"ev1"})";
inline const std::string kNoteMinimal = R"({"id":"n1",)" + kStamps + "}";
// Text members differ in their default: a missing title becomes an empty string, while missing
// content stays null.
inline const std::string kNoteSparse = R"({"id":"n1","title":"","content":null,"content_delta":null,)"
                                       R"("area_id":null,"project_id":null,"is_pinned":false,"sort_order":0,)" +
                                       kStamps +
                                       R"(,"archived_at":null,"is_daily_note":false,"daily_note_date":null,)"
                                       R"("is_scratch_pad":false,"version":1,"google_event_id":null})";

inline const std::string kTagFull =
    R"({"id":"t1","name":"Work","color":"#aa0000","icon":"57000","sort_order":3,)" + kStamps + "}";
inline const std::string kTagMinimal = R"({"id":"t1","name":"Work",)" + kStamps + "}";
// Like an area, a tag writes no version, so its text ends with the time stamps.
inline const std::string kTagSparse =
    R"({"id":"t1","name":"Work","color":null,"icon":null,"sort_order":0,)" + kStamps + "}";

inline const std::string kTagItemFull = R"({"id":"x1","name":"Call Ann","subtitle":"Today"})";
inline const std::string kTagItemMinimal = R"({"id":"x1","name":"Call Ann"})";
inline const std::string kTagItemSparse = R"({"id":"x1","name":"Call Ann","subtitle":null})";

// Items with and without a subtitle are mixed over the four lists. The null subtitles are spelt
// out because the text has to be in the writer's form.
inline const std::string kTagContentsFull = R"({"tag_id":"t1","tag_name":"Work","tasks":[)" + kTagItemFull +
                                            R"(],"notes":[{"id":"n1","name":"Plan","subtitle":null}],)"
                                            R"("people":[{"id":"pe1","name":"Ann","subtitle":"Acme"}],)"
                                            R"("organizations":[{"id":"o1","name":"Acme","subtitle":null}]})";
inline const std::string kTagContentsMinimal = R"({"tag_id":"t1","tag_name":"Work"})";
// The four lists are written as empty arrays when the input leaves them out.
inline const std::string kTagContentsSparse =
    R"({"tag_id":"t1","tag_name":"Work","tasks":[],"notes":[],"people":[],"organizations":[]})";

// A favourite has a creation time but no update time, so it uses kCreated alone and not the pair.
inline const std::string kFavoriteFull =
    R"({"id":"f1","entity_id":"flt1","entity_type":"filter","sort_order":2,)" + kCreated + "}";
// The id is optional here, unlike in the other records with an id, and is written as null when
// absent.
inline const std::string kFavoriteMinimal = R"({"entity_id":"p1","entity_type":"project",)" + kCreated + "}";
inline const std::string kFavoriteSparse =
    R"({"id":null,"entity_id":"p1","entity_type":"project","sort_order":0,)" + kCreated + "}";

// Ends on the last millisecond of 31 March, so a writer that drops the fraction would alter the
// range.
inline const std::string kDateRange = R"({"start":"2024-03-01T00:00:00.000Z","end":"2024-03-31T23:59:59.999Z"})";

// Sets the preset and the explicit range together, so the record has to keep both and may not let
// one replace the other.
inline const std::string kCriteriaFull = R"({"entity_types":["task","note"],"area_ids":["a1"],)"
                                         R"("project_ids":["p1","p2"],"tag_ids":["t1"],"priorities":["high"],)"
                                         R"("due_date_preset":"this_week","due_date_range":)" +
                                         kDateRange + R"(,"completion_status":"all","title_contains":"report"})";
// No criterion is required, so an empty object is a complete input.
inline const std::string kCriteriaMinimal = "{}";
// The lists become empty arrays and the two date members null. The completion status falls back to
// "active", so a filter without criteria is not the same as one that asks for "all".
inline const std::string kCriteriaSparse = R"({"entity_types":[],"area_ids":[],"project_ids":[],"tag_ids":[],)"
                                           R"("priorities":[],"due_date_preset":null,"due_date_range":null,)"
                                           R"("completion_status":"active","title_contains":null})";

inline const std::string kFilterFull = R"({"id":"flt1","name":"Urgent","icon":"57001","color":"#ff0000",)"
                                       R"("is_default":true,"criteria":)" +
                                       kCriteriaFull + R"(,"sort_order":1,)" + kStamps + "}";
// The criteria key has to be present even when there is nothing in it.
inline const std::string kFilterMinimal = R"({"id":"flt1","name":"Urgent","criteria":{},)" + kStamps + "}";
// The defaults reach into the nested object: the empty criteria of the minimal form come back as
// the whole sparse criteria text.
inline const std::string kFilterSparse = R"({"id":"flt1","name":"Urgent","icon":null,"color":null,)"
                                         R"("is_default":false,"criteria":)" +
                                         kCriteriaSparse + R"(,"sort_order":0,)" + kStamps + "}";

// Here the time stamps stand before archived_at and version, so the text goes on after them and
// the next piece begins with a comma.
inline const std::string kPersonFull = R"({"id":"pe1","name":"Ann","email":"ann@example.com","phone":"+1 555 0100",)"
                                       R"("avatar_url":"https://example.com/a.png","organization_id":"o1",)"
                                       R"("role":"CTO","notes":"Met at the fair",)" +
                                       kStamps + R"(,"archived_at":"2024-03-05T14:07:09.000Z","version":3})";
// Also has what a person with an organization needs: the sparse form of that record holds the same
// id, name and time stamps and fills in the rest.
inline const std::string kPersonMinimal = R"({"id":"pe1","name":"Ann",)" + kStamps + "}";
inline const std::string kPersonSparse = R"({"id":"pe1","name":"Ann","email":null,"phone":null,"avatar_url":null,)"
                                         R"("organization_id":null,"role":null,"notes":null,)" +
                                         kStamps + R"(,"archived_at":null,"version":1})";

// Differs from the plain person by organization_name, which is written directly after
// organization_id.
inline const std::string kPersonWithOrgFull =
    R"({"id":"pe1","name":"Ann","email":"ann@example.com","phone":"+1 555 0100",)"
    R"("avatar_url":"https://example.com/a.png","organization_id":"o1","organization_name":"Acme",)"
    R"("role":"CTO","notes":"Met at the fair",)" +
    kStamps + R"(,"archived_at":"2024-03-05T14:07:09.000Z","version":3})";
// The organization's id and name are both null here, and both keys are still written.
inline const std::string kPersonWithOrgSparse =
    R"({"id":"pe1","name":"Ann","email":null,"phone":null,"avatar_url":null,)"
    R"("organization_id":null,"organization_name":null,"role":null,"notes":null,)" +
    kStamps + R"(,"archived_at":null,"version":1})";

inline const std::string kOrganizationFull =
    R"({"id":"o1","name":"Acme","domain":"acme.example","logo_url":"https://acme.example/logo.png",)"
    R"("color":"#00aa00","icon":"57002","notes":"Client","parent_organization_id":"o0",)" +
    kStamps + R"(,"archived_at":"2024-03-05T14:07:09.000Z","version":2})";
inline const std::string kOrganizationMinimal = R"({"id":"o1","name":"Acme",)" + kStamps + "}";
// The parent organization is null by default, and the version is 1 as for a project.
inline const std::string kOrganizationSparse =
    R"({"id":"o1","name":"Acme","domain":null,"logo_url":null,"color":null,"icon":null,"notes":null,)"
    R"("parent_organization_id":null,)" +
    kStamps + R"(,"archived_at":null,"version":1})";

// The target is written as 10.0 and not 10, because a floating-point member keeps its decimal in
// the canonical form. The version comes before the time stamps, the reverse of a project.
inline const std::string kGoalFull =
    R"({"id":"g1","user_id":"u1","title":"Run","description":"10k",)"
    R"("goal_type":"numeric","status":"active","current_value":3.5,)"
    R"("target_value":10.0,"unit":"km","target_date":"2024-06-01T00:00:00.000Z",)"
    R"("start_date":"2024-01-01T00:00:00.000Z","parent_goal_id":"g0",)"
    R"("color":"#0000ff","icon":"57003","cover_image_url":"https://example.com/c.png",)"
    R"("sort_order":2,"completed_at":"2024-05-01T10:00:00.000Z",)"
    R"("archived_at":"2024-05-02T10:00:00.000Z","version":5,)" +
    kStamps + "}";
inline const std::string kGoalMinimal = R"({"id":"g1","user_id":"u1","title":"Run",)" + kStamps + "}";
// An absent current value stays null, so "nothing recorded" remains distinct from a value of 0.
// The type and status fall back to "binary" and "not_started".
inline const std::string kGoalSparse = R"({"id":"g1","user_id":"u1","title":"Run","description":null,)"
                                       R"("goal_type":"binary","status":"not_started","current_value":null,)"
                                       R"("target_value":null,"unit":null,"target_date":null,"start_date":null,)"
                                       R"("parent_goal_id":null,"color":null,"icon":null,"cover_image_url":null,)"
                                       R"("sort_order":0,"completed_at":null,"archived_at":null,"version":1,)" +
                                       kStamps + "}";

inline const std::string kProgressEntryFull = R"({"id":"gp1","goal_id":"g1","user_id":"u1","value":2.5,)"
                                              R"("note":"Good run","recorded_at":"2024-02-01T07:00:00.000Z"})";
// Deliberately not canonical: the value is the integer 2 and the time has no fraction. Both are
// valid input, and the writer turns them into 2.0 and a time ending in .000Z.
inline const std::string kProgressEntryMinimal =
    R"({"id":"gp1","goal_id":"g1","user_id":"u1","value":2,"recorded_at":"2024-02-01T07:00:00Z"})";
inline const std::string kProgressEntrySparse = R"({"id":"gp1","goal_id":"g1","user_id":"u1","value":2.0,)"
                                                R"("note":null,"recorded_at":"2024-02-01T07:00:00.000Z"})";

inline const std::string kTaskProgressFull = R"({"completed":2,"total":5})";
// What an empty object is written as, since both counts default to 0.
inline const std::string kTaskProgressSparse = R"({"completed":0,"total":0})";

inline const std::string kGoalTaskFull = R"({"id":"k1","title":"Buy shoes","completed_at":"2024-02-01T07:00:00.000Z",)"
                                         R"("priority":"high","due_date":"2024-02-03T00:00:00.000Z","sort_order":1})";
inline const std::string kGoalTaskMinimal = R"({"id":"k1","title":"Buy shoes"})";
// A task without a priority gets "medium", not null, while its two dates stay null.
inline const std::string kGoalTaskSparse = R"({"id":"k1","title":"Buy shoes","completed_at":null,)"
                                           R"("priority":"medium","due_date":null,"sort_order":0})";

inline const std::string kGoalTasksFull =
    R"({"tasks":[)" + kGoalTaskFull + R"(],"progress":)" + kTaskProgressFull + "}";
// progress must be present but may be empty, whereas the task list may be missing altogether.
inline const std::string kGoalTasksMinimal = R"({"progress":{}})";
// The empty progress object becomes two zero counts, and the missing list becomes an empty array.
inline const std::string kGoalTasksSparse = R"({"tasks":[],"progress":)" + kTaskProgressSparse + "}";

// The time is a plain clock text without date or zone, unlike the other times in this namespace.
inline const std::string kReminder = R"({"id":"r1","habit_id":"h1","remind_at":"08:00"})";

// The time stamps stand in the middle: the stored settings come before them, and today's state,
// the period, the streaks and the reminders follow. Amounts such as 3.0 and 1.5 are
// floating-point, while the interval, weekdays and streaks are integers, and the text has to keep
// that difference.
inline const std::string kHabitFull =
    R"({"id":"h1","user_id":"u1","title":"Read","description":"20 pages","habit_kind":"measurable",)"
    R"("schedule_type":"weekdays","schedule_interval":2,"scheduled_weekdays":[1,3,5],"period":"week",)"
    R"("period_target":3.0,"goal_direction":"at_most","allow_multiple_per_day":true,"unit":"pages",)"
    R"("week_start":"sunday","color":"#123456","icon":"57004","sort_order":6,)"
    R"("archived_at":"2024-03-05T14:07:09.000Z","version":8,)" +
    kStamps +
    R"(,"today_value":1.5,"today_skipped":false,"period_value":4.0,"period_complete":true,)"
    R"("is_expected_today":true,"last_checkin_at":"2024-03-04T20:00:00.000Z","current_streak":4,)"
    R"("longest_streak":12,"reminders":[)" +
    kReminder + "]}";
inline const std::string kHabitMinimal = R"({"id":"h1","user_id":"u1","title":"Read",)" + kStamps + "}";
// The settings get real defaults, for example a daily schedule with a target of 1.0, but the
// members after the time stamps stay null. A null there means the input did not give the value,
// which is not the same as false or 0. The reminders and weekdays are null as well and not empty
// arrays, unlike the lists of the other records.
inline const std::string kHabitSparse =
    R"({"id":"h1","user_id":"u1","title":"Read","description":null,"habit_kind":"boolean",)"
    R"("schedule_type":"daily","schedule_interval":null,"scheduled_weekdays":null,"period":"day",)"
    R"("period_target":1.0,"goal_direction":"at_least","allow_multiple_per_day":false,"unit":null,)"
    R"("week_start":"monday","color":null,"icon":null,"sort_order":0,"archived_at":null,"version":1,)" +
    kStamps +
    R"(,"today_value":null,"today_skipped":null,"period_value":null,"period_complete":null,)"
    R"("is_expected_today":null,"last_checkin_at":null,"current_streak":null,"longest_streak":null,)"
    R"("reminders":null})";

// local_date is a local value: its text carries no zone.
inline const std::string kCheckinFull = R"({"id":"c1","habit_id":"h1","value":2.5,"note":"Evening","skipped":true,)"
                                        R"("local_date":"2024-03-05T00:00:00.000",)"
                                        R"("checked_at":"2024-03-05T19:00:00.000Z"})";
// local_date may be a bare date, which is read as midnight of that day.
inline const std::string kCheckinMinimal =
    R"({"id":"c1","habit_id":"h1","local_date":"2024-03-05","checked_at":"2024-03-05T19:00:00Z"})";
// The bare date comes back with a time but without a Z, while checked_at keeps its Z. A check-in
// without a value counts as 1.0, not 0.
inline const std::string kCheckinSparse = R"({"id":"c1","habit_id":"h1","value":1.0,"note":null,"skipped":false,)"
                                          R"("local_date":"2024-03-05T00:00:00.000",)"
                                          R"("checked_at":"2024-03-05T19:00:00.000Z"})";

// The day is written with a Z, unlike the local_date of a check-in, so the two texts cannot be
// swapped although both name midnight of 5 March.
inline const std::string kDayFull = R"({"day":"2024-03-05T00:00:00.000Z","total":2.0,"complete":true})";
inline const std::string kDayMinimal = R"({"day":"2024-03-05T00:00:00Z"})";
// A day with no total is written as 0.0 and not complete, with the decimal kept.
inline const std::string kDaySparse = R"({"day":"2024-03-05T00:00:00.000Z","total":0.0,"complete":false})";

// Wraps a single canonical check-in, so the list comes back unchanged when its one element does.
inline const std::string kCheckinRecordsFull = R"({"checkins":[)" + kCheckinFull + "]}";
inline const std::string kHistoryFull = R"({"days":[)" + kDayFull + "]}";

// Joins a whole check-in and a whole habit. The habit's id matches the check-in's habit_id.
inline const std::string kCheckinAnswerFull = R"({"checkin":)" + kCheckinFull + R"(,"habit":)" + kHabitFull + "}";
// Both parts are required, and each is in its own minimal form.
inline const std::string kCheckinAnswerMinimal =
    R"({"checkin":)" + kCheckinMinimal + R"(,"habit":)" + kHabitMinimal + "}";
// Each part is filled in by its own rules, so this text is made of the two sparse forms and
// follows them when their defaults change.
inline const std::string kCheckinAnswerSparse = R"({"checkin":)" + kCheckinSparse + R"(,"habit":)" + kHabitSparse + "}";

} // namespace korvella::fixtures
