/*
 * Moves attachments between local files and the repository, and keeps the cached entity lists in
 * step. An upload or delete that succeeds invalidates the entity's list, which makes
 * `entityAttachmentsProvider` fetch again. Uploads through `upload` and deletes share one running
 * count that drives the notifier's state, while `uploadFile` and `downloadToTemp` leave that state
 * alone. A download first reserves an empty file in the shared temporary folder and then has the
 * repository fill it.
 */
#include "features/attachments/attachment_providers.h"

#include "core/async/cancelled_error.h"
#include "core/log/log.h"
#include "data/repositories/attachment_repository.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace korvella {

namespace {

// The last segment of a name the server sent, safe as one local file name.
QString downloadNameOf(const QString& originalFilename, const QString& fallbackName) {
    QString name = originalFilename;
    // Both separators are searched on every platform, so "a/b\\c.txt" gives "c.txt".
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0)
        name = name.mid(slash + 1);
    // Control characters go before the emptiness test, so a name made of nothing else also gets
    // the fallback.
    name.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    const bool onlyDots = std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c == QLatin1Char('.'); });
    if (name.isEmpty() || onlyDots)
        name = fallbackName;
    // A file name longer than the file system takes would fail to open; 200 UTF-16 units leave room for " (n)".
    if (name.size() > 200) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // An ending of at most 16 units, dot included, survives the cut: a 250-unit name ending in
        // ".pdf" keeps 196 units plus the ending. A longer ending is treated as part of the name.
        const QString extension = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
        name = name.left(200 - extension.size()) + extension;
    }
    return name;
}

// The parameters are taken by value so that they live in the coroutine's frame; a reference to the
// provider's key could dangle after the first suspension.
QCoro::Task<QList<Attachment>> fetchEntityAttachments(std::shared_ptr<AttachmentRepository> repository,
                                                      AttachmentEntityKey key, std::shared_ptr<CancelToken> cancel) {
    co_return co_await repository->getEntityAttachments(key.entityType, key.entityId, std::move(cancel));
}

} // namespace

QString reserveDownloadPath(const QString& folder, const QString& originalFilename, const QString& fallbackName) {
    const QString name = downloadNameOf(originalFilename, fallbackName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The number goes before the last dot: "a.tar.gz" becomes "a.tar (2).gz". A dot in first place
    // starts no extension, so ".profile" becomes ".profile (2)".
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const QDir dir(folder);
    // Any failure to open moves on to the next number, not just a taken name. The limit ends the
    // loop when the folder cannot be written at all.
    for (int n = 1; n <= 1000; ++n) {
        const QString candidate = dir.filePath(n == 1 ? name : stem + QStringLiteral(" (%1)").arg(n) + extension);
        QFile file(candidate);
        // Exclusive creation: a name another download took, or a link someone placed, is never reused.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            return candidate;
        }
    }
    return {};
}

// Each coroutine below holds this pointer in `self`, so the notifier's memory outlives a
// suspension even when its last other owner lets go.
std::shared_ptr<AttachmentNotifier> AttachmentNotifier::keepAlive() {
    return std::static_pointer_cast<AttachmentNotifier>(shared_from_this());
}

void AttachmentNotifier::begin() {
    ++m_running;
    setState(AsyncValue<std::monostate>::loading());
}

void AttachmentNotifier::end(std::exception_ptr failure) {
    // A failure shows at once, even while other operations run; a success leaves the state alone
    // until the count reaches 0. If one of two operations fails and the other then succeeds, the
    // state goes from error to data.
    m_running = std::max(0, m_running - 1);
    if (failure)
        setState(AsyncValue<std::monostate>::error(failure));
    else if (m_running == 0)
        setState(AsyncValue<std::monostate>::data({}));
}

QCoro::Task<Attachment> AttachmentNotifier::uploadFile(std::optional<QString> entityId,
                                                       std::optional<QString> entityType, QString localPath,
                                                       std::shared_ptr<CancelToken> cancel) {
    auto self = keepAlive();
    const auto repository = ref().read(attachmentRepositoryProvider);
    // With a caller's token the request ends when either token is cancelled; without one, the
    // notifier's own token decides.
    const std::shared_ptr<CancelToken> token = cancel ? cancelledByEither(requestToken(), cancel) : requestToken();
    Attachment attachment = co_await repository->uploadAttachment(entityId, entityType, std::move(localPath), token);
    // The notifier may have been disposed during the wait, so this test must precede any further
    // use of `ref()`. The server may already hold the file at this point.
    if (!mounted())
        throw CancelledError("the attachments were disposed");
    // The list's key needs both parts; with either missing, no list is reloaded.
    if (entityId && entityType)
        ref().container().invalidate(entityAttachmentsProvider(AttachmentEntityKey{*entityType, *entityId}));
    co_return attachment;
}

QCoro::Task<AttachmentNotifier::UploadResult>
AttachmentNotifier::upload(std::optional<QString> entityId, std::optional<QString> entityType, QString localPath) {
    auto self = keepAlive();
    begin();
    UploadResult result;
    try {
        // Other failures are stored in the result, but cancellation is rethrown, so a caller must
        // be ready for both.
        result.attachment = co_await uploadFile(std::move(entityId), std::move(entityType), std::move(localPath));
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        result.failure = std::current_exception();
    }
    end(result.failure);
    co_return result;
}

QCoro::Task<QString> AttachmentNotifier::downloadToTemp(Attachment attachment) {
    auto self = keepAlive();
    // This shared pointer keeps the folder on disk until the download finishes, even if the
    // provider drops its own copy meanwhile.
    const std::shared_ptr<QTemporaryDir> folder = ref().read(attachmentDownloadFolderProvider);
    if (!folder || !folder->isValid())
        throw std::runtime_error("no folder for downloads");
    // The path is reserved before the request starts, so overlapping downloads of equal names
    // already differ. The attachment's id stands in for an unusable name.
    const QString path = reserveDownloadPath(folder->path(), attachment.originalFilename(), attachment.id());
    if (path.isEmpty())
        throw std::runtime_error("the downloaded file could not be created");
    const auto repository = ref().read(attachmentRepositoryProvider);
    try {
        co_await repository->downloadAttachment(attachment, path, requestToken());
    } catch (...) {
        // The reserved file exists even if no byte arrived, so it is removed on every exception,
        // cancellation included.
        QFile::remove(path);
        throw;
    }
    co_return path;
}

QCoro::Task<AttachmentNotifier::DeleteResult>
AttachmentNotifier::deleteAttachment(QString attachmentId, QString entityId, QString entityType) {
    auto self = keepAlive();
    begin();
    DeleteResult result;
    try {
        const auto repository = ref().read(attachmentRepositoryProvider);
        co_await repository->deleteAttachment(std::move(attachmentId), requestToken());
        if (!mounted())
            throw CancelledError("the attachments were disposed");
        // The key takes the type first, the reverse of this method's parameter order. A failed
        // delete jumps past this line.
        ref().container().invalidate(entityAttachmentsProvider(AttachmentEntityKey{entityType, entityId}));
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        result.failure = std::current_exception();
    }
    end(result.failure);
    co_return result;
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const ProviderFamily<FutureProvider<QList<Attachment>>, AttachmentEntityKey> entityAttachmentsProvider =
    FutureProvider<QList<Attachment>>::family<AttachmentEntityKey>(
        [](Ref& ref, const AttachmentEntityKey& key) {
            // Watching the repository makes the list load again when that provider changes, and
            // the token lets the request be cancelled with the provider.
            return fetchEntityAttachments(ref.watch(attachmentRepositoryProvider), key, ref.cancelToken());
        },
        {.autoDispose = true, .name = "entityAttachmentsProvider"});

extern const Provider<std::shared_ptr<QTemporaryDir>> attachmentDownloadFolderProvider =
    Provider<std::shared_ptr<QTemporaryDir>>(
        [](Ref&) {
            // mkdtemp makes it 0700; the destructor removes it with its files (sign-out's reset, the end of the run).
            auto folder =
                std::make_shared<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/korvella-downloads-XXXXXX"));
            // An invalid folder is logged but still returned; `downloadToTemp` tests `isValid` and
            // throws, so the failure surfaces when a download is asked for.
            if (!folder->isValid())
                logLine(QStringLiteral("[Attachments] no private download folder: ") + folder->errorString());
            return folder;
        },
        {.name = "attachmentDownloadFolderProvider"});

extern const NotifierProvider<AttachmentNotifier> attachmentProvider =
    NotifierProvider<AttachmentNotifier>(ProviderOptions{.name = "attachmentProvider"});

} // namespace korvella
