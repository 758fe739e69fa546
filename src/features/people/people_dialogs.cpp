#include "features/people/people_dialogs.h"

#include "core/log/log.h"

namespace korvella {
namespace {

void logMissing(const char* which) {
    logLine(QStringLiteral("[PeopleDialogs] ") + QString::fromLatin1(which) + QStringLiteral(" is not built yet"));
}

} // namespace

PeopleDialogs defaultPeopleDialogs() {
    PeopleDialogs dialogs;
    dialogs.organizationPicker = [](QWidget*, ProviderContainer&, std::optional<QString>,
                                    std::function<void(std::optional<QString>)>) { logMissing("organizationPicker"); };
    dialogs.existingPersonPicker = [](QWidget*, ProviderContainer&, QString,
                                      std::function<void(std::optional<PersonWithOrg>)>) {
        logMissing("existingPersonPicker");
    };
    dialogs.personEditor = [](QWidget*, ProviderContainer&, std::optional<QString>,
                              std::function<void(std::optional<PersonWithOrg>)>) { logMissing("personEditor"); };
    dialogs.organizationEditor = [](QWidget*, ProviderContainer&, std::function<void(std::optional<Organization>)>) {
        logMissing("organizationEditor");
    };
    dialogs.customizeOrganization = [](QWidget*, ProviderContainer&, Organization) {
        logMissing("customizeOrganization");
    };
    dialogs.parentPicker = [](QWidget*, QList<Organization>, std::optional<QString>,
                              std::function<void(std::optional<ParentOrganizationChoice>)>) {
        logMissing("parentPicker");
    };
    return dialogs;
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<PeopleDialogs>> peopleDialogsProvider = Provider<std::shared_ptr<PeopleDialogs>>(
    [](Ref&) { return std::make_shared<PeopleDialogs>(defaultPeopleDialogs()); }, {.name = "peopleDialogsProvider"});

} // namespace korvella
