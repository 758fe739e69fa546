// Gallery pages of the location views: the location picker with the current project marked, the picker with a
// search and with a failed load, the "/" suggestions card with the cursor on a sub-project, and the Move-to sheet.
#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "features/projects/location_picker.h"
#include "features/projects/location_suggestion_popup.h"
#include "features/projects/move_to_picker.h"
#include "features/projects/project_providers.h"
#include "features/tasks/task_lists.h"
#include "shared/components/search/search_field.h"
#include "support/location_fixtures.h"
#include "support/project_overrides.h"
#include "ui/gallery.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace korvella;

namespace {

using Areas = AsyncValue<QList<AreaWithProjects>>;

ProviderContainer& locationsContainer(Areas areas = Areas::data(test::locationAreas())) {
    static std::vector<std::unique_ptr<ProviderContainer>> kept;
    kept.push_back(std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
        test::areasWithProjectsOverride(std::move(areas)),
        test::projectsOverride(AsyncValue<QList<Project>>::data(test::locationStandaloneProjects())),
        projectTaskCountsProvider.overrideWithValue(
            QHash<QString, int>{{QStringLiteral("web"), 4}, {QStringLiteral("side"), 12}}),
        inboxCountProvider.overrideWithValue(qsizetype(3))}));
    return *kept.back();
}

// Types as a user would, so the field reports each edit.
void typeInto(QWidget* input, const QString& text) {
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(input, &press);
    }
}

} // namespace

KORVELLA_GALLERY_PAGE(locations_picker, QSize(980, 480), [](gallery::Page& page) {
    auto* layout = new QHBoxLayout(page.canvas);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    // The whole tree with the Website project marked.
    layout->addWidget(new LocationPicker(locationsContainer(), QStringLiteral("work"), QStringLiteral("web"), {}), 0,
                      Qt::AlignTop);
    // A search that keeps one sub-project, with its area and project.
    auto* searching = new LocationPicker(locationsContainer(), std::nullopt, std::nullopt, {});
    typeInto(searching->searchField()->input(), QStringLiteral("landing"));
    layout->addWidget(searching, 0, Qt::AlignTop);
    // A failed load: the header and the search stay, no row.
    layout->addWidget(
        new LocationPicker(locationsContainer(Areas::error(std::make_exception_ptr(std::runtime_error("x")))),
                           std::nullopt, std::nullopt, {}),
        0, Qt::AlignTop);
    layout->addStretch(1);
});

KORVELLA_GALLERY_PAGE(locations_suggestions, QSize(760, 400), [](gallery::Page& page) {
    auto* layout = new QHBoxLayout(page.canvas);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    auto controller = std::make_shared<LocationSuggestionController>();
    auto* popup = new LocationSuggestionPopup(locationsContainer(), QString(), {}, controller);
    popup->next();
    popup->next();
    popup->next();
    layout->addWidget(popup, 0, Qt::AlignTop);
    layout->addWidget(new LocationSuggestionPopup(locationsContainer(), QStringLiteral("nowhere"), {}, nullptr), 0,
                      Qt::AlignTop);
    layout->addWidget(new LocationSuggestionPopup(locationsContainer(Areas::loading()), QString(), {}, nullptr), 0,
                      Qt::AlignTop);
    layout->addStretch(1);
});

KORVELLA_GALLERY_PAGE(locations_move_to_sheet, QSize(520, 720), [](gallery::Page& page) {
    detach(showMoveToPickerSheet(locationsContainer(), page.canvas), QStringLiteral("[gallery]"));
    page.advance(std::chrono::milliseconds(400));
});
