/*
 * Supplies the real people dialogs and the route opener through two providers, so screens reach
 * both by way of their container instead of calling the dialogs directly. The opener starts out
 * empty and has to be bound before openPeopleRoute can navigate.
 */
#include "features/people/people_dialogs.h"

#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "features/people/choose_parent_organization_dialog.h"
#include "features/people/customize_organization_dialog.h"
#include "features/people/organization_editor_dialog.h"
#include "features/people/people_pickers.h"
#include "features/people/person_editor_dialog.h"

namespace korvella {

PeopleDialogs defaultPeopleDialogs() {
    PeopleDialogs dialogs;
    dialogs.organizationPicker = &showOrganizationPicker;
    dialogs.existingPersonPicker = &AddExistingPersonPicker::open;
    dialogs.personEditor = &showPersonEditorDialog;
    dialogs.organizationEditor = &showOrganizationEditorDialog;
    dialogs.customizeOrganization = &openCustomizeOrganizationDialog;
    dialogs.parentPicker = &showParentOrganizationPicker;
    return dialogs;
}

void openPeopleRoute(ProviderContainer& container, const QString& location) {
    // The local shared pointer keeps the opener alive for the whole call, even if navigating
    // replaces the provider's value.
    const std::shared_ptr<PeopleRouteOpener> opener = container.read(peopleRouteOpenerProvider);
    // Both the pointer and the function inside are tested, since calling an empty std::function
    // throws std::bad_function_call.
    if (!opener || !*opener) {
        logLine(QStringLiteral("[PeopleDialogs] no route opener is bound; not opening ") + location);
        return;
    }
    (*opener)(container, location);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<PeopleDialogs>> peopleDialogsProvider = Provider<std::shared_ptr<PeopleDialogs>>(
    [](Ref&) { return std::make_shared<PeopleDialogs>(defaultPeopleDialogs()); }, {.name = "peopleDialogsProvider"});

// The default is a valid pointer to an empty function, which openPeopleRoute logs instead of
// calling.
extern const Provider<std::shared_ptr<PeopleRouteOpener>> peopleRouteOpenerProvider =
    Provider<std::shared_ptr<PeopleRouteOpener>>([](Ref&) { return std::make_shared<PeopleRouteOpener>(); },
                                                 {.name = "peopleRouteOpenerProvider"});

} // namespace korvella
