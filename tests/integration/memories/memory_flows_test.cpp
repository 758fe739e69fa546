// Looking Back through the client's repository against a live stand-in server: the answers its strict readers
// take, the history's pages, hidden dates and dismissed items, and ids it does not control.
#include "core/json/json.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/network/network_transport.h"
#include "data/repositories/memory_repository.h"
#include "support/korvella_server_fixture.h"
#include "support/live_client.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <set>

namespace korvella {
namespace {

// GoogleTest builds a new fixture object for each test, so each one has a newly registered account
// and exact counts, such as the 45 seeded memories, hold. Calls through `memories` are what is
// tested; `hook` and `noteAYearAgo` go to the server directly to set the scene.
class MemoryFlows : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs with an empty
    // token or a null repository.
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        account = server.registerUser();
        ASSERT_FALSE(account.accessToken.isEmpty());
        client = test::liveClientFor(server, account.accessToken, transport);
        memories = std::make_shared<MemoryRepository>(client);
    }

    // Takes the body by value because it adds the account's id to it. The account is named by that
    // member and no token is passed. Callers check the returned status.
    int hook(const QString& path, Json body) {
        body["user_id"] = account.id.toStdString();
        return server.request("POST", path, QByteArray::fromStdString(body.dump())).status;
    }
    // A note written a year ago today (UTC), so today has its memory.
    void noteAYearAgo(const char* id, const char* title) {
        const Json note{{"id", id}, {"title", title}, {"content", "Words"}};
        ASSERT_EQ(
            server
                .request("POST", QStringLiteral("/notes"), QByteArray::fromStdString(note.dump()), account.accessToken)
                .status,
            201);
        // The note is created first and then moved back in time by its id. The date is sent as ISO
        // text in UTC.
        const QDateTime then = QDateTime::currentDateTimeUtc().addYears(-1);
        ASSERT_EQ(
            hook(QStringLiteral("/__test/memories/backdate"),
                 Json{{"entity_type", "note"}, {"entity_id", id}, {"at", then.toString(Qt::ISODate).toStdString()}}),
            200);
    }

    // Members are destroyed in reverse order, so the repository, client and transport go before
    // the server they talk to.
    testing::KorvellaServerFixture server{QStringLiteral(KORVELLA_SERVER_BIN)};
    testing::KorvellaServerFixture::Account account;
    std::shared_ptr<NetworkTransport> transport = std::make_shared<NetworkTransport>();
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<MemoryRepository> memories;
};

TEST_F(MemoryFlows, TodaysMemoryReadsAndKeepsItsFeedback) {
    EXPECT_FALSE(runSync(memories->getToday()).memory()) << "nothing to remember yet";
    noteAYearAgo("n1", "Trip");
    const std::optional<Memory> memory = runSync(memories->getToday()).memory();
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->tier(), MemoryTier::onThisDay);
    EXPECT_EQ(memory->yearsAgo(), 1);
    EXPECT_EQ(memory->hero().entityId(), QStringLiteral("n1"));
    runSync(memories->markSeen(memory->id()));

    // The answer of the write is checked first, then today's memory is read again, which shows
    // that the feedback was stored and not just echoed.
    const Memory rated = runSync(
        memories->setFeedback(memory->id(), MemoryFeedbackValue::negative, MemoryFeedbackReason::notMeaningful));
    EXPECT_EQ(rated.feedback(),
              MemoryFeedback({.value = MemoryFeedbackValue::negative, .reason = MemoryFeedbackReason::notMeaningful}));
    EXPECT_EQ(runSync(memories->getToday()).memory()->feedback(), rated.feedback());
    EXPECT_FALSE(runSync(memories->clearFeedback(memory->id())).feedback());
}

TEST_F(MemoryFlows, AHiddenDateAndADismissedItemAreUndone) {
    noteAYearAgo("n1", "Trip");
    const Memory memory = *runSync(memories->getToday()).memory();
    runSync(memories->hideDate(memory.localDate()));
    EXPECT_FALSE(runSync(memories->getToday()).memory());
    const QList<HiddenDate> hidden = runSync(memories->getHiddenDates());
    ASSERT_EQ(hidden.size(), 1);
    // A hidden date has a month and a day but no year, while `unhideDate` is given a full date, so
    // 2000 fills the gap. 7 March becomes "2000-03-07"; as 2000 is a leap year, 29 February gives
    // a real date too.
    const QString key = QStringLiteral("2000-%1-%2")
                            .arg(hidden.front().month(), 2, 10, QLatin1Char('0'))
                            .arg(hidden.front().day(), 2, 10, QLatin1Char('0'));
    runSync(memories->unhideDate(key));
    ASSERT_TRUE(runSync(memories->getToday()).memory());

    // The memory is read again for its id instead of reusing the one from before its date was
    // hidden.
    runSync(memories->dismiss(runSync(memories->getToday()).memory()->id()));
    EXPECT_FALSE(runSync(memories->getToday()).memory());
    const QList<SuppressedItem> suppressed = runSync(memories->getSuppressions());
    ASSERT_EQ(suppressed.size(), 1);
    EXPECT_EQ(suppressed.front().title(), QStringLiteral("Trip"));
    // The item is restored by the entity's type and id, here the note's, and not by the id of the
    // dismissed memory.
    runSync(memories->restoreSuppressedItem(suppressed.front().entityType(), suppressed.front().entityId()));
    EXPECT_TRUE(runSync(memories->getToday()).memory());
}

TEST_F(MemoryFlows, FortyFiveMemoriesComeAsTwentyTwentyAndFive) {
    ASSERT_EQ(hook(QStringLiteral("/__test/memories/seed"), Json{{"count", 45}}), 201);
    std::vector<qsizetype> sizes;
    std::set<QString> ids;
    std::optional<QString> cursor;
    // The first round has no cursor and so asks for the first page. The limit of ten pages ends
    // the loop if the server keeps handing out cursors.
    do {
        const MemoryHistoryResponse page = runSync(memories->getHistory(cursor));
        sizes.push_back(page.memories().size());
        for (const Memory& memory : page.memories())
            EXPECT_TRUE(ids.insert(memory.id()).second);
        cursor = page.nextCursor();
    } while (cursor && sizes.size() < 10);
    EXPECT_EQ(sizes, (std::vector<qsizetype>{20, 20, 5}));

    // Which memory goes does not matter. One single delete leaves 44 of the 45, the number
    // `clearAll` must report.
    const QString first = *ids.begin();
    runSync(memories->deleteMemory(first));
    EXPECT_EQ(runSync(memories->clearAll()), 44);
    EXPECT_TRUE(runSync(memories->getHistory(std::nullopt)).memories().isEmpty());
}

TEST_F(MemoryFlows, IdsOfEveryShapeStayInsideTheirSegment) {
    ASSERT_EQ(hook(QStringLiteral("/__test/memories/seed"), Json{{"count", 2}}), 201);
    // Put into a path unescaped, these would change it: dot segments climb out, "?" starts a query
    // and "#" a fragment, and "%2e%2e" is a pair of dots already escaped. A refusal must come as
    // an ApiError of 400 or 404.
    for (const char* id : {"../memories", "x/../../users/me", "a?b", "a#b", "%2e%2e"}) {
        try {
            runSync(memories->deleteMemory(QString::fromLatin1(id)));
            ADD_FAILURE() << id << " reached a memory";
        } catch (const ApiError& error) {
            EXPECT_TRUE(error.statusCode() == 400 || error.statusCode() == 404) << id;
        }
    }
    EXPECT_EQ(runSync(memories->getHistory(std::nullopt)).memories().size(), 2) << "nothing was removed";
}

} // namespace
} // namespace korvella
