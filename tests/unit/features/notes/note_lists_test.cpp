/*
 * Checks how notes are sorted, filtered, counted and refreshed. The sorting cases call sortNotes
 * directly. The later tests mostly go through a NoteStateRig, which joins a fake server, a
 * preference store and a provider container: load() fills the notes list, the derived providers
 * are read from it, and silentRefresh() reads the server again. Those tests change the server, the
 * filter or the held notes after loading, so the order of load, change and read matters in each of
 * them.
 */
#include "core/network/api_error.h"
#include "features/notes/note_providers.h"
#include "features/notes/note_sort.h"
#include "features/tasks/task_list_sources.h"
#include "shared/utils/pending_delete.h"
#include "support/log_capture.h"
#include "support/note_state_rig.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::makeNote;
using test::noteIdsOf;
using test::NoteStateRig;

// ---- sorting ------------------------------------------------------------------------------------

struct SortedNoteSpec {
    const char* id;
    const char* title;
    qint64 sortOrder;
    int modifiedDay;
    int createdDay;
};

// Creation days fall in January and modification days in February, so the two dates of a note
// cannot be mistaken for each other. Both days must be valid days of those months.
Note sortedNote(const SortedNoteSpec& s) {
    return makeNote(QString::fromLatin1(s.id), QString::fromUtf8(s.title))
        .copyWith({.sortOrder = s.sortOrder,
                   .createdAt = DateTime::utc(2026, 1, s.createdDay),
                   .updatedAt = DateTime::utc(2026, 2, s.modifiedDay)});
}

struct NoteSortCase {
    const char* name;
    NoteSortOption option;
    std::vector<SortedNoteSpec> notes;
    QStringList expected;
};

// Each case runs as a test of its own. The case's name is printed on failure, since the registered
// test name holds just its index.
class SortNotes : public ::testing::TestWithParam<NoteSortCase> {};

TEST_P(SortNotes, SortsByTheOptionThenBySortOrder) {
    const NoteSortCase& c = GetParam();
    QList<Note> notes;
    for (const SortedNoteSpec& s : c.notes)
        notes << sortedNote(s);
    // A copy taken before the call, so that the comparison below can show that sortNotes works on
    // its own list.
    const QList<Note> before = notes;
    EXPECT_EQ(noteIdsOf(sortNotes(notes, c.option)), c.expected) << c.name;
    EXPECT_EQ(notes, before) << "the argument is not changed";
}

// Three notes that differ in every key; ties are made on purpose per case.
const std::vector<SortedNoteSpec> kSortBase{
    {"a", "beta", 2000, 1, 3}, {"b", "Alpha", 0, 3, 1}, {"c", "gamma", 1000, 2, 2}};

// In the base notes each option can be traced by hand: sort orders 0, 1000, 2000 give b, c, a. The
// tie cases then show the second key: p and q share day 5, so q with 1000 precedes p with 3000,
// and r leads with day 6. Titles are not trimmed, so " leading blank" sorts before "apple". The
// last argument names tests by index because GoogleTest accepts no spaces or punctuation in these
// names.
INSTANTIATE_TEST_SUITE_P(
    Notes, SortNotes,
    ::testing::Values(NoteSortCase{"manual", NoteSortOption::manual, kSortBase, {"b", "c", "a"}},
                      NoteSortCase{"alphabetical", NoteSortOption::alphabetical, kSortBase, {"b", "a", "c"}},
                      NoteSortCase{"alphabeticalDesc", NoteSortOption::alphabeticalDesc, kSortBase, {"c", "a", "b"}},
                      NoteSortCase{"dateModified", NoteSortOption::dateModified, kSortBase, {"b", "c", "a"}},
                      NoteSortCase{"dateModifiedAsc", NoteSortOption::dateModifiedAsc, kSortBase, {"a", "c", "b"}},
                      NoteSortCase{"dateCreated", NoteSortOption::dateCreated, kSortBase, {"a", "c", "b"}},
                      NoteSortCase{"dateCreatedAsc", NoteSortOption::dateCreatedAsc, kSortBase, {"b", "c", "a"}},
                      NoteSortCase{"titles differing only in case tie, then the lower sortOrder",
                                   NoteSortOption::alphabetical,
                                   {{"x", "note", 500, 1, 1}, {"y", "NOTE", 100, 1, 1}, {"z", "Note", 300, 1, 1}},
                                   {"y", "z", "x"}},
                      NoteSortCase{"an untitled note comes before every titled one",
                                   NoteSortOption::alphabetical,
                                   {{"t", "apple", 0, 1, 1}, {"u", "", 9, 1, 1}, {"v", " leading blank", 5, 1, 1}},
                                   {"u", "v", "t"}},
                      NoteSortCase{"code units, no locale: an accented letter sorts after z",
                                   NoteSortOption::alphabetical,
                                   {{"e", "éclair", 0, 1, 1}, {"z", "zebra", 1, 1, 1}, {"a", "Äpfel", 2, 1, 1}},
                                   {"z", "a", "e"}},
                      NoteSortCase{"same modification time: the lower sortOrder first",
                                   NoteSortOption::dateModified,
                                   {{"p", "", 3000, 5, 1}, {"q", "", 1000, 5, 1}, {"r", "", 2000, 6, 1}},
                                   {"r", "q", "p"}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(NoteSortOptions, NamesRoundTripAndTheMenuListsEveryOptionOnceInItsGroups) {
    const QList<NoteSortOption> menu = noteSortMenuOrder();
    EXPECT_EQ(menu, (QList<NoteSortOption>{NoteSortOption::manual, NoteSortOption::dateModified,
                                           NoteSortOption::dateModifiedAsc, NoteSortOption::alphabetical,
                                           NoteSortOption::alphabeticalDesc, NoteSortOption::dateCreated,
                                           NoteSortOption::dateCreatedAsc}));
    QList<int> groups;
    for (NoteSortOption option : menu) {
        // Converting to a name and back must give the same option, since the sort preference is
        // stored by name.
        EXPECT_EQ(noteSortOptionFromName(noteSortOptionName(option)), option);
        EXPECT_FALSE(noteSortLabel(option).isEmpty());
        EXPECT_FALSE(noteSortDescription(option).isEmpty());
        EXPECT_NE(noteSortIcon(option), 0u);
        groups << noteSortGroup(option);
    }
    // Consecutive equal numbers form one menu group: manual stands alone, then modified,
    // alphabetical and created follow as pairs.
    EXPECT_EQ(groups, (QList<int>{0, 1, 1, 2, 2, 3, 3}));
    // This spelling is pinned because it ends up in the preference store. A renamed option would
    // no longer match a stored choice, which would then fall back to dateModified.
    EXPECT_EQ(noteSortOptionName(NoteSortOption::dateModifiedAsc), QStringLiteral("dateModifiedAsc"));
    // Names are matched with regard to case: the option is "alphabetical", so a capital A finds
    // nothing.
    EXPECT_FALSE(noteSortOptionFromName(QStringLiteral("Alphabetical")));
}

// ---- the derived lists --------------------------------------------------------------------------

struct ListedNoteSpec {
    const char* id;
    const char* projectId; // nullptr: none
    const char* areaId;
    bool pinned = false;
    bool archived = false;
    bool daily = false;
    bool scratch = false;
    int modifiedDay = 1;
};

// Starts from the fields of a default note and sets what the spec names. A nullptr id leaves the
// project or area unset, while "" stores an empty id, which lets emptyIds test that an empty id
// counts as unfiled.
Note listedNote(const ListedNoteSpec& s) {
    Note::Fields f = makeNote(QString::fromLatin1(s.id)).fields();
    if (s.projectId)
        f.projectId = QString::fromLatin1(s.projectId);
    if (s.areaId)
        f.areaId = QString::fromLatin1(s.areaId);
    f.isPinned = s.pinned;
    if (s.archived)
        f.archivedAt = DateTime::utc(2026, 3, 1);
    f.isDailyNote = s.daily;
    f.isScratchPad = s.scratch;
    f.updatedAt = DateTime::utc(2026, 2, s.modifiedDay);
    return Note(std::move(f));
}

// One of every kind of note, in the server's order; p-old is an archived project.
QList<Note> everyKindOfNote() {
    const ListedNoteSpec specs[] = {
        {"plain", nullptr, nullptr},
        {"pinnedInbox", nullptr, nullptr, true},
        {"archived", nullptr, nullptr, false, true},
        {"inArchivedProject", "p-old", nullptr, true},
        {"projectOld", "p1", nullptr, false, false, false, false, 2},
        {"projectNew", "p1", nullptr, true, false, false, false, 9},
        {"inArea", nullptr, "a1"},
        {"dailyInProject", "p1", nullptr, false, false, true, false, 5},
        {"dailyUnfiled", nullptr, nullptr, false, false, true},
        {"scratch", nullptr, nullptr, false, false, false, true},
        {"emptyIds", "", ""},
    };
    QList<Note> notes;
    for (const ListedNoteSpec& s : specs)
        notes << listedNote(s);
    return notes;
}

QList<Project> projectsWithOneArchived() {
    return {test::makeProject("p1", "Live"),
            test::makeProject("p-old", "Old").copyWith({.archivedAt = DateTime::utc(2026, 1, 5)})};
}

class DerivedNoteLists : public ::testing::Test {
protected:
    // Members are initialised before the constructor body runs, so the rig already holds its notes
    // and projects when load() is called.
    DerivedNoteLists() { rig.load(); }
    QStringList ids(const Provider<QList<Note>>& provider) { return noteIdsOf(rig.container.read(provider)); }

    NoteStateRig rig{everyKindOfNote(), projectsWithOneArchived()};
};

// Two of the eleven notes are not active: "archived" itself, and "inArchivedProject", whose
// project p-old is archived although the note is not. The inbox takes notes with neither project
// nor area and leaves out daily notes and the scratch pad. The list of project p1 keeps its daily
// note and puts the newest change first: days 9, 5, 2. The screen list drops daily and scratch
// notes, and the pinned and unpinned lists split what remains.
TEST_F(DerivedNoteLists, SelectByArchiveStateKindAndPlace) {
    EXPECT_EQ(ids(activeNotesProvider), (QStringList{"plain", "pinnedInbox", "projectOld", "projectNew", "inArea",
                                                     "dailyInProject", "dailyUnfiled", "scratch", "emptyIds"}));
    EXPECT_EQ(ids(inboxNotesProvider), (QStringList{"plain", "pinnedInbox", "emptyIds"}));
    EXPECT_EQ(ids(projectNotesProvider(QStringLiteral("p1"))),
              (QStringList{"projectNew", "dailyInProject", "projectOld"}));
    EXPECT_EQ(ids(projectNotesProvider(QStringLiteral("p-old"))), QStringList{});
    EXPECT_EQ(ids(areaNotesProvider(QStringLiteral("a1"))), QStringList{"inArea"});
    EXPECT_EQ(ids(areaFindNotesProvider(QStringLiteral("a1"))), QStringList{"inArea"});
    EXPECT_EQ(ids(filteredNotesForScreenProvider),
              (QStringList{"plain", "pinnedInbox", "projectOld", "projectNew", "inArea", "emptyIds"}));
    EXPECT_EQ(ids(filteredPinnedNotesProvider), (QStringList{"pinnedInbox", "projectNew"}));
    EXPECT_EQ(ids(filteredUnpinnedNotesProvider), (QStringList{"plain", "projectOld", "inArea", "emptyIds"}));
    EXPECT_EQ(rig.container.read(inboxNotesCountProvider), 3);
}

// Nine is the eleven notes less the two inactive ones. Project p1 counts 3 because its daily note
// is included, and p-old has no entry at all, not an entry of zero.
TEST_F(DerivedNoteLists, CountActiveNotesDailyAndScratchIncluded) {
    EXPECT_EQ(rig.container.read(notesCountProvider), 9);
    EXPECT_EQ(rig.container.read(projectNoteCountsProvider), (QHash<QString, int>{{"p1", 3}}));
    EXPECT_EQ(rig.container.read(areaNoteCountsProvider), (QHash<QString, int>{{"a1", 1}}));
}

struct NoteFilterCase {
    const char* name;
    NoteFilter filter;
    QStringList expected;
};

TEST_F(DerivedNoteLists, TheScreenListFollowsTheFilterType) {
    // The project filter keeps the daily note of p1, which the "all" and "custom" filters leave
    // out. Under "custom", days 9 and 2 come first and the four notes of day 1 tie, staying in the
    // server's order.
    const NoteFilterCase cases[] = {
        {"inbox", NoteFilter{NoteFilterType::inbox}, {"plain", "pinnedInbox", "emptyIds"}},
        {"area", NoteFilter{NoteFilterType::area, QStringLiteral("a1")}, {"inArea"}},
        {"project",
         NoteFilter{NoteFilterType::project, QStringLiteral("p1")},
         {"projectNew", "dailyInProject", "projectOld"}},
        {"custom without criteria: every ordinary note, newest change first",
         NoteFilter{NoteFilterType::custom},
         {"projectNew", "projectOld", "plain", "pinnedInbox", "inArea", "emptyIds"}},
        {"all", NoteFilter{}, {"plain", "pinnedInbox", "projectOld", "projectNew", "inArea", "emptyIds"}},
    };
    for (const NoteFilterCase& c : cases) {
        // All cases share one container, so each new filter replaces the one before it, and the
        // list is read again after the change.
        rig.container.read(noteFilterProvider.notifier()).setState(c.filter);
        EXPECT_EQ(ids(filteredNotesForScreenProvider), c.expected) << c.name;
    }
}

// An edit that leaves a count as it was tells nobody watching the counts.
TEST_F(DerivedNoteLists, AnEditThatMovesNoCountNotifiesNoCountWatcher) {
    int changes = 0;
    Subscription counts = rig.container.listen(projectNoteCountsProvider, [&changes](const auto&) { ++changes; });
    // The title changes but the note stays without a project, so p1 still counts 3 and the watcher
    // must stay quiet.
    rig.notes().replaceNote(rig.shownNote("plain")->copyWith({.title = QStringLiteral("Renamed")}));
    rig.container.flush();
    EXPECT_EQ(changes, 0);
    // Moving the note into p1 raises the count from 3 to 4. This also proves that the watcher is
    // live, so the zero above is not the result of a listener that hears nothing.
    rig.notes().replaceNote(rig.shownNote("plain")->copyWith({.projectId = QStringLiteral("p1")}));
    rig.container.flush();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(rig.container.read(projectNoteCountsProvider).value(QStringLiteral("p1")), 4);
}

// A list read that waits forever: the notes stay loading.
class LoadingNoteRepository final : public NoteRepository {
public:
    LoadingNoteRepository()
        : NoteRepository(nullptr) {}
    // The read suspends on pending, and the empty result after it would be returned once pending
    // is resolved. The test below leaves it unresolved, which keeps the list loading for its whole
    // run.
    QCoro::Task<CachedListRead<Note>> readAllNotes(std::shared_ptr<CancelToken>) override {
        co_await pending.wait();
        co_return CachedListRead<Note>{};
    }
    test::PendingResult<void> pending;
};

TEST(DerivedNoteListsWhileLoading, AreEmptyAndCountZero) {
    auto repository = std::make_shared<LoadingNoteRepository>();
    ProviderContainer container{
        noteRepositoryProvider.overrideWithValue(std::static_pointer_cast<NoteRepository>(repository))};
    Subscription keep = container.listen(notesProvider, [](const auto&) {});
    // A loaded list without notes would give the same empty lists and zeros, so the loading state
    // is confirmed before the derived providers are read.
    ASSERT_TRUE(container.read(notesProvider).isLoading());
    EXPECT_TRUE(container.read(activeNotesProvider).isEmpty());
    EXPECT_TRUE(container.read(inboxNotesProvider).isEmpty());
    EXPECT_TRUE(container.read(filteredPinnedNotesProvider).isEmpty());
    EXPECT_EQ(container.read(notesCountProvider), 0);
    EXPECT_TRUE(container.read(projectNoteCountsProvider).isEmpty());
    EXPECT_TRUE(container.read(areaNoteCountsProvider).isEmpty());
    EXPECT_EQ(container.read(inboxNotesCountProvider), 0);
}

// ---- the sort preference ------------------------------------------------------------------------

TEST(NoteSortPreference, FallsBackToDateModifiedAndStoresPerScreenKey) {
    NoteStateRig rig;
    // Both values are stored before any sort provider is read, so each provider finds its value on
    // its first read. The key is a fixed prefix followed by the screen's own key, here "inbox" and
    // "project_p1".
    rig.store->setString(QStringLiteral("list_pref_note_sort_inbox"), QStringLiteral("nonsense"));
    rig.store->setString(QStringLiteral("list_pref_note_sort_project_p1"), QStringLiteral("alphabetical"));
    EXPECT_EQ(rig.container.read(noteSortProvider(QStringLiteral("notes"))), NoteSortOption::dateModified)
        << "nothing stored";
    EXPECT_EQ(rig.container.read(noteSortProvider(QStringLiteral("inbox"))), NoteSortOption::dateModified)
        << "a stored name that is no option";
    EXPECT_EQ(rig.container.read(noteSortProvider(projectNotesSortKey(QStringLiteral("p1")))),
              NoteSortOption::alphabetical);
    // The choice must show in both places: the provider answers with the new option at once, and
    // the store holds its name for the "notes" screen. That screen had answered dateModified a few
    // lines earlier, so a value kept from the first read would fail here.
    setNoteSortOption(rig.container, notesScreenSortKey(), NoteSortOption::manual);
    EXPECT_EQ(rig.container.read(noteSortProvider(QStringLiteral("notes"))), NoteSortOption::manual);
    EXPECT_EQ(rig.store->getString(QStringLiteral("list_pref_note_sort_notes")), QStringLiteral("manual"));
}

TEST(NoteSortPreference, SortsAProjectsNotesByItsStoredOption) {
    // Titles run against the loading order, n1 being "b" and n2 "a", so n2 before n1 can come from
    // the alphabetical option and not from the order in which the notes were loaded.
    NoteStateRig rig(
        {makeNote(QStringLiteral("n1"), QStringLiteral("b")).copyWith({.projectId = QStringLiteral("p1")}),
         makeNote(QStringLiteral("n2"), QStringLiteral("a")).copyWith({.projectId = QStringLiteral("p1")})},
        {test::makeProject("p1", "P")});
    rig.load();
    setNoteSortOption(rig.container, projectNotesSortKey(QStringLiteral("p1")), NoteSortOption::alphabetical);
    EXPECT_EQ(noteIdsOf(rig.container.read(sortedProjectNotesProvider(QStringLiteral("p1")))),
              (QStringList{"n2", "n1"}));
}

// ---- the list and its silent refresh ------------------------------------------------------------

TEST(NotesList, LoadsInTheServersOrder) {
    NoteStateRig rig({makeNote(QStringLiteral("b")), makeNote(QStringLiteral("a"))});
    rig.load();
    EXPECT_EQ(rig.shownIds(), (QStringList{"b", "a"}));
}

TEST(NotesSilentRefresh, ASecondCallWhileOneRunsAnswersFalseAndSendsNothing) {
    NoteStateRig rig({makeNote(QStringLiteral("a"))});
    rig.load();
    // Set after load(), so that the hold applies to the refreshes. The read count is also taken
    // now, which keeps the initial read out of the comparison.
    rig.server.holdLists = true;
    const int reads = rig.server.listReads;
    auto first = rig.notes().silentRefresh();
    EXPECT_TRUE(rig.notes().isRefreshing());
    // The first refresh is still waiting for its held list, so this call must return false at
    // once. One additional read in total shows that it sent no request of its own.
    EXPECT_FALSE(runSync(rig.notes().silentRefresh()));
    EXPECT_EQ(rig.server.listReads, reads + 1);
    // Releases the held list, which lets the first refresh finish with true and clear the
    // refreshing flag.
    rig.server.listsHeld.resolve();
    EXPECT_TRUE(runSync(std::move(first)));
    EXPECT_FALSE(rig.notes().isRefreshing());
}

TEST(NotesSilentRefresh, AFailureIsLoggedKeepsTheListAndTheNextCallRuns) {
    NoteStateRig rig({makeNote(QStringLiteral("a"))});
    rig.load();
    rig.server.failLists = true;
    // The server already has b when the read fails, so b must be missing from the list until the
    // later refresh succeeds.
    rig.server.notes.push_back(test::noteJson(QStringLiteral("b")));
    // Capturing has to start before the refresh, because the failure is logged while it runs.
    test::ScopedLogCapture log;
    EXPECT_FALSE(runSync(rig.notes().silentRefresh()));
    EXPECT_TRUE(log.containsPart(QStringLiteral("[NotesNotifier] Silent refresh failed: ")));
    EXPECT_EQ(rig.shownIds(), QStringList{"a"});
    // A flag left set after a failure would make the next refresh return false as if one were
    // still running.
    EXPECT_FALSE(rig.notes().isRefreshing());
    rig.server.failLists = false;
    EXPECT_TRUE(runSync(rig.notes().silentRefresh()));
    EXPECT_EQ(rig.shownIds(), (QStringList{"a", "b"}));
}

TEST(NotesSilentRefresh, AnEqualListNotifiesNobody) {
    NoteStateRig rig({makeNote(QStringLiteral("a")), makeNote(QStringLiteral("b"))});
    rig.load();
    int changes = 0;
    Subscription watcher = rig.container.listen(notesProvider, [&changes](const auto&) { ++changes; });
    // The refresh counts as done and answers true, yet an unchanged list causes no notification.
    // The changed title further down then gives exactly one, which shows that the watcher works.
    EXPECT_TRUE(runSync(rig.notes().silentRefresh()));
    rig.container.flush();
    EXPECT_EQ(changes, 0);
    rig.server.notes[0]["title"] = "changed";
    EXPECT_TRUE(runSync(rig.notes().silentRefresh()));
    rig.container.flush();
    EXPECT_EQ(changes, 1);
}

// Offline (or out of reach) the cached copy comes back, which must not replace the list shown.
TEST(NotesSilentRefresh, NeverReplacesTheHeldListWithACopyNotFromTheServer) {
    NoteStateRig rig({makeNote(QStringLiteral("a"))});
    rig.load();
    // This note is in the held list but not on the server, so its survival shows that the list was
    // not replaced.
    rig.notes().prependNote(makeNote(QStringLiteral("made-offline")));
    rig.repo.transport->script({TransportFailureKind::connectionError});
    // Unlike the failed list read tested earlier, a connection error still answers true here,
    // while the list on screen stays as it was.
    EXPECT_TRUE(runSync(rig.notes().silentRefresh()));
    EXPECT_EQ(rig.shownIds(), (QStringList{"made-offline", "a"}));
}

TEST(NotesSilentRefresh, LeavesOutNotesWhoseDeleteWaits) {
    NoteStateRig rig({makeNote(QStringLiteral("a")), makeNote(QStringLiteral("b"))});
    rig.load();
    // The server still lists b, because its delete is waiting and has not been sent. The refresh
    // has to filter b out itself, or the note would return to the list.
    rig.container.read(pendingDeleteIdsProvider.notifier()).add(QStringLiteral("b"));
    // With a new title for a, the fetched list differs from the held one, so this refresh has a
    // real change to apply while it leaves b out.
    rig.server.notes[0]["title"] = "changed";
    EXPECT_TRUE(runSync(rig.notes().silentRefresh()));
    EXPECT_EQ(rig.shownIds(), QStringList{"a"});
}

} // namespace
} // namespace korvella
