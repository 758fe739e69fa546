/*
 * Checks how problems in the offline queue reach the user as toasts. The first suite feeds
 * FailedOperation values straight into failureText and compares the sentence. The other tests run
 * a real notice on a ProviderContainer: the queue announces a problem, the notice picks it up once
 * posted events are delivered, and the toast is read back from toastProvider.
 */
#include "core/network/network_providers.h"
#include "core/services/service_providers.h"
#include "shared/components/overlay/offline_queue_notice.h"
#include "shared/components/overlay/toast_controller.h"
#include "support/log_capture.h"
#include "support/memory_queue_storage.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace korvella {
namespace {

struct FailureTextCase {
    const char* method;
    const char* endpoint;
    std::optional<int> status;
    const char* expected;
};

class OfflineQueueFailureText : public ::testing::TestWithParam<FailureTextCase> {};

TEST_P(OfflineQueueFailureText, NamesTheVerbAndTheItem) {
    const FailureTextCase& c = GetParam();
    FailedOperation failure{QueuedOperation{.endpoint = c.endpoint, .method = c.method}, c.status,
                            "Gave up after 3 tries"};
    EXPECT_EQ(OfflineQueueNotice::failureText(failure), QString::fromUtf8(c.expected));
}

// The item name is the first path segment, with or without a leading slash and without the query,
// less a final "s": "/notes/7" gives "note". "people" has no "s" to lose, a lone "s" is kept
// rather than cut to nothing, and "/" falls back to "item". The verb ignores case, and OPTIONS
// falls back to "sync". In these cases only status 409 replaces the stored error text.
INSTANTIATE_TEST_SUITE_P(
    Operations, OfflineQueueFailureText,
    ::testing::Values(
        FailureTextCase{"POST", "/tasks", 409,
                        "Couldn't create task — it changed on another device. Pull to refresh and try again."},
        FailureTextCase{"post", "/tasks?source=quick", std::nullopt, "Couldn't create task — Gave up after 3 tries"},
        FailureTextCase{"PATCH", "/notes/7", 500, "Couldn't update note — Gave up after 3 tries"},
        FailureTextCase{"PUT", "projects/2/order", 400, "Couldn't update project — Gave up after 3 tries"},
        FailureTextCase{"DELETE", "/people/3", 404, "Couldn't delete people — Gave up after 3 tries"},
        FailureTextCase{"OPTIONS", "/", std::nullopt, "Couldn't sync item — Gave up after 3 tries"},
        FailureTextCase{"DELETE", "/s/1", std::nullopt, "Couldn't delete s — Gave up after 3 tries"}));

class OfflineQueueNoticeTest : public ::testing::Test {
protected:
    void SetUp() override {
        storage->text = QStringLiteral("{\"broken\": true}"); // a stored queue that is no list
        // The move leaves storage null, so its text has to be set before this line. The container
        // is given the same queue the fixture keeps, so what a test does to queue reaches the
        // notice.
        queue = std::make_shared<OfflineQueueService>(std::move(storage));
        container = std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride>{offlineQueueServiceProvider.overrideWithValue(queue)});
    }
    const std::optional<Toast>& toast() { return container->read(toastProvider); }

    std::unique_ptr<test::MemoryQueueStorage> storage = std::make_unique<test::MemoryQueueStorage>();
    std::shared_ptr<OfflineQueueService> queue;
    std::unique_ptr<ProviderContainer> container;
};

TEST_F(OfflineQueueNoticeTest, ShowsWhatWasAnnouncedBeforeItListenedAndStartsASyncAfterAConflict) {
    int syncs = 0;
    OfflineQueueNotice notice(*container, [&] { ++syncs; });
    EXPECT_EQ(toast(), std::nullopt); // not before its first frame
    // The notice subscribes from a posted event, so nothing can show until this call delivers it.
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(toast().has_value());
    EXPECT_EQ(toast()->message(), OfflineQueueNotice::restoreFailureText());
    EXPECT_EQ(toast()->duration(), std::chrono::seconds(8));
    EXPECT_EQ(toast()->action().kind(), ToastAction::Kind::none);

    const QString id = runSync(queue->enqueue(Json::object(), "/tasks", std::nullopt, "POST", "create_tasks"));
    // Status 409 swaps the restore toast for a conflict one, 6 s instead of 8, and runs the sync
    // callback.
    runSync(queue->markFailed(id, "Conflict", 409));
    EXPECT_EQ(toast()->duration(), std::chrono::seconds(6));
    EXPECT_TRUE(toast()->message().contains("it changed on another device"));
    EXPECT_EQ(syncs, 1);
}

TEST(OfflineQueueNoticeWithoutQueue, ShowsNothingButLogsThatItCouldNotSubscribe) {
    ProviderContainer container; // no queue service
    // The capture has to be in place before the posted events run, or the logged line would be
    // missed.
    test::ScopedLogCapture log;
    OfflineQueueNotice notice(container);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(container.read(toastProvider), std::nullopt);
    EXPECT_TRUE(log.containsPart("OfflineQueueNotice: subscribing failed, no queue notices will show"));
}

} // namespace
} // namespace korvella
