/*
 * Turns the text of a server-sent-event stream into typed events. splitSseFrames() joins the
 * leftover text with a new chunk, cuts it at blank lines and hands each block to parseSseEvent(),
 * which gathers the data lines and lets realtimeEventFromJson() pick the event by its "type". A
 * block that cannot be read is logged and skipped, so the blocks after it still count. No state is
 * kept here: the caller passes SseSplit::rest back as the buffer of the next call.
 */
#include "core/services/realtime_event.h"

#include "core/json/json_reader.h"
#include "core/log/log.h"

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

// A value of another kind counts as a missing member: a numeric "entity_id" drops the reminder
// without raising an error.
std::optional<QString> textOf(const JsonValue& value) {
    return value.isString() ? std::optional<QString>(value.asString()) : std::nullopt;
}

} // namespace

std::optional<RealtimeEvent> realtimeEventFromJson(const JsonObject& object) {
    std::optional<QString> type, entityType, entityId, fireAt, title, body, platform;
    std::optional<JsonValue> entities;
    // Members are collected first and judged afterwards, because "type" may come after the members
    // whose meaning depends on it.
    object.forEachMember([&](std::string_view key, const JsonValue& value) {
        if (key == "type") {
            type = textOf(value);
        } else if (key == "entity_type") {
            entityType = textOf(value);
        } else if (key == "entity_id") {
            entityId = textOf(value);
        } else if (key == "fire_at") {
            fireAt = textOf(value);
        } else if (key == "title") {
            title = textOf(value);
        } else if (key == "body") {
            body = textOf(value);
        } else if (key == "platform") {
            platform = textOf(value);
        } else if (key == "entities") {
            entities = value;
        }
    });
    if (!type) {
        return std::nullopt;
    }
    if (*type == QLatin1String("reminder")) {
        if (!entityType || !entityId || !fireAt) {
            return std::nullopt;
        }
        DateTime at;
        // An unreadable time drops the reminder just as a missing one does, without a log line.
        try {
            at = DateTime::parse(*fireAt).toUtc();
        } catch (const ReadError&) {
            return std::nullopt;
        }
        return ReminderEvent{*entityType, *entityId, title.value_or(QString()), body.value_or(QString()), at};
    }
    if (*type == QLatin1String("sync_invalidate")) {
        SyncInvalidateEvent event;
        // An "entities" member that is absent or not an array leaves the list empty, which means
        // every kind.
        if (entities && entities->isArray()) {
            entities->asArray().forEachElement([&](std::size_t index, const JsonValue& element) {
                if (!element.isString()) {
                    TypeError error("expected string, got " + std::string(JsonValue::kindName(element.kind())));
                    // The index goes in before the key because each call puts its part in front:
                    // the path then starts at "entities".
                    error.prependIndex(index);
                    error.prependKey("entities");
                    throw error;
                }
                const QString kind = element.asString();
                // Repeats are dropped and the first position is kept: task, note, task gives task,
                // note.
                if (!event.entities.contains(kind)) {
                    event.entities.append(kind);
                }
            });
        }
        return event;
    }
    if (*type == QLatin1String("update_available")) {
        // The platform has to be there as text, but its value is not carried into the event.
        if (!platform) {
            return std::nullopt;
        }
        return UpdateAvailableEvent{};
    }
    return std::nullopt;
}

std::optional<RealtimeEvent> parseSseEvent(const QString& block) {
    if (block.trimmed().isEmpty()) {
        return std::nullopt;
    }
    QStringList data;
    bool contributed = false;
    for (const auto& line : block.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char(':'))) {
            continue;
        }
        // The longer prefix is tested first so that one space after the colon is removed: "data:
        // x" and "data:x" both give "x", while a second space would stay.
        if (line.startsWith(QLatin1String("data: "))) {
            data.append(line.mid(6));
            contributed = true;
        } else if (line.startsWith(QLatin1String("data:"))) {
            data.append(line.mid(5));
            contributed = true;
        }
    }
    if (!contributed) {
        return std::nullopt;
    }
    const QByteArray text = data.join(QLatin1Char('\n')).toUtf8();
    // A lone "data:" line ends here, so it is not logged as a parse error.
    if (text.isEmpty()) {
        return std::nullopt;
    }
    try {
        return readJsonText(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                            [](const JsonValue& root) -> std::optional<RealtimeEvent> {
                                if (!root.isObject()) {
                                    throw TypeError("expected object, got " +
                                                    std::string(JsonValue::kindName(root.kind())));
                                }
                                return realtimeEventFromJson(root.asObject());
                            });
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[Realtime] SSE parse error: ") + errorText(error));
    }
    return std::nullopt;
}

SseSplit splitSseFrames(const QString& buffer, const QString& chunk, qsizetype maxBuffer) {
    SseSplit split;
    // Returning early keeps a trailing CR marker in the buffer. The code below would take the
    // marker off and, with no chunk to end in CR, not put it back; an LF arriving next would then
    // look like a blank line.
    if (chunk.isEmpty()) {
        split.rest = buffer;
        return split;
    }
    // The buffer is kept with LF line ends. A CR that ended the previous chunk already
    // ended its line and is kept as a trailing marker: an LF right after it is its pair.
    QStringView kept(buffer);
    QStringView added(chunk);
    if (kept.endsWith(QLatin1Char('\r'))) {
        kept.chop(1);
        if (added.startsWith(QLatin1Char('\n'))) {
            added = added.mid(1);
        }
    }
    QString s;
    s.reserve(kept.size() + added.size());
    s.append(kept);
    // Example: the chunk "data: a\r" leaves "data: a\n" plus the marker "\r". If "\n\r\n" follows,
    // its first LF is dropped as the marker's pair, the CRLF becomes one LF, and "data: a\n\n" is
    // a complete block.
    for (qsizetype i = 0; i < added.size(); ++i) {
        const QChar c = added.at(i);
        if (c != QLatin1Char('\r')) {
            s.append(c);
        } else if (i + 1 < added.size() && added.at(i + 1) == QLatin1Char('\n')) {
            // the LF that follows ends the line
        } else {
            s.append(QLatin1Char('\n'));
        }
    }
    // Read from the chunk, since in s the CR has already become LF.
    const bool endsWithCr = added.endsWith(QLatin1Char('\r'));
    qsizetype from = 0;
    for (;;) {
        // The search covers the kept text as well, whose last LF may be the first half of a blank
        // line that this chunk completes.
        const qsizetype end = s.indexOf(QLatin1String("\n\n"), from);
        if (end < 0) {
            break;
        }
        if (auto event = parseSseEvent(s.mid(from, end - from))) {
            split.events.push_back(std::move(*event));
        }
        from = end + 2;
    }
    split.rest = s.mid(from);
    if (endsWithCr) {
        split.rest.append(QLatin1Char('\r'));
    }
    // Measured after the complete blocks are cut off, so a large chunk made of whole events does
    // not count as overflow.
    if (split.rest.size() > maxBuffer) {
        split.overflow = true;
        split.rest.clear();
    }
    return split;
}

std::chrono::milliseconds reconnectBackoff(int attempt, double random) {
    const int n = std::clamp(attempt, 0, 10);
    const double base = std::min(1000.0 * std::pow(2.0, n), 30000.0);
    const double jitter = std::round(base * 0.2 * (2.0 * random - 1.0));
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::max(0.0, base + jitter)));
}

// Converting to UTC first gives one instant the same key whatever offset it was written with.
QString reminderDedupKey(const QString& entityType, const QString& entityId, const DateTime& fireAt) {
    return entityType + QLatin1Char(':') + entityId + QLatin1Char('|') + fireAt.toUtc().toIso8601();
}

} // namespace korvella
