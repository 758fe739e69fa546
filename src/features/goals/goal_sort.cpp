/*
 * Orders goals by a chosen option and converts options to and from their stored names. One table
 * serves both name lookups, so a name written from it reads back as the same option. Sorting
 * reduces each option to a three-way comparison (negative, zero, positive), which the final
 * predicate turns into the strict order std::sort needs, with the goal id as the last word.
 */
#include "features/goals/goal_sort.h"

#include "features/goals/goal_progress.h"

#include <QHash>

#include <algorithm>
#include <array>

namespace korvella {
namespace {

constexpr std::array<std::pair<GoalSortOption, const char*>, 9> kGoalSortNames = {{
    {GoalSortOption::manual, "manual"},
    {GoalSortOption::progress, "progress"},
    {GoalSortOption::progressAsc, "progressAsc"},
    {GoalSortOption::targetDate, "targetDate"},
    {GoalSortOption::targetDateDesc, "targetDateDesc"},
    {GoalSortOption::alphabetical, "alphabetical"},
    {GoalSortOption::alphabeticalDesc, "alphabeticalDesc"},
    {GoalSortOption::dateCreated, "dateCreated"},
    {GoalSortOption::dateCreatedAsc, "dateCreatedAsc"},
}};

template <class T> int threeWay(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Dated goals first in the given direction, undated ones after them.
int compareTargetDates(const Goal& a, const Goal& b, bool descending) {
    // With a date missing the flags decide, whatever the direction: dated against undated is false
    // against true, so -1. Two undated goals give 0 and fall to the id.
    if (!a.targetDate() || !b.targetDate())
        return threeWay(!a.targetDate(), !b.targetDate());
    const int order = a.targetDate()->compareInstant(*b.targetDate());
    return descending ? -order : order;
}

} // namespace

QString goalSortOptionName(GoalSortOption option) {
    for (const auto& [value, name] : kGoalSortNames)
        if (value == option)
            return QString::fromLatin1(name);
    return QStringLiteral("manual");
}

std::optional<GoalSortOption> goalSortOptionFromName(const QString& name) {
    for (const auto& [value, text] : kGoalSortNames)
        if (name == QLatin1String(text))
            return value;
    return std::nullopt;
}

QList<Goal> sortGoals(QList<Goal> goals, GoalSortOption option, const Clock& clock, const TimezoneService& zone) {
    // Filled before the sort: a fraction read from a moving clock inside the comparison could
    // change midway and break the consistent order std::sort relies on.
    QHash<QString, double> fractions;
    if (option == GoalSortOption::progress || option == GoalSortOption::progressAsc)
        for (const Goal& goal : goals)
            fractions.insert(goal.id(), progressFraction(goal, clock, zone));
    const auto compare = [&](const Goal& a, const Goal& b) -> int {
        switch (option) {
        case GoalSortOption::manual:
            return threeWay(a.sortOrder(), b.sortOrder());
        case GoalSortOption::progress:
            // The operands are swapped to put the larger first: a at 0.2 and b at 0.8 compare as
            // (0.8, 0.2), giving 1, so b leads.
            return threeWay(fractions.value(b.id()), fractions.value(a.id()));
        case GoalSortOption::progressAsc:
            return threeWay(fractions.value(a.id()), fractions.value(b.id()));
        case GoalSortOption::targetDate:
            return compareTargetDates(a, b, false);
        case GoalSortOption::targetDateDesc:
            return compareTargetDates(a, b, true);
        case GoalSortOption::alphabetical:
            return a.title().toLower().compare(b.title().toLower(), Qt::CaseSensitive);
        case GoalSortOption::alphabeticalDesc:
            return b.title().toLower().compare(a.title().toLower(), Qt::CaseSensitive);
        case GoalSortOption::dateCreated:
            return b.createdAt().compareInstant(a.createdAt());
        case GoalSortOption::dateCreatedAsc:
            return a.createdAt().compareInstant(b.createdAt());
        }
        return 0;
    };
    std::sort(goals.begin(), goals.end(), [&compare](const Goal& a, const Goal& b) {
        const int order = compare(a, b);
        // std::sort does not preserve the order of equals, so ties are settled here.
        return order != 0 ? order < 0 : a.id() < b.id();
    });
    return goals;
}

} // namespace korvella
