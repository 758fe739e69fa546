/*
 * Runs the offline queue service over a stored text held in memory and a manually set clock, and
 * compares three views of the same events: the listed operations, the stored JSON and the
 * announcements. Services built from one fixture share the text and the write-failure switch, so a
 * second one acts as a restart or as another window. Restoring happens in the service's
 * constructor, so a test puts its JSON in place first, builds the service and then subscribes.
 * What the constructor has to report is held until a listener arrives. Binding and releasing an
 * account changes what is listed while the writes of other accounts stay in the text.
 */
#include "core/storage/offline_queue_service.h"
#include "support/log_capture.h"
#include "support/run_sync.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The stored text in memory; can be told to fail writes.
class MemoryStorage final : public OfflineQueueStorage {
public:
    // Both pointers are shared with the fixture, so a test can still read or replace the text, or
    // make writes fail, after the service has taken ownership of this object.
    explicit MemoryStorage(std::shared_ptr<std::optional<QString>> text, std::shared_ptr<bool> failWrites)
        : m_text(std::move(text))
        , m_failWrites(std::move(failWrites)) {}
    std::optional<QString> read() const override { return *m_text; }
    // A refused write returns before the assignment, so the text stored earlier stays as it was.
    bool write(const QString& text) override {
        if (*m_failWrites) {
            return false;
        }
        *m_text = text;
        return true;
    }
    // Leaves the optional without a value, so read() then gives nullopt, as if nothing had ever
    // been stored.
    bool remove() override {
        m_text->reset();
        return true;
    }

private:
    std::shared_ptr<std::optional<QString>> m_text;
    std::shared_ptr<bool> m_failWrites;
};

class OfflineQueueServiceTest : public ::testing::Test {
protected:
    // Each call gives an independent service over the same text, flag and clock. The new service
    // can know of an earlier one's work through the stored text alone.
    std::unique_ptr<OfflineQueueService> makeService() {
        return std::make_unique<OfflineQueueService>(std::make_unique<MemoryStorage>(stored, failWrites), clock);
    }
    // Gives a null JSON value, whose size is 0, when nothing is stored. Json::parse throws on a
    // text that is not JSON, so call this after the service has replaced or removed such a text.
    Json storedJson() const { return stored->has_value() ? Json::parse(stored->value().toStdString()) : Json(); }

    // Gives the JSON text of one stored operation; callers join several with commas inside
    // brackets. It carries neither retryCount nor userId, so lists built from it also show that
    // entries without these two are restored.
    static QString op(const char* id, const DateTime& createdAt, const char* endpoint = "/tasks") {
        return QString::fromStdString(Json{{"id", id},
                                           {"type", "create_tasks"},
                                           {"endpoint", endpoint},
                                           {"method", "POST"},
                                           {"data", {{"title", "t"}}},
                                           {"createdAt", createdAt.toIso8601().toStdString()}}
                                          .dump());
    }

    // A fixed time makes createdAt and the age at expiry exact to the second.
    ManualClock clock{DateTime::utc(2026, 3, 8, 12)};
    // The pointer is set from the start; the optional behind it is empty, which means that nothing
    // is stored yet.
    std::shared_ptr<std::optional<QString>> stored = std::make_shared<std::optional<QString>>();
    std::shared_ptr<bool> failWrites = std::make_shared<bool>(false);
    // Context object for subscriptions and connections. As a fixture member it outlives the
    // services, which are locals of the test bodies.
    QObject listener;
};

TEST_F(OfflineQueueServiceTest, EnqueueAppendsAtOnceAndStoresAnyBodyWithItsKey) {
    auto service = makeService();
    // The task is held without being run to its end, so the next assertion proves that the
    // operation is listed by the call itself and not once the write completes.
    auto task = service->enqueue(Json::array({3, 1}), QStringLiteral("/tasks/reorder?area=2"), QStringLiteral("k1"),
                                 QStringLiteral("PUT"), QStringLiteral("update_tasks"));
    ASSERT_EQ(service->operations().size(), 1);
    EXPECT_EQ(runSync(std::move(task)), QStringLiteral("k1"));
    const Json entry = storedJson().at(0);
    EXPECT_EQ(entry["id"], "k1");
    EXPECT_EQ(entry["endpoint"], "/tasks/reorder?area=2");
    EXPECT_EQ(entry["data"], Json::array({3, 1}));
    // The time comes from the manual clock, noon UTC, printed with milliseconds and a Z.
    EXPECT_EQ(entry["createdAt"], "2026-03-08T12:00:00.000Z");
    EXPECT_EQ(entry["retryCount"], 0);

    // Without a key the service makes one itself and returns it through the task. The body here is
    // a bare JSON string, to show that a body need not be an object or a list.
    const QString generated = runSync(service->enqueue(Json("plain text"), QStringLiteral("/notes"), std::nullopt,
                                                       QStringLiteral("POST"), QStringLiteral("create_notes")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(generated).hasMatch())
        << generated.toStdString();

    // The second service has just the stored text to go by: both entries must come back in order,
    // and the string body must still be a string.
    auto restarted = makeService();
    ASSERT_EQ(restarted->operations().size(), 2);
    EXPECT_EQ(restarted->operations()[1].data, Json("plain text"));
}

TEST_F(OfflineQueueServiceTest, AWriteThatCannotBeStoredIsNotKept) {
    auto service = makeService();
    *failWrites = true;
    // The failure surfaces when the task is run. The list must be empty afterwards, or the user
    // would see a write as queued that a restart could not restore.
    EXPECT_THROW(runSync(service->enqueue(Json::object(), QStringLiteral("/tasks"), QStringLiteral("k1"),
                                          QStringLiteral("POST"), QStringLiteral("create_tasks"))),
                 OfflineQueueStoreError);
    EXPECT_TRUE(service->operations().isEmpty());
}

TEST_F(OfflineQueueServiceTest, ExpiresAtExactlySevenDaysAndHoldsTheNoticeForTheFirstListener) {
    // The limit is inclusive. Seven days are 604800 seconds: "old" has exactly that age and
    // expires, while "young", at 604799 seconds, stays.
    const DateTime now = clock.nowUtc();
    *stored = QStringLiteral("[") + op("old", now.addSeconds(-7 * 86400)) + QLatin1Char(',') +
              op("young", now.addSeconds(-7 * 86400 + 1)) + QLatin1Char(']');
    auto service = makeService();
    ASSERT_EQ(service->operations().size(), 1);
    EXPECT_EQ(service->operations()[0].id, QStringLiteral("young"));
    EXPECT_EQ(storedJson().size(), 1u) << "the expired operation is no longer stored";

    // The expiry was found during construction, when nobody listened. The held announcement is
    // handed over within the subscribe call, so the list is filled on the very next line.
    QList<FailedOperation> seen;
    service->subscribeFailed(&listener, [&](const FailedOperation& f) { seen.append(f); });
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].operation.id, QStringLiteral("old"));
    EXPECT_EQ(seen[0].reason, QStringLiteral("expired: queued offline for over 7 days"));
    // No request was answered here, so there is no status code to report.
    EXPECT_FALSE(seen[0].statusCode);

    QObject second;
    int late = 0;
    service->subscribeFailed(&second, [&](const FailedOperation&) { ++late; });
    EXPECT_EQ(late, 0) << "a held announcement is delivered once";
}

// One element that cannot be replayed costs only itself: it leaves the stored list, and the user is told of it as of
// any dropped write, once the notice listens; the good ones around it stay, in order.
TEST_F(OfflineQueueServiceTest, AnElementThatCannotBeReplayedIsAnnouncedAndTheOthersStay) {
    // The element owns its text because some cases are built at run time by op(); the other
    // members point at literals.
    struct Case {
        const char* name;
        std::string element;  // between the good operations "a" and "b"
        const char* reason;   // what the announcement says
        const char* id;       // the id the announcement names, as far as it could be read
        const char* endpoint; // the same for the endpoint
    };
    const DateTime now = clock.nowUtc();
    // Builds an operation that is valid except for its endpoint, so the endpoint alone decides the
    // refusal.
    const auto with = [&](const char* endpoint) { return op("x", now, endpoint).toStdString(); };
    const char* unreadable = "unreadable: the stored change is damaged";
    const char* refused = "refused: its address is not a path of the server";
    // The first four cases cannot be read as an operation; what is readable is still announced, so
    // a numeric id gives an empty id but keeps the endpoint "/tasks". The other five parse well
    // but could lead a request away from the server's paths: "//host" names another host when
    // resolved against a base URL, "@host" appended to one turns the server's name into user
    // information, ".." climbs out of the path, and some URL parsers read a backslash as a slash.
    const Case cases[] = {
        {"members missing", R"({"id":"x"})", unreadable, "x", ""},
        {"an id that is no text", R"({"id":1,"type":"t","endpoint":"/tasks","method":"POST","createdAt":"x"})",
         unreadable, "", "/tasks"},
        {"a time that does not parse",
         R"({"id":"x","type":"t","endpoint":"/tasks","method":"POST","createdAt":"yesterday"})", unreadable, "x",
         "/tasks"},
        {"not an object", "5", unreadable, "", ""},
        {"an absolute URL", with("https://elsewhere.example/tasks"), refused, "x", "https://elsewhere.example/tasks"},
        {"another host", with("//elsewhere.example/tasks"), refused, "x", "//elsewhere.example/tasks"},
        {"no leading slash", with("@elsewhere.example/tasks"), refused, "x", "@elsewhere.example/tasks"},
        {"out of the API's paths", with("/tasks/../../admin"), refused, "x", "/tasks/../../admin"},
        {"a backslash", with("/\\elsewhere.example/tasks"), refused, "x", "/\\elsewhere.example/tasks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *stored = QStringLiteral("[") + op("a", now) + QLatin1Char(',') + QString::fromStdString(c.element) +
                  QLatin1Char(',') + op("b", now, "/notes") + QLatin1Char(']');
        // Must be opened before the service is built, since the drop is logged during
        // construction.
        test::ScopedLogCapture log;
        auto service = makeService();
        ASSERT_EQ(service->operations().size(), 2);
        EXPECT_EQ(service->operations()[0].id, QStringLiteral("a"));
        EXPECT_EQ(service->operations()[1].id, QStringLiteral("b"));
        // The constructor has already written the text back, going from three elements to two.
        ASSERT_EQ(storedJson().size(), 2u) << "taken out of the stored list";
        EXPECT_EQ(storedJson()[1]["id"], "b");

        QList<FailedOperation> seen;
        // Counts the notice for a list that is lost as a whole. One bad element must not raise it,
        // so it stays at 0.
        int restoreFailures = 0;
        service->subscribeFailed(&listener, [&](const FailedOperation& f) { seen.append(f); });
        service->subscribeRestoreFailures(&listener, [&](const QueueRestoreFailure&) { ++restoreFailures; });
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen[0].reason, QString::fromUtf8(c.reason));
        EXPECT_EQ(seen[0].operation.id, QString::fromUtf8(c.id));
        EXPECT_EQ(seen[0].operation.endpoint, QString::fromUtf8(c.endpoint));
        EXPECT_FALSE(seen[0].statusCode);
        EXPECT_EQ(restoreFailures, 0);
        EXPECT_TRUE(log.containsPart(QStringLiteral("[Offline] Dropped a stored operation that cannot be replayed: ")));
    }
}

TEST_F(OfflineQueueServiceTest, ATextThatIsNoListIsDiscardedWithTheRestoreNotice) {
    // An object and a number are valid JSON, so parsing without an error is not enough: the root
    // has to be a list.
    for (const char* text : {R"({"not":"a list"})", "not json", "12", ""}) {
        SCOPED_TRACE(text);
        *stored = QString::fromUtf8(text);
        test::ScopedLogCapture log;
        auto service = makeService();
        EXPECT_TRUE(service->operations().isEmpty());
        // The text is removed altogether, not replaced by an empty list.
        EXPECT_FALSE(stored->has_value());
        int notices = 0;
        QObject context;
        // This notice is held in the same way as a failed operation: it was raised in the
        // constructor and reaches a listener that subscribes later.
        service->subscribeRestoreFailures(&context, [&](const QueueRestoreFailure&) { ++notices; });
        EXPECT_EQ(notices, 1);
    }
}

// Another window may store what this one cannot replay (or a text that is no list) while this one runs: its writes
// keep such an element as it is stored and never drop it unannounced; the window that takes it out tells the user,
// once.
TEST_F(OfflineQueueServiceTest, WhatAnotherWindowStoredIsNeverDroppedInSilence) {
    const DateTime now = clock.nowUtc();
    *stored = QStringLiteral("[") + op("a", now) + QLatin1Char(']');
    // The service starts from "a" alone and both listeners are attached before the text changes
    // under it, so anything it announces later is counted at once.
    auto service = makeService();
    QList<FailedOperation> seen;
    int restoreFailures = 0;
    service->subscribeFailed(&listener, [&](const FailedOperation& f) { seen.append(f); });
    service->subscribeRestoreFailures(&listener, [&](const QueueRestoreFailure&) { ++restoreFailures; });

    const QString foreign = op("far", now, "https://elsewhere.example/tasks");
    *stored = QStringLiteral("[") + op("a", now) + QLatin1Char(',') + foreign + QLatin1Char(']');
    // The write is laid over the text as it is now, not over this window's memory: "a" and "far"
    // are stored, and adding "c" gives three entries.
    runSync(service->enqueue(Json::object(), QStringLiteral("/notes"), QStringLiteral("c"), QStringLiteral("POST"),
                             QStringLiteral("create_notes")));
    ASSERT_EQ(storedJson().size(), 3u);
    EXPECT_EQ(storedJson()[1], Json::parse(foreign.toStdString())) << "kept as it was stored";
    ASSERT_EQ(service->operations().size(), 2) << "but never in the list the replay reads";
    EXPECT_EQ(service->operations()[1].id, QStringLiteral("c"));
    // The foreign element is still stored, so nothing has been lost that the user would have to
    // hear of.
    EXPECT_TRUE(seen.isEmpty());

    // A second window reads it first: it takes it out and tells; this one then finds nothing left to tell.
    auto other = makeService();
    QList<FailedOperation> seenThere;
    QObject otherListener;
    other->subscribeFailed(&otherListener, [&](const FailedOperation& f) { seenThere.append(f); });
    ASSERT_EQ(seenThere.size(), 1);
    EXPECT_EQ(seenThere[0].operation.id, QStringLiteral("far"));
    // By now the text holds "a" and "c", both replayable, so this reload has nothing to take out.
    service->reload();
    EXPECT_TRUE(seen.isEmpty());

    // Stored since by another window, and taken out by this one's reload before a replay.
    *stored = QStringLiteral("[") + op("a", now) + QLatin1Char(',') + foreign + QLatin1Char(',') +
              op("c", now, "/notes") + QLatin1Char(']');
    // The reload reads three elements, takes "far" out, writes two back and announces the loss
    // straight away, as a listener is already there.
    service->reload();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].reason, QStringLiteral("refused: its address is not a path of the server"));
    EXPECT_EQ(storedJson().size(), 2u);
    service->reload();
    EXPECT_EQ(seen.size(), 1) << "announced once";

    // A text that is no list at all, replaced by the next write: this window's operations are still stored, and
    // the user hears that what was there is lost.
    *stored = QStringLiteral("not json");
    // With the stored text unusable, the list is rebuilt from this window's memory, "a" and "c",
    // and the new "d" is added at the end.
    runSync(service->enqueue(Json::object(), QStringLiteral("/tags"), QStringLiteral("d"), QStringLiteral("POST"),
                             QStringLiteral("create_tags")));
    EXPECT_EQ(restoreFailures, 1);
    ASSERT_EQ(storedJson().size(), 3u);
    EXPECT_EQ(storedJson()[0]["id"], "a");
    EXPECT_EQ(storedJson()[2]["id"], "d");
}

TEST_F(OfflineQueueServiceTest, KeepsAFailingReplayForThreeRetriesThenDropsAndAnnouncesIt) {
    auto service = makeService();
    runSync(service->enqueue(Json::object(), QStringLiteral("/tasks"), QStringLiteral("k1"), QStringLiteral("POST"),
                             QStringLiteral("create_tasks")));
    QList<FailedOperation> seen;
    service->subscribeFailed(&listener, [&](const FailedOperation& f) { seen.append(f); });
    // recordFailure returns whether the operation stays queued. The first three calls raise
    // retryCount from 0 to 3 and return true; the fourth finds the retries used up, removes the
    // operation, announces it with the given reason and status, and returns false.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(runSync(service->recordFailure(QStringLiteral("k1"), QStringLiteral("server error (500)"), 500)));
    }
    EXPECT_EQ(service->operations()[0].retryCount, 3);
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_FALSE(runSync(service->recordFailure(QStringLiteral("k1"), QStringLiteral("server error (500)"), 500)));
    EXPECT_TRUE(service->operations().isEmpty());
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].reason, QStringLiteral("server error (500)"));
    EXPECT_EQ(seen[0].statusCode, 500);

    // False is also the answer for an id that is not queued, so a false result does not by itself
    // mean that something was announced.
    EXPECT_FALSE(runSync(service->recordFailure(QStringLiteral("gone"), QStringLiteral("x"))));
    EXPECT_EQ(seen.size(), 1) << "an unknown id announces nothing";
}

TEST_F(OfflineQueueServiceTest, AnotherAccountsWritesStayStoredButAreNeverListedUntilItIsBoundAgain) {
    auto service = makeService();
    runSync(service->enqueue(Json::object(), QStringLiteral("/tasks"), QStringLiteral("ownerless"),
                             QStringLiteral("POST"), QStringLiteral("create_tasks")));
    // Binding an account takes over writes made while nobody was bound and marks them with its id.
    service->adoptUser(QStringLiteral("alice"));
    ASSERT_EQ(service->operations().size(), 1);
    EXPECT_EQ(service->operations()[0].userId, QStringLiteral("alice"));
    runSync(service->enqueue(Json::object(), QStringLiteral("/notes"), QStringLiteral("a2"), QStringLiteral("POST"),
                             QStringLiteral("create_notes")));

    // A sign-out: nothing is listed, nothing is lost.
    QList<int> counts;
    // Connected after the two writes, so the counts start with the sign-out.
    QObject::connect(service.get(), &OfflineQueueService::operationsChanged, &listener,
                     [&](const QList<QueuedOperation>& ops) { counts.append(static_cast<int>(ops.size())); });
    service->releaseUser();
    EXPECT_TRUE(service->operations().isEmpty());
    EXPECT_EQ(storedJson().size(), 2u);

    // Another account, in this process and after a restart: neither replayed nor counted, and still stored.
    service->adoptUser(QStringLiteral("bob"));
    // At this point two services are bound to "bob" over a text that holds two writes of "alice".
    auto restarted = makeService();
    restarted->adoptUser(QStringLiteral("bob"));
    EXPECT_TRUE(service->operations().isEmpty());
    EXPECT_TRUE(restarted->operations().isEmpty());
    runSync(restarted->enqueue(Json::object(), QStringLiteral("/tags"), QStringLiteral("b1"), QStringLiteral("POST"),
                               QStringLiteral("create_tags")));
    ASSERT_EQ(restarted->operations().size(), 1);
    EXPECT_EQ(restarted->operations()[0].userId, QStringLiteral("bob"));
    // Three entries are stored before this call, and just "b1" belongs to the bound account, so
    // two remain.
    runSync(restarted->clear());
    EXPECT_TRUE(restarted->operations().isEmpty());
    ASSERT_EQ(storedJson().size(), 2u) << "clearing one account's writes keeps the other's";
    EXPECT_EQ(storedJson()[0]["id"], "ownerless");
    EXPECT_EQ(storedJson()[1]["id"], "a2");

    // The same account back gets its writes, in their order.
    restarted->adoptUser(QStringLiteral("alice"));
    // The switch goes straight from "bob" to "alice", with no release in between.
    ASSERT_EQ(restarted->operations().size(), 2);
    EXPECT_EQ(restarted->operations()[0].id, QStringLiteral("ownerless"));
    EXPECT_EQ(restarted->operations()[1].id, QStringLiteral("a2"));
    // The single 0 comes from releaseUser. Binding "bob" left an empty list empty and so published
    // nothing, and what the other service does is not signalled here.
    EXPECT_EQ(counts, (QList<int>{0})) << "what the tray counts: the first service listed nothing for bob";
}

TEST_F(OfflineQueueServiceTest, ADormantWriteStillExpiresAndOnlyItsOwnAccountIsToldOfIt) {
    const DateTime now = clock.nowUtc();
    // Adds the owner that op() leaves out, by parsing the text and printing it again.
    const auto owned = [](const QString& text, const char* user) {
        Json op = Json::parse(text.toStdString());
        op["userId"] = user;
        return QString::fromStdString(op.dump());
    };
    *stored = QStringLiteral("[") + owned(op("alice-old", now.addSeconds(-7 * 86400)), "alice") + QLatin1Char(',') +
              owned(op("alice-young", now.addSeconds(-60)), "alice") + QLatin1Char(']');
    auto service = makeService();
    // Expiry covers entries of all owners during construction, before an account is bound: two
    // stored entries become one.
    ASSERT_EQ(storedJson().size(), 1u) << "expired while dormant, and no longer stored";
    QList<FailedOperation> seen;
    service->subscribeFailed(&listener, [&](const FailedOperation& f) { seen.append(f); });
    // The held announcement belongs to the owner of the write. Binding "bob" leaves it held,
    // though a listener is present; binding "alice" releases it to that same listener.
    service->adoptUser(QStringLiteral("bob"));
    EXPECT_TRUE(seen.isEmpty()) << "another account is never told of it";
    service->adoptUser(QStringLiteral("alice"));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].operation.id, QStringLiteral("alice-old"));
    EXPECT_EQ(seen[0].reason, QStringLiteral("expired: queued offline for over 7 days"));
    ASSERT_EQ(service->operations().size(), 1);
    EXPECT_EQ(service->operations()[0].id, QStringLiteral("alice-young"));
}

TEST_F(OfflineQueueServiceTest, RemoveAndClearStoreAndPublish) {
    auto service = makeService();
    QList<int> sizes;
    QObject::connect(service.get(), &OfflineQueueService::operationsChanged, &listener,
                     [&](const QList<QueuedOperation>& ops) { sizes.append(static_cast<int>(ops.size())); });
    // A write without a body, as is usual for a deletion, is queued like the others.
    runSync(service->enqueue(std::nullopt, QStringLiteral("/tasks/1"), QStringLiteral("k1"), QStringLiteral("DELETE"),
                             QStringLiteral("delete_tasks")));
    runSync(service->enqueue(std::nullopt, QStringLiteral("/tasks/2"), QStringLiteral("k2"), QStringLiteral("DELETE"),
                             QStringLiteral("delete_tasks")));
    runSync(service->remove(QStringLiteral("k1")));
    EXPECT_EQ(storedJson().size(), 1u);
    runSync(service->clear());
    // Clearing stores an empty list, whereas a discarded text is removed.
    EXPECT_EQ(storedJson(), Json::array());
    // One signal per change: 1 and 2 from the two writes, 1 from the removal, 0 from the clearing.
    EXPECT_EQ(sizes, (QList<int>{1, 2, 1, 0}));
}

} // namespace
} // namespace korvella
