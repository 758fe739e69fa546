/*
 * Keeps each user's open streams in two maps, one for realtime streams and one for replies, and
 * passes published text from the publishing thread to the threads that wait in next(). A published
 * event is framed by frame() and queued by deliver() on the user's realtime streams, never on
 * replies. The hub mutex guards the maps and the shutdown flag, while each stream's own mutex
 * guards its queue and end flags. Where both are held, the hub's is taken first, an order new code
 * must keep to avoid deadlock.
 */
#include "realtime_hub.h"

#include <sstream>

namespace korvella::server {
namespace {
// A client that reads slower than this many frames behind is cut off; it reconnects and resyncs.
constexpr std::size_t kMaxQueuedFrames = 512;
} // namespace

// Queued frames come before the end flags, so a stream closed with three frames waiting yields
// Frame three times and only then Closed or Aborted. Idle means the timeout passed with nothing
// queued and the stream still open.
RealtimeHub::Stream::Wait RealtimeHub::Stream::next(std::chrono::milliseconds timeout, std::string& frame) {
    std::unique_lock lock(m_mutex);
    m_ready.wait_for(lock, timeout, [this] { return m_closed || !m_frames.empty(); });
    if (!m_frames.empty()) {
        frame = std::move(m_frames.front());
        m_frames.pop_front();
        return Wait::Frame;
    }
    if (!m_closed)
        return Wait::Idle;
    return m_abort ? Wait::Aborted : Wait::Closed;
}

// True as soon as the end is flagged, even while next() still has frames to hand out.
bool RealtimeHub::Stream::isClosed() {
    std::lock_guard lock(m_mutex);
    return m_closed;
}

void RealtimeHub::Stream::end() {
    {
        // The flag changes under the mutex, so a waiter cannot test it, miss the notification and
        // then sleep through the end.
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_ready.notify_one();
}

// The user's own limit is applied before the shared one. With limits of 3 and 100 and the hub
// full, a user with 3 streams gives up the oldest and gets in, while a user with 2 is refused.
std::shared_ptr<RealtimeHub::Stream> RealtimeHub::open(const std::string& userId, const std::string& sessionId) {
    std::lock_guard lock(m_mutex);
    if (m_shutdown)
        return nullptr;
    // Equal keys keep their order of insertion, so the first of the user's range is the oldest.
    while (m_streams.count(userId) >= m_maxStreamsPerUser) {
        const auto oldest = m_streams.find(userId);
        // Ended before the erase: whoever still holds the pointer learns of it from next(), and
        // the slot is free at once.
        oldest->second->end();
        m_streams.erase(oldest);
    }
    if (m_streams.size() + m_replies.size() >= m_maxStreams)
        return nullptr;
    auto stream = std::make_shared<Stream>();
    stream->m_userId = userId;
    stream->m_sessionId = sessionId;
    m_streams.emplace(userId, stream);
    return stream;
}

std::shared_ptr<RealtimeHub::Stream> RealtimeHub::openReply(const std::string& userId, const std::string& sessionId) {
    std::lock_guard lock(m_mutex);
    // A user's replies never end one another, so past the user's own limit the new one is refused.
    if (m_shutdown || m_streams.size() + m_replies.size() >= m_maxStreams ||
        m_replies.count(userId) >= m_maxStreamsPerUser)
        return nullptr;
    auto stream = std::make_shared<Stream>();
    stream->m_userId = userId;
    stream->m_sessionId = sessionId;
    m_replies.emplace(userId, stream);
    return stream;
}

// Both maps are keyed by user, so finding sessions takes a walk over every stream.
void RealtimeHub::closeSessions(const std::vector<std::string>& sessionIds) {
    const std::set<std::string> ended(sessionIds.begin(), sessionIds.end());
    std::lock_guard lock(m_mutex);
    for (auto* streams : {&m_streams, &m_replies}) {
        for (auto it = streams->begin(); it != streams->end();) {
            if (!ended.count(it->second->m_sessionId)) {
                ++it;
                continue;
            }
            it->second->end();
            it = streams->erase(it);
        }
    }
}

// Only takes the stream out of its map and does not flag it as ended. A stream already evicted or
// removed with its session is simply not found.
void RealtimeHub::close(const std::shared_ptr<Stream>& stream) {
    std::lock_guard lock(m_mutex);
    for (auto* streams : {&m_streams, &m_replies}) {
        auto [begin, end] = streams->equal_range(stream->m_userId);
        for (auto it = begin; it != end; ++it) {
            if (it->second == stream) {
                streams->erase(it);
                return;
            }
        }
    }
}

// "a\nb" becomes two data lines followed by the blank line that ends the event; empty input still
// gives one empty data line.
std::string RealtimeHub::frame(const std::string& data) {
    // Every line of the payload gets its own data field, so a newline can never end the event early.
    std::string out;
    std::istringstream lines(data);
    std::string line;
    bool any = false;
    while (std::getline(lines, line)) {
        out += "data: " + line + "\n";
        any = true;
    }
    if (!any)
        out += "data: \n";
    return out + "\n";
}

void RealtimeHub::deliver(const std::string& userId, const std::string& text) {
    std::lock_guard lock(m_mutex);
    auto [begin, end] = m_streams.equal_range(userId);
    for (auto it = begin; it != end; ++it) {
        Stream& stream = *it->second;
        {
            // A full queue refuses the new frame and closes the stream, but the 512 frames already
            // queued can still be read.
            std::lock_guard streamLock(stream.m_mutex);
            if (stream.m_frames.size() >= kMaxQueuedFrames)
                stream.m_closed = true;
            else
                stream.m_frames.push_back(text);
        }
        stream.m_ready.notify_one();
    }
}

void RealtimeHub::publish(const std::string& userId, const nlohmann::ordered_json& event) {
    deliver(userId, frame(event.dump()));
}

void RealtimeHub::publishRaw(const std::string& userId, const std::string& data) {
    deliver(userId, frame(data));
}

void RealtimeHub::invalidate(const std::string& userId, const std::set<std::string>& kinds) {
    nlohmann::ordered_json event = {{"type", "sync_invalidate"}, {"entities", nlohmann::ordered_json::array()}};
    for (const auto& kind : kinds)
        event["entities"].push_back(kind);
    publish(userId, event);
}

// Flags the streams but leaves them in the maps, so they count towards the limits until close()
// removes them.
void RealtimeHub::closeUser(const std::string& userId) {
    std::lock_guard lock(m_mutex);
    for (auto* streams : {&m_streams, &m_replies}) {
        auto [begin, end] = streams->equal_range(userId);
        for (auto it = begin; it != end; ++it) {
            {
                std::lock_guard streamLock(it->second->m_mutex);
                it->second->m_closed = true;
            }
            it->second->m_ready.notify_one();
        }
    }
}

std::size_t RealtimeHub::dropUser(const std::string& userId, bool abrupt) {
    std::lock_guard lock(m_mutex);
    std::size_t dropped = 0;
    auto [begin, end] = m_streams.equal_range(userId);
    for (auto it = begin; it != end; ++it) {
        {
            std::lock_guard streamLock(it->second->m_mutex);
            // Streams already ended keep their kind of ending and are left out of the count.
            if (it->second->m_closed)
                continue;
            it->second->m_closed = true;
            it->second->m_abort = abrupt;
        }
        it->second->m_ready.notify_one();
        ++dropped;
    }
    return dropped;
}

void RealtimeHub::shutdown() {
    {
        // The flag is set before closeAll(), so a stream opened earlier is in the maps to be ended
        // and a later open gets null. The lock is released first because closeAll() takes the same
        // non-recursive mutex.
        std::lock_guard lock(m_mutex);
        m_shutdown = true;
    }
    closeAll();
}

void RealtimeHub::closeAll() {
    std::lock_guard lock(m_mutex);
    for (auto* streams : {&m_streams, &m_replies}) {
        for (auto& [user, stream] : *streams) {
            {
                std::lock_guard streamLock(stream->m_mutex);
                stream->m_closed = true;
            }
            stream->m_ready.notify_one();
        }
    }
}

// An empty user id counts the streams of all users.
std::size_t RealtimeHub::streamCount(const std::string& userId) const {
    std::lock_guard lock(m_mutex);
    return userId.empty() ? m_streams.size() : m_streams.count(userId);
}

std::vector<std::string> RealtimeHub::connectedUsers() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> users;
    // upper_bound jumps past all entries of the current user, so three streams of one user add one
    // name.
    for (auto it = m_streams.begin(); it != m_streams.end(); it = m_streams.upper_bound(it->first))
        users.push_back(it->first);
    return users;
}

std::size_t RealtimeHub::replyStreamCount(const std::string& userId) const {
    std::lock_guard lock(m_mutex);
    return userId.empty() ? m_replies.size() : m_replies.count(userId);
}

} // namespace korvella::server
