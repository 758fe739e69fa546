#pragma once

// What quick add promises for any typed text, checked by the fuzzer and by the replay of its corpus in the unit
// tests: reading never throws and gives the same result twice; every phrase and span lies in the text and is its
// text; the title is what lies outside the spans (or the whole trimmed text); rules stay in range.
#include "core/platform/date_phrase_parser.h"
#include "core/time/date_time.h"
#include "core/time/zone_provider.h"
#include "features/quick_add/quick_add_parser.h"

#include <QByteArray>
#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace korvella::fuzzing {

inline void require(bool condition) {
    if (!condition)
        std::abort();
}

inline const ZoneProvider& quickAddZone() {
    static const ZoneProvider zone(QTimeZone(QByteArrayLiteral("Europe/Berlin")));
    return zone;
}

// A fixed Wednesday morning, 2026-03-25 10:30 in Berlin.
inline DateTime quickAddNow() {
    return DateTime::utc(2026, 3, 25, 9, 30);
}

inline void checkRule(const RecurrenceHint& hint) {
    require(hint.interval() >= 1 && hint.interval() <= 365);
    if (hint.weekdays()) {
        qint64 previous = -1;
        for (const qint64 day : *hint.weekdays()) {
            require(day > previous && day <= 6);
            previous = day;
        }
    }
    if (hint.monthDay())
        require(*hint.monthDay() >= 1 && *hint.monthDay() <= 31);
    const SetRecurrenceRequest request = recurrenceHintToRequest(hint);
    require(request.interval() >= 1 && request.interval() <= 365);
    require(!request.endDate() && !request.endCount());
}

inline void checkQuickAdd(const QString& text) {
    const ZoneProvider& zone = quickAddZone();
    const DateTime now = quickAddNow();
    QList<DatePhrase> phrases;
    QuickAddParseResult result;
    QuickAddParseResult again;
    try {
        phrases = DatePhraseParser::parse(text, now, zone);
        result = parseQuickAdd(text, now, zone);
        again = parseQuickAdd(text, now, zone);
        (void)result.toString();
    } catch (...) {
        std::abort();
    }
    require(result == again);
    const qsizetype length = text.size();

    qsizetype previousEnd = 0;
    for (const DatePhrase& phrase : phrases) {
        require(!phrase.text.isEmpty() && phrase.offset >= previousEnd && phrase.offset + phrase.text.size() <= length);
        require(text.mid(phrase.offset, phrase.text.size()) == phrase.text);
        require(!phrase.start.isUtc());
        previousEnd = phrase.offset + phrase.text.size();
    }

    if (text.trimmed().isEmpty()) {
        require(result.title().isEmpty() && result.tokens().isEmpty() && !result.date() && !result.recurrence() &&
                !result.priority() && !result.hasTime());
        return;
    }
    std::vector<char> covered(std::size_t(length), 0);
    int lastKind = 0;
    bool priorityToken = false;
    for (const QuickAddToken& token : result.tokens()) {
        require(token.start() >= 0 && token.start() <= token.end() && token.end() <= length);
        require(token.text() == text.mid(token.start(), token.end() - token.start()));
        const int kind = int(token.kind());
        require(kind >= lastKind);
        lastKind = kind;
        require(token.value().has_value() == (token.kind() == NaturalLanguageTokenType::date));
        priorityToken = priorityToken || token.kind() == NaturalLanguageTokenType::priority;
        for (qint64 i = token.start(); i < token.end(); ++i)
            covered[std::size_t(i)] = 1;
    }
    QString outside;
    for (qsizetype i = 0; i < length; ++i)
        if (!covered[std::size_t(i)])
            outside += text[i];
    require(result.title() == outside.simplified() || result.title() == text.trimmed());
    require(!result.title().isEmpty());
    require(!result.hasTime() || result.date());
    require(result.priority().has_value() == priorityToken);
    if (result.recurrence())
        checkRule(*result.recurrence());
}

// The bytes as UTF-8 text, and as raw UTF-16 code units (lone surrogates included).
inline void checkQuickAddBytes(const std::uint8_t* data, std::size_t size) {
    checkQuickAdd(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    std::vector<char16_t> units(size / 2);
    if (!units.empty())
        std::memcpy(units.data(), data, units.size() * 2);
    checkQuickAdd(QString(reinterpret_cast<const QChar*>(units.data()), qsizetype(units.size())));
}

} // namespace korvella::fuzzing
