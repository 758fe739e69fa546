/*
 * Turns what was typed into the create form into either a refusal or a ready request. The kind
 * string chooses the rules: money and count goals go through readGoalTarget, deadline goals need a
 * picked day, and the rest need only a title. canSubmitGoalForm decides whether sending is
 * possible now, and createGoalRequestOf then builds the fields, checking title and target again
 * through the same helpers so the two agree on them. Nothing is shared between calls but the fixed
 * option list.
 */
#include "features/goals/create_goal_form.h"

#include <cmath>

namespace korvella {

const QList<GoalTypeOption>& goalTypeOptions() {
    static const QList<GoalTypeOption> options = {
        {QStringLiteral("binary"), 0xE15A, QStringLiteral("Yes / No"), QStringLiteral("Done or not done")},
        {QStringLiteral("currency"), 0xE0B2, QStringLiteral("Money"), QStringLiteral("Track a financial target")},
        {QStringLiteral("numeric"), 0xE640, QStringLiteral("Count"), QStringLiteral("Track a numeric target")},
        {QStringLiteral("percentage"), 0xF0547, QStringLiteral("Percentage"), QStringLiteral("Track 0\u2013100%")},
        {QStringLiteral("deadline"), 0xE23E, QStringLiteral("Deadline"), QStringLiteral("Countdown to a date")},
    };
    return options;
}

const GoalTypeOption& goalTypeOption(const QString& kind) {
    for (const GoalTypeOption& option : goalTypeOptions())
        if (option.kind == kind)
            return option;
    // The list is never empty, so first() has an element, and since it is static the returned
    // reference stays valid for the caller.
    return goalTypeOptions().first();
}

bool goalKindTakesTarget(const QString& kind) {
    return kind == QLatin1String("currency") || kind == QLatin1String("numeric");
}

std::optional<double> readGoalTarget(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // "inf" and "nan" read as numbers too, but no target is either.
    if (!ok || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

bool canSubmitGoalForm(const CreateGoalForm& form, bool submitting) {
    if (submitting || form.title.trimmed().isEmpty())
        return false;
    if (goalKindTakesTarget(form.kind))
        return readGoalTarget(form.target).has_value();
    if (form.kind == QLatin1String("deadline"))
        return form.deadline.has_value();
    return true;
}

std::optional<CreateGoalRequest> createGoalRequestOf(const CreateGoalForm& form, const DateTime& now) {
    const QString title = form.title.trimmed();
    if (title.isEmpty())
        return std::nullopt;
    const bool takesTarget = goalKindTakesTarget(form.kind);
    const bool deadline = form.kind == QLatin1String("deadline");
    std::optional<double> target;
    if (form.kind == QLatin1String("percentage")) {
        target = 100.0;
    } else if (takesTarget) {
        target = readGoalTarget(form.target);
        if (!target)
            return std::nullopt;
    }
    const auto textOrNone = [](const QString& text) -> std::optional<QString> {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            return std::nullopt;
        return trimmed;
    };
    CreateGoalRequest::Fields fields;
    fields.title = title;
    fields.description = textOrNone(form.description);
    fields.goalType = form.kind;
    fields.status = QStringLiteral("active");
    fields.targetValue = target;
    if (takesTarget)
        fields.unit = textOrNone(form.unit);
    if (deadline) {
        // A missing day does not refuse the request, it only leaves targetDate unset;
        // canSubmitGoalForm is where the day is required.
        if (form.deadline)
            fields.targetDate = DateTime::localMidnight(*form.deadline);
        fields.startDate = now;
    }
    fields.parentGoalId = form.parentGoalId;
    return CreateGoalRequest(std::move(fields));
}

} // namespace korvella
