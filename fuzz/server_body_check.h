#pragma once

// What the server's body reader promises for any bytes a client sends, checked by the fuzzer and by the
// replay of its corpus in the server tests: the reader either refuses with a message that is valid UTF-8,
// or gives a value within the depth limit whose every string is valid UTF-8; the member checks of every kind
// then either refuse (again with a valid message) or leave only declared members, short texts within
// their limit.
#include "body_reader.h"
#include "entity_kinds.h"
#include "entity_store.h"
#include "task_record.h"

#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace korvella::server::fuzzing {

inline void require(bool condition) {
    if (!condition)
        std::abort();
}

inline void checkServerBody(std::string_view text) {
    Json value;
    try {
        value = readJsonText(text);
    } catch (const std::invalid_argument& e) {
        require(isValidUtf8(e.what()));
        return;
    }
    // Strict writing throws on any invalid UTF-8 left in a string.
    const std::string written = value.dump();
    require(!nestedTooDeep(written));
    require(readJsonText(written) == value);

    for (const auto& kind : entityKinds()) {
        Json body = value;
        try {
            EntityStore::checkClientMembers(kind, body);
        } catch (const HttpError& e) {
            require(e.status() == 400 && isValidUtf8(e.what()));
            continue;
        }
        for (const auto& [key, member] : body.items()) {
            require(key.empty() || key.front() != '_');
            const MemberSpec* spec = kind.member(key);
            if (spec && spec->type == MemberType::Text && member.is_string())
                require(codePointCount(member.get<std::string>()) <= kMaxShortText);
        }
    }
    for (const bool create : {true, false}) {
        try {
            const Json checked = create ? task_record::checkCreate(value) : task_record::checkPatch(value);
            require(checked.is_object());
            if (const auto title = checked.find("title"); title != checked.end() && title->is_string())
                require(codePointCount(title->get<std::string>()) <= kMaxShortText);
        } catch (const HttpError& e) {
            require(e.status() == 400 && isValidUtf8(e.what()));
        }
    }
}

} // namespace korvella::server::fuzzing
