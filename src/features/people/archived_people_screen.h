#pragma once

#include "features/people/people_archive_base.h"

#include <QStringList>
#include <QWidget>

#include <optional>

namespace korvella {

class ArchivedItemsView;
class ProviderContainer;
class RouteNavigator;

// "Archived People" at /settings/archived-people: the archived people, most recently archived first, each with
// its initials, its name and its organization's name; restored through PersonMutations::unarchive or, after
// "Delete Person?", deleted for good through PersonMutations::deletePerson. The rows follow the list, so a
// restored or deleted person leaves at once.
class ArchivedPeopleScreen : public PeopleArchiveScreenBase {
    Q_OBJECT
public:
    ArchivedPeopleScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);

private:
    void rebuild() override;
};

} // namespace korvella
