/*
 * Tests attachment upload, listing, download and deletion over HTTP against a running server, then
 * image sniffing and name cleaning as direct function calls. The HTTP tests share a fixture that
 * signs up two accounts, sends multipart uploads, and then compares what the server answers with
 * what lies in its data directory. Refusals are tested alongside successes, with checks that a
 * refused upload leaves no partial file and that one account cannot reach another's attachments.
 * Image samples are assembled byte by byte, so the expected types and sizes can be worked out from
 * the literals.
 */
#include "attachment_files.h"
#include "live_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace korvella::server::testing {
namespace {

namespace fs = std::filesystem;

// Most significant byte first, as PNG stores its integers: 640 is 0x280 and becomes 00 00 02 80.
// The char casts drop the higher bits, and the braces build the string from four characters, so
// zero bytes are kept.
std::string bigEndianBytes(std::uint32_t value) {
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

// The start of a PNG file: signature and header chunk (enough for the type and the size).
std::string pngHead(std::uint32_t width, std::uint32_t height) {
    // The explicit lengths matter where a literal holds zero bytes, since a plain C string would
    // end at the first one. 13 is the header chunk's data length: two four-byte sizes plus five
    // bytes. "crc!" only fills the checksum's place, so these tests pass only while sniffing does
    // not verify it.
    return std::string("\x89PNG\r\n\x1a\n", 8) + bigEndianBytes(13) + "IHDR" + bigEndianBytes(width) +
           bigEndianBytes(height) + std::string("\x08\x06\x00\x00\x00", 5) + "crc!";
}

// One multipart part. The tests fill it by position, so the field order matters: name, content,
// filename, content type. Form fields such as entity_type leave the last two empty.
struct FilePart {
    std::string name = "file";
    std::string content;
    std::string filename;
    std::string contentType;
};

class AttachmentRoutes : public ::testing::Test {
protected:
    // Declared before the accounts because members are initialised in declaration order and both
    // accounts come from calls on the server. GoogleTest builds a new fixture object for each
    // test.
    LiveServer server;
    Account alice = server.signUp();
    Account bob = server.signUp();

    // Sends the parts in the given order as one multipart POST with the account's bearer token. If
    // the connection fails, the Reply comes back with its defaults, so the caller's status check
    // is what reports it.
    Reply upload(const Account& who, const std::vector<FilePart>& parts) {
        httplib::Client client("127.0.0.1", server.port());
        client.set_read_timeout(20);
        client.set_write_timeout(20);
        httplib::MultipartFormDataItems items;
        for (const FilePart& part : parts)
            items.push_back({part.name, part.content, part.filename, part.contentType});
        const httplib::Headers headers{{"Authorization", "Bearer " + who.accessToken}};
        const auto result = client.Post("/attachments", headers, items);
        Reply reply;
        if (result) {
            reply.status = result->status;
            reply.body = result->body;
            reply.headers = result->headers;
            // With exceptions turned off, a body that is not JSON gives a discarded value instead
            // of throwing.
            reply.json = Json::parse(reply.body, nullptr, false);
        }
        return reply;
    }

    std::string createTask(const Account& who) {
        // The status is not checked here. If the reply has no id, the conversion to a string
        // throws and the test ends at this point.
        return server.callJson("POST", "/tasks", Json{{"title", "Report"}}, who.accessToken).json["id"];
    }

    // Rebuilds the expected layout: attachments, then the owner's id, then the attachment's id.
    // The uploaded name plays no part in it.
    std::string storedPath(const Account& who, const std::string& id) {
        return server.dataDir() + "/attachments/" + who.id + "/" + id;
    }
};

TEST_F(AttachmentRoutes, StoresTheFileUnderItsIdAndAnswersTheRecord) {
    const std::string task = createTask(alice);
    const Reply created = upload(alice, {{"entity_type", "task", "", ""},
                                         {"entity_id", task, "", ""},
                                         {"file", "quarterly figures", "report.txt", "text/plain"}});
    ASSERT_EQ(created.status, 201) << created.body;
    const Json& record = created.json;
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items())
        keys.push_back(key);
    // Comparing vectors checks the order of the keys as well as their presence. The expected order
    // is not alphabetical, so it depends on Json keeping insertion order.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "filename", "original_filename", "mime_type", "size_bytes", "width",
                                              "height", "created_at", "download_url"}));
    const std::string id = record["id"];
    EXPECT_EQ(record["original_filename"], "report.txt");
    EXPECT_EQ(record["mime_type"], "text/plain");
    EXPECT_EQ(record["size_bytes"], 17);
    EXPECT_TRUE(record["width"].is_null());
    EXPECT_EQ(record["download_url"], "/attachments/" + id + "/content");

    struct stat info {};
    ASSERT_EQ(::stat(storedPath(alice, id).c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries. What remains must be read and
    // write for the owner and nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(fs::file_size(storedPath(alice, id)), 17u);

    const Reply list = server.call("GET", "/attachments/entity/task/" + task, {}, alice.accessToken);
    ASSERT_EQ(list.status, 200);
    ASSERT_EQ(list.json.size(), 1u);
    EXPECT_EQ(list.json[0], record);

    const Reply content = server.call("GET", "/attachments/" + id + "/content", {}, alice.accessToken);
    ASSERT_EQ(content.status, 200);
    EXPECT_EQ(content.body, "quarterly figures");
    EXPECT_EQ(content.header("Content-Type"), "text/plain");
    EXPECT_EQ(content.header("X-Content-Type-Options"), "nosniff");
    // rfind with start position 0 is a prefix test, so further header parameters may follow the
    // quoted name.
    EXPECT_EQ(content.header("Content-Disposition").rfind("attachment; filename=\"report.txt\"", 0), 0u);
}

TEST_F(AttachmentRoutes, ListsOldestFirstAndKeepsUnboundUploadsOutOfEveryList) {
    const std::string task = createTask(alice);
    for (const char* name : {"a.txt", "b.txt"})
        ASSERT_EQ(upload(alice, {{"entity_type", "task", "", ""}, {"entity_id", task, "", ""}, {"file", "x", name, ""}})
                      .status,
                  201);
    // Without entity fields the upload is still accepted, but it belongs to no task, so the list
    // below must hold two entries and not three.
    ASSERT_EQ(upload(alice, {{"file", "pasted", "c.txt", ""}}).status, 201);
    const Reply list = server.call("GET", "/attachments/entity/task/" + task, {}, alice.accessToken);
    ASSERT_EQ(list.json.size(), 2u);
    EXPECT_EQ(list.json[0]["original_filename"], "a.txt");
    EXPECT_EQ(list.json[1]["original_filename"], "b.txt");
    // An unknown task id gives an empty array rather than an error.
    EXPECT_EQ(server.call("GET", "/attachments/entity/task/nothing", {}, alice.accessToken).json, Json::array());
}

// One row of the upload table. A null mimeType skips the type check, as the refused uploads need.
struct UploadCase {
    const char* what;
    std::vector<FilePart> parts;
    int status;
    const char* mimeType; // when stored
};

TEST_F(AttachmentRoutes, TakesOrRefusesEachKindOfUpload) {
    const std::string png = pngHead(640, 480) + std::string(100, '\0');
    // The rows fix how the type is chosen. Recognised image bytes win over the declared type, so a
    // PNG sent as JPEG is stored as image/png, while a declared PNG whose bytes are text is
    // refused with 415. Otherwise a well-formed declared type is kept in lower case without its
    // parameters, and a missing or malformed one becomes application/octet-stream. The two size
    // rows sit on either side of the limit: exactly kMaxAttachmentBytes passes, one byte more
    // gives 413.
    const UploadCase cases[] = {
        {"no file part", {{"entity_type", "task", "", ""}}, 400, nullptr},
        {"over the limit", {{"file", std::string(kMaxAttachmentBytes + 1, 'x'), "big.bin", ""}}, 413, nullptr},
        {"exactly the limit",
         {{"file", std::string(kMaxAttachmentBytes, 'x'), "big.bin", ""}},
         201,
         "application/octet-stream"},
        {"a declared PNG that is text", {{"file", "not a picture", "fake.png", "image/png"}}, 415, nullptr},
        {"a declared JPEG that is a PNG", {{"file", png, "photo.jpg", "image/jpeg"}}, 201, "image/png"},
        {"PNG bytes without a type", {{"file", png, "shot", ""}}, 201, "image/png"},
        {"an SVG is stored like any file", {{"file", "<svg/>", "logo.svg", "image/svg+xml"}}, 201, "image/svg+xml"},
        {"a malformed type", {{"file", "x", "a.bin", "not a type"}}, 201, "application/octet-stream"},
        {"a type with parameters", {{"file", "x", "a.csv", "Text/CSV; charset=utf-8"}}, 201, "text/csv"},
        {"half an entity", {{"entity_id", "abc", "", ""}, {"file", "x", "a.txt", ""}}, 400, nullptr},
        {"another kind of entity",
         {{"entity_type", "goal", "", ""}, {"entity_id", "g1", "", ""}, {"file", "x", "a", ""}},
         404,
         nullptr},
        {"two file parts", {{"file", "x", "a.txt", ""}, {"file", "y", "b.txt", ""}}, 400, nullptr},
    };
    for (const UploadCase& c : cases) {
        const Reply reply = upload(alice, c.parts);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body.substr(0, 200);
        // The type is read only from a stored record, so an unexpected refusal is reported once,
        // by the status check above.
        if (c.mimeType && reply.status == 201) {
            EXPECT_EQ(reply.json["mime_type"], c.mimeType) << c.what;
        }
        if (c.status >= 400) {
            EXPECT_TRUE(reply.json.contains("message")) << c.what;
        }
    }
    const Reply picture = upload(alice, {{"file", png, "shot.png", "image/png"}});
    EXPECT_EQ(picture.json["width"], 640);
    EXPECT_EQ(picture.json["height"], 480);
    // Nothing of a refused upload stays behind in the folder of files being received.
    for (const auto& entry : fs::directory_iterator(server.dataDir() + "/attachments/.incoming"))
        ADD_FAILURE() << "left behind: " << entry.path();
}

// The directory part and the control characters 0x01 and 0x1F are dropped from the displayed name,
// leaving passwd.txt. The recursive walk then expects a single regular file below the attachments
// folder, named by the id alone.
TEST_F(AttachmentRoutes, ANameIsNeverAPathOnTheDisk) {
    const Reply reply = upload(alice, {{"file", "x", "../../etc/pass\x01wd\x1f.txt", "text/plain"}});
    ASSERT_EQ(reply.status, 201) << reply.body;
    EXPECT_EQ(reply.json["original_filename"], "passwd.txt");
    const std::string id = reply.json["id"];
    std::vector<std::string> stored;
    for (const auto& entry : fs::recursive_directory_iterator(server.dataDir() + "/attachments")) {
        if (entry.is_regular_file())
            stored.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(stored, std::vector<std::string>{id});
}

// Foreign attachments and tasks answer 404, or an empty list, just as unknown ones do, so the
// reply does not reveal that they exist. The file check after the refused DELETE shows that
// nothing was removed before ownership was decided.
TEST_F(AttachmentRoutes, AnotherUsersAttachmentsAndEntitiesAreNotFound) {
    const std::string bobsTask = createTask(bob);
    EXPECT_EQ(
        upload(alice, {{"entity_type", "task", "", ""}, {"entity_id", bobsTask, "", ""}, {"file", "x", "a.txt", ""}})
            .status,
        404);
    const std::string id = upload(bob, {{"file", "secret", "b.txt", ""}}).json["id"];
    EXPECT_EQ(server.call("GET", "/attachments/" + id + "/content", {}, alice.accessToken).status, 404);
    EXPECT_EQ(server.call("DELETE", "/attachments/" + id, {}, alice.accessToken).status, 404);
    EXPECT_TRUE(fs::exists(storedPath(bob, id)));
    EXPECT_EQ(server.call("GET", "/attachments/entity/task/" + bobsTask, {}, alice.accessToken).json, Json::array());
    EXPECT_EQ(upload(Account{}, {{"file", "x", "a.txt", ""}}).status, 401);
}

// The second upload is left in place on purpose: it gives the account deletion a file to remove,
// after which the user's whole folder must be gone too.
TEST_F(AttachmentRoutes, DeleteRemovesRowAndFileAndAnAccountDeletionRemovesItsFiles) {
    const std::string first = upload(alice, {{"file", "one", "1.txt", ""}}).json["id"];
    const std::string second = upload(alice, {{"file", "two", "2.txt", ""}}).json["id"];
    ASSERT_EQ(server.call("DELETE", "/attachments/" + first, {}, alice.accessToken).status, 200);
    EXPECT_FALSE(fs::exists(storedPath(alice, first)));
    EXPECT_EQ(server.call("GET", "/attachments/" + first + "/content", {}, alice.accessToken).status, 404);
    EXPECT_EQ(server.call("DELETE", "/attachments/" + first, {}, alice.accessToken).status, 404);

    ASSERT_EQ(server.callJson("DELETE", "/users/me", Json{{"password", alice.password}}, alice.accessToken).status,
              200);
    EXPECT_FALSE(fs::exists(storedPath(alice, second)));
    EXPECT_FALSE(fs::exists(server.dataDir() + "/attachments/" + alice.id));
}

TEST_F(AttachmentRoutes, JsonBodiesStillHaveTheirOneMebibyteLimit) {
    // The title alone is 1,048,576 bytes, so the 13 characters of JSON around it push the body
    // just over the limit.
    const std::string big = "{\"title\": \"" + std::string(1024 * 1024, 'x') + "\"}";
    EXPECT_EQ(server.call("POST", "/tasks", big, alice.accessToken).status, 413);
}

TEST(AttachmentSniffing, RecognisesPicturesByTheirBytesAndReadsTheirSize) {
    // The Exif segment comes first, so the reader must skip it by its length: 6 counts the two
    // length bytes plus "Exif". In the frame header, height precedes width: 01 E0 is 480 and 02 80
    // is 640. "Exif" is a separate literal because its E is a hex digit and would otherwise join
    // the \x06 escape.
    const std::string jpeg = std::string("\xFF\xD8", 2) + std::string("\xFF\xE1\x00\x06", 4) + "Exif" +
                             std::string("\xFF\xC0\x00\x11\x08\x01\xE0\x02\x80", 9) + std::string(8, '\0');
    // GIF sizes are little-endian 16-bit values, width first: 40 01 is 0x0140, or 320, and F0 00
    // is 240.
    const std::string gif = std::string("GIF89a") + std::string("\x40\x01\xF0\x00", 4) + std::string(4, '\0');
    // The extended WebP header stores each size minus one in three little-endian bytes: 7F 02 00
    // is 639, meaning 640, and DF 01 00 is 479, meaning 480.
    const std::string webp = std::string("RIFF") + std::string(4, '\0') + "WEBPVP8X" + std::string(8, '\0') +
                             std::string("\x7F\x02\x00\xDF\x01\x00", 6) + std::string(4, '\0');
    struct SniffCase {
        const char* what;
        std::string bytes;
        const char* type;
        std::int64_t width;
        std::int64_t height;
    };
    const SniffCase cases[] = {
        {"png", pngHead(1, 2), "image/png", 1, 2},
        {"jpeg after its metadata", jpeg, "image/jpeg", 640, 480},
        {"gif", gif, "image/gif", 320, 240},
        {"webp extended", webp, "image/webp", 640, 480},
    };
    for (const SniffCase& c : cases) {
        const auto image = sniffImage(c.bytes);
        // Has to be an ASSERT, because the lines below dereference the result.
        ASSERT_TRUE(image) << c.what;
        EXPECT_EQ(image->mimeType, c.type) << c.what;
        EXPECT_EQ(image->width, c.width) << c.what;
        EXPECT_EQ(image->height, c.height) << c.what;
    }
    // Signatures cut short and SVG markup must yield no image, so input shorter than a full header
    // has to be handled.
    EXPECT_FALSE(sniffImage("GIF8"));
    EXPECT_FALSE(sniffImage("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"));
    EXPECT_FALSE(sniffImage(std::string("\x89PNG", 4)));
}

TEST(AttachmentNames, KeepOnlyACleanLastSegment) {
    // Both slash kinds separate path segments, yet a backslash before a quote is an escape and
    // only the quote survives. Control characters and invalid UTF-8 bytes are dropped, a name with
    // nothing usable left becomes "file", and the limit is 255 bytes with no care for the
    // extension.
    const std::pair<std::string, std::string> cases[] = {
        {"report.pdf", "report.pdf"},
        {"C:\\Users\\ann\\report.pdf", "report.pdf"},
        {"/home/ann/report.pdf", "report.pdf"},
        {"say \\\"hi\\\".txt", "say \"hi\".txt"},
        {"tab\there\x7f.txt", "tabhere.txt"},
        {"caf\xC3\xA9 \xFF.txt", "caf\xC3\xA9 .txt"},
        {"..", "file"},
        {"", "file"},
        {"a/", "file"},
        {std::string(300, 'n') + ".txt", std::string(255, 'n')},
    };
    for (const auto& [uploaded, stored] : cases)
        EXPECT_EQ(cleanAttachmentName(uploaded), stored) << uploaded;
    // A cut never splits a character.
    const std::string cut = cleanAttachmentName(std::string(254, 'a') + "\xC3\xA9");
    EXPECT_EQ(cut, std::string(254, 'a'));
}

} // namespace
} // namespace korvella::server::testing
