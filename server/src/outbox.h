#pragma once

#include "http_util.h"

#include <mutex>
#include <string>

namespace korvella::server {

// Where the stand-in "sends" e-mail: one file per message in DATA/outbox/ and a line in the log.
class Outbox {
public:
    explicit Outbox(std::string dir, bool quiet)
        : m_dir(std::move(dir))
        , m_quiet(quiet) {}

    void send(const std::string& to, const std::string& subject, const std::string& body, std::int64_t nowMillis);
    // Every message, oldest first: {file, to, subject, body}.
    Json list() const;
    void clear();

private:
    std::string m_dir;
    bool m_quiet;
    mutable std::mutex m_mutex;
    int m_sequence = 0;
};

} // namespace korvella::server
