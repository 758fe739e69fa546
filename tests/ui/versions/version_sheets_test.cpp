/*
 * Opens the version history and version preview sheets in a shown window and checks their widgets,
 * the requests sent and the result the history hands back. A rig joins the provider container, the
 * window and two fake transports, whose shared handler picks replies from flags and a route map
 * and logs the requests. Tests set replies and flags before the step that triggers the request,
 * then call settle() so that coroutines, provider updates and widget deletion catch up before
 * anything is checked. Sheets left open are dismissed at the end and settled once more while the
 * rig is still alive.
 */
#include "core/async/detached.h"
#include "core/time/clock.h"
#include "core/time/device_timezone.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/editor/view/unified_editor.h"
#include "features/notes/note_detail_providers.h"
#include "features/notes/notes_notifier.h"
#include "features/tasks/priority_views.h"
#include "features/tasks/task_providers.h"
#include "features/versions/version_diff_view.h"
#include "features/versions/version_history_sheet.h"
#include "features/versions/version_preview_sheet.h"
#include "features/versions/version_sheets.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/scope/provider_scope.h"
#include "support/machine_zone.h"
#include "support/note_fixtures.h"
#include "support/pending_result.h"
#include "support/task_fixtures.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace korvella;

namespace {

// Builds one entry as the version list returns it. Content and task fields are not included, so
// tests that need a detail reply add them to a copy of this object.
Json versionJson(const char* id, qint64 number, const char* title, const char* source, const DateTime& at) {
    return Json{{"id", id},
                {"version", number},
                {"title", title},
                {"change_source", source},
                {"created_at", at.toIso8601().toStdString()}};
}

// Returns the document as serialised JSON text rather than a nested object, because the delta
// fields in these replies are strings. For {"A", "B"} the page gets two paragraph children, each
// with a single insert.
QString documentText(QStringList paragraphs) {
    Json children = Json::array();
    for (const QString& text : paragraphs)
        children.push_back(Json{{"type", "paragraph"},
                                {"data", Json{{"delta", Json::array({Json{{"insert", text.toStdString()}}})}}}});
    return QString::fromStdString(Json{{"document", Json{{"type", "page"}, {"children", children}}}}.dump());
}

// A window over a container whose notes come from the real repository, its transport answering the version
// routes of note n1 from the maps below (a path missing from them: 404).
struct VersionRig {
    // The initialiser reads repo, taskRepo and clock, so these must stay declared above container.
    // Members are destroyed in reverse order, which drops the toast subscription first, then the
    // window with its widgets, then the container they read from.
    VersionRig()
        : container(std::vector<ProviderOverride>{
              noteRepositoryProvider.overrideWithValue(repo.repository),
              taskRepositoryProvider.overrideWithValue(taskRepo.repository),
              versionClockProvider.overrideWithValue(&clock),
              timezoneServiceProvider.overrideWithValue(const_cast<TimezoneService*>(&test::machineZone())),
          }) {
        // Both handlers capture this, so the rig has to stay at one address for as long as a
        // transport may call it.
        repo.transport->setHandler([this](const HttpRequest& request) { return answer(request); });
        taskRepo.transport->setHandler([this](const HttpRequest& request) { return answer(request); });
        window.resize(900, 800);
        setProviderScope(&window, container);
        window.show();
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window);
        // Held for the rig's whole life so that toastProvider has a listener while toast() reads
        // it. The callback does nothing because tests look at the value, not at the changes.
        toasts = container.listen(toastProvider, [](const auto&) {});
    }

    // Replies to one request. The checks run from fixed routes to the map, so an entry in answers
    // for a route handled above it has no effect. The request is a reference and is read before
    // the first suspension; after the wait only the rig's own members are used.
    QCoro::Task<HttpResponse> answer(const HttpRequest& request) {
        const QString key = request.method + QLatin1Char(' ') + request.pathPart();
        // Logged before any wait or failure, so a held or failed request still counts as sent.
        sent << key;
        // With failCurrent the list is empty and the single note below answers 500, so the current
        // note cannot be obtained by either route.
        if (key == QLatin1String("GET /notes"))
            co_return test::FakeTransport::answer(200, failCurrent ? Json::array() : Json::array({currentNote}));
        if (key == QLatin1String("GET /notes/n1") && failCurrent)
            co_return test::FakeTransport::answer(500, Json{{"error", "down"}});
        if (key == QLatin1String("GET /notes/n1"))
            co_return test::FakeTransport::answer(200, currentNote);
        // Matches a restore of any entity and version, and the success reply is restoredNote
        // whatever the path says.
        if (key.startsWith(QLatin1String("POST ")) && key.endsWith(QLatin1String("/restore"))) {
            if (holdRestore)
                co_await held.wait();
            // Read after the wait, so the value that counts is the one set when held resolves, not
            // the one at the time of sending.
            if (failRestore)
                co_return test::FakeTransport::answer(500, Json{{"error", "boom"}});
            co_return test::FakeTransport::answer(200, restoredNote);
        }
        if (const auto found = answers.find(key); found != answers.end())
            co_return test::FakeTransport::answer(200, found->second);
        co_return test::FakeTransport::answer(404, Json{{"error", "not found"}});
    }

    // Runs ten rounds because one step tends to queue the next: a reply resumes a coroutine, which
    // changes a provider, which rebuilds widgets. It does not sleep or wait for a condition.
    void settle() {
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            // No event loop is running here, and processEvents() alone does not carry out
            // deleteLater() in that case. Without this line, closed sheets and dialogs would still
            // turn up in findChild().
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            container.flush();
        }
    }
    std::optional<Toast> toast() { return container.read(toastProvider); }
    // The tests rely on the order: front() is the history sheet and back() is the preview opened
    // over it.
    QList<Overlay*> open() { return OverlayHost::of(&window)->openOverlays(); }
    // Searches the window's whole widget tree and gives nullptr when there is no match.
    template <class W> W* find() { return window.findChild<W*>(); }

    test::NoteRepositoryRig repo;
    test::TaskRepositoryRig taskRepo;
    // Fixed at noon UTC on 9 March 2026, so relative ages such as "5m ago" do not depend on when
    // the test runs.
    ManualClock clock{DateTime::utc(2026, 3, 9, 12)};
    ProviderContainer container;
    QWidget window;
    Subscription toasts;
    QStringList sent;
    std::map<QString, Json> answers;
    // The title "Plan" equals the default version title in PreviewRig, so a test gets a changed
    // title by passing another one.
    Json currentNote = test::noteJson(QStringLiteral("n1"), QStringLiteral("Plan"), 4);
    Json restoredNote = test::noteJson(QStringLiteral("n1"), QStringLiteral("Plan (old)"), 5);
    bool failRestore = false;
    bool failCurrent = false;
    bool holdRestore = false;
    // Suspends a restore while holdRestore is set, until the test calls resolve().
    test::PendingResult<void> held;
};

struct Opened {
    // Empty while the history sheet is open, then the value it closed with. Shared with the
    // waiting coroutine, so that one may still write after a test has discarded its Opened.
    std::shared_ptr<std::optional<bool>> result = std::make_shared<std::optional<bool>>();
};

// Takes out by value so the coroutine frame co-owns the result. The container and window are
// references to the caller's objects and must outlive the call that opens the sheet.
QCoro::Task<> awaitHistory(ProviderContainer& container, QWidget* window, std::shared_ptr<std::optional<bool>> out) {
    auto opening = openVersionHistorySheet(container, window, VersionEntityType::note, QStringLiteral("n1"));
    *out = co_await opening;
}

Opened openHistory(VersionRig& rig) {
    Opened opened;
    // Detached because the awaited result arrives when the sheet closes; waiting for it here would
    // block the test from ever closing it.
    detach(awaitHistory(rig.container, &rig.window, opened.result), QStringLiteral("test"));
    rig.settle();
    return opened;
}

// Covers the failed and the empty list in one sheet: the missing route gives 404, then an empty
// array is put in its place before the retry.
TEST(VersionHistorySheetView, ShowsEachStateOfTheList) {
    VersionRig rig;
    // No list answered: the failure, and "Try again" asks again.
    Opened opened = openHistory(rig);
    auto* failed = rig.find<EmptyState>();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->content().title, QStringLiteral("Failed to load version history"));
    EXPECT_EQ(failed->content().subtitle, QStringLiteral("Check your connection and try again."));
    rig.answers["GET /notes/n1/versions"] = Json::array();
    // Taken as a baseline after the first load, so the check below counts what the click adds,
    // however many requests opening needed.
    const qsizetype asked = rig.sent.count(QStringLiteral("GET /notes/n1/versions"));
    QTest::mouseClick(failed->action(), Qt::LeftButton);
    rig.settle();
    EXPECT_EQ(rig.sent.count(QStringLiteral("GET /notes/n1/versions")), asked + 1);
    auto* empty = rig.find<EmptyState>();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->content().title, QStringLiteral("No previous versions"));
    EXPECT_EQ(empty->content().subtitle, QStringLiteral("History is saved automatically when edits are made."));
    rig.open().front()->dismiss();
    rig.settle();
    // The first star reaches through the shared pointer and the second through the optional, so
    // has_value() must be asserted before the value is read. Dismissing without a restore yields
    // false.
    ASSERT_TRUE(opened.result->has_value());
    EXPECT_FALSE(**opened.result);
}

TEST(VersionHistorySheetView, RowsFormATimelineWithTheirLabels) {
    VersionRig rig;
    // Ages are subtracted from the rig's clock. Two hours is 2 * 3600 * 1000000 = 7,200,000,000
    // microseconds, too much for a 32-bit int, hence the LL suffix.
    const DateTime now = rig.clock.nowUtc();
    rig.answers["GET /notes/n1/versions"] = Json::array({
        versionJson("v3", 3, "Plan", "user", now.addMicroseconds(-5LL * 60 * 1000000)),
        versionJson("v2", 2, "", "ai", now.addMicroseconds(-2LL * 3600 * 1000000)),
        versionJson("v1", 1, "First", "AI", now.addMicroseconds(-3LL * 86400 * 1000000)),
    });
    openHistory(rig);
    auto* sheet = rig.find<VersionHistorySheet>();
    ASSERT_TRUE(sheet);
    const QList<VersionHistoryRow*> rows = sheet->rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0]->isFirst());
    EXPECT_FALSE(rows[0]->isLast());
    EXPECT_TRUE(rows[2]->isLast());
    // The label repeats change_source as received, so "ai" and "AI" stay different, and an empty
    // title is read out as "Untitled".
    EXPECT_EQ(rows[0]->accessibleName(), QStringLiteral("Version 3: Plan, 5m ago, edited by user. Tap to preview."));
    EXPECT_EQ(rows[1]->accessibleName(), QStringLiteral("Version 2: Untitled, 2h ago, edited by ai. Tap to preview."));
    EXPECT_EQ(rows[2]->accessibleName(), QStringLiteral("Version 1: First, 3d ago, edited by AI. Tap to preview."));
    EXPECT_GE(rows[0]->height(), 64);
    rig.open().front()->dismiss();
    rig.settle();
}

// The match is case-sensitive: "ai" gives the AI badge, while "AI" falls to "System" along with
// unknown and empty sources.
TEST(VersionHistorySheetView, ChangeSourceBadgesCompareExactly) {
    QWidget context;
    struct Case {
        const char* source;
        const char* text;
    };
    for (const Case& c :
         {Case{"ai", "AI"}, Case{"user", "User"}, Case{"AI", "System"}, Case{"import", "System"}, Case{"", "System"}})
        EXPECT_EQ(changeSourceBadge(QString::fromLatin1(c.source), &context).text, QString::fromLatin1(c.text))
            << c.source;
}

// With a single version the first and last flags must both hold on the same row; the three-row
// test cannot show that.
TEST(VersionHistorySheetView, TheOnlyRowIsTheNewestAndTheOldest) {
    VersionRig rig;
    rig.answers["GET /notes/n1/versions"] = Json::array({versionJson("v1", 1, "Only", "user", rig.clock.nowUtc())});
    openHistory(rig);
    const QList<VersionHistoryRow*> rows = rig.find<VersionHistorySheet>()->rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0]->isFirst());
    EXPECT_TRUE(rows[0]->isLast());
    rig.open().front()->dismiss();
    rig.settle();
}

// Opens the history of n1 with one version and its preview.
struct PreviewRig : VersionRig {
    // Replies and failCurrent are set before openHistory(), since the requests go out while the
    // sheets open. List entry and detail share the id v1, so the click on the row finds its detail
    // route. A missing versionContent becomes JSON null, not an empty string.
    explicit PreviewRig(std::optional<QString> versionContent, const char* versionTitle = "Plan",
                        bool currentFails = false) {
        failCurrent = currentFails;
        Json detail = versionJson("v1", 1, versionTitle, "user", clock.nowUtc());
        detail["content_delta"] = versionContent ? Json(versionContent->toStdString()) : Json(nullptr);
        answers["GET /notes/n1/versions"] = Json::array({versionJson("v1", 1, versionTitle, "user", clock.nowUtc())});
        answers["GET /notes/n1/versions/v1"] = detail;
        opened = openHistory(*this);
        QTest::mouseClick(find<VersionHistorySheet>()->rows().front(), Qt::LeftButton);
        settle();
        // Null if the preview did not open, which is why tests assert it before use.
        sheet = find<VersionPreviewSheet>();
    }
    // Asks for the restore directly instead of clicking the bar's button, then returns the dialog,
    // or nullptr if none appeared. The restore request is not sent until a choice is made on it.
    ChoiceDialog* confirm() {
        sheet->confirmRestore();
        settle();
        return window.findChild<ChoiceDialog*>();
    }
    Opened opened;
    // A plain pointer that is not cleared when the preview closes, so use it only while that sheet
    // is open.
    VersionPreviewSheet* sheet = nullptr;
};

TEST(VersionPreviewSheetView, MarksTheChangedTitleAndBlocksAgainstTheCurrentNote) {
    PreviewRig rig(documentText({QStringLiteral("A"), QStringLiteral("B")}), "Plan v1");
    ASSERT_TRUE(rig.sheet);
    ASSERT_EQ(rig.open().size(), 2);
    // The current note has no document: both blocks are the version's own.
    auto* diff = rig.sheet->findChild<VersionDiffView*>();
    ASSERT_TRUE(diff);
    auto* title = rig.sheet->findChild<QWidget*>(QStringLiteral("versionTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->accessibleName(), QStringLiteral("Plan v1"));
    // The diff view takes the place of the plain editor; the two are not shown together.
    EXPECT_FALSE(rig.sheet->findChild<UnifiedEditor*>());
    rig.open().back()->dismiss();
    rig.settle();
    // Back on the history, unchanged.
    ASSERT_EQ(rig.open().size(), 1);
    rig.open().front()->dismiss();
    rig.settle();
}

// The open note screen holds the note as it was when the screen opened; the edits saved since are what the version
// is compared with.
TEST(VersionPreviewSheetView, ComparesWithTheNoteAsSavedSinceTheScreenOpened) {
    VersionRig rig;
    rig.currentNote["content_delta"] = documentText({QStringLiteral("A"), QStringLiteral("B")}).toStdString();
    // Loads the note with paragraphs A and B into the provider and keeps it listened to, as an
    // open screen would. The change to currentNote below then leaves this loaded state out of
    // date.
    Subscription screen = rig.container.listen(noteDetailFullProvider(QStringLiteral("n1")), [](const auto&) {});
    rig.settle();
    ASSERT_TRUE(rig.container.read(noteDetailFullProvider(QStringLiteral("n1"))).hasValue());
    // Saved from the editor since: the second paragraph changed, a third was added.
    rig.currentNote["content_delta"] =
        documentText({QStringLiteral("A"), QStringLiteral("B changed"), QStringLiteral("C")}).toStdString();

    Json detail = versionJson("v1", 1, "Plan", "user", rig.clock.nowUtc());
    detail["content_delta"] = documentText({QStringLiteral("A"), QStringLiteral("B")}).toStdString();
    rig.answers["GET /notes/n1/versions"] = Json::array({versionJson("v1", 1, "Plan", "user", rig.clock.nowUtc())});
    rig.answers["GET /notes/n1/versions/v1"] = detail;
    openHistory(rig);
    QTest::mouseClick(rig.find<VersionHistorySheet>()->rows().front(), Qt::LeftButton);
    rig.settle();
    auto* diff = rig.find<VersionPreviewSheet>()->findChild<VersionDiffView*>();
    ASSERT_TRUE(diff);
    // Version A, B against saved A, "B changed", C: A is unchanged, B is modified, and C, which
    // the version lacks, is listed as removed. A comparison with the note the screen still holds
    // would give two unchanged blocks instead.
    EXPECT_EQ(diff->diff().statuses, (QList<BlockDiffStatus>{BlockDiffStatus::unchanged, BlockDiffStatus::modified,
                                                             BlockDiffStatus::removed}));
    // open() returns its own list, so dismissing overlays inside the loop does not disturb the
    // iteration.
    for (Overlay* o : rig.open())
        o->dismiss();
    rig.settle();
}

TEST(VersionPreviewSheetView, ShowsTheVersionAloneWhenTheCurrentNoteCannotBeFetched) {
    // Neither the server nor the cache has the current note: the version as a read-only document, no marks.
    PreviewRig rig(documentText({QStringLiteral("Only the version")}), "Plan", true);
    ASSERT_TRUE(rig.sheet);
    EXPECT_FALSE(rig.sheet->findChild<VersionDiffView*>());
    auto* editor = rig.sheet->findChild<UnifiedEditor*>();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->settings().readOnly);
    ASSERT_TRUE(rig.sheet->controller());
    // Trimmed so that line breaks around the paragraph do not matter to the comparison.
    EXPECT_EQ(rig.sheet->controller()->toPlainText().trimmed(), QStringLiteral("Only the version"));
    for (Overlay* o : rig.open())
        o->dismiss();
    rig.settle();
}

TEST(VersionPreviewSheetView, AVersionWithoutContentSaysSo) {
    // Empty title, null content and no current note together: the title widget is left out and the
    // no-content widget appears. A task version with an empty title is expected to show "Untitled"
    // instead.
    PreviewRig rig(std::nullopt, "", true);
    ASSERT_TRUE(rig.sheet);
    EXPECT_FALSE(rig.sheet->findChild<QWidget*>(QStringLiteral("versionTitle")));
    EXPECT_TRUE(rig.sheet->findChild<QWidget*>(QStringLiteral("versionNoContent")));
    for (Overlay* o : rig.open())
        o->dismiss();
    rig.settle();
}

// Neither content is a JSON document. The second, 500,001 characters long, must still report its
// size, so the size check has to win over the parse failure.
TEST(VersionPreviewSheetView, ContentThatCannotBeShownGivesItsErrorWithRetry) {
    struct Case {
        QString content;
        const char* title;
    };
    for (const Case& c : {Case{QStringLiteral("plain words"), "Content could not be loaded"},
                          Case{QString(500001, QLatin1Char('x')), "Version content too large to preview"}}) {
        PreviewRig rig(c.content);
        ASSERT_TRUE(rig.sheet);
        auto* error = rig.sheet->findChild<EmptyState*>();
        ASSERT_TRUE(error) << c.title;
        EXPECT_EQ(error->content().title, QString::fromLatin1(c.title));
        EXPECT_EQ(error->content().subtitle, QStringLiteral("Tap below to try again."));
        // The restore bar stays.
        EXPECT_TRUE(rig.sheet->restoreBar()->isVisible());
        rig.open().back()->dismiss();
        rig.open().front()->dismiss();
        rig.settle();
    }
}

TEST(VersionPreviewSheetView, AFailedDetailShowsFailedToLoadVersion) {
    VersionRig rig;
    // The list names v9 but no detail route is set for it, so the click ends in the handler's
    // final 404.
    rig.answers["GET /notes/n1/versions"] = Json::array({versionJson("v9", 9, "Gone", "user", rig.clock.nowUtc())});
    openHistory(rig);
    QTest::mouseClick(rig.find<VersionHistorySheet>()->rows().front(), Qt::LeftButton);
    rig.settle();
    auto* error = rig.find<VersionPreviewSheet>()->findChild<EmptyState*>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->content().title, QStringLiteral("Failed to load version"));
    for (Overlay* o : rig.open())
        o->dismiss();
    rig.settle();
}

// Opens the preview directly, without a history sheet below it. The version passed in has just the
// list fields; priority, dates and description come from the detail reply.
TEST(VersionPreviewSheetView, ATaskVersionShowsItsFieldsAndDescription) {
    VersionRig rig;
    Json detail = versionJson("v1", 1, "", "user", rig.clock.nowUtc());
    detail["description_delta"] = documentText({QStringLiteral("Steps")}).toStdString();
    detail["priority"] = "high";
    detail["due_date"] = "2026-03-07T15:00:00Z";
    // Midnight UTC is expected to read Mar 10. Shifted into a zone west of UTC it would become Mar
    // 9 and fail the check below.
    detail["deadline"] = "2026-03-10T00:00:00Z";
    rig.answers["GET /tasks/t1/versions/v1"] = detail;
    const EntityVersion version = EntityVersion::fromJson(versionJson("v1", 1, "", "user", rig.clock.nowUtc()));
    openVersionPreview(rig.container, &rig.window, VersionEntityType::task, QStringLiteral("t1"), version, nullptr);
    rig.settle();
    auto* sheet = rig.find<VersionPreviewSheet>();
    ASSERT_TRUE(sheet);
    auto* title = sheet->findChild<QWidget*>(QStringLiteral("versionTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->accessibleName(), QStringLiteral("Untitled"));
    QStringList rows;
    // Rebuilds each row's text from the accessible names of its parts, for example "Due date" and
    // "Mar 7, 2026". The priority chip is skipped here and checked separately through its
    // priority() value.
    for (QWidget* row : sheet->findChildren<QWidget*>(QStringLiteral("versionFieldRow"))) {
        QStringList texts;
        for (QWidget* part : row->findChildren<QWidget*>())
            if (!part->accessibleName().isEmpty() && !qobject_cast<PriorityChip*>(part))
                texts << part->accessibleName();
        rows << texts.join(QLatin1Char(' '));
    }
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Priority High"), QStringLiteral("Due date Mar 7, 2026"),
                                 QStringLiteral("Deadline Mar 10, 2026")}));
    auto* dot = sheet->findChild<PriorityChip*>();
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->priority(), TaskPriority::high);
    // Not in a loaded active list: the description as a compact read-only document.
    EXPECT_TRUE(sheet->findChild<QWidget*>(QStringLiteral("versionDescriptionCaption")));
    auto* editor = sheet->findChild<UnifiedEditor*>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->settings().mode, EditorMode::compact);
    for (Overlay* o : rig.open())
        o->dismiss();
    rig.settle();
}

TEST(VersionPreviewSheetView, ConfirmedRestoreClosesBothSheetsWithTrue) {
    PreviewRig rig(documentText({QStringLiteral("A")}));
    ChoiceDialog* dialog = rig.confirm();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title(), QStringLiteral("Restore version?"));
    EXPECT_EQ(dialog->labels(), (QStringList{QStringLiteral("Cancel"), QStringLiteral("Restore")}));
    // Choices are made by id, "restore", and not by the label "Restore" checked above.
    dialog->choose(QStringLiteral("restore"));
    rig.settle();
    EXPECT_EQ(rig.sent.count(QStringLiteral("POST /notes/n1/versions/v1/restore")), 1);
    // One confirmation closes the preview and the history under it, and the true result reaches
    // whoever awaited the history.
    EXPECT_TRUE(rig.open().isEmpty());
    ASSERT_TRUE(rig.opened.result->has_value());
    EXPECT_TRUE(**rig.opened.result);
    ASSERT_TRUE(rig.toast());
    EXPECT_EQ(rig.toast()->message(), QStringLiteral("Version restored"));
}

TEST(VersionPreviewSheetView, CancelSendsNothing) {
    PreviewRig rig(documentText({QStringLiteral("A")}));
    rig.confirm()->choose(QStringLiteral("cancel"));
    rig.settle();
    EXPECT_EQ(rig.sent.count(QStringLiteral("POST /notes/n1/versions/v1/restore")), 0);
    // Cancelling closes just the dialog: the history and the preview are both still open.
    EXPECT_EQ(rig.open().size(), 2);
    for (Overlay* o : rig.open())
        o->dismiss();
    rig.settle();
}

TEST(VersionPreviewSheetView, AFailedRestoreKeepsBothSheetsAndRetrySendsAgainWithoutAsking) {
    PreviewRig rig(documentText({QStringLiteral("A")}));
    rig.failRestore = true;
    // Keeps the request unanswered so that the restoring state and the button's changed label can
    // be observed before the failure arrives.
    rig.holdRestore = true;
    rig.confirm()->choose(QStringLiteral("restore"));
    rig.settle();
    EXPECT_TRUE(rig.sheet->isRestoring());
    EXPECT_EQ(rig.sheet->restoreBar()->button()->accessibleName(), QStringLiteral("Restoring version"));
    // Lets the handler continue; failRestore is still true at this point, so the reply is 500.
    rig.held.resolve();
    rig.settle();
    EXPECT_FALSE(rig.sheet->isRestoring());
    EXPECT_EQ(rig.open().size(), 2);
    ASSERT_TRUE(rig.toast());
    ASSERT_EQ(rig.toast()->action().kind(), ToastAction::Kind::retry);
    // Both flags are cleared before the retry, so the second request is answered at once with the
    // restored note.
    rig.failRestore = false;
    rig.holdRestore = false;
    // The first pair of brackets fetches the stored function and the second runs it, standing in
    // for a tap on the toast's retry action.
    rig.toast()->action().callback()();
    rig.settle();
    EXPECT_FALSE(rig.window.findChild<ChoiceDialog*>());
    // One failed request plus one retry. With no dialog found above, the earlier confirmation also
    // covers the second attempt.
    EXPECT_EQ(rig.sent.count(QStringLiteral("POST /notes/n1/versions/v1/restore")), 2);
    EXPECT_TRUE(rig.open().isEmpty());
    EXPECT_TRUE(**rig.opened.result);
}

} // namespace
