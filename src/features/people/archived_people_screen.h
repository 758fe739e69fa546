#pragma once

#include "core/state/subscription.h"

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
class ArchivedPeopleScreen : public QWidget {
    Q_OBJECT
public:
    ArchivedPeopleScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);

    ArchivedItemsView* view() const { return m_view; }

private:
    void rebuild();

    ProviderContainer& m_container;
    ArchivedItemsView* m_view;
    std::optional<QStringList> m_shown;
    Subscription m_peopleWatch; // last two: end before the children go
    Subscription m_archivedWatch;
};

} // namespace korvella
