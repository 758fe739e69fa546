#pragma once

#include "core/state/provider.h"
#include "data/models/person.h"

#include <QHash>
#include <QList>
#include <QString>

namespace korvella {

// The people who are not archived, in list order; empty until the people feature loads them.
extern const Provider<QList<PersonWithOrg>> activePeopleProvider;

// How many active people there are (the People destination's count).
extern const Provider<qsizetype> peopleCountProvider;

// Organization id → its active people; people without an organization are not counted.
extern const Provider<QHash<QString, int>> peopleCountByOrganizationProvider;

} // namespace korvella
