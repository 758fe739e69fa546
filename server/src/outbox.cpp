/*
 * Keeps each sent message as a text file of its own in one directory and reads those files back as
 * JSON. The file name starts with the time and a counter, so sorting by name puts the messages in
 * order without any index. Writing, listing and clearing hold the same mutex, so a listing never
 * meets a message this object is still writing. File system errors are not thrown to the caller of
 * a send: a failed write ends as a line in the log.
 */
#include "outbox.h"

#include "crypto.h"
#include "server_log.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace korvella::server {
namespace fs = std::filesystem;

void Outbox::send(const std::string& to, const std::string& subject, const std::string& body, std::int64_t nowMillis) {
    std::lock_guard lock(m_mutex);
    std::error_code ec;
    // create_directories answers true only when it made the directory, so the permissions of one
    // that already exists are left as they are.
    if (fs::create_directories(m_dir, ec))
        fs::permissions(m_dir, fs::perms::owner_all, ec);
    char stamp[32];
    // Zero padding makes text order equal number order: time 1700000000000 with counter 7 gives
    // "1700000000000-0007". The counter separates messages of one millisecond and wraps to 0000 at
    // 10000.
    std::snprintf(stamp, sizeof stamp, "%013lld-%04d", static_cast<long long>(nowMillis), ++m_sequence % 10000);
    const std::string name = std::string(stamp) + "-" + randomHex(4) + ".eml";
    const std::string text = "To: " + to + "\nSubject: " + subject + "\n\n" + body;
    // The message may carry a one-time link, so only the owner may read it.
    const int fd = ::open((m_dir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        ::close(fd);
        if (written != static_cast<ssize_t>(text.size()))
            logLine("outbox: short write of " + name);
    } else {
        logLine("outbox: cannot write " + name);
    }
    if (!m_quiet)
        logLine("e-mail \"" + subject + "\" to " + to + " written to outbox/" + name);
}

Json Outbox::list() const {
    std::lock_guard lock(m_mutex);
    std::vector<fs::path> files;
    std::error_code ec;
    // With a missing directory the iterator sets `ec` and equals the end at once, so the answer is
    // an empty array.
    for (const auto& entry : fs::directory_iterator(m_dir, ec))
        if (entry.path().extension() == ".eml")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    Json messages = Json::array();
    for (const auto& file : files) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        // The first blank line ends the head. Without one, `split` is npos, the whole text counts
        // as head and `body` stays "".
        const auto split = all.find("\n\n");
        const std::string head = all.substr(0, split);
        Json message = {{"file", file.filename().string()}, {"to", ""}, {"subject", ""}, {"body", ""}};
        std::istringstream lines(head);
        std::string line;
        while (std::getline(lines, line)) {
            if (startsWith(line, "To: "))
                message["to"] = line.substr(4);
            if (startsWith(line, "Subject: "))
                message["subject"] = line.substr(9);
        }
        if (split != std::string::npos)
            message["body"] = all.substr(split + 2);
        messages.push_back(message);
    }
    return messages;
}

void Outbox::clear() {
    std::lock_guard lock(m_mutex);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(m_dir, ec))
        if (entry.path().extension() == ".eml")
            fs::remove(entry.path(), ec);
}

} // namespace korvella::server
