/*
 * Runs uploads, deletes, downloads and editor picture insertion against a scripted repository and
 * file picker, without a server or a dialog. The rigs put both scripts into a ProviderContainer,
 * so a call on the notifier or on EditorImageUploads ends in counters and lists that a test can
 * read. An upload stays suspended until the test settles it, oldest first, which lets a test look
 * at the state in between. After settling one, the event loop has to turn, through runSync or
 * settleAttachmentWork, before the outcome is compared.
 */
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "data/repositories/attachment_repository.h"
#include "features/attachments/attachment_providers.h"
#include "features/editor/engine/editor_state.h"
#include "features/editor/images/editor_image_uploads.h"
#include "shared/utils/file_picker.h"
#include "support/editor_notation.h"
#include "support/log_capture.h"
#include "support/next_turn.h"
#include "support/pending_result.h"
#include "support/run_sync.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

namespace korvella {
namespace {

// The id also serves as the stored filename and as part of the download URL, so a test needs to
// vary just one value. The size of 3 matches the three bytes that the scripted download writes.
Attachment attachmentNamed(const QString& id, const QString& originalName, std::optional<qint64> width = {}) {
    return Attachment({.id = id,
                       .filename = id,
                       .originalFilename = originalName,
                       .mimeType = QStringLiteral("application/octet-stream"),
                       .sizeBytes = 3,
                       .width = width,
                       .createdAt = DateTime::utc(2026, 3, 5),
                       .downloadUrl = QStringLiteral("/attachments/") + id + QStringLiteral("/content")});
}

// Uploads wait for the test to finish them (in the order they were asked), lists and deletes answer at once.
class ScriptedAttachmentRepository final : public AttachmentRepository {
public:
    ScriptedAttachmentRepository()
        : AttachmentRepository(nullptr) {}

    // Counts the call before answering, so a test can tell a reload from a list that was merely
    // read again.
    QCoro::Task<QList<Attachment>> getEntityAttachments(QString, QString, std::shared_ptr<CancelToken>) override {
        ++listCalls;
        co_return list;
    }
    QCoro::Task<Attachment> uploadAttachment(std::optional<QString> entityId, std::optional<QString> entityType,
                                             QString localPath, std::shared_ptr<CancelToken>) override {
        // A QCoro task runs at once up to its first suspension, so the path, the entity and the
        // waiting entry are in place when the caller gets the task back. Tests rely on this when
        // they finish an upload straight after asking for it.
        uploadedPaths.append(localPath);
        uploadedEntities.append({entityType.value_or(QStringLiteral("-")), entityId.value_or(QStringLiteral("-"))});
        // Shared between the queue and this coroutine: the queue drops its pointer when the upload
        // is taken, and the copy held here keeps the result alive until the wait has returned.
        auto pending = std::make_shared<test::PendingResult<Attachment>>();
        uploads.push_back(pending);
        co_return co_await pending->wait();
    }
    QCoro::Task<> downloadAttachment(Attachment, QString savePath, std::shared_ptr<CancelToken>) override {
        // Fails before the file is opened, so the script itself creates nothing at savePath on a
        // failed download.
        if (failDownload)
            throw ApiError(QStringLiteral("gone"), 404);
        QFile file(savePath);
        // Truncating empties a file that already exists without changing its permissions, and the
        // download test checks the permissions of the finished file.
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write("abc");
        co_return;
    }
    QCoro::Task<> deleteAttachment(QString, std::shared_ptr<CancelToken>) override {
        if (refuseDelete)
            throw ApiError(QStringLiteral("Attachment not found"), 404);
        co_return;
    }

    // Finishes the oldest upload still waiting.
    void finishUpload(const Attachment& attachment) { takeUpload()->resolve(attachment); }
    void failUpload(const QString& message) { takeUpload()->fail(ApiError(message, 500)); }

    QList<Attachment> list;
    int listCalls = 0;
    QStringList uploadedPaths;
    // Each entry is type first and then id, the reverse of the parameters of uploadAttachment. A
    // missing half is stored as "-".
    QList<AttachmentEntityKey> uploadedEntities;
    bool refuseDelete = false;
    bool failDownload = false;

private:
    // Needs an upload that is already waiting, because front() on an empty deque is undefined. The
    // entry leaves the queue before the caller settles it, so an upload started in response is not
    // mistaken for this one.
    std::shared_ptr<test::PendingResult<Attachment>> takeUpload() {
        auto next = uploads.front();
        uploads.pop_front();
        return next;
    }
    std::deque<std::shared_ptr<test::PendingResult<Attachment>>> uploads;
};

// The container is declared last because its overrides use the repository and the picker. It is
// therefore also destroyed first, while both still exist.
struct AttachmentRig {
    std::shared_ptr<ScriptedAttachmentRepository> repository = std::make_shared<ScriptedAttachmentRepository>();
    std::shared_ptr<ScriptedFilePicker> picker = std::make_shared<ScriptedFilePicker>();
    ProviderContainer container{
        attachmentRepositoryProvider.overrideWithValue(std::static_pointer_cast<AttachmentRepository>(repository)),
        filePickerProvider.overrideWithValue(std::static_pointer_cast<FilePicker>(picker))};
    AttachmentNotifier& notifier() { return container.read(attachmentProvider.notifier()); }
};

// Handling one event can post another, for example when a finished upload starts the next, so a
// single pass is not enough. Five passes cover the chains in these tests.
void settleAttachmentWork() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST(AttachmentNotifierUpload, RefreshesTheEntitysListOnlyWhenBothKeysAreGiven) {
    struct RefreshCase {
        std::optional<QString> id;
        std::optional<QString> type;
        int listCallsAfter;
    };
    // The first load accounts for one list call in each row. Only the row with both id and type
    // adds a reload, which makes 2; with either half missing there is no list to name.
    const RefreshCase cases[] = {
        {QStringLiteral("t1"), QStringLiteral("task"), 2},
        {std::nullopt, QStringLiteral("task"), 1},
        {QStringLiteral("t1"), std::nullopt, 1},
        {std::nullopt, std::nullopt, 1},
    };
    for (const RefreshCase& c : cases) {
        AttachmentRig rig;
        const AttachmentEntityKey key{QStringLiteral("task"), QStringLiteral("t1")};
        // Two views of one list share it and both see the reload.
        int firstSeen = 0;
        int secondSeen = 0;
        const Subscription first =
            rig.container.listen(entityAttachmentsProvider(key), [&](const auto& v) { firstSeen += v.hasValue(); });
        const Subscription second =
            rig.container.listen(entityAttachmentsProvider(key), [&](const auto& v) { secondSeen += v.hasValue(); });
        (void)runSync(rig.container.future(entityAttachmentsProvider(key)));
        // Two listeners on the same key have caused one request, so the counts that follow start
        // from 1.
        ASSERT_EQ(rig.repository->listCalls, 1);
        // Changed after the first load, so a list of one attachment can only come from a reload.
        // Without the reload the empty list is still shown.
        rig.repository->list = {attachmentNamed(QStringLiteral("a1"), QStringLiteral("a.txt"))};
        auto upload = rig.notifier().uploadFile(c.id, c.type, QStringLiteral("/tmp/a.txt"));
        rig.repository->finishUpload(attachmentNamed(QStringLiteral("a1"), QStringLiteral("a.txt")));
        EXPECT_EQ(runSync(std::move(upload)).id(), QStringLiteral("a1"));
        const QList<Attachment> shown = runSync(rig.container.future(entityAttachmentsProvider(key)));
        settleAttachmentWork();
        EXPECT_EQ(rig.repository->listCalls, c.listCallsAfter);
        EXPECT_EQ(shown.size(), c.listCallsAfter == 2 ? 1 : 0);
        // Compares the two views with each other and not with a fixed number, as the number of
        // values passed on during a reload is not what matters here.
        EXPECT_EQ(firstSeen, secondSeen);
    }
}

// Overlapping operations each learn their own outcome: the failure of one is never reported as the other's.
TEST(AttachmentNotifierUpload, OverlappingUploadsEachReturnTheirOwnOutcome) {
    AttachmentRig rig;
    // Asked first, so it is the oldest in the queue and the one that failUpload settles. Swapping
    // these two calls would swap the outcomes.
    auto failing = rig.notifier().upload(QStringLiteral("t1"), QStringLiteral("task"), QStringLiteral("/tmp/a"));
    auto working = rig.notifier().upload(QStringLiteral("t1"), QStringLiteral("task"), QStringLiteral("/tmp/b"));
    EXPECT_TRUE(rig.container.read(attachmentProvider).isLoading());
    rig.repository->failUpload(QStringLiteral("File too large (the limit is 25 MiB)"));
    rig.repository->finishUpload(attachmentNamed(QStringLiteral("b"), QStringLiteral("b")));
    const AttachmentNotifier::UploadResult failed = runSync(std::move(failing));
    const AttachmentNotifier::UploadResult worked = runSync(std::move(working));
    EXPECT_FALSE(failed.attachment);
    // Has to stop the test when it is null, since rethrowing a null exception_ptr is undefined.
    ASSERT_TRUE(failed.failure);
    EXPECT_THROW(std::rethrow_exception(failed.failure), ApiError);
    ASSERT_TRUE(worked.attachment);
    EXPECT_FALSE(worked.failure);
    // The state follows the operation that finished last: the success hides the failure, which only its own
    // caller learnt of.
    EXPECT_FALSE(rig.container.read(attachmentProvider).hasError());
    EXPECT_FALSE(rig.container.read(attachmentProvider).isLoading());
}

TEST(AttachmentNotifierDelete, ARefusedDeleteKeepsTheListAndReturnsItsFailure) {
    for (const bool refused : {false, true}) {
        AttachmentRig rig;
        rig.repository->refuseDelete = refused;
        const AttachmentEntityKey key{QStringLiteral("note"), QStringLiteral("n1")};
        const Subscription view = rig.container.listen(entityAttachmentsProvider(key), [](const auto&) {});
        (void)runSync(rig.container.future(entityAttachmentsProvider(key)));
        // The delete returns its failure as a value instead of throwing. The list is then awaited
        // once more, so a reload it caused is finished before the calls are counted: 2 after a
        // delete that went through, 1 after a refused one.
        const AttachmentNotifier::DeleteResult result = runSync(
            rig.notifier().deleteAttachment(QStringLiteral("a1"), QStringLiteral("n1"), QStringLiteral("note")));
        (void)runSync(rig.container.future(entityAttachmentsProvider(key)));
        EXPECT_EQ(result.succeeded(), !refused);
        EXPECT_EQ(rig.repository->listCalls, refused ? 1 : 2);
        EXPECT_EQ(rig.container.read(attachmentProvider).hasError(), refused);
    }
}

TEST(AttachmentDownload, GoesToAPrivateFolderUnderAUniqueNameThatIsNeverAPath) {
    AttachmentRig rig;
    struct NameCase {
        const char* original;
        const char* saved;
    };
    // The rows share one rig and build on each other. The second report.pdf finds the name taken
    // and gets " (2)" before its last dot, which is also why archive.tar.gz becomes "archive.tar
    // (2).gz". "..." and "dir/" leave no usable name and fall back to the id a1, the second time
    // as "a1 (2)". Folder parts with either kind of slash are dropped, and so is the line break.
    const NameCase cases[] = {
        {"report.pdf", "report.pdf"},
        {"report.pdf", "report (2).pdf"},
        {"../../.config/autostart/evil.desktop", "evil.desktop"},
        {"C:\\Users\\ann\\notes.txt", "notes.txt"},
        {"...", "a1"},
        {"dir/", "a1 (2)"},
        {"line\nbreak.txt", "linebreak.txt"},
        {"archive.tar.gz", "archive.tar.gz"},
        {"archive.tar.gz", "archive.tar (2).gz"},
    };
    QString folder;
    for (const NameCase& c : cases) {
        const QString path = runSync(
            rig.notifier().downloadToTemp(attachmentNamed(QStringLiteral("a1"), QString::fromUtf8(c.original))));
        const QFileInfo info(path);
        EXPECT_EQ(info.fileName(), QString::fromUtf8(c.saved)) << c.original;
        // Kept from the last row for the checks below on the folder itself and on what remains in
        // it.
        folder = info.absolutePath();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("abc"));
        EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0) << c.original;
    }
    const QFileInfo folderInfo(folder);
    EXPECT_EQ(folderInfo.permissions() & (QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup), 0);
    EXPECT_NE(folder, QDir::tempPath());

    rig.repository->failDownload = true;
    EXPECT_THROW(runSync(rig.notifier().downloadToTemp(attachmentNamed(QStringLiteral("a2"), QStringLiteral("x.bin")))),
                 ApiError);
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("x.bin")))) << "a failed download leaves nothing";

    // Invalidating the provider and reading it again gives the container a new folder value. The
    // old path must be gone by then, together with the downloads of the rows above.
    rig.container.invalidate(attachmentDownloadFolderProvider);
    (void)rig.container.read(attachmentDownloadFolderProvider);
    EXPECT_FALSE(QFileInfo::exists(folder)) << "a reset (sign-out) removes the folder with its files";
}

// Adds an editor to the attachment rig, described in the test notation, where "|" marks the
// cursor. The uploads object refers to the state and the container, so it is declared after the
// state and goes first on destruction, with the container of the base outliving both.
struct ImageUploadRig : AttachmentRig {
    std::unique_ptr<EditorState> state;
    std::unique_ptr<EditorImageUploads> uploads;
    QList<bool> finished;

    explicit ImageUploadRig(const char* document) {
        auto noted = test::parseNotation(QString::fromUtf8(document));
        state = std::make_unique<EditorState>(noted.document);
        state->setSelection(noted.selection);
        uploads = std::make_unique<EditorImageUploads>(container, *state, QStringLiteral("n1"), QStringLiteral("note"));
        // The uploads object is also the context of the connection, so resetting it ends the
        // connection. The lambda holds the rig's address, so the rig must stay where it was built.
        QObject::connect(uploads.get(), &EditorImageUploads::uploadFinished, uploads.get(),
                         [this](bool inserted) { finished.append(inserted); });
    }
};

TEST(EditorImageUploads, DroppedPicturesUploadOneAfterAnotherAndOthersAreSkipped) {
    ImageUploadRig rig("p:a|");
    // The extension is matched without regard to case, so one.PNG is taken. The text file and the
    // SVG are passed over without a finished signal, which leaves two results for four paths.
    rig.uploads->uploadDroppedFiles({QStringLiteral("/tmp/one.PNG"), QStringLiteral("/tmp/notes.txt"),
                                     QStringLiteral("/tmp/logo.svg"), QStringLiteral("/tmp/two.webp")});
    settleAttachmentWork();
    EXPECT_EQ(rig.repository->uploadedPaths, QStringList{QStringLiteral("/tmp/one.PNG")}) << "the next waits";
    EXPECT_EQ(rig.repository->uploadedEntities.front(), (AttachmentEntityKey{"note", "n1"}));
    rig.repository->finishUpload(attachmentNamed(QStringLiteral("p1"), QStringLiteral("one.PNG"), 1200));
    settleAttachmentWork();
    EXPECT_EQ(rig.repository->uploadedPaths.size(), 2);
    rig.repository->finishUpload(attachmentNamed(QStringLiteral("p2"), QStringLiteral("two.webp")));
    settleAttachmentWork();
    EXPECT_EQ(rig.finished, (QList<bool>{true, true}));
    // Each picture goes in front of the block with the cursor, and the cursor ends at that block's
    // start. The second one therefore lands after the first, and the drop order is kept.
    EXPECT_EQ(test::notation(*rig.state), QStringLiteral("img\nimg\np:|a"));
    // The reported width of 1200 is stored as 600.0. The second attachment came without a width,
    // so its attribute stays null.
    EXPECT_EQ(rig.state->document().blocks()[0].attribute("width"), 600.0);
    EXPECT_TRUE(rig.state->document().blocks()[1].attribute("width").is_null());
    EXPECT_EQ(rig.uploads->pending(), 0);
}

TEST(EditorImageUploads, AFailedUploadLeavesTheDocumentAndOnlyLogs) {
    ImageUploadRig rig("p:a|");
    test::ScopedLogCapture log;
    rig.uploads->uploadDroppedFiles({QStringLiteral("/tmp/one.png")});
    settleAttachmentWork();
    rig.repository->failUpload(QStringLiteral("Server error"));
    settleAttachmentWork();
    EXPECT_EQ(rig.finished, QList<bool>{false});
    EXPECT_EQ(test::notation(*rig.state), QStringLiteral("p:a|"));
    // An unchanged text alone would not show that an edit was made and taken back, so the undo
    // history is checked as well.
    EXPECT_FALSE(rig.state->canUndo());
    EXPECT_TRUE(log.containsPart(QStringLiteral("uploadAndInsertImage: upload failed: Server error")));
}

TEST(EditorImageUploads, ThePickerChoosesOnePictureAndACancelDoesNothing) {
    ImageUploadRig rig("p:a\np:b|");
    // An empty answer stands for a cancelled dialog. The picker is still asked once, for an image,
    // but no upload follows.
    rig.picker->answer(std::nullopt);
    rig.uploads->pickAndUploadImage(nullptr);
    settleAttachmentWork();
    EXPECT_EQ(rig.picker->asked(), 1);
    EXPECT_EQ(rig.picker->lastKind(), FilePickKind::image);
    EXPECT_TRUE(rig.repository->uploadedPaths.isEmpty());

    rig.picker->answer(QStringLiteral("/home/ann/Pictures/cat.jpg"));
    rig.uploads->pickAndUploadImage(nullptr);
    settleAttachmentWork();
    ASSERT_EQ(rig.repository->uploadedPaths, QStringList{QStringLiteral("/home/ann/Pictures/cat.jpg")});
    rig.repository->finishUpload(attachmentNamed(QStringLiteral("c"), QStringLiteral("cat.jpg"), 300));
    settleAttachmentWork();
    EXPECT_EQ(test::notation(*rig.state), QStringLiteral("p:a\nimg\np:|b"));
    // One undo removes the picture, so the insertion is a single step. The document is compared
    // without its cursor here.
    rig.state->undo();
    EXPECT_EQ(test::notation(rig.state->document()), QStringLiteral("p:a\np:b"));
}

// The editor closed while its picture was uploading: the answer inserts nothing anywhere.
TEST(EditorImageUploads, AnUploadThatEndsAfterTheEditorWentInsertsNothing) {
    ImageUploadRig rig("p:a|");
    // The callable is taken from the uploads object and is still in use after that object has
    // gone.
    UploadAndInsertImage paste = rig.uploads->pasteUploader();
    auto pasted = paste(*rig.state, QStringLiteral("/tmp/pasted.png"), QStringLiteral("note"), QStringLiteral("n1"));
    settleAttachmentWork();
    ASSERT_EQ(rig.repository->uploadedPaths.size(), 1);
    // The uploads object goes before the state it refers to. The answer below then resumes an
    // upload whose editor no longer exists, so whatever runs after the wait must find that out
    // before it touches either of them.
    rig.uploads.reset();
    rig.state.reset();
    rig.repository->finishUpload(attachmentNamed(QStringLiteral("p"), QStringLiteral("pasted.png")));
    settleAttachmentWork();
    EXPECT_TRUE(rig.finished.isEmpty());
}

} // namespace
} // namespace korvella
