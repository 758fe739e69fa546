/*
 * Exercises attachments from the JSON record up to the network calls. The record test changes one
 * key at a time in a complete sample and checks which variants are read, and the upload tests look
 * at the parts and content type built from a local path. The repository tests script answers in a
 * fake transport, run each call to its end and inspect the last request sent. Uploads and
 * downloads use real files in the rig's temporary directory, so contents, permissions and a
 * missing target can be checked on disk.
 */
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "data/repositories/attachment_repository.h"
#include "support/fake_transport.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::FakeTransport;

// A complete record that fromJson accepts. Width and height are present as null because the output
// of toJson is compared with this same object, and it writes both keys even when they are unset.
Json attachmentJson() {
    return Json{{"id", "a1"},
                {"filename", "a1"},
                {"original_filename", "report.pdf"},
                {"mime_type", "application/pdf"},
                {"size_bytes", 2048},
                {"width", nullptr},
                {"height", nullptr},
                {"created_at", "2026-03-05T10:00:00.000Z"},
                {"download_url", "/attachments/a1/content"}};
}

struct AttachmentReadCase {
    const char* what;
    const char* key;
    Json value; // a discarded value removes the key
    // Whether fromJson accepts the record after this one change. For false it has to throw, but
    // the type of the exception isn't checked.
    bool reads;
};

TEST(AttachmentRecord, ReadsStrictlyAndWritesAllNineKeys) {
    // Values aren't converted between types: 2048.0 passes as a size while the text "2048" fails.
    // A width may be missing, but a missing size or download address is refused.
    const AttachmentReadCase cases[] = {
        {"a real size loses its fraction", "size_bytes", 2048.0, true},
        {"a width", "width", 300, true},
        {"a missing width", "width", Json(Json::value_t::discarded), true},
        {"a missing size", "size_bytes", Json(Json::value_t::discarded), false},
        {"a size as text", "size_bytes", "2048", false},
        {"a null id", "id", nullptr, false},
        {"a number as a name", "original_filename", 7, false},
        {"a width as text", "width", "300", false},
        {"a missing download address", "download_url", Json(Json::value_t::discarded), false},
        {"a date that is no date", "created_at", "yesterday", false},
    };
    for (const AttachmentReadCase& c : cases) {
        Json json = attachmentJson();
        // Removal has its own marker because null is a value under test itself, as in the row with
        // the null id.
        if (c.value.is_discarded())
            json.erase(c.key);
        else
            json[c.key] = c.value;
        if (c.reads) {
            EXPECT_NO_THROW((void)Attachment::fromJson(json)) << c.what;
        } else {
            EXPECT_ANY_THROW((void)Attachment::fromJson(json)) << c.what;
        }
    }
    Json real = attachmentJson();
    // The fraction is cut off, not rounded: 2048.75 gives 2048 and not 2049, so the record written
    // back equals the sample.
    real["size_bytes"] = 2048.75;
    const Attachment read = Attachment::fromJson(real);
    EXPECT_EQ(read.sizeBytes(), 2048);
    EXPECT_FALSE(read.width());
    EXPECT_EQ(read.toJson(), attachmentJson()) << "width and height are written back as null";
    EXPECT_TRUE(read.toString().startsWith(QStringLiteral("Attachment(id: a1, filename: a1, originalFilename: ")));
}

// The transport must stay above the client and the client above the repository, since members are
// initialised in that order. The directory and its files are deleted with the rig, so paths from
// file() are good only while the rig lives.
struct AttachmentRig {
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<ApiClient> client =
        std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport);
    AttachmentRepository repository{client};
    QTemporaryDir dir;

    // Returns the full path of a new file holding the bytes. The QFile closes as it goes out of
    // scope, which flushes the content before the caller uses the path.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
};

TEST(AttachmentUploadParts, SendOnlyTheGivenEntityPartsThenTheFileUnderItsOwnName) {
    AttachmentRig rig;
    const QString path = rig.file(QStringLiteral("Quarterly Report.PDF"), "%PDF-1.7");
    struct PartsCase {
        std::optional<QString> id;
        std::optional<QString> type;
        QStringList names;
    };
    // Id and type are independent, so leaving one out drops only its own part. The type is
    // expected before the id, although the function takes them the other way round.
    const PartsCase cases[] = {
        {QStringLiteral("t1"), QStringLiteral("task"), {"entity_type", "entity_id", "file"}},
        {std::nullopt, QStringLiteral("task"), {"entity_type", "file"}},
        {QStringLiteral("t1"), std::nullopt, {"entity_id", "file"}},
        {std::nullopt, std::nullopt, {"file"}},
    };
    for (const PartsCase& c : cases) {
        const QList<MultipartField> parts = attachmentUploadParts(c.id, c.type, path);
        QStringList names;
        for (const MultipartField& part : parts)
            names.append(part.name);
        EXPECT_EQ(names, c.names);
        // The file part closes the list in all four rows, so last() finds it whichever entity
        // parts come before.
        const MultipartField& file = parts.last();
        EXPECT_EQ(file.fileName, QStringLiteral("Quarterly Report.PDF")) << "never the folders above it";
        EXPECT_EQ(file.contentType, QStringLiteral("application/pdf"));
        EXPECT_EQ(file.filePath, path);
        // The eight bytes of "%PDF-1.7". The function is given only a path, so the length has to
        // come from the disk and the file must exist by then.
        EXPECT_EQ(file.filePathLength, 8);
        EXPECT_TRUE(file.data.isEmpty()) << "streamed from disk, not read into memory";
    }
}

TEST(AttachmentUploadParts, ContentTypeFollowsTheExtensionOrIsOctetStream) {
    // The name alone decides, as the test creates none of these files. The case of the extension
    // is ignored, README is known as a whole name, and a name that matches nothing, such as
    // scan-0042, falls back to octet-stream.
    const std::pair<const char*, const char*> cases[] = {
        {"photo.JPG", "image/jpeg"},
        {"notes.txt", "text/plain"},
        {"README", "text/x-readme"},
        {"scan-0042", "application/octet-stream"},
        {"data.unknownext", "application/octet-stream"},
        {"a\\b\\report.pdf", "application/pdf"},
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(attachmentUploadContentType(QString::fromUtf8(name)), QString::fromUtf8(type)) << name;
    // Only the forward slash separates folders; a backslash is an ordinary character and stays in
    // the name.
    EXPECT_EQ(attachmentUploadFileName(QStringLiteral("/home/ann/Documents/a\\b.txt")), QStringLiteral("a\\b.txt"));
}

TEST(AttachmentRepository, CallsTheFourRoutesAndReadsTheirAnswers) {
    AttachmentRig rig;
    // The two answers are used in order by the two list calls below. The empty array must read as
    // an empty list, not as a failure.
    rig.transport->script(
        {FakeTransport::answer(200, Json::array({attachmentJson()})), FakeTransport::answer(200, Json::array())});
    const QList<Attachment> listed =
        runSync(rig.repository.getEntityAttachments(QStringLiteral("task"), QStringLiteral("a/b"), nullptr));
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].originalFilename(), QStringLiteral("report.pdf"));
    // The slash in the id a/b is encoded as %2F, so the id stays one segment instead of leading to
    // a deeper route.
    EXPECT_EQ(rig.transport->sent.last().pathPart(), QStringLiteral("/attachments/entity/task/a%2Fb"));
    EXPECT_TRUE(
        runSync(rig.repository.getEntityAttachments(QStringLiteral("note"), QStringLiteral("n1"), nullptr)).isEmpty());

    const QString path = rig.file(QStringLiteral("report.pdf"), "%PDF");
    rig.transport->script({FakeTransport::answer(201, attachmentJson())});
    const Attachment uploaded =
        runSync(rig.repository.uploadAttachment(QStringLiteral("t1"), QStringLiteral("task"), path, nullptr));
    EXPECT_EQ(uploaded.id(), QStringLiteral("a1"));
    // This refers to an element of the sent list. Its checks must stay above the next call,
    // because appending a request can move the elements.
    const HttpRequest& post = rig.transport->sent.last();
    EXPECT_EQ(post.method, QStringLiteral("POST"));
    EXPECT_EQ(post.path, QStringLiteral("/attachments"));
    // The type, the id and the file, since both entity values are given.
    EXPECT_EQ(post.multipart.size(), 3);
    EXPECT_FALSE(post.headers.contains(QStringLiteral("Idempotency-Key")));

    rig.transport->script({FakeTransport::answer(200, Json{{"message", "Attachment deleted"}})});
    runSync(rig.repository.deleteAttachment(QStringLiteral("a1"), nullptr));
    EXPECT_EQ(rig.transport->sent.last().method, QStringLiteral("DELETE"));
    EXPECT_EQ(rig.transport->sent.last().pathPart(), QStringLiteral("/attachments/a1"));

    HttpResponse bytes = FakeTransport::answer(200);
    bytes.body = "file bytes";
    rig.transport->script({bytes});
    const QString target = rig.dir.filePath(QStringLiteral("downloaded.pdf"));
    runSync(rig.repository.downloadAttachment(Attachment::fromJson(attachmentJson()), target, nullptr));
    EXPECT_EQ(rig.transport->sent.last().pathPart(), QStringLiteral("/attachments/a1/content"));
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("file bytes"));
    // Neither the group nor others may read the saved file; the mask leaves the owner's bits
    // unexamined.
    EXPECT_EQ(saved.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

TEST(AttachmentRepository, FailuresBecomeApiErrorsAndAMissingFileSendsNothing) {
    AttachmentRig rig;
    // An object where a list is due fails as ApiError despite the status 200, unlike the
    // statistics calls, which let ReadError through.
    rig.transport->script({FakeTransport::answer(200, Json{{"not", "a list"}})});
    EXPECT_THROW(runSync(rig.repository.getEntityAttachments(QStringLiteral("task"), QStringLiteral("t"), nullptr)),
                 ApiError);
    rig.transport->script({FakeTransport::answer(413, Json{{"message", "File too large (the limit is 25 MiB)"}})});
    const QString path = rig.file(QStringLiteral("big.bin"), "x");
    // Caught by hand because the status code is checked too; ADD_FAILURE covers an upload that
    // returns normally.
    try {
        runSync(rig.repository.uploadAttachment(std::nullopt, std::nullopt, path, nullptr));
        ADD_FAILURE() << "the upload did not fail";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.statusCode(), 413);
    }
    // Earlier requests are already in the list, so the count is compared with its value before the
    // call. The missing file has to be noticed before anything is sent.
    const qsizetype sent = rig.transport->sent.size();
    EXPECT_THROW(
        runSync(rig.repository.uploadAttachment(std::nullopt, std::nullopt, rig.dir.filePath("gone"), nullptr)),
        ApiError);
    EXPECT_EQ(rig.transport->sent.size(), sent);
    rig.transport->script({FakeTransport::answer(404, Json{{"message", "Attachment not found"}})});
    const QString target = rig.dir.filePath(QStringLiteral("never.pdf"));
    EXPECT_THROW(runSync(rig.repository.downloadAttachment(Attachment::fromJson(attachmentJson()), target, nullptr)),
                 ApiError);
    // A refused download must not leave even an empty file at the target.
    EXPECT_FALSE(QFile::exists(target));

    // A download address that is not a path on our server is never fetched: it would carry the token elsewhere.
    for (const char* url : {"@other.host/x", "evil.example/a", ""}) {
        Json elsewhere = attachmentJson();
        elsewhere["download_url"] = url;
        // No answer is scripted for these requests: the refusal must come before the transport is
        // reached, which the unchanged count shows.
        const qsizetype before = rig.transport->sent.size();
        EXPECT_THROW(runSync(rig.repository.downloadAttachment(Attachment::fromJson(elsewhere), target, nullptr)),
                     ApiError)
            << url;
        EXPECT_EQ(rig.transport->sent.size(), before) << url;
    }
}

} // namespace
} // namespace korvella
