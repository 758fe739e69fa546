#pragma once

#include "core/time/date_time.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace korvella {

class JsonObject;

// A reminder the server says is due now.
struct ReminderEvent {
    QString entityType;
    QString entityId;
    QString title;
    QString body;
    DateTime fireAt; // UTC

    friend bool operator==(const ReminderEvent&, const ReminderEvent&) = default;
};

// Entity kinds changed on the server; none means every kind.
struct SyncInvalidateEvent {
    QStringList entities;

    friend bool operator==(const SyncInvalidateEvent&, const SyncInvalidateEvent&) = default;
};

// A new version of the application is available.
struct UpdateAvailableEvent {
    friend bool operator==(const UpdateAvailableEvent&, const UpdateAvailableEvent&) = default;
};

using RealtimeEvent = std::variant<ReminderEvent, SyncInvalidateEvent, UpdateAvailableEvent>;

// Reads one event object. Nothing for an unknown "type" or a reminder or update notice
// without its required members; throws ReadError for an unreadable event (an
// "entities" element that is not text).
std::optional<RealtimeEvent> realtimeEventFromJson(const JsonObject& object);

// One block of server-sent-event lines to an event: comments and fields other than
// "data" are skipped, data lines joined with "\n" and read as a JSON object. Failures
// are logged ("[Realtime] SSE parse error: ...") and give nothing.
std::optional<RealtimeEvent> parseSseEvent(const QString& block);

// What splitSseFrames leaves and finds.
struct SseSplit {
    QString rest;                      // the unfinished text, kept for the next chunk
    std::vector<RealtimeEvent> events; // in arrival order
    bool overflow = false;             // the unfinished text outgrew the cap
};

// Unfinished text beyond this many characters ends the connection: a stream that
// never completes an event must not grow the buffer without bound.
inline constexpr qsizetype maxSseBufferChars = 1 << 20;

// Splits the buffer followed by the chunk into blocks at blank lines and parses each.
// Lines may end in LF, CRLF or CR; a CR at the very end waits for the next chunk,
// which may complete it as CRLF.
SseSplit splitSseFrames(const QString& buffer, const QString& chunk, qsizetype maxBuffer = maxSseBufferChars);

// The wait before reconnect attempt `attempt`: 1 s x 2^n (n clamped to 0..10), at most
// 30 s, with +-20 % jitter from `random` in [0, 1); never negative.
std::chrono::milliseconds reconnectBackoff(int attempt, double random);

// The identity of a reminder, shared with the local schedule: "task:<id>|<fireAt ISO 8601 UTC>".
QString reminderDedupKey(const QString& entityType, const QString& entityId, const DateTime& fireAt);

} // namespace korvella
