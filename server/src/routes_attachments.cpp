/*
 * Receives, lists, streams and deletes file attachments, and removes a user's whole folder when
 * the account goes. The details live in the attachments table and the bytes on disk, in one folder
 * per user, under the row's id instead of the uploaded name. An upload is streamed into a
 * temporary file while callbacks fill an UploadForm; after the checks, the row is inserted and the
 * file moved into place within one transaction. Downloads and deletions look the row up by id and
 * user together before they touch the disk.
 */
#include "account_removal.h"
#include "attachment_files.h"
#include "body_reader.h"
#include "connection_dispatcher.h"
#include "crypto.h"
#include "entity_kinds.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"
#include "server_log.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace korvella::server {
namespace fs = std::filesystem;

namespace {

// How much of a file is kept in memory to recognise a picture and read its size.
constexpr std::size_t kSniffBytes = 1024 * 1024;
// A text part (entity type or id) longer than this is no id.
constexpr std::size_t kMaxTextPartBytes = 256;

std::string attachmentsRoot(const ServerContext& ctx) {
    return ctx.options.dataDir + "/attachments";
}

// Puts the id into the path as it stands, which is why removeUserAttachmentFiles checks its form
// first.
std::string userFolder(const ServerContext& ctx, const std::string& userId) {
    return attachmentsRoot(ctx) + "/" + userId;
}

// An existing folder is no error, so this can run before each upload. The owner-only mode is set
// on the last folder of the path.
void makePrivateFolder(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec)
        throw std::runtime_error("cannot create " + path + ": " + ec.message());
    fs::permissions(path, fs::perms::owner_all, ec);
}

// A file being received: written as it arrives, removed unless it was kept.
class IncomingFile {
public:
    // If this throws, the destructor does not run, but then no file was created that would need
    // removing.
    explicit IncomingFile(const std::string& folder) {
        makePrivateFolder(folder);
        // The random name keeps uploads that run at the same time apart.
        m_path = folder + "/" + randomHex(16) + ".part";
        // O_EXCL makes the call fail instead of reusing an existing file, and 0600 keeps other
        // system users out. O_CLOEXEC keeps the descriptor from leaking into programs the server
        // may start.
        m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (m_fd < 0)
            throw std::runtime_error("cannot create " + m_path);
    }
    // Covers the many early exits of handleUpload: an exception there destroys the form and with
    // it the partial file. The error_code form of remove is used so that nothing is thrown from a
    // destructor.
    ~IncomingFile() {
        close();
        if (!m_kept) {
            std::error_code ec;
            fs::remove(m_path, ec);
        }
    }
    // A copy would close the same descriptor and remove the same file a second time.
    IncomingFile(const IncomingFile&) = delete;
    IncomingFile& operator=(const IncomingFile&) = delete;

    // Keeps the start of the data in memory and writes the whole of it to disk. With 1,048,000
    // bytes held and 4,096 arriving, 576 go to m_head, filling it to 1 MiB, and all 4,096 go to
    // the file. False means the write failed, and the upload callback passes that on to stop the
    // reading.
    bool write(const char* data, std::size_t length) {
        if (m_head.size() < kSniffBytes)
            m_head.append(data, std::min(length, kSniffBytes - m_head.size()));
        // ::write may take fewer bytes than offered, so the rest is offered again. m_size grows by
        // what was really written.
        while (length > 0) {
            const ssize_t n = ::write(m_fd, data, length);
            if (n <= 0)
                return false;
            data += n;
            length -= std::size_t(n);
            m_size += std::uint64_t(n);
        }
        return true;
    }
    // Moves the finished file to `target` (same file system); it is then no longer removed.
    void keepAs(const std::string& target) {
        // Closed before the rename. m_kept is set only once the rename has succeeded, so after a
        // failure the destructor still removes the temporary file.
        close();
        std::error_code ec;
        fs::rename(m_path, target, ec);
        if (ec)
            throw std::runtime_error("cannot store an attachment: " + ec.message());
        m_kept = true;
    }
    std::uint64_t size() const { return m_size; }
    const std::string& head() const { return m_head; }

private:
    // May be called twice, by keepAs and then by the destructor. Resetting m_fd makes the second
    // call do nothing; closing the number again could hit a descriptor another thread has just
    // opened.
    void close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    std::string m_path;
    int m_fd = -1;
    std::uint64_t m_size = 0;
    std::string m_head;
    bool m_kept = false;
};

// created_at is passed on unscaled, since attachments store milliseconds, unlike the sessions
// table with its seconds. Width and height are null unless the upload was recognised as a picture
// with a known size.
Json attachmentJson(const Statement& row) {
    // Columns: id, filename, original_filename, mime_type, size_bytes, width, height, created_at.
    const std::string id = row.text(0);
    return Json{{"id", id},
                {"filename", row.text(1)},
                {"original_filename", row.text(2)},
                {"mime_type", row.text(3)},
                {"size_bytes", row.integer(4)},
                {"width", row.isNull(5) ? Json() : Json(row.integer(5))},
                {"height", row.isNull(6) ? Json() : Json(row.integer(6))},
                {"created_at", isoTimestamp(row.integer(7))},
                {"download_url", "/attachments/" + id + "/content"}};
}

// The order must match the positions attachmentJson reads; a column put in the middle would shift
// the ones after it.
constexpr const char* kAttachmentColumns =
    "id, filename, original_filename, mime_type, size_bytes, width, height, created_at";

// The entity an upload names must be one of the user's own tasks or notes.
void checkAttachmentEntity(ServerContext& ctx, const std::string& userId, const std::string& type,
                           const std::string& id) {
    // Refuses other kinds before the lookup below, even if findEntityKindBySingular knows them.
    if (type != "task" && type != "note")
        throw HttpError(404, "No such " + printable(type, 32));
    // The pointer is tested before it is dereferenced and the id's form before the search. An
    // entity of another user gets the same 404 as one that does not exist.
    const EntityKind* kind = findEntityKindBySingular(type);
    if (!kind || !EntityStore::isValidId(id) || !ctx.entities.find(userId, *kind, id))
        throw HttpError(404, type == "task" ? "Task not found" : "Note not found");
}

// Filled by the two callbacks in handleUpload. A callback can only return false to stop the
// reading, so the flags record why it did. The optionals tell a field that was not sent from one
// sent empty.
struct UploadForm {
    std::optional<std::string> entityType;
    std::optional<std::string> entityId;
    // Owns the temporary file: when the form goes out of scope, the file is removed unless keepAs
    // was called.
    std::unique_ptr<IncomingFile> file;
    std::string fileName;
    std::string declaredType;
    bool tooLarge = false;
    bool badPart = false;
    int fileParts = 0;
};

void handleUpload(ServerContext& ctx, const httplib::Request& req, httplib::Response& res, const AuthContext& auth,
                  const httplib::ContentReader& reader) {
    // A request with neither header has no body, so there is nothing to read and the answer can be
    // given at once.
    if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding"))
        throw HttpError(400, "No file part");
    if (!req.is_multipart_form_data())
        throw HttpError(400, "Expected a multipart/form-data body");
    UploadForm form;
    // Points at the form field the current part fills, and is null for the file and for ignored
    // parts. The data callback carries no part name, so these two variables hand it over from the
    // header callback.
    std::string* text = nullptr;
    std::string partName;
    // The first callback runs at the start of a part, the second for its data, which may come in
    // several pieces. False from either ends the reading and makes the result false.
    const bool read = reader(
        [&](const httplib::MultipartFormData& part) {
            partName = part.name;
            text = nullptr;
            if (part.name == "file") {
                // Stops at a second file before it could replace the first.
                if (++form.fileParts > 1) {
                    form.badPart = true;
                    return false;
                }
                // Lies under the same root as the user folders, which the rename in keepAs relies
                // on.
                form.file = std::make_unique<IncomingFile>(attachmentsRoot(ctx) + "/.incoming");
                form.fileName = part.filename;
                form.declaredType = part.content_type;
                return true;
            }
            // emplace starts with an empty string, so when a field is sent twice the later value
            // replaces the earlier one.
            if (part.name == "entity_type")
                text = &form.entityType.emplace();
            else if (part.name == "entity_id")
                text = &form.entityId.emplace();
            return true; // other parts are read and ignored
        },
        [&](const char* data, std::size_t length) {
            // form.file is set here, because the header callback either created it for this part
            // or stopped the reading.
            if (partName == "file") {
                // Tested before writing, so the file on disk never exceeds the limit. A file of
                // exactly kMaxAttachmentBytes passes.
                if (form.file->size() + length > kMaxAttachmentBytes) {
                    form.tooLarge = true;
                    return false;
                }
                return form.file->write(data, length);
            }
            if (text) {
                // With 250 bytes held, a piece of 6 still fits and one of 7 is refused.
                if (text->size() + length > kMaxTextPartBytes) {
                    form.badPart = true;
                    return false;
                }
                text->append(data, length);
            }
            return true;
        });
    // The flags are looked at before the reader's result, because the callbacks that set them also
    // make it false. In the other order, a file that is too large would get the general error for
    // an unread body instead of a 413.
    if (form.tooLarge)
        throw HttpError(413, "File too large (the limit is 25 MiB)");
    if (form.badPart)
        throw HttpError(400, form.fileParts > 1 ? "Only one file part is allowed" : "A form field is too long");
    // Catches the remaining failures, among them a failed write to disk.
    if (!read)
        throw DispatchingServer::unreadBodyError();
    if (!form.file)
        throw HttpError(400, "No file part");
    // With both fields the entity must exist; with neither, the attachment is stored with no
    // entity.
    if (form.entityType && form.entityId)
        checkAttachmentEntity(ctx, auth.userId, *form.entityType, *form.entityId);
    else if (form.entityType || form.entityId)
        throw HttpError(400, "entity_type and entity_id go together");

    // The content decides over the declared type: a recognised picture gets the sniffed type
    // whatever the client claimed. A file declared as a checked image type but not recognised as a
    // picture is refused. Other files keep the declared type, or a general binary type when none
    // was sent.
    const std::optional<SniffedImage> image = sniffImage(form.file->head());
    const std::string declared = normalisedMimeType(form.declaredType);
    std::string mimeType;
    if (image)
        mimeType = image->mimeType;
    else if (isCheckedImageType(declared))
        throw HttpError(415, "The file is not a " + declared.substr(declared.find('/') + 1) + " image");
    else
        mimeType = declared.empty() ? "application/octet-stream" : declared;

    const std::string id = uuidV4();
    // The sender's name is kept for display and download; the path on disk is built from the id.
    const std::string originalName = cleanAttachmentName(form.fileName);
    const std::int64_t now = ctx.clock.nowMillis();
    const std::string folder = userFolder(ctx, auth.userId);
    makePrivateFolder(folder);
    // The row is inserted before the file is moved and committed after it. If the insert fails,
    // nothing reaches the user's folder; if the rename fails, the exception leaves the row
    // uncommitted.
    Transaction tx(ctx.db);
    auto insert = ctx.db.prepare("INSERT INTO attachments (id, user_id, entity_type, entity_id, filename, "
                                 "original_filename, mime_type, size_bytes, width, height, created_at) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, id)
        .bind(2, auth.userId)
        .bind(3, form.entityType)
        .bind(4, form.entityId)
        .bind(5, id)
        .bind(6, originalName)
        .bind(7, mimeType)
        .bind(8, static_cast<std::int64_t>(form.file->size()))
        .bind(11, now);
    // The size is stored as a pair: if either figure is missing, both columns become null.
    // Positions 9 and 10 are left out of the chain above for this reason.
    if (image && image->width && image->height) {
        insert.bind(9, *image->width).bind(10, *image->height);
    } else {
        insert.bind(9, std::nullopt).bind(10, std::nullopt);
    }
    insert.run();
    form.file->keepAs(folder + "/" + id);
    tx.commit();
    // The row is read back so that the answer has the same form as the entries of the list route.
    auto row = ctx.db.prepare(std::string("SELECT ") + kAttachmentColumns + " FROM attachments WHERE id = ?");
    row.bind(1, id);
    row.step();
    sendJson(res, 201, attachmentJson(row));
}

} // namespace

void removeUserAttachmentFiles(ServerContext& ctx, const std::string& userId) {
    // The id becomes part of a path that is removed with everything below it; an empty one, for
    // example, would name the folder of all users' attachments.
    if (!EntityStore::isValidId(userId))
        return;
    std::error_code ec;
    // A missing folder is no error, as for a user who never uploaded a file. A real failure is
    // logged and not thrown, because the account's rows have been deleted by the time
    // removeAccountData's callback gets here.
    fs::remove_all(userFolder(ctx, userId), ec);
    if (ec)
        logLine("attachments: could not remove the files of a deleted account: " + ec.message());
}

void registerAttachmentRoutes(Router& router) {
    ServerContext& ctx = router.context();

    // Registered as an upload route so that the handler gets a reader and can take the body piece
    // by piece.
    router.userUpload("/attachments",
                      [&ctx](const httplib::Request& req, httplib::Response& res, const AuthContext& auth,
                             const httplib::ContentReader& reader) { handleUpload(ctx, req, res, auth, reader); });

    router.user(Method::Get, R"(/attachments/entity/([^/]+)/([^/]+))",
                [&ctx](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    // rowid keeps attachments from the same millisecond in a fixed order. An
                    // unknown entity gives an empty list, not a 404.
                    auto rows = ctx.db.prepare(std::string("SELECT ") + kAttachmentColumns +
                                               " FROM attachments WHERE user_id = ? AND entity_type = ? AND "
                                               "entity_id = ? ORDER BY created_at, rowid");
                    rows.bind(1, auth.userId).bind(2, std::string(req.matches[1])).bind(3, std::string(req.matches[2]));
                    Json list = Json::array();
                    while (rows.step())
                        list.push_back(attachmentJson(rows));
                    sendJson(res, 200, list);
                });

    router.user(Method::Get, R"(/attachments/([^/]+)/content)",
                [&ctx](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    const std::string id = req.matches[1];
                    auto row = ctx.db.prepare(
                        "SELECT original_filename, mime_type FROM attachments WHERE id = ? AND user_id = ?");
                    row.bind(1, id).bind(2, auth.userId);
                    // The id's form is checked before the path below is built from it. Another
                    // user's attachment looks the same as a missing one.
                    if (!EntityStore::isValidId(id) || !row.step())
                        throw HttpError(404, "Attachment not found");
                    const std::string name = row.text(0);
                    const std::string type = row.text(1);
                    const std::string path = userFolder(ctx, auth.userId) + "/" + id;
                    std::error_code ec;
                    // The provider must be told the length up front. A row whose file is gone ends
                    // in a 404 here, before any header is set.
                    const auto size = fs::file_size(path, ec);
                    if (ec)
                        throw HttpError(404, "Attachment not found");
                    // Shared because the provider runs after this handler has returned and its
                    // captured copy must keep the stream open.
                    auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
                    if (!*file)
                        throw HttpError(404, "Attachment not found");
                    // Keeps browsers from guessing another type than the stored one, which may be
                    // just what the uploader declared.
                    res.set_header("X-Content-Type-Options", "nosniff");
                    res.set_header("Content-Disposition", attachmentDisposition(name));
                    // Lets the user's own browser keep a copy but not shared caches.
                    res.set_header("Cache-Control", "private");
                    // Streamed from disk in pieces, never held whole.
                    res.set_content_provider(std::size_t(size), type,
                                             [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                                 // Sends at most 64 KiB a call and is called again
                                                 // with a higher offset: 150,000 bytes go out as
                                                 // 65,536, 65,536 and 18,928. If the file turns out
                                                 // shorter than announced, nothing is read and false
                                                 // ends the transfer.
                                                 char buffer[64 * 1024];
                                                 file->seekg(std::streamoff(offset));
                                                 const std::size_t want = std::min(length, sizeof buffer);
                                                 file->read(buffer, std::streamsize(want));
                                                 const std::streamsize got = file->gcount();
                                                 return got > 0 && sink.write(buffer, std::size_t(got));
                                             });
                });

    router.user(Method::Delete, R"(/attachments/([^/]+))",
                [&ctx](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    const std::string id = req.matches[1];
                    // The row is deleted and committed before the file is touched, so a failed
                    // commit leaves both in place.
                    Transaction tx(ctx.db);
                    ctx.db.prepare("DELETE FROM attachments WHERE id = ? AND user_id = ?")
                        .bind(1, id)
                        .bind(2, auth.userId)
                        .run();
                    // changes() tells of the latest statement, so no other may come between the
                    // DELETE and this test.
                    if (ctx.db.changes() == 0)
                        throw HttpError(404, "Attachment not found");
                    tx.commit();
                    std::error_code ec;
                    if (EntityStore::isValidId(id))
                        fs::remove(userFolder(ctx, auth.userId) + "/" + id, ec);
                    sendJson(res, 200, Json{{"message", "Attachment deleted"}});
                });
}

} // namespace korvella::server
