#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korvella::server {

// Holds the open realtime streams per user and hands each one the frames published for its user.
class RealtimeHub {
public:
    // One open stream. Frames are complete server-sent-event blocks, LF framed.
    class Stream {
    public:
        enum class Wait { Frame, Idle, Closed, Aborted };
        // Blocks up to `timeout` for the next frame.
        Wait next(std::chrono::milliseconds timeout, std::string& frame);
        // Ended by the hub (sign-out, account removal, shutdown); a reply stream polls it between its steps.
        bool isClosed();

    private:
        friend class RealtimeHub;
        void end();
        std::string m_userId;
        std::string m_sessionId;
        std::mutex m_mutex;
        std::condition_variable m_ready;
        std::deque<std::string> m_frames;
        bool m_closed = false;
        bool m_abort = false; // end without the closing chunk, as a dropped connection
    };

    RealtimeHub(std::size_t maxStreams, std::size_t maxStreamsPerUser)
        : m_maxStreams(maxStreams)
        , m_maxStreamsPerUser(maxStreamsPerUser) {}

    // Null when the stream limit is reached. A user at their own limit loses their oldest stream instead.
    std::shared_ptr<Stream> open(const std::string& userId, const std::string& sessionId);
    void close(const std::shared_ptr<Stream>& stream);
    // A stream of one reply (the assistant's chat): it counts against the same limit, ends with its session like
    // the others, but receives no published frames and never closes another stream. Null past the limit, or when
    // the user already holds the most streams one user may hold as replies.
    std::shared_ptr<Stream> openReply(const std::string& userId, const std::string& sessionId);

    // Sends the JSON object as one `data:` event to every stream of the user.
    void publish(const std::string& userId, const nlohmann::ordered_json& event);
    // Sends raw text as the data of one event (tests of unreadable payloads).
    void publishRaw(const std::string& userId, const std::string& data);
    void invalidate(const std::string& userId, const std::set<std::string>& kinds);

    // Ends every stream of one user (account deleted) or of everyone (shutdown).
    void closeUser(const std::string& userId);
    // Ends the streams opened with the tokens of these sessions (sign-out, a revoked refresh family).
    void closeSessions(const std::vector<std::string>& sessionIds);
    // Ends every stream of the user after the frames already queued (test hook); `abrupt` drops
    // the connection instead of ending the body. Returns how many streams it ended.
    std::size_t dropUser(const std::string& userId, bool abrupt);
    void closeAll();
    void shutdown();

    // Realtime streams only; reply streams are counted by replyStreamCount.
    std::size_t streamCount(const std::string& userId = {}) const;
    std::size_t replyStreamCount(const std::string& userId = {}) const;
    // The users holding at least one realtime stream, each once.
    std::vector<std::string> connectedUsers() const;

    static std::string frame(const std::string& data);

private:
    void deliver(const std::string& userId, const std::string& frame);

    const std::size_t m_maxStreams;
    const std::size_t m_maxStreamsPerUser;
    mutable std::mutex m_mutex;
    std::multimap<std::string, std::shared_ptr<Stream>> m_streams;
    std::multimap<std::string, std::shared_ptr<Stream>> m_replies;
    bool m_shutdown = false;
};

} // namespace korvella::server
