/*
 * Turns a memory and its parts into the English texts and icon-font glyphs shown or spoken for it.
 * The functions build on one another: the spoken summary joins the date label to the lower-cased
 * tier label, which itself uses the years label. Missing or unknown values fall back to a default
 * text or glyph instead of failing.
 */
#include "features/memories/memory_card_texts.h"

#include "features/calendar/calendar_time_format.h"
#include "shared/utils/date_labels.h"

#include <array>

namespace korvella {

namespace {

constexpr std::array<const char*, 7> kMemoryWeekdayAbbreviations = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

constexpr char32_t kMemoryNoteGlyph = 0xF230;  // notes
constexpr char32_t kMemoryTaskGlyph = 0xE15A;  // check_circle_outline
constexpr char32_t kMemoryGoalGlyph = 0xF07B;  // sports_score
constexpr char32_t kMemoryOtherGlyph = 0xF7EF; // history

} // namespace

QString yearsAgoLabel(qint64 years) {
    if (years == 1)
        return QStringLiteral("1 YEAR AGO");
    return QString::number(years) + QStringLiteral(" YEARS AGO");
}

QString memoryTierLabel(const Memory& memory) {
    const std::optional<qint64> years = memory.yearsAgo();
    switch (memory.tier()) {
    case MemoryTier::onThisDay:
        // This tier has a wording without years; the next two take a missing count as 1.
        if (!years)
            return QStringLiteral("ON THIS DAY");
        return QStringLiteral("ON THIS DAY · ") + yearsAgoLabel(*years);
    case MemoryTier::aroundThisTime:
        if (years == 1)
            return QStringLiteral("AROUND THIS TIME LAST YEAR");
        // An empty optional does not equal 1, so a missing count lands here and reads "AROUND THIS
        // TIME · 1 YEAR AGO".
        return QStringLiteral("AROUND THIS TIME · ") + yearsAgoLabel(years.value_or(1));
    case MemoryTier::thisWeek:
        if (years == 1)
            return QStringLiteral("THIS WEEK LAST YEAR");
        return QStringLiteral("THIS WEEK · ") + yearsAgoLabel(years.value_or(1));
    case MemoryTier::monthsAgo:
        break;
    }
    // Reached through the break above; a missing month count reads as 6.
    return QString::number(memory.monthsAgo().value_or(6)) + QStringLiteral(" MONTHS AGO");
}

QString memoryWeekdayAbbreviation(int weekdayNumber) {
    if (weekdayNumber < 1 || weekdayNumber > static_cast<int>(kMemoryWeekdayAbbreviations.size()))
        return QString();
    return QString::fromLatin1(kMemoryWeekdayAbbreviations[static_cast<std::size_t>(weekdayNumber - 1)]);
}

QString memoryDateLabel(Date date) {
    // weekday() counts from 0 for Monday, while the abbreviation expects 1 to 7: a Wednesday gives
    // 2, then 3, then "Wed".
    return memoryWeekdayAbbreviation(date.weekday() + 1) + QStringLiteral(", ") +
           formatShortDate(DateTime::utcMidnight(date));
}

QString memorySpokenSummary(const Memory& memory) {
    QString text = QStringLiteral("Looking Back");
    // A date that does not parse is left out together with its comma, giving "Looking Back: this
    // week last year. ...".
    if (const std::optional<Date> date = Date::parse(memory.localDate()))
        text += QStringLiteral(", ") + memoryDateLabel(*date);
    text += QStringLiteral(": ");
    text += memoryTierLabel(memory).toLower().replace(QStringLiteral("·"), QStringLiteral(","));
    text += QStringLiteral(". ") + memory.headline();
    return text;
}

char32_t memoryKindIcon(const QString& entityType) {
    // The match is exact and case-sensitive, so "Note" would get the fallback glyph.
    if (entityType == QLatin1String("note"))
        return kMemoryNoteGlyph;
    if (entityType == QLatin1String("task"))
        return kMemoryTaskGlyph;
    if (entityType == QLatin1String("goal"))
        return kMemoryGoalGlyph;
    return kMemoryOtherGlyph;
}

bool memoryKindIconMirrored(const QString& entityType) {
    return entityType == QLatin1String("note");
}

const QList<MemoryFeedbackReason>& memoryFeedbackReasonsInOrder() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The feedback control also searches this list to read a wire name back, so a reason
    // missing here can be neither offered nor recognised.
    static const QList<MemoryFeedbackReason> reasons = {
        MemoryFeedbackReason::tooRepetitive, MemoryFeedbackReason::notMeaningful, MemoryFeedbackReason::dontShowTopic};
    return reasons;
}

QString memoryFeedbackReasonLabel(MemoryFeedbackReason reason) {
    switch (reason) {
    case MemoryFeedbackReason::tooRepetitive:
        return QStringLiteral("Too repetitive");
    case MemoryFeedbackReason::notMeaningful:
        return QStringLiteral("Not meaningful to me");
    case MemoryFeedbackReason::dontShowTopic:
        return QStringLiteral("Don't show this topic");
    }
    return QString();
}

QString memorySourceDateText(const DateTime& occurredAt, const TimezoneService& zone) {
    // The zone is applied before formatting because it can change the day: 02:00 UTC on Mar 6 is
    // still Mar 5 at UTC-5.
    return formatShortDate(toZonedLocal(occurredAt, zone));
}

} // namespace korvella
