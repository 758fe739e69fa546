/*
 * Turns JSON answers into memory records so that a bad feedback costs only itself, not the whole
 * memory. The readers pass each memory object through sanitizeMemoryFeedback and then to the
 * record's fromJson, whose exceptions reach the caller. Drops are noted to one process-wide hook,
 * which has to be installed before reading starts, because earlier notes are not kept.
 */
#include "data/models/memory.h"

#include "core/json/json.h"
#include "core/json/read_error.h"
#include "data/models/record_codec.h"

#include <mutex>

namespace korvella {

KORVELLA_RECORD_DEFINE(MemoryFeedback, KORVELLA_MEMORY_FEEDBACK_FIELDS);
KORVELLA_RECORD_DEFINE(MemorySourceItem, KORVELLA_MEMORY_SOURCE_ITEM_FIELDS);
KORVELLA_RECORD_DEFINE(Memory, KORVELLA_MEMORY_FIELDS);
KORVELLA_RECORD_DEFINE(TodayMemoryResponse, KORVELLA_TODAY_MEMORY_RESPONSE_FIELDS);
KORVELLA_RECORD_DEFINE(MemoryHistoryResponse, KORVELLA_MEMORY_HISTORY_RESPONSE_FIELDS);
KORVELLA_RECORD_DEFINE(SuppressedItem, KORVELLA_SUPPRESSED_ITEM_FIELDS);
KORVELLA_RECORD_DEFINE(HiddenDate, KORVELLA_HIDDEN_DATE_FIELDS);
KORVELLA_RECORD_DEFINE(MemoriesHistoryState, KORVELLA_MEMORIES_HISTORY_STATE_FIELDS);

namespace {

struct MemoryDropHookSlot {
    std::once_flag filled;
    std::function<void(const QString&)> hook;
};

// A function-local static is built on first use, so the slot exists even when called during
// another file's static initialisation.
MemoryDropHookSlot& memoryDropHookSlot() {
    static MemoryDropHookSlot slot;
    return slot;
}

void reportMemoryDrop(const QString& note) {
    const auto& hook = memoryDropHookSlot().hook;
    // Calling an empty std::function would throw, so without a hook the note is discarded.
    if (hook)
        hook(note);
}

const char* memoryJsonKindName(const Json& value) {
    switch (value.type()) {
    case Json::value_t::string:
        return "string";
    case Json::value_t::boolean:
        return "boolean";
    case Json::value_t::array:
        return "array";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return "number";
    default:
        return "other";
    }
}

} // namespace

bool installMemoryFeedbackDropHook(std::function<void(const QString& note)> hook) {
    bool filled = false;
    MemoryDropHookSlot& slot = memoryDropHookSlot();
    // Even an empty hook uses up the one fill: that call returns true and every later one false.
    std::call_once(slot.filled, [&] {
        slot.hook = std::move(hook);
        filled = true;
    });
    return filled;
}

Json sanitizeMemoryFeedback(const Json& memory) {
    if (!memory.is_object())
        return memory;
    const auto feedback = memory.find("feedback");
    // Absent or null feedback is valid and gives no drop note.
    if (feedback == memory.end() || feedback->is_null())
        return memory;
    // The iterator points into the caller's object, not this copy, so the erase below leaves it
    // valid.
    Json without = memory;
    if (!feedback->is_object()) {
        reportMemoryDrop(QStringLiteral("dropped memory feedback: not a JSON object (") +
                         QString::fromLatin1(memoryJsonKindName(*feedback)) + QLatin1Char(')'));
        without.erase("feedback");
        return without;
    }
    // A trial parse whose result is thrown away: only whether it throws matters, so this check
    // accepts exactly what the real read will.
    try {
        (void)MemoryFeedback::fromJson(*feedback);
    } catch (const std::exception& error) {
        reportMemoryDrop(QStringLiteral("dropped unparseable memory feedback: ") + QString::fromUtf8(error.what()));
        without.erase("feedback");
        return without;
    }
    return memory;
}

Memory readMemoryAnswer(const Json& json) {
    return Memory::fromJson(sanitizeMemoryFeedback(json));
}

TodayMemoryResponse readTodayMemoryResponse(const Json& json) {
    // On a non-object find gives end(), so {}, [] and {"memory": null} all read as an empty
    // response.
    const auto memory = json.find("memory");
    if (memory == json.end() || memory->is_null())
        return TodayMemoryResponse();
    return TodayMemoryResponse({.memory = readMemoryAnswer(*memory)});
}

MemoryHistoryResponse readMemoryHistoryResponse(const Json& json) {
    Json sanitised = json;
    if (const auto memories = sanitised.find("memories"); memories != sanitised.end() && memories->is_array()) {
        // Each element is replaced inside the copy, so one bad feedback doesn't fail the page.
        for (Json& memory : *memories)
            memory = sanitizeMemoryFeedback(memory);
    }
    return MemoryHistoryResponse::fromJson(sanitised);
}

} // namespace korvella
