/*
 * Drives the date page over scripted replies and checks its state, header, groups, selection and
 * routes. A test queues its answers on the transport, then calls `open`, which builds the page,
 * shows the window and turns the event loop; results are read only after that. A later reload,
 * such as a retry, needs its own `settle` before anything is checked. Every rig has its own
 * transport, container and window, so nothing carries over between cases.
 */
#include "core/network/api_client.h"
#include "core/state/provider_container.h"
#include "core/time/zone_provider.h"
#include "features/calendar/date_page.h"
#include "features/calendar/date_page_providers.h"
#include "shared/components/selection/multi_select_action_bar.h"
#include "shared/components/selection/selectable_list_item.h"
#include "shared/components/selection/selection_scaffold.h"
#include "support/fake_transport.h"
#include "support/next_turn.h"
#include "support/qt_printers.h"
#include "support/shell_fakes.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

using test::FakeTransport;

// `type` goes into the JSON unchecked, so a test can also send a kind the page has no group for,
// such as "gadget".
Json datePageEntity(const char* type, const char* id, const char* title, const char* at = "2025-03-01T09:05:00Z") {
    return Json{{"entity_type", type}, {"entity_id", id}, {"title", title}, {"created_at", at}};
}

// `total` is passed apart from the entities so that the two can disagree: an empty array with a
// total of 3 must still give the empty state.
Json datePageAnswer(Json entities, int total) {
    return Json{{"date", "2025-03-01"}, {"entities", std::move(entities)}, {"total", total}};
}

// The page over the real repository and a scripted transport.
struct DatePageRig {
    // The list reads `transport`, then `client`, and members are built in declaration order, so
    // both must stay declared above `container`.
    DatePageRig()
        : client(std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport))
        , container({dateRepositoryProvider.overrideWithValue(std::make_shared<DateRepository>(client))}) {}

    // The window owns the page, so the returned pointer is good as long as the rig lives. Answers
    // must be scripted before this call, because the load runs inside it.
    DatePage* open(const QString& segment) {
        auto* page = new DatePage(container, &navigator, segment, window.get());
        window->resize(800, 700);
        page->resize(800, 700);
        window->show();
        settle();
        return page;
    }

    // Work done in one round can post more for the next, so a single round is not enough. The
    // count is fixed: this waits for no particular state.
    void settle() {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            test::nextTurn();
        }
    }

    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<ApiClient> client;
    ProviderContainer container;
    test::RecordingNavigator navigator;
    // Declared last so that it is destroyed first, taking the page with it while the container and
    // navigator the page refers to still exist.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
};

TEST(DatePageView, ASegmentThatIsNotADateSendsNothingAndSaysSo) {
    // In turn: no date at all, month and day without padding, a well-formed day that does not
    // exist (February 2025 has 28), and a valid date with a trailing character.
    for (const char* segment : {"march", "2025-3-1", "2025-02-30", "2025-03-01x"}) {
        DatePageRig rig;
        DatePage* page = rig.open(QString::fromLatin1(segment));
        EXPECT_EQ(page->state(), DatePage::State::notADate) << segment;
        EXPECT_TRUE(rig.transport->sent.isEmpty()) << segment;
        EXPECT_TRUE(page->messageText().contains(QStringLiteral("is not a date"))) << segment;
        EXPECT_EQ(page->header()->title(), QString::fromLatin1(segment)) << "the raw text titles the page";
        EXPECT_EQ(page->header()->weekday(), std::nullopt);
    }
}

TEST(DatePageView, GroupsTheAnswerAndOpensAnEntityRoute) {
    DatePageRig rig;
    rig.transport->script({FakeTransport::answer(
        200,
        datePageAnswer(Json::array({datePageEntity("note", "n1", "Plan"), datePageEntity("area", "a1", "Home"),
                                    datePageEntity("task", "t1", "Buy milk"), datePageEntity("gadget", "g1", "Widget"),
                                    datePageEntity("task_completed", "t2", "Ship")}),
                       5))});
    DatePage* page = rig.open(QStringLiteral("2025-03-01"));
    ASSERT_EQ(page->state(), DatePage::State::loaded);
    ASSERT_EQ(rig.transport->sent.size(), 1);
    EXPECT_TRUE(rig.transport->sent[0].pathPart() == QStringLiteral("/dates/2025-03-01/entities"));
    EXPECT_EQ(page->header()->title(), QStringLiteral("March 1, 2025"));
    EXPECT_EQ(page->header()->weekday(), std::optional<QString>(QStringLiteral("Saturday")));
    QStringList labels;
    for (DateEntityGroupHeader* header : page->groupHeaders())
        labels << header->label() + QLatin1Char(' ') + header->countText();
    // The answer came as note, area, task, gadget, completed task, so this order is the page's
    // own. The unknown kind comes last under its raw name.
    EXPECT_EQ(labels,
              (QStringList{"Tasks Created (1)", "Tasks Completed (1)", "Notes (1)", "Areas (1)", "gadget (1)"}));
    EXPECT_EQ(page->scaffold()->allIds(), (QStringList{"t1"})) << "only created tasks can be selected";
    EXPECT_EQ(page->scaffold()->listKey(), QStringLiteral("date_2025-03-01"));

    // A selectable row sits inside a `SelectableListItem`, so the type of its parent tells the two
    // sorts apart.
    for (DateEntityRow* row : page->rows()) {
        const bool selectable = qobject_cast<SelectableListItem*>(row->parentWidget()) != nullptr;
        EXPECT_EQ(selectable, row->entity().entityType() == QLatin1String("task"))
            << row->entity().entityId().toStdString();
        QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(60, 10));
    }
    // Clicks follow the order of the groups; sorting keeps the routes independent of it. Five
    // clicks leave four routes.
    rig.navigator.went.sort();
    EXPECT_EQ(rig.navigator.went, (QStringList{"push /areas/a1", "push /notes/n1", "push /tasks/t1", "push /tasks/t2"}))
        << "a completed task opens the task; an unknown kind goes nowhere";
}

TEST(DatePageView, EmptyAnswerAndAFailureThatRetries) {
    DatePageRig rig;
    rig.transport->script({FakeTransport::answer(200, datePageAnswer(Json::array(), 3))});
    DatePage* empty = rig.open(QStringLiteral("2025-03-01"));
    EXPECT_EQ(empty->state(), DatePage::State::empty);
    EXPECT_EQ(empty->messageText(), QStringLiteral("Nothing was created on this date."));

    DatePageRig failing;
    // The first body is a bare array where an object is expected, so the load fails despite status
    // 200. The second answer is kept for the retry.
    failing.transport->script(
        {FakeTransport::answer(200, Json::array()),
         FakeTransport::answer(200, datePageAnswer(Json::array({datePageEntity("note", "n1", "Plan")}), 1))});
    DatePage* page = failing.open(QStringLiteral("2025-03-02"));
    ASSERT_EQ(page->state(), DatePage::State::failed);
    EXPECT_EQ(page->messageText(), QStringLiteral("Could not load items for this date. Pull down to retry."));
    page->retry();
    failing.settle();
    EXPECT_EQ(page->state(), DatePage::State::loaded);
    // One request for the first load and one for the retry: the failure itself sent nothing more.
    EXPECT_EQ(failing.transport->sent.size(), 2);
}

} // namespace
} // namespace korvella
