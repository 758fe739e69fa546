#pragma once

#include "core/json/json_fwd.h"
#include "core/time/date_time.h"
#include "data/models/enumerations.h"
#include "data/models/record.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace korvella {

#define KORVELLA_MEMORY_FEEDBACK_FIELDS(F)                                                                             \
    F(MemoryFeedbackValue, value, "value", Required, = MemoryFeedbackValue::positive)                                  \
    F(std::optional<MemoryFeedbackReason>, reason, "reason", UnknownToNull, )

// The user's verdict on a memory; a reason goes only with negative feedback, and an unknown one reads as none.
KORVELLA_RECORD(MemoryFeedback, KORVELLA_MEMORY_FEEDBACK_FIELDS);

#define KORVELLA_MEMORY_SOURCE_ITEM_FIELDS(F)                                                                          \
    F(QString, entityType, "entity_type", Required, )                                                                  \
    F(QString, entityId, "entity_id", Required, )                                                                      \
    F(QString, title, "title", Required, )                                                                             \
    F(QString, snippet, "snippet", Required, )                                                                         \
    F(DateTime, occurredAt, "occurred_at", Required, )                                                                 \
    F(std::optional<qint64>, yearsAgo, "years_ago", Nullable, )                                                        \
    F(std::optional<qint64>, monthsAgo, "months_ago", Nullable, )

// One past item (a note, a task or a goal) that a memory is about.
KORVELLA_RECORD(MemorySourceItem, KORVELLA_MEMORY_SOURCE_ITEM_FIELDS);

#define KORVELLA_MEMORY_FIELDS(F)                                                                                      \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, localDate, "local_date", Required, )                                                                    \
    F(MemoryTier, tier, "tier", Required | UnknownToDefault, = MemoryTier::monthsAgo)                                  \
    F(std::optional<qint64>, yearsAgo, "years_ago", Nullable, )                                                        \
    F(std::optional<qint64>, monthsAgo, "months_ago", Nullable, )                                                      \
    F(QString, headline, "headline", Required, )                                                                       \
    F(QString, body, "body", Required, )                                                                               \
    F(QString, tone, "tone", Required, )                                                                               \
    F(MemorySourceItem, hero, "hero", Required, )                                                                      \
    F(QList<MemorySourceItem>, more, "more", Defaulted, )                                                              \
    F(std::optional<MemoryFeedback>, feedback, "feedback", Nullable, )

// A short reflection on one of the user's past items. Read from the server only through the readers below,
// which drop a malformed feedback first (sanitizeMemoryFeedback).
KORVELLA_RECORD(Memory, KORVELLA_MEMORY_FIELDS);

#define KORVELLA_TODAY_MEMORY_RESPONSE_FIELDS(F) F(std::optional<Memory>, memory, "memory", Nullable, )

// The answer of GET /memories/today.
KORVELLA_RECORD(TodayMemoryResponse, KORVELLA_TODAY_MEMORY_RESPONSE_FIELDS);

#define KORVELLA_MEMORY_HISTORY_RESPONSE_FIELDS(F)                                                                     \
    F(QList<Memory>, memories, "memories", Defaulted, )                                                                \
    F(std::optional<QString>, nextCursor, "next_cursor", Nullable, )

// One page of the history; no cursor: the last page.
KORVELLA_RECORD(MemoryHistoryResponse, KORVELLA_MEMORY_HISTORY_RESPONSE_FIELDS);

#define KORVELLA_SUPPRESSED_ITEM_FIELDS(F)                                                                             \
    F(QString, entityType, "entity_type", Required, )                                                                  \
    F(QString, entityId, "entity_id", Required, )                                                                      \
    F(std::optional<QString>, title, "title", Nullable, )

// An item the user asked never to be shown again.
KORVELLA_RECORD(SuppressedItem, KORVELLA_SUPPRESSED_ITEM_FIELDS);

#define KORVELLA_HIDDEN_DATE_FIELDS(F)                                                                                 \
    F(qint64, month, "month", Required, = 1)                                                                           \
    F(qint64, day, "day", Required, = 1)

// A day of the year the user hid in every year.
KORVELLA_RECORD(HiddenDate, KORVELLA_HIDDEN_DATE_FIELDS);

#define KORVELLA_MEMORIES_HISTORY_STATE_FIELDS(F)                                                                      \
    F(QList<Memory>, items, "items", Defaulted, )                                                                      \
    F(std::optional<QString>, nextCursor, "next_cursor", Nullable, )                                                   \
    F(bool, loadingMore, "loading_more", Defaulted, = false)

// The history list as its state holds it; no cursor: no further page.
KORVELLA_RECORD(MemoriesHistoryState, KORVELLA_MEMORIES_HISTORY_STATE_FIELDS);

// The memory object to read a Memory from: the object itself, or a copy without "feedback" when that is not a
// readable feedback (reported through the drop hook). Never fails.
Json sanitizeMemoryFeedback(const Json& memory);

// The process-wide receiver of sanitizeMemoryFeedback's drop notes; empty at start (drops are silent). The first
// call fills it, later calls change nothing; returns whether this call filled it.
bool installMemoryFeedbackDropHook(std::function<void(const QString& note)> hook);

// Readers of the server's answers: each memory is sanitised first; any other failure fails the read.
Memory readMemoryAnswer(const Json& json);
TodayMemoryResponse readTodayMemoryResponse(const Json& json);
MemoryHistoryResponse readMemoryHistoryResponse(const Json& json);

} // namespace korvella
