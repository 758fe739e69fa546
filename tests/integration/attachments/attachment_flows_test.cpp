// Attachments against a live stand-in server: the file part streamed from disk by the real transport, the list
// shared by the views that show it, the download into the private folder under names that never meet, and the
// delete; offline, an upload fails at once and is never queued.
#include "data/repositories/attachment_repository.h"
#include "features/attachments/attachment_providers.h"
#include "integration/live_session.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace korvella::testing {
namespace {

// Drives a session's attachment notifier against a running server and checks both what it returns
// and which requests the transport counted. A test writes a local file, hands its path to the
// notifier, runs the returned call to completion and then looks at the shared list or at the
// downloaded copies. Tasks are created by direct requests to the server, outside the client's
// transport, so they do not disturb those counts. The offline test stops the server as well and
// looks at the operation queue instead.
class AttachmentFlows : public LiveServerTest {
protected:
    AttachmentNotifier& attachments() { return session->container().read(attachmentProvider.notifier()); }

    // WriteOnly empties an existing file of the same name. The local QFile closes on return, which
    // flushes the bytes to disk before a caller hands the path to an upload.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = files.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }
    QString createTask() {
        const auto reply =
            server.request("POST", QStringLiteral("/tasks"), R"({"title":"With files"})", account.accessToken);
        return QString::fromStdString(Json::parse(reply.body.toStdString())["id"].get<std::string>());
    }

    // The folder is removed with the fixture, so a path from writeFile is good only within its own
    // test.
    QTemporaryDir files;
};

TEST_F(AttachmentFlows, AFileOverAMebibyteGoesUpStreamedComesBackWholeAndIsDeleted) {
    const QString task = createTask();
    // The size is 2,097,169 bytes; the odd 17 keep it off a whole number of power-of-two blocks,
    // so a lost tail would show.
    QByteArray bytes(2 * 1024 * 1024 + 17, '\0');
    // The pattern repeats every 251 bytes, a prime, so it does not line up with power-of-two
    // blocks: a dropped or swapped block changes the content. For i = 9 the value is 279 % 251 =
    // 28.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 31 % 251);
    // Quotes inside a file name would end a quoted header parameter early if sent unescaped, so
    // the name has to come back unchanged.
    const QString path = writeFile(QStringLiteral("figures \"q3\".bin"), bytes);

    auto uploaded = session->run(attachments().uploadFile(task, QStringLiteral("task"), path));
    ASSERT_TRUE(uploaded->done);
    const Attachment attachment = uploaded->get();
    EXPECT_EQ(attachment.sizeBytes(), bytes.size());
    EXPECT_EQ(attachment.originalFilename(), QStringLiteral("figures \"q3\".bin"));
    EXPECT_EQ(session->transport().countFor(QStringLiteral("POST"), QStringLiteral("/attachments")), 1);
    // This is read before the listing below, because last() is the most recent request and must
    // still be the upload.
    EXPECT_FALSE(session->transport().sent.last().headers.contains(QStringLiteral("Idempotency-Key")));

    const AttachmentEntityKey key{QStringLiteral("task"), task};
    const Subscription view = session->container().listen(entityAttachmentsProvider(key), [](const auto&) {});
    auto listed = session->run(session->container().future(entityAttachmentsProvider(key)));
    ASSERT_TRUE(listed->done);
    ASSERT_EQ(listed->get().size(), 1);
    EXPECT_EQ(listed->get().first(), attachment);

    auto downloaded = session->run(attachments().downloadToTemp(attachment));
    ASSERT_TRUE(downloaded->done);
    QFile saved(downloaded->get());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), bytes);

    auto deleted = session->run(attachments().deleteAttachment(attachment.id(), task, QStringLiteral("task")));
    ASSERT_TRUE(deleted->done);
    EXPECT_TRUE(deleted->get().succeeded());
    // The view is still subscribed under the same key and the test asks for no refresh, so the
    // delete itself has to lead to the new, empty list.
    auto after = session->run(session->container().future(entityAttachmentsProvider(key)));
    ASSERT_TRUE(after->done);
    EXPECT_TRUE(after->get().isEmpty());
}

TEST_F(AttachmentFlows, TwoViewsOfOneListBothSeeAnUploadAndTwoDownloadsOfOneNameNeverMeet) {
    const QString task = createTask();
    const AttachmentEntityKey key{QStringLiteral("task"), task};
    const QString listPath = QStringLiteral("/attachments/entity/task/") + task;
    // Starting at -1 separates "nothing shown yet" from an empty list that has arrived, which sets
    // 0. The counters are declared before the subscriptions that write to them and so outlive
    // them.
    qsizetype firstShows = -1;
    qsizetype secondShows = -1;
    const auto follow = [](qsizetype* shown) {
        return [shown](const AsyncValue<QList<Attachment>>& value) {
            // A loading state may still carry a list, so it is skipped and the counter moves only
            // on a settled value.
            if (const QList<Attachment>* list = value.valuePtr(); list && !value.isLoading())
                *shown = list->size();
        };
    };
    const Subscription first = session->container().listen(entityAttachmentsProvider(key), follow(&firstShows));
    const Subscription second = session->container().listen(entityAttachmentsProvider(key), follow(&secondShows));
    driveLiveUntil([&] { return firstShows == 0 && secondShows == 0; }, session->timers);
    ASSERT_EQ(firstShows, 0);
    ASSERT_EQ(secondShows, 0);
    EXPECT_EQ(session->transport().countFor(QStringLiteral("GET"), listPath), 1) << "one list for both views";

    const QString path = writeFile(QStringLiteral("minutes.txt"), "agreed");
    auto uploaded = session->run(attachments().upload(task, QStringLiteral("task"), path));
    ASSERT_TRUE(uploaded->done);
    ASSERT_TRUE(uploaded->get().attachment);
    driveLiveUntil([&] { return firstShows == 1 && secondShows == 1; }, session->timers);
    EXPECT_EQ(firstShows, 1);
    EXPECT_EQ(secondShows, 1);
    // The count goes from 1 to 2: the upload causes one new read, shared by both views, not one
    // for each.
    EXPECT_EQ(session->transport().countFor(QStringLiteral("GET"), listPath), 2);

    const Attachment attachment = *uploaded->get().attachment;
    auto once = session->run(attachments().downloadToTemp(attachment));
    auto twice = session->run(attachments().downloadToTemp(attachment));
    ASSERT_TRUE(once->done);
    ASSERT_TRUE(twice->done);
    const QFileInfo one(once->get());
    const QFileInfo two(twice->get());
    EXPECT_EQ(one.fileName(), QStringLiteral("minutes.txt"));
    EXPECT_EQ(two.fileName(), QStringLiteral("minutes (2).txt"));
    EXPECT_EQ(one.absolutePath(), two.absolutePath());
    for (const QFileInfo& info : {one, two}) {
        QFile file(info.absoluteFilePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("agreed"));
    }
}

TEST_F(AttachmentFlows, OfflineAnUploadFailsAtOnceAndNothingIsQueued) {
    const QString path = writeFile(QStringLiteral("a.txt"), "x");
    // Without a connection: the server is gone, as a write that would be queued finds it.
    session->setOnline(false);
    server.stop();
    // Neither an entity id nor a type is given, so no task has to exist. The call still completes
    // with a value, whose failure is set and whose attachment is empty.
    auto upload = session->run(attachments().upload(std::nullopt, std::nullopt, path));
    ASSERT_TRUE(upload->done);
    EXPECT_FALSE(upload->get().attachment);
    ASSERT_TRUE(upload->get().failure);
    // The failure is a stored exception, so it is rethrown to reach its type. Anything other than
    // an ApiError escapes the catch and fails the test.
    try {
        std::rethrow_exception(upload->get().failure);
    } catch (const ApiError& error) {
        EXPECT_FALSE(error.isOfflineQueued());
    }
    EXPECT_TRUE(session->queue().operations().isEmpty());
}

} // namespace
} // namespace korvella::testing
