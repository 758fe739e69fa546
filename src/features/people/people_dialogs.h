#pragma once

#include "core/state/provider.h"
#include "data/models/organization.h"
#include "data/models/person.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace korvella {

class ProviderContainer;

// The parent picker's answer when something was chosen: no id for "No parent".
struct ParentOrganizationChoice {
    std::optional<QString> parentId;
    friend bool operator==(const ParentOrganizationChoice&, const ParentOrganizationChoice&) = default;
};

// The dialogs of the people and organization screens, one set per container so view tests answer them with
// scripted results. Each opens over `context`'s window; its answer reaches the callback only while `context`
// still lives (none when the dialog was closed or dismissed).
struct PeopleDialogs {
    // "Select Organization": the chosen organization's id, "" for "No organization".
    std::function<void(QWidget* context, ProviderContainer& container, std::optional<QString> currentOrganizationId,
                       std::function<void(std::optional<QString>)> onResult)>
        organizationPicker;
    // "Add Existing Person" for an organization: the chosen person (never one of its own members).
    std::function<void(QWidget* context, ProviderContainer& container, QString organizationId,
                       std::function<void(std::optional<PersonWithOrg>)> onResult)>
        existingPersonPicker;
    // The person editor, with an organization preset or none: the created person (the optimistic one when the
    // create waits in the offline queue).
    std::function<void(QWidget* context, ProviderContainer& container, std::optional<QString> presetOrganizationId,
                       std::function<void(std::optional<PersonWithOrg>)> onResult)>
        personEditor;
    // The organization editor: the created organization (the optimistic one when queued offline).
    std::function<void(QWidget* context, ProviderContainer& container,
                       std::function<void(std::optional<Organization>)> onResult)>
        organizationEditor;
    // "Customize Organization": a saved choice updates the organization itself; a failure shows the error toast
    // while `context` lives.
    std::function<void(QWidget* context, ProviderContainer& container, Organization organization)>
        customizeOrganization;
    // "Choose parent organization" over the candidates read when it opens, the current parent marked.
    std::function<void(QWidget* context, QList<Organization> candidates, std::optional<QString> currentParentId,
                       std::function<void(std::optional<ParentOrganizationChoice>)> onResult)>
        parentPicker;
};

// The real dialogs.
PeopleDialogs defaultPeopleDialogs();

extern const Provider<std::shared_ptr<PeopleDialogs>> peopleDialogsProvider;

// What the dialogs' created toasts open with "View" once the dialog is gone: the composition binds the app's
// router (a push); empty until then, when "View" only logs.
using PeopleRouteOpener = std::function<void(ProviderContainer& container, const QString& location)>;
extern const Provider<std::shared_ptr<PeopleRouteOpener>> peopleRouteOpenerProvider;

// Opens `location` through the bound opener of `container`.
void openPeopleRoute(ProviderContainer& container, const QString& location);

// A created toast's "View": opens `location` while `owner` (a notifier of the container) is still mounted, so a
// toast outliving its container does nothing.
template <class N> std::function<void()> peopleRouteAction(std::weak_ptr<N> owner, QString location) {
    return [owner = std::move(owner), location = std::move(location)] {
        if (auto live = owner.lock(); live && live->mounted())
            openPeopleRoute(live->ref().container(), location);
    };
}

} // namespace korvella
