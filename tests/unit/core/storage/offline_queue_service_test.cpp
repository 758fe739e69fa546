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
    explicit MemoryStorage(std::shared_ptr<std::optional<QString>> text, std::shared_ptr<bool> failWrites)
        : m_text(std::move(text))
        , m_failWrites(std::move(failWrites)) {}
    std::optional<QString> read() const override { return *m_text; }
    bool write(const QString& text) override {
        if (*m_failWrites) {
            return false;
        }
        *m_text = text;
        return true;
    }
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
    std::unique_ptr<OfflineQueueService> makeService() {
        return std::make_unique<OfflineQueueService>(std::make_unique<MemoryStorage>(stored, failWrites), clock);
    }
    Json storedJson() const { return stored->has_value() ? Json::parse(stored->value().toStdString()) : Json(); }

    static QString op(const char* id, const DateTime& createdAt, const char* endpoint = "/tasks") {
        return QString::fromStdString(Json{{"id", id},
                                           {"type", "create_tasks"},
                                           {"endpoint", endpoint},
                                           {"method", "POST"},
                                           {"data", {{"title", "t"}}},
                                           {"createdAt", createdAt.toIso8601().toStdString()}}
                                          .dump());
    }

    ManualClock clock{DateTime::utc(2026, 3, 8, 12)};
    std::shared_ptr<std::optional<QString>> stored = std::make_shared<std::optional<QString>>();
    std::shared_ptr<bool> failWrites = std::make_shared<bool>(false);
    QObject listener;
};

TEST_F(OfflineQueueServiceTest, EnqueueAppendsAtOnceAndStoresAnyBodyWithItsKey) {
    auto service = makeService();
    auto task = service->enqueue(Json::array({3, 1}), QStringLiteral("/tasks/reorder?area=2"), QStringLiteral("k1"),
                                 QStringLiteral("PUT"), QStringLiteral("update_tasks"));
    ASSERT_EQ(service->operations().size(), 1);
    EXPECT_EQ(runSync(std::move(task)), QStringLiteral("k1"));
    const Json entry = storedJson().at(0);
    EXPECT_EQ(entry["id"], "k1");
    EXPECT_EQ(entry["endpoint"], "/tasks/reorder?area=2");
    EXPECT_EQ(entry["data"], Json::array({3, 1}));
    EXPECT_EQ(entry["createdAt"], "2026-03-08T12:00:00.000Z");
    EXPECT_EQ(entry["retryCount"], 0);

    const QString generated = runSync(service->enqueue(Json("plain text"), QStringLiteral("/notes"), std::nullopt,
                                                       QStringLiteral("POST"), QStringLiteral("create_notes")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(generated).hasMatch())
        << generated.toStdString();

    auto restarted = makeService();
    ASSERT_EQ(restarted->operations().size(), 2);
    EXPECT_EQ(restarted->operations()[1].data, Json("plain text"));
}

TEST_F(OfflineQueueServiceTest, AWriteThatCannotBeStoredIsNotKept) {
    auto service = makeService();
    *failWrites = true;
    EXPECT_THROW(runSync(service->enqueue(Json::object(), QStringLiteral("/tasks"), QStringLiteral("k1"),
                                          QStringLiteral("POST"), QStringLiteral("create_tasks"))),
                 OfflineQueueStoreError);
    EXPECT_TRUE(service->operations().isEmpty());
}

TEST_F(OfflineQueueServiceTest, ExpiresAtExactlySevenDaysAndHoldsTheNoticeForTheFirstListener) {
    const DateTime now = clock.nowUtc();
    *stored = QStringLiteral("[") + op("old", now.addSeconds(-7 * 86400)) + QLatin1Char(',') +
              op("young", now.addSeconds(-7 * 86400 + 1)) + QLatin1Char(']');
    auto service = makeService();
    ASSERT_EQ(service->operations().size(), 1);
    EXPECT_EQ(service->operations()[0].id, QStringLiteral("young"));
    EXPECT_EQ(storedJson().size(), 1u) << "the expired operation is no longer stored";

    QList<FailedOperation> seen;
    service->subscribeFailed(&listener, [&](const FailedOperation& f) { seen.append(f); });
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].operation.id, QStringLiteral("old"));
    EXPECT_EQ(seen[0].reason, QStringLiteral("expired: queued offline for over 7 days"));
    EXPECT_FALSE(seen[0].statusCode);

    QObject second;
    int late = 0;
    service->subscribeFailed(&second, [&](const FailedOperation&) { ++late; });
    EXPECT_EQ(late, 0) << "a held announcement is delivered once";
}

TEST_F(OfflineQueueServiceTest, OneUnreadableElementDiscardsTheWholeQueue) {
    const DateTime now = clock.nowUtc();
    const char* const broken[] = {R"([{"id":"x"}])", R"({"not":"a list"})", "not json", R"([{"id":1}])"};
    for (const char* text : broken) {
        *stored =
            QStringLiteral("[") + op("a", now) + QStringLiteral(",") + QString::fromUtf8(text) + QStringLiteral("]");
        if (text[0] != '[') {
            *stored = QString::fromUtf8(text);
        }
        test::ScopedLogCapture log;
        auto service = makeService();
        EXPECT_TRUE(service->operations().isEmpty()) << text;
        EXPECT_FALSE(stored->has_value()) << text;
        int notices = 0;
        QObject context;
        service->subscribeRestoreFailures(&context, [&](const QueueRestoreFailure&) { ++notices; });
        EXPECT_EQ(notices, 1) << text;
    }
}

TEST_F(OfflineQueueServiceTest, KeepsAFailingReplayForThreeRetriesThenDropsAndAnnouncesIt) {
    auto service = makeService();
    runSync(service->enqueue(Json::object(), QStringLiteral("/tasks"), QStringLiteral("k1"), QStringLiteral("POST"),
                             QStringLiteral("create_tasks")));
    QList<FailedOperation> seen;
    service->subscribeFailed(&listener, [&](const FailedOperation& f) { seen.append(f); });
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

    EXPECT_FALSE(runSync(service->recordFailure(QStringLiteral("gone"), QStringLiteral("x"))));
    EXPECT_EQ(seen.size(), 1) << "an unknown id announces nothing";
}

TEST_F(OfflineQueueServiceTest, AnotherAccountsWritesStayStoredButAreNeverListedUntilItIsBoundAgain) {
    auto service = makeService();
    runSync(service->enqueue(Json::object(), QStringLiteral("/tasks"), QStringLiteral("ownerless"),
                             QStringLiteral("POST"), QStringLiteral("create_tasks")));
    service->adoptUser(QStringLiteral("alice"));
    EXPECT_EQ(service->operations()[0].userId, QStringLiteral("alice"));
    runSync(service->enqueue(Json::object(), QStringLiteral("/notes"), QStringLiteral("a2"), QStringLiteral("POST"),
                             QStringLiteral("create_notes")));

    // A sign-out: nothing is listed, nothing is lost.
    QList<int> counts;
    QObject::connect(service.get(), &OfflineQueueService::operationsChanged, &listener,
                     [&](const QList<QueuedOperation>& ops) { counts.append(static_cast<int>(ops.size())); });
    service->releaseUser();
    EXPECT_TRUE(service->operations().isEmpty());
    EXPECT_EQ(storedJson().size(), 2u);

    // Another account, in this process and after a restart: neither replayed nor counted, and still stored.
    service->adoptUser(QStringLiteral("bob"));
    auto restarted = makeService();
    restarted->adoptUser(QStringLiteral("bob"));
    EXPECT_TRUE(service->operations().isEmpty());
    EXPECT_TRUE(restarted->operations().isEmpty());
    runSync(restarted->enqueue(Json::object(), QStringLiteral("/tags"), QStringLiteral("b1"), QStringLiteral("POST"),
                               QStringLiteral("create_tags")));
    ASSERT_EQ(restarted->operations().size(), 1);
    EXPECT_EQ(restarted->operations()[0].userId, QStringLiteral("bob"));
    runSync(restarted->clear());
    EXPECT_TRUE(restarted->operations().isEmpty());
    ASSERT_EQ(storedJson().size(), 2u) << "clearing one account's writes keeps the other's";
    EXPECT_EQ(storedJson()[0]["id"], "ownerless");
    EXPECT_EQ(storedJson()[1]["id"], "a2");

    // The same account back gets its writes, in their order.
    restarted->adoptUser(QStringLiteral("alice"));
    ASSERT_EQ(restarted->operations().size(), 2);
    EXPECT_EQ(restarted->operations()[0].id, QStringLiteral("ownerless"));
    EXPECT_EQ(restarted->operations()[1].id, QStringLiteral("a2"));
    EXPECT_EQ(counts, (QList<int>{0})) << "what the tray counts: the first service listed nothing for bob";
}

TEST_F(OfflineQueueServiceTest, ADormantWriteStillExpiresAndOnlyItsOwnAccountIsToldOfIt) {
    const DateTime now = clock.nowUtc();
    const auto owned = [](const QString& text, const char* user) {
        Json op = Json::parse(text.toStdString());
        op["userId"] = user;
        return QString::fromStdString(op.dump());
    };
    *stored = QStringLiteral("[") + owned(op("alice-old", now.addSeconds(-7 * 86400)), "alice") + QLatin1Char(',') +
              owned(op("alice-young", now.addSeconds(-60)), "alice") + QLatin1Char(']');
    auto service = makeService();
    ASSERT_EQ(storedJson().size(), 1u) << "expired while dormant, and no longer stored";
    QList<FailedOperation> seen;
    service->subscribeFailed(&listener, [&](const FailedOperation& f) { seen.append(f); });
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
    runSync(service->enqueue(std::nullopt, QStringLiteral("/tasks/1"), QStringLiteral("k1"), QStringLiteral("DELETE"),
                             QStringLiteral("delete_tasks")));
    runSync(service->enqueue(std::nullopt, QStringLiteral("/tasks/2"), QStringLiteral("k2"), QStringLiteral("DELETE"),
                             QStringLiteral("delete_tasks")));
    runSync(service->remove(QStringLiteral("k1")));
    EXPECT_EQ(storedJson().size(), 1u);
    runSync(service->clear());
    EXPECT_EQ(storedJson(), Json::array());
    EXPECT_EQ(sizes, (QList<int>{1, 2, 1, 0}));
}

} // namespace
} // namespace korvella
