#pragma once

#include "core/time/date.h"
#include "core/time/date_time.h"
#include "data/models/goal.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvella {

// One kind of goal as the create form offers it.
struct GoalTypeOption {
    QString kind;
    char32_t icon = 0;
    QString label;
    QString hint;
};

// The kinds in the order the form shows them, "binary" first.
const QList<GoalTypeOption>& goalTypeOptions();
// The option of `kind`; the first one for a kind the form does not offer.
const GoalTypeOption& goalTypeOption(const QString& kind);

// Money and count goals ask for a target value and a unit; only they send a unit.
bool goalKindTakesTarget(const QString& kind);

// The target field's text read as a number above 0 (surrounding white space ignored); none otherwise.
std::optional<double> readGoalTarget(const QString& text);

// What the create form holds, as typed.
struct CreateGoalForm {
    QString title;
    QString description;
    QString kind = QStringLiteral("binary");
    QString target;
    QString unit;
    // The picked calendar day of a deadline goal.
    std::optional<Date> deadline;
    std::optional<QString> parentGoalId;
};

// Whether the form may be sent: a title that is not blank, no create running, a target above 0 for money and
// count goals, a picked day for deadline goals.
bool canSubmitGoalForm(const CreateGoalForm& form, bool submitting);

// The request the form sends: the title and description trimmed (an empty description is none), status
// "active", target 100 for percentage goals, the read target for money and count goals with their trimmed unit
// (none when empty; other kinds never carry one, even one typed before the kind changed), the picked day's local
// midnight and `now` as the start for deadline goals, and the parent goal id. None when the kind needs a
// target that does not read as a number above 0, or the title is blank.
std::optional<CreateGoalRequest> createGoalRequestOf(const CreateGoalForm& form, const DateTime& now);

} // namespace korvella
