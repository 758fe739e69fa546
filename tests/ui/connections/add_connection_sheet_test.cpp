/*
 * Drives the sheet that links one item, person p1, to another found by search. The fixture
 * replaces the search, its timers and the link repository in a provider container, so a test
 * decides when a typing pause ends and when and how each request is answered. The usual path is to
 * open the sheet, answer the opening search, tap a row, then resolve or fail the recorded link
 * request and look at the sheet, its overlay and the toast. Event processing after each step lets
 * the waiting code carry on before the checks.
 */
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "features/connections/add_connection_sheet.h"
#include "features/connections/link_providers.h"
#include "features/mentions/mention_controller.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/search/search_field.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/text_controller.h"
#include "support/fake_mention_search.h"
#include "support/log_capture.h"
#include "support/manual_timers.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace korvella {
namespace {

// Link creation whose answers the test gives by hand.
class SheetLinkRepository final : public LinkRepository {
public:
    SheetLinkRepository()
        : LinkRepository(nullptr) {}

    // The request is recorded before the wait, so requests and answers share their indexes. The
    // pending result is held by both the list and this coroutine, so clearing answers does not
    // destroy one that is still awaited.
    QCoro::Task<EntityLink> createLink(CreateLinkRequest request, std::shared_ptr<CancelToken>) override {
        requests.append(request);
        auto pending = std::make_shared<test::PendingResult<EntityLink>>();
        answers.append(pending);
        co_return co_await pending->wait();
    }

    // The link repeats the types and ids of the recorded request, so the answer fits whatever row
    // was tapped. The request at this index must already have been made.
    void succeed(qsizetype index = 0) {
        const CreateLinkRequest& r = requests.at(index);
        answers.at(index)->resolve(EntityLink({.id = QStringLiteral("link-1"),
                                               .sourceType = r.sourceType(),
                                               .sourceId = r.sourceId(),
                                               .targetType = r.targetType(),
                                               .targetId = r.targetId(),
                                               .createdAt = DateTime::utc(2026, 3, 9, 12)}));
    }

    QList<CreateLinkRequest> requests;
    QList<std::shared_ptr<test::PendingResult<EntityLink>>> answers;
};

// The sheet for person p1 over a shown window, the search and link creation answered by hand.
class AddConnectionSheetTest : public ::testing::Test {
protected:
    AddConnectionSheetTest() {
        Theme::install(&window, Theme::light());
        setProviderScope(&window, container);
        window.resize(600, 800);
        window.show();
    }

    // Tests that loop open several sheets in one window, and an earlier one may still be among its
    // children, so the last one found is taken. The QPointer turns null when that sheet is
    // deleted.
    AddConnectionSheet* open() {
        openAddConnectionSheet(&window, {QStringLiteral("person"), QStringLiteral("p1")});
        QApplication::processEvents();
        const auto sheets = window.findChildren<AddConnectionSheet*>();
        sheet = sheets.isEmpty() ? nullptr : sheets.last();
        return sheet;
    }

    void answerSearch(qsizetype index, const QList<SearchResult>& hits) {
        search->calls.at(index).answer->resolve(hits);
        QApplication::processEvents();
    }

    // The opening search answered with a note and a project.
    void openWithResults() {
        // A failed ASSERT leaves only this helper, not the test that called it. It also needs a
        // void function, which is why nothing is returned.
        ASSERT_TRUE(open());
        answerSearch(0, {test::mentionHit("n1", "note", "Trip plan"), test::mentionHit("pr1", "project", "Garden")});
        ASSERT_EQ(sheet->resultRows().size(), 2);
    }

    // keyClicks sends one key event per character, so "gar" reaches the field as three edits, as
    // real typing would.
    void typeText(const QString& text) {
        QTest::keyClicks(sheet->searchField()->input(), text);
        QApplication::processEvents();
    }

    void tapRow(qsizetype index) {
        QTest::mouseClick(sheet->resultRows().at(index), Qt::LeftButton);
        QApplication::processEvents();
    }

    std::optional<Toast> toast() { return container.read(toastProvider); }

    std::shared_ptr<test::FakeMentionSearch> search = std::make_shared<test::FakeMentionSearch>();
    std::shared_ptr<SheetLinkRepository> links = std::make_shared<SheetLinkRepository>();
    // Declared before the container, which is given a raw pointer to the timers, so they are
    // destroyed after it. The window comes after the container for the same reason: its sheets
    // must go first.
    ManualTimers timers;
    ProviderContainer container{
        {mentionSearchProvider.overrideWithValue(std::static_pointer_cast<MentionSearchService>(search)),
         mentionTimersProvider.overrideWithValue(&timers),
         linkRepositoryProvider.overrideWithValue(std::static_pointer_cast<LinkRepository>(links))}};
    QWidget window;
    QPointer<AddConnectionSheet> sheet;
};

TEST_F(AddConnectionSheetTest, OpensWithTheEmptySearchAndNeverListsTheItemItself) {
    ASSERT_TRUE(open());
    ASSERT_EQ(search->calls.size(), 1);
    EXPECT_EQ(search->calls[0].query, QString());
    EXPECT_TRUE(sheet->showsSpinner());
    EXPECT_TRUE(sheet->searchField()->input()->hasFocus());

    // The server lists the person itself; an organization with the same id is another item.
    answerSearch(0, {test::mentionHit("p1", "person", "Ada"), test::mentionHit("n1", "note", "Trip plan"),
                     test::mentionHit("p1", "organization", "Ada & Co")});
    EXPECT_FALSE(sheet->searching());
    EXPECT_FALSE(sheet->showsSpinner());
    QStringList shown;
    // Type and id are both written out because p1 occurs twice among the hits. Only person:p1 is
    // the item itself; a filter on the id alone would also lose organization:p1.
    for (const ConnectionResultRow* row : sheet->resultRows())
        shown << row->result().entityType() + ":" + row->result().id();
    EXPECT_EQ(shown, (QStringList{"note:n1", "organization:p1"}));
}

TEST_F(AddConnectionSheetTest, QuickKeystrokesRunOneSearchAndAnOlderAnswerIsDropped) {
    ASSERT_TRUE(open());
    // The keys come 100 ms apart and each one restarts the wait. After "c" the clock moves 100 ms
    // in the loop and 150 ms below, and only at that total of 250 ms is "abc" sent. The one call
    // counted before that is the opening search.
    for (const QString& key : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        typeText(key);
        timers.advance(100ms);
    }
    EXPECT_EQ(search->calls.size(), 1) << "nothing sent while typing";
    timers.advance(150ms);
    ASSERT_EQ(search->calls.size(), 2);
    EXPECT_EQ(search->calls[1].query, QStringLiteral("abc"));
    EXPECT_TRUE(search->calls[0].token->isCancelled()) << "the newer search cancels the older request";

    // The opening search answers late: it changes nothing.
    answerSearch(0, {test::mentionHit("n9", "note", "Stale")});
    // The sheet is still waiting for "abc", so the late answer must neither end the search state
    // nor add a row.
    EXPECT_TRUE(sheet->searching());
    EXPECT_TRUE(sheet->resultRows().isEmpty());

    answerSearch(1, {test::mentionHit("n1", "note", "Abc notes")});
    EXPECT_FALSE(sheet->searching());
    ASSERT_EQ(sheet->resultRows().size(), 1);
    EXPECT_EQ(sheet->resultRows()[0]->result().name(), QStringLiteral("Abc notes"));
}

TEST_F(AddConnectionSheetTest, AFailedSearchShowsNoMatchesAndLogs) {
    // Starting with two rows shows that a failure also removes the results of the previous search.
    openWithResults();
    test::ScopedLogCapture log;
    typeText(QStringLiteral("zz"));
    timers.advance(250ms);
    ASSERT_EQ(search->calls.size(), 2);
    search->calls[1].answer->fail(ApiError(QStringLiteral("Server error"), 500));
    QApplication::processEvents();
    EXPECT_FALSE(sheet->searching());
    EXPECT_TRUE(sheet->resultRows().isEmpty());
    EXPECT_TRUE(sheet->showsNoMatches());
    EXPECT_TRUE(log.containsPart(QStringLiteral("[AddConnectionSheet] mention search failed: ")));
    EXPECT_FALSE(toast()) << "a failed search shows no toast";
}

TEST_F(AddConnectionSheetTest, TheChosenRelationTravelsWithTheLink) {
    struct Case {
        int chip;
        std::optional<QString> relation;
    };
    // The first chip means no relation at all, so relationType stays empty while linkType is
    // "related" in all three cases.
    const Case cases[] = {{0, std::nullopt}, {1, QStringLiteral("references")}, {2, QStringLiteral("similar_to")}};
    for (const Case& c : cases) {
        // The fakes live through the whole loop. Clearing their lists lets index 0 mean this
        // pass's search and request again.
        links->requests.clear();
        links->answers.clear();
        search->calls.clear();
        openWithResults();
        QTest::mouseClick(sheet->relationChips().at(c.chip), Qt::LeftButton);
        // Compares each chip with the clicked one, so the test also fails if an earlier choice
        // stays selected beside the new one.
        for (const ConnectionRelationChip* chip : sheet->relationChips())
            EXPECT_EQ(chip->isSelected(), chip == sheet->relationChips().at(c.chip));
        tapRow(1);
        ASSERT_EQ(links->requests.size(), 1);
        const CreateLinkRequest& sent = links->requests[0];
        EXPECT_EQ(sent.sourceType(), QStringLiteral("person"));
        EXPECT_EQ(sent.sourceId(), QStringLiteral("p1"));
        EXPECT_EQ(sent.targetType(), QStringLiteral("project"));
        EXPECT_EQ(sent.targetId(), QStringLiteral("pr1"));
        EXPECT_EQ(sent.linkType(), QStringLiteral("related"));
        EXPECT_EQ(sent.relationType(), c.relation) << "chip " << c.chip;
        // Success closes the sheet, so the next pass starts with a new one and no request left
        // open.
        links->succeed();
        QApplication::processEvents();
    }
}

TEST_F(AddConnectionSheetTest, ASecondTapWhileSavingDoesNothingAndSuccessClosesWithAToast) {
    openWithResults();
    // Looked up now, because success closes the sheet and there may be nothing to look it up from
    // afterwards.
    Overlay* overlay = Overlay::containing(sheet);
    ASSERT_TRUE(overlay);
    tapRow(0);
    EXPECT_TRUE(sheet->connecting());
    // The tap was on row 0, but the other row is locked too: the pending request blocks the whole
    // list.
    EXPECT_FALSE(sheet->resultRows()[1]->isTappable());
    tapRow(1);
    tapRow(0);
    EXPECT_EQ(links->requests.size(), 1);

    links->succeed();
    QApplication::processEvents();
    EXPECT_FALSE(overlay->isOpen());
    ASSERT_TRUE(toast());
    EXPECT_EQ(toast()->message(), QStringLiteral("Connected to Trip plan"));
    EXPECT_EQ(toast()->tone(), ToastTone::success);
}

TEST_F(AddConnectionSheetTest, AWriteQueuedOfflineCountsAsConnected) {
    openWithResults();
    Overlay* overlay = Overlay::containing(sheet);
    tapRow(1);
    // This error carries no status code; its message alone marks a write that was queued to be
    // sent later. The sheet then behaves as after a success.
    links->answers[0]->fail(ApiError(QStringLiteral("OFFLINE_QUEUED")));
    QApplication::processEvents();
    EXPECT_FALSE(overlay->isOpen());
    ASSERT_TRUE(toast());
    EXPECT_EQ(toast()->message(), QStringLiteral("Connected to Garden"));
}

TEST_F(AddConnectionSheetTest, AFailedConnectionKeepsTheSheetWithItsSearchAndChoice) {
    openWithResults();
    // The timers are not advanced, so no search for "gar" goes out and both opening rows stay. Row
    // 1 is therefore still Garden.
    typeText(QStringLiteral("gar"));
    QTest::mouseClick(sheet->relationChips().at(2), Qt::LeftButton);
    tapRow(1);
    links->answers[0]->fail(ApiError(QStringLiteral("Server error"), 500));
    QApplication::processEvents();
    // sheet is a QPointer, so this fails if the sheet was deleted after the error.
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(Overlay::containing(sheet)->isOpen());
    EXPECT_FALSE(sheet->connecting());
    EXPECT_TRUE(sheet->resultRows()[1]->isTappable());
    EXPECT_EQ(sheet->text()->text(), QStringLiteral("gar"));
    EXPECT_EQ(sheet->relation(), QStringLiteral("similar_to"));
    ASSERT_TRUE(toast());
    EXPECT_EQ(toast()->message(), QStringLiteral("Couldn't create the connection"));
    EXPECT_EQ(toast()->tone(), ToastTone::error);

    tapRow(1);
    EXPECT_EQ(links->requests.size(), 2) << "another try is possible";
}

TEST_F(AddConnectionSheetTest, ClosingMidConnectShowsNeitherToast) {
    for (const bool succeeds : {true, false}) {
        links->requests.clear();
        links->answers.clear();
        search->calls.clear();
        // The container outlives each pass, so a toast left from the one before would spoil the
        // check at the end.
        container.read(toastProvider.notifier()).dismiss();
        openWithResults();
        tapRow(0);
        Overlay::containing(sheet)->dismiss();
        QApplication::processEvents();
        // The request is answered only after the sheet was dismissed, so the code waiting on it
        // resumes with nobody left to tell.
        if (succeeds)
            links->succeed();
        else
            links->answers[0]->fail(ApiError(QStringLiteral("Server error"), 500));
        QApplication::processEvents();
        EXPECT_FALSE(toast()) << (succeeds ? "after success" : "after failure");
    }
}

TEST_F(AddConnectionSheetTest, ClosingMidSearchCancelsItsRequest) {
    // The opening search is left unanswered, so its request is still running when the sheet
    // closes.
    ASSERT_TRUE(open());
    Overlay::containing(sheet)->dismiss();
    QApplication::processEvents();
    EXPECT_TRUE(search->calls[0].token->isCancelled());
}

} // namespace
} // namespace korvella
