/*
 * Turns due dates into short labels and chip colours, and reduces markdown descriptions to preview
 * text. The label and the colour both take their day from dueDayOf and compare it with the clock's
 * today, so they agree on what is overdue. For descriptions, plainDescriptionPreview cuts the text
 * at its mention links and sends the pieces between them through markdownToPlainPreview. Nothing
 * is kept between calls except the compiled patterns.
 */
#include "features/tasks/due_labels.h"

#include "data/text/mention_markup.h"
#include "shared/utils/date_labels.h"

#include <QRegularExpression>

#include <array>

namespace korvella {
namespace {

// Indexed directly by Date::weekday(), so Monday has to stay at 0.
const char* const kWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// n is the number of days from today to day, and each test relies on the ones before it. From a
// Wednesday, 3 gives "In 3 days", 4 gives "Sun" and 7 gives the date. Weekday names stop at 6
// because 7 would name today's weekday again.
QString dayPart(Date day, std::int64_t n) {
    if (n < 0)
        return QStringLiteral("Overdue");
    if (n == 0)
        return QStringLiteral("Today");
    if (n == 1)
        return QStringLiteral("Tomorrow");
    if (n <= 3)
        return QStringLiteral("In %1 days").arg(n);
    if (n <= 6)
        return QLatin1String(kWeekdays[day.weekday()]);
    return QLatin1String(kMonths[day.month() - 1]) + QLatin1Char(' ') + QString::number(day.day());
}

// Hour 0 becomes 12AM, 12 stays 12PM and 15 becomes 3PM. Minutes show only when they are not zero,
// padded to two digits, as in 9:05AM.
QString clockText(int hour, int minute) {
    const QString suffix = hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
    const int shown = hour > 12 ? hour - 12 : (hour == 0 ? 12 : hour);
    const QString time = minute == 0 ? QString::number(shown)
                                     : QString::number(shown) + QLatin1Char(':') +
                                           QStringLiteral("%1").arg(minute, 2, 10, QLatin1Char('0'));
    return time + suffix;
}

} // namespace

QString formatDueLabel(const DateTime& due, bool hasDueTime, const Clock& clock, const TimezoneService& zone) {
    const Date day = dueDayOf(due, !hasDueTime, zone);
    const QString part = dayPart(day, clock.today().daysTo(day));
    if (!hasDueTime)
        return part;
    const DateTime::Wall wall = zone.toLocal(due).wall();
    return part + QLatin1Char(' ') + clockText(wall.hour, wall.minute);
}

// Compares whole days, so a time that has already passed today keeps the fallback colour.
QColor dueChipColor(const DateTime& due, bool hasDueTime, const QColor& fallback, const Clock& clock,
                    const TimezoneService& zone) {
    return dueDayOf(due, !hasDueTime, zone) < clock.today() ? kOverdueRed : fallback;
}

namespace {
// Added to the code of an escaped sign: an asterisk, 0x2A, waits as 0xE02A, which none of the
// patterns takes for a mark.
constexpr char16_t kEscapedSignBase = 0xE000;
} // namespace

// The order of the passes matters. Escaped signs are set aside first, then marks are removed, then
// character references are decoded, so a decoded asterisk is not taken for a mark. Escaped signs
// come back last, so an escaped ampersand before "nbsp;" stays text.
QString markdownToPlainPreview(const QString& markdown) {
    struct Step {
        QRegularExpression pattern;
        QString replacement;
        bool keepIndent = false;
    };
    // The steps run in this order. Images come before links, or "![cat](u)" would leave "!cat".
    // Double marks come before single ones: "***a***" becomes "*a*" and then "a".
    static const Step steps[] = {
        {QRegularExpression(QStringLiteral(R"(!\[([^\]]*)\]\([^)]+\))")), QStringLiteral("\\1")},
        {QRegularExpression(QStringLiteral(R"(\[([^\]]+)\]\([^)]+\))")), QStringLiteral("\\1")},
        {QRegularExpression(QStringLiteral(R"(\*\*(.+?)\*\*)")), QStringLiteral("\\1")},
        {QRegularExpression(QStringLiteral(R"(__(.+?)__)")), QStringLiteral("\\1")},
        {QRegularExpression(QStringLiteral(R"(~~(.+?)~~)")), QStringLiteral("\\1")},
        {QRegularExpression(QStringLiteral(R"(`([^`]+)`)")), QStringLiteral("\\1")},
        {QRegularExpression(QStringLiteral(R"((?<!\*)\*(?!\*)(.+?)(?<!\*)\*(?!\*))")), QStringLiteral("\\1")},
        {QRegularExpression(QStringLiteral(R"((?<!_)_(?!_)(.+?)(?<!_)_(?!_))")), QStringLiteral("\\1")},
        {QRegularExpression(QStringLiteral(R"(^#{1,6}\s+)"), QRegularExpression::MultilineOption), QString()},
        {QRegularExpression(QStringLiteral(R"(^>\s?)"), QRegularExpression::MultilineOption), QString()},
        {QRegularExpression(QStringLiteral(R"(^(\s*)[-*+]\s+)"), QRegularExpression::MultilineOption), QString(), true},
        {QRegularExpression(QStringLiteral(R"(^(\s*)\d+\.\s+)"), QRegularExpression::MultilineOption), QString(), true},
    };
    // A backslash-escaped sign is text, not markup: it stands aside (as a private-use character) while the marks go.
    QString text;
    text.reserve(markdown.size());
    for (qsizetype i = 0; i < markdown.size(); ++i) {
        const char16_t c = markdown[i].unicode();
        const char16_t next = i + 1 < markdown.size() ? markdown[i + 1].unicode() : 0;
        // Only ASCII punctuation can be escaped. A backslash before a letter, a digit or a space,
        // or at the end of the text, stays as it is.
        if (c == '\\' && next > 0x20 && next < 0x7F && !QChar(next).isLetterOrNumber()) {
            text += QChar(char16_t(kEscapedSignBase + next));
            ++i;
        } else {
            text += QChar(c);
        }
    }
    for (const Step& step : steps) {
        if (!step.keepIndent) {
            text.replace(step.pattern, step.replacement);
            continue;
        }
        // The mark goes; its indentation stays as that many spaces.
        QString out;
        qsizetype last = 0;
        auto it = step.pattern.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            out += text.mid(last, m.capturedStart() - last);
            // Each captured white space character becomes one space, so a tab counts as one.
            out += QString(m.capturedLength(1), QLatin1Char(' '));
            last = m.capturedEnd();
        }
        out += text.mid(last);
        text = out;
    }
    // The character references the export writes (edge white space, empty lines, a leading emoji in a quote).
    static const QRegularExpression reference(QStringLiteral(R"(&(?:#(\d{1,7})|nbsp);)"));
    QString shown;
    qsizetype last = 0;
    auto it = reference.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        shown += QStringView(text).mid(last, m.capturedStart() - last);
        // Without digits the match was "&nbsp;", which turns into an ordinary space.
        const uint code = m.capturedLength(1) > 0 ? m.captured(1).toUInt() : 0x20;
        // Zero, surrogates and numbers beyond Unicode's last code point add nothing, so such a
        // reference disappears. Code points above 0xFFFF come out as a surrogate pair.
        if (code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF))
            shown += QString::fromUcs4(std::array<char32_t, 1>{char32_t(code)}.data(), 1);
        last = m.capturedEnd();
    }
    shown += QStringView(text).mid(last);
    for (QChar& c : shown) {
        if (c.unicode() > kEscapedSignBase && c.unicode() < kEscapedSignBase + 0x7F)
            c = QChar(char16_t(c.unicode() - kEscapedSignBase));
    }
    return shown;
}

// Link positions refer to the stored text, so it has to be cut before any markdown is removed. The
// links must come in order of their start.
QString plainDescriptionPreview(const QString& description) {
    const QList<MentionToken> links = parseMentionLinks(description);
    if (links.isEmpty())
        return markdownToPlainPreview(description);
    // The text between links loses its markdown; each link shows in its display form.
    QString out;
    int cursor = 0;
    for (const MentionToken& link : links) {
        if (link.start < cursor)
            continue; // overlaps a link already shown
        if (cursor < link.start)
            out += markdownToPlainPreview(description.mid(cursor, link.start - cursor));
        out += link.displayForm();
        cursor = link.end;
    }
    if (cursor < description.size())
        out += markdownToPlainPreview(description.mid(cursor));
    return out;
}

} // namespace korvella
