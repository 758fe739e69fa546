#pragma once

#include "features/people/people_archive_base.h"

#include <QStringList>
#include <QWidget>

#include <optional>

namespace korvella {

class ArchivedItemsView;
class ProviderContainer;
class RouteNavigator;

// "Archived Organizations" at /settings/archived-organizations: the archived organizations, most recently archived
// first, each with its initials and its website, restored or (after asking) deleted for good through the
// organization writes. The list follows the organizations, so a restored or deleted one leaves it at once.
class ArchivedOrganizationsScreen : public PeopleArchiveScreenBase {
    Q_OBJECT
public:
    ArchivedOrganizationsScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);

private:
    void rebuild() override;
};

} // namespace korvella
