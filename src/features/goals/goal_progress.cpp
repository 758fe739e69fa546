/*
 * Turns goal and celebration records into the texts, colours and day counts that the goal views
 * show. The functions keep no state between calls: the record, the clock and the user's zone come
 * in as arguments. Instants become calendar days through goalLocalDay, and the day differences
 * feed the deadline texts, the achievement sentences and the completed-goal figures. Amounts pass
 * through the rounding helpers at the top, while progressFraction supplies the share from which
 * goalProgressHeadline picks its colour. The goal's kind is plain text compared in each function,
 * so a new kind has to be added to every chain that should know it.
 */
#include "features/goals/goal_progress.h"

#include "features/goals/goal_celebration.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvella {

namespace {

// Indexed by the number of decimals, so an index must lie in 0 to 6; formatFixedHalfAway clamps to
// that range before it gets here.
constexpr double kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

// A missing unit counts as dollars. Callers rely on this: once it returns false the unit is known
// to be present and may be dereferenced.
bool isDollarUnit(const std::optional<QString>& unit) {
    const QString u = unit.value_or(QStringLiteral("USD"));
    return u == QLatin1String("USD") || u == QLatin1String("$");
}

bool hasGoalText(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

// x with its fraction cut off toward zero, without decimals.
QString wholeAmountText(double x) {
    return QString::number(std::trunc(x), 'f', 0);
}

// |value| × 10^decimals rounded half away from zero, decided on the exact product: the fused multiply-add gives
// the part of the product the double lost, which breaks a tie the rounded product shows.
std::optional<qint64> scaledHalfAway(double magnitude, int decimals) {
    // Expects a magnitude of zero or more and decimals already within the table.
    const double p = kPowersOfTen[decimals];
    const double product = magnitude * p;
    // Written as a negated "less than" so that NaN is refused too. Below 9.0e15 a double still
    // holds each whole number exactly and the result fits a qint64.
    if (!(product < 9.0e15))
        return std::nullopt;
    // The exact product minus the rounded one. For 2.675 with 2 decimals the product shows 267.5,
    // but the stored value is slightly under 2.675, so this is negative.
    const double lost = std::fma(magnitude, p, -product);
    const double floorPart = std::floor(product);
    const double fraction = product - floorPart;
    // A visible half goes up only if the exact product is not below it: 12.125 gives 1212.5 with
    // nothing lost and becomes 1213, while 2.675 gives 267.5 with a negative loss and stays 267.
    const bool up = fraction > 0.5 || (fraction == 0.5 && lost >= 0);
    return qint64(floorPart) + (up ? 1 : 0);
}

} // namespace

QString formatFixedHalfAway(double value, int decimals) {
    // Keeps the table lookups here and in scaledHalfAway in bounds; a request for 9 decimals is
    // written with 6.
    decimals = std::clamp(decimals, 0, 6);
    if (!std::isfinite(value))
        return QString::number(value, 'f', decimals);
    const auto scaled = scaledHalfAway(std::fabs(value), decimals);
    // Too large for the exact path, so Qt's own rounding writes the number.
    if (!scaled)
        return QString::number(value, 'f', decimals);
    // Splits the scaled integer back into its two parts: 1213 with p = 100 gives 12 and 13.
    const qint64 p = qint64(kPowersOfTen[decimals]);
    QString text = QString::number(*scaled / p);
    // The remainder is padded with zeros to the full width, so 1205 at 2 decimals reads "12.05"
    // and not "12.5".
    if (decimals > 0)
        text += QLatin1Char('.') + QStringLiteral("%1").arg(*scaled % p, decimals, 10, QLatin1Char('0'));
    // The sign was dropped by fabs and returns only if something other than zero is left: -0.004
    // at 2 decimals reads "0.00", not "-0.00".
    if (std::signbit(value) && *scaled != 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

// The value must be finite and within the range of a 64-bit integer, because the cast is undefined
// outside it.
std::int64_t roundHalfAway(double value) {
    return std::int64_t(std::round(value));
}

QString progressValueFieldText(std::optional<double> value) {
    if (!value)
        return {};
    if (!std::isfinite(*value))
        return QString::number(*value);
    // The 'f' format keeps large numbers out of exponent notation. A whole number comes back
    // without a point, so 1500 gets its ".0" below.
    QString text = QString::number(*value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

// Tests the largest scale first. Millions keep their decimal even when whole (2,000,000 gives
// "2.0M"), whole thousands drop it (2,000 gives "2k"). Negative amounts pass both thresholds and
// are written in full.
QString formatCompactAmount(double x) {
    if (x >= 1'000'000)
        return formatFixedHalfAway(x / 1'000'000, 1) + QLatin1Char('M');
    if (x >= 1'000) {
        if (std::fmod(x, 1'000) == 0)
            return QString::number(x / 1'000, 'f', 0) + QLatin1Char('k');
        return formatFixedHalfAway(x / 1'000, 1) + QLatin1Char('k');
    }
    // Whole amounts have no decimals, others exactly two, so 12.5 reads "12.50".
    if (std::trunc(x) == x)
        return QString::number(x, 'f', 0);
    return formatFixedHalfAway(x, 2);
}

QColor goalProgressColor(double fraction) {
    if (fraction >= 1)
        return QColor::fromRgba(kGoalProgressDone);
    // Strictly above half: a fraction of exactly 0.5 still gets the lower colour.
    if (fraction > 0.5)
        return QColor::fromRgba(kGoalProgressAhead);
    return QColor::fromRgba(kGoalProgressBehind);
}

// Takes the date from the value as it stands. Converting it to the user's zone first could move a
// midnight onto the neighbouring day.
std::optional<Date> goalTargetDay(const Goal& goal) {
    if (!goal.targetDate())
        return std::nullopt;
    return goal.targetDate()->date();
}

DateTime localDayStart(Date day, const TimezoneService& zone) {
    // The user's zone is tried first. If it is not initialized, throws or yields no valid time,
    // control falls through to the machine's local midnight at the end.
    if (zone.initialized()) {
        try {
            const QDateTime start(QDate(int(day.year()), day.month(), day.day()), QTime(0, 0), zone.location());
            if (start.isValid())
                return DateTime::fromMicrosecondsSinceEpoch(start.toMSecsSinceEpoch() * 1000, true);
        } catch (const std::exception&) {
            // An unusable zone: the machine's own, as toLocal does.
        }
    }
    return DateTime::localMidnight(day).toUtc();
}

Date goalLocalDay(const DateTime& instant, const TimezoneService& zone) {
    return zone.toLocal(instant).date();
}

// Goes through goalLocalDay so that today and the other days are taken in the same zone and can be
// subtracted from each other.
Date goalToday(const Clock& clock, const TimezoneService& zone) {
    return goalLocalDay(clock.nowUtc(), zone);
}

std::optional<std::int64_t> goalDaysToTarget(const Goal& goal, const Clock& clock, const TimezoneService& zone) {
    const auto day = goalTargetDay(goal);
    if (!day)
        return std::nullopt;
    // Counted from today towards the target: with today on March 3, a target of March 5 gives 2
    // and one of March 1 gives -2.
    return goalToday(clock, zone).daysTo(*day);
}

double progressFraction(const Goal& goal, const Clock& clock, const TimezoneService& zone) {
    // Completion outranks the recorded values: a goal completed at 30 of 100 still counts as fully
    // reached.
    if (goal.completedAt())
        return 1;
    const QString& kind = goal.goalType();
    if (kind == QLatin1String("currency") || kind == QLatin1String("numeric")) {
        const double target = goal.targetValue().value_or(0);
        // A missing or zero target gives no progress, which also keeps the division below from
        // dividing by zero.
        if (target == 0)
            return 0;
        // 25 of 200 gives 0.125, and 250 of 200 is held at 1.
        return std::clamp(goal.currentValue().value_or(0) / target, 0.0, 1.0);
    }
    // The current value is already out of 100, so the goal's target value is not consulted.
    if (kind == QLatin1String("percentage"))
        return std::clamp(goal.currentValue().value_or(0) / 100, 0.0, 1.0);
    // Progress of a deadline goal is the share of time used between its start and the beginning of
    // the target day in the user's zone.
    if (kind == QLatin1String("deadline")) {
        const auto day = goalTargetDay(goal);
        if (!day || !goal.startDate())
            return 0;
        const std::int64_t startUs = goal.startDate()->microsecondsSinceEpoch();
        const std::int64_t span = (localDayStart(*day, zone).microsecondsSinceEpoch() - startUs) / 1'000'000;
        // A target day that begins at or before the start, or less than a second after it, counts
        // as used up; this also rules out a zero divisor.
        if (span < 1)
            return 1;
        // With a span of 10 days (864,000 s) and 4 days gone (345,600 s) the result is 0.4. Before
        // the start, elapsed is negative and clamps to 0. The value reaches 1 when the target day
        // begins, while the label still says "Due today".
        const std::int64_t elapsed = (clock.nowMicroseconds() - startUs) / 1'000'000;
        return std::clamp(double(elapsed) / double(span), 0.0, 1.0);
    }
    // Binary goals and unknown kinds have no measure in between: they stay at 0 until completed.
    return 0;
}

QString progressLabel(const Goal& goal, const Clock& clock, const TimezoneService& zone) {
    if (goal.completedAt())
        return QStringLiteral("Completed");
    const QString& kind = goal.goalType();
    const double a = goal.currentValue().value_or(0);
    const double b = goal.targetValue().value_or(0);
    if (kind == QLatin1String("binary"))
        return goal.status() == QLatin1String("not_started") ? QStringLiteral("Not started")
                                                             : QStringLiteral("In progress");
    if (kind == QLatin1String("currency")) {
        if (isDollarUnit(goal.unit()))
            return QLatin1Char('$') + formatCompactAmount(a) + QStringLiteral(" / $") + formatCompactAmount(b);
        // The unit can be dereferenced here because isDollarUnit is true for a missing one.
        return formatCompactAmount(a) + QStringLiteral(" / ") + formatCompactAmount(b) + QLatin1Char(' ') +
               *goal.unit();
    }
    // Counts are cut off, not rounded, so 2.9 of 10 reads "2 / 10" and a unit of work shows only
    // once it is whole.
    if (kind == QLatin1String("numeric")) {
        QString text = wholeAmountText(a) + QStringLiteral(" / ") + wholeAmountText(b);
        if (hasGoalText(goal.unit()))
            text += QLatin1Char(' ') + *goal.unit();
        return text;
    }
    if (kind == QLatin1String("percentage"))
        return wholeAmountText(a) + QLatin1Char('%');
    if (kind == QLatin1String("deadline")) {
        const auto d = goalDaysToTarget(goal, clock, zone);
        if (!d)
            return QStringLiteral("No deadline");
        if (*d < 0)
            return QString::number(-*d) + QStringLiteral("d overdue");
        if (*d == 0)
            return QStringLiteral("Due today");
        return QString::number(*d) + QStringLiteral("d remaining");
    }
    return {};
}

// Cutting off keeps "100% complete" for a fraction that has really reached 1: 0.999 reads "99%
// complete".
QString progressPercentText(double fraction) {
    return QString::number(qint64(std::trunc(fraction * 100))) + QStringLiteral("% complete");
}

GoalProgressHeadline goalProgressHeadline(const Goal& goal, const Clock& clock, const TimezoneService& zone) {
    GoalProgressHeadline headline;
    // The progress colour is the default for each kind; only an overdue deadline replaces it
    // below. A completed goal keeps its figures here, but gets the reached colour because its
    // fraction is 1.
    const QColor c = goalProgressColor(progressFraction(goal, clock, zone));
    headline.figureColor = c;
    const QString& kind = goal.goalType();
    const double a = goal.currentValue().value_or(0);
    const double b = goal.targetValue().value_or(0);
    if (kind == QLatin1String("currency")) {
        const bool dollar = isDollarUnit(goal.unit());
        headline.figure = dollar ? QLatin1Char('$') + formatCompactAmount(a) : formatCompactAmount(a);
        // A missing target was read as 0 above and so also asks for one.
        if (b <= 0)
            headline.secondary = QStringLiteral("Set a target");
        else if (dollar)
            headline.secondary = QStringLiteral("/ $") + formatCompactAmount(b);
        else
            headline.secondary = QStringLiteral("/ ") + formatCompactAmount(b) + QLatin1Char(' ') + *goal.unit();
    } else if (kind == QLatin1String("numeric")) {
        headline.figure = wholeAmountText(a);
        // Compares the target as it will be shown: 0.5 would be written as "/ 0", so it counts as
        // no target.
        if (std::trunc(b) >= 1) {
            headline.secondary = QStringLiteral("/ ") + wholeAmountText(b);
            if (hasGoalText(goal.unit()))
                headline.secondary += QLatin1Char(' ') + *goal.unit();
        } else {
            headline.secondary = QStringLiteral("Set a target");
        }
    } else if (kind == QLatin1String("percentage")) {
        headline.figure = wholeAmountText(a);
        headline.figureSuffix = QStringLiteral("%");
    } else if (kind == QLatin1String("deadline")) {
        const auto d = goalDaysToTarget(goal, clock, zone);
        if (!d) {
            headline.figure = QStringLiteral("No deadline set");
            headline.plain = true;
        } else if (*d < 0) {
            headline.figure = QString::number(-*d);
            headline.figureColor = QColor::fromRgba(kGoalDeadlineOverdue);
            headline.secondary = QStringLiteral("days overdue");
            QColor overdue = QColor::fromRgba(kGoalDeadlineOverdue);
            // The second text uses the overdue colour at 70 % opacity, so it steps back behind the
            // figure.
            overdue.setAlphaF(0.7f);
            headline.secondaryColor = overdue;
        } else {
            headline.figure = QString::number(*d);
            headline.secondary = QStringLiteral("days remaining");
        }
    } else {
        // Binary goals and unknown kinds have no figure, so the short label stands in; it is empty
        // for an unknown kind that is not completed.
        headline.figure = progressLabel(goal, clock, zone);
        headline.plain = true;
    }
    return headline;
}

QString goalMonthAbbreviation(int month) {
    static const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The check guards the array index below; a month outside 1 to 12 gives empty text.
    if (month < 1 || month > 12)
        return {};
    return QString::fromLatin1(names[month - 1]);
}

// Depends only on the target date, not on the kind, so an amount goal with a date gets a chip too.
// The tests run from overdue to far away and the first match wins, so each one may assume the
// earlier ones failed.
std::optional<GoalDeadlineChip> goalDeadlineChip(const Goal& goal, const Clock& clock, const TimezoneService& zone) {
    const auto day = goalTargetDay(goal);
    if (!day)
        return std::nullopt;
    const std::int64_t d = goalToday(clock, zone).daysTo(*day);
    const QColor soon = QColor::fromRgba(kGoalDeadlineSoon);
    if (d < 0)
        return GoalDeadlineChip{QString::number(-d) + QStringLiteral("d overdue"),
                                QColor::fromRgba(kGoalDeadlineOverdue)};
    if (d == 0)
        return GoalDeadlineChip{QStringLiteral("Due today"), soon};
    if (d == 1)
        return GoalDeadlineChip{QStringLiteral("Due tomorrow"), soon};
    if (d <= 3)
        return GoalDeadlineChip{QString::number(d) + QStringLiteral("d left"), soon};
    // 4 to 7 days keep the countdown wording but lose the warning colour; from 8 days on the chip
    // shows the date itself, such as "Mar 5", without the year.
    if (d <= 7)
        return GoalDeadlineChip{QString::number(d) + QStringLiteral("d left"), std::nullopt};
    return GoalDeadlineChip{goalMonthAbbreviation(day->month()) + QLatin1Char(' ') + QString::number(day->day()),
                            std::nullopt};
}

// A completed goal has no meta row. Otherwise a deadline goal with a date shows it, and any other
// goal only when its status is something other than "active".
bool showsGoalMetaRow(const Goal& goal) {
    if (goal.completedAt())
        return false;
    if (goal.goalType() == QLatin1String("deadline") && goal.targetDate())
        return true;
    return goal.status() != QLatin1String("active");
}

char32_t goalKindIcon(const QString& goalType) {
    if (goalType == QLatin1String("binary"))
        return 0xE15A;
    if (goalType == QLatin1String("currency"))
        return 0xE0B2;
    if (goalType == QLatin1String("numeric"))
        return 0xE640;
    if (goalType == QLatin1String("percentage"))
        return 0xF0547;
    if (goalType == QLatin1String("deadline"))
        return 0xE23E;
    return 0xF07B;
}

QString goalKindShortLabel(const QString& goalType) {
    if (goalType == QLatin1String("binary"))
        return QStringLiteral("Y/N");
    if (goalType == QLatin1String("currency"))
        return QStringLiteral("Amount");
    if (goalType == QLatin1String("numeric"))
        return QStringLiteral("Count");
    if (goalType == QLatin1String("percentage"))
        return QStringLiteral("Percent");
    if (goalType == QLatin1String("deadline"))
        return QStringLiteral("Date");
    return goalType;
}

QString goalStatusLabel(const QString& status) {
    if (status == QLatin1String("not_started"))
        return QStringLiteral("Not started");
    if (status == QLatin1String("active"))
        return QStringLiteral("Active");
    if (status == QLatin1String("on_hold"))
        return QStringLiteral("On hold");
    if (status == QLatin1String("abandoned"))
        return QStringLiteral("Abandoned");
    // An unknown status is shown as its raw text instead of being hidden.
    return status;
}

std::optional<QColor> goalStatusDotColor(const QString& status) {
    if (status == QLatin1String("active"))
        return QColor::fromRgba(kGoalProgressAhead);
    if (status == QLatin1String("on_hold"))
        return QColor::fromRgba(kGoalDeadlineSoon);
    return std::nullopt;
}

std::optional<QColor> parseGoalColor(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    QString hex = *text;
    if (const qsizetype hash = hex.indexOf(QLatin1Char('#')); hash >= 0)
        hex.remove(hash, 1);
    if (hex.size() != 6 && hex.size() != 8)
        return std::nullopt;
    // Admits digits and the letters a to f only, so six-character texts such as "+12345" or
    // "0x1234" are refused before the number parser sees them.
    for (const QChar ch : hex)
        if (!ch.isDigit() && !(ch.toLower() >= QLatin1Char('a') && ch.toLower() <= QLatin1Char('f')))
            return std::nullopt;
    bool ok = false;
    const uint value = hex.toUInt(&ok, 16);
    // isDigit also accepts digits of other scripts; whatever the conversion cannot read ends here.
    if (!ok)
        return std::nullopt;
    // Six digits carry no alpha and are made opaque: "7A8560" becomes 0xFF7A8560. Eight digits
    // bring their own alpha in front.
    return QColor::fromRgba(hex.size() == 6 ? (0xFF000000u | value) : value);
}

// Both instants become local days before the subtraction, so the hours do not matter: from 23:00
// on March 1 to 01:00 on March 2 is 1 day. A completion dated before the start gives 0.
std::int64_t daysInTheMaking(const GoalCelebration& celebration, const TimezoneService& zone) {
    const Date start = goalLocalDay(celebration.startDate(), zone);
    const Date end = goalLocalDay(celebration.completedAt(), zone);
    return std::max<std::int64_t>(0, start.daysTo(end));
}

std::optional<std::int64_t> daysEarly(const GoalCelebration& celebration, const TimezoneService& zone) {
    if (!celebration.targetDate())
        return std::nullopt;
    // A calendar date, held as that day's local midnight: its own wall date, never the UTC date of the instant.
    const Date target = celebration.targetDate()->date();
    // Positive when completed before the target day, 0 on the day itself and negative when late:
    // completed on March 3 for March 5 gives 2.
    return goalLocalDay(celebration.completedAt(), zone).daysTo(target);
}

// A percentage goal is measured against 100 whatever target its record holds.
double achievementTargetValue(const GoalCelebration& celebration) {
    if (celebration.goalType() == QLatin1String("percentage"))
        return 100;
    return celebration.targetValue().value_or(0);
}

QString achievementTargetWord(const GoalCelebration& celebration) {
    const QString& kind = celebration.goalType();
    if (kind == QLatin1String("currency"))
        return QStringLiteral("Saved");
    if (kind == QLatin1String("percentage"))
        return QStringLiteral("Complete");
    // The unit itself serves as the word after the number, as in "12 books".
    if (kind == QLatin1String("numeric"))
        return hasGoalText(celebration.unit()) ? *celebration.unit() : QStringLiteral("Reached");
    return {};
}

QString groupThousands(double value) {
    const QString digits = QString::number(roundHalfAway(value));
    QString text;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A comma goes before a digit when the digits left, itself included, are a multiple of
        // three: "1234567" gets them at i = 1 and i = 4. The test on i keeps "123" from starting
        // with one.
        if (i > 0 && (n - i) % 3 == 0)
            text += QLatin1Char(',');
        text += digits[i];
    }
    return text;
}

QString formatAchievementValue(const GoalCelebration& celebration, double value) {
    const QString& kind = celebration.goalType();
    if (kind == QLatin1String("currency")) {
        const QString unit = celebration.unit().value_or(QStringLiteral("USD"));
        if (unit == QLatin1String("USD") || unit == QLatin1String("$"))
            return QLatin1Char('$') + groupThousands(value);
        return groupThousands(value) + QLatin1Char(' ') + unit;
    }
    if (kind == QLatin1String("percentage"))
        return QString::number(roundHalfAway(value)) + QLatin1Char('%');
    // The unit is left out for counts, because achievementSummary adds it through
    // achievementTargetWord and it would otherwise appear twice.
    return groupThousands(value);
}

bool showsAchievementTarget(const GoalCelebration& celebration) {
    const QString& kind = celebration.goalType();
    // Its target is fixed at 100, so there is one to show even without a recorded value.
    if (kind == QLatin1String("percentage"))
        return true;
    return (kind == QLatin1String("currency") || kind == QLatin1String("numeric")) &&
           celebration.targetValue().value_or(0) > 0;
}

// Collects only the sentences that apply, in a fixed order, and joins them at the end. A full
// result reads "$5,000 Saved. 8 of 10 tasks done. 1 of 2 milestones. 2 days early. 41 days in the
// making."
QString achievementSummary(const GoalCelebration& celebration, const AchievementContext& context,
                           const TimezoneService& zone) {
    QStringList sentences;
    if (showsAchievementTarget(celebration))
        sentences.append((formatAchievementValue(celebration, achievementTargetValue(celebration)) + QLatin1Char(' ') +
                          achievementTargetWord(celebration))
                             .trimmed());
    if (context.tasks && context.tasks->total() > 0)
        sentences.append(
            QStringLiteral("%1 of %2 tasks done").arg(context.tasks->completed()).arg(context.tasks->total()));
    if (context.subGoals > 0)
        sentences.append(QStringLiteral("%1 of %2 milestones").arg(context.completedSubGoals).arg(context.subGoals));
    // Finishing on the day or late adds no sentence.
    if (const auto early = daysEarly(celebration, zone); early && *early > 0)
        sentences.append(QString::number(*early) + (*early == 1 ? QStringLiteral(" day") : QStringLiteral(" days")) +
                         QStringLiteral(" early"));
    // Raised to at least 1, so a goal completed on the day it started reads "1 day in the making".
    // This sentence is added in every case, so the list is never empty when joined.
    const std::int64_t making = std::max<std::int64_t>(1, daysInTheMaking(celebration, zone));
    sentences.append(QString::number(making) + (making == 1 ? QStringLiteral(" day") : QStringLiteral(" days")) +
                     QStringLiteral(" in the making"));
    return sentences.join(QStringLiteral(". ")) + QLatin1Char('.');
}

QString achievementAccessibleLabel(const GoalCelebration& celebration, const AchievementContext& context,
                                   bool detailsRevealed, const TimezoneService& zone) {
    QString label = QStringLiteral("Goal achieved. ") + celebration.goalTitle() + QLatin1Char('.');
    if (detailsRevealed)
        label += QLatin1Char(' ') + achievementSummary(celebration, context, zone);
    return label;
}

QString formatMonthDay(const DateTime& instant, const TimezoneService& zone) {
    const Date day = goalLocalDay(instant, zone);
    return goalMonthAbbreviation(day.month()) + QLatin1Char(' ') + QString::number(day.day());
}

std::optional<CompletedGoalsStatsValues> completedGoalsStats(const QList<Goal>& completed, const Clock& clock,
                                                             const TimezoneService& zone) {
    // Returning here also guarantees a divisor of at least 1 for the average and a real value for
    // the fastest.
    if (completed.isEmpty())
        return std::nullopt;
    const Date today = goalToday(clock, zone);
    CompletedGoalsStatsValues stats;
    std::int64_t sum = 0;
    // Starts at the largest value so that the first goal replaces it.
    std::int64_t fastest = std::numeric_limits<std::int64_t>::max();
    for (const Goal& goal : completed) {
        if (goal.completedAt()) {
            const Date day = goalLocalDay(*goal.completedAt(), zone);
            // The year is compared as well, so the same month of an earlier year does not count.
            if (day.year() == today.year() && day.month() == today.month())
                ++stats.thisMonth;
        }
        // Goes through the celebration record to count days as the achievement card does, but
        // without that card's minimum of 1: a goal done on its first day counts as 0. A goal
        // without a completion time is left out of the month count only.
        const std::int64_t days = daysInTheMaking(goalCelebrationFromGoal(goal, clock), zone);
        sum += days;
        fastest = std::min(fastest, days);
    }
    // Days of 3 and 4 average 3.5 and give 4. The label below is chosen from the rounded figure,
    // so it agrees with the number shown.
    stats.averageDays = roundHalfAway(double(sum) / double(completed.size()));
    stats.fastestDays = fastest;
    stats.averageLabel = stats.averageDays == 1 ? QStringLiteral("avg day") : QStringLiteral("avg days");
    stats.fastestLabel = stats.fastestDays == 1 ? QStringLiteral("fastest (day)") : QStringLiteral("fastest (days)");
    return stats;
}

} // namespace korvella
