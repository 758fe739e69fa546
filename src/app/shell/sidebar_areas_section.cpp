#include "app/shell/sidebar_areas_section.h"

#include "app/shell/sidebar_feature_sections.h"
#include "core/log/log.h"
#include "core/state/watch.h"
#include "features/projects/project_providers.h"
#include "shared/components/page_states/error_state_view.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/sidebar/sidebar_add_button.h"
#include "shared/components/sidebar/sidebar_destination_row.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace korvella {

namespace {
constexpr char32_t sidebarAreasSectionFolderGlyph = 0xE2C7;
}

SidebarAreaList::SidebarAreaList(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_column(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("sidebarAreaList"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(2);
    auto* add = new AddAreaButton({}, this);
    add->setOnPressed([this, add] {
        const SidebarFeatureHooks hooks = m_container.read(sidebarFeatureHooksProvider);
        if (hooks.addArea) {
            hooks.addArea(add);
            return;
        }
        static bool logged = false;
        if (!std::exchange(logged, true))
            logLine(QStringLiteral("[Sidebar] Add Area is not available yet"));
    });
    m_column->addWidget(add);
}

void SidebarAreaList::setAreas(const QList<AreaWithProjects>& areas, const QString& location) {
    qDeleteAll(m_rows);
    m_rows.clear();
    int at = 0;
    for (const AreaWithProjects& area : areas) {
        SidebarDestinationRow::Destination destination;
        destination.icon = sidebarAreasSectionFolderGlyph;
        destination.activeIcon = sidebarAreasSectionFolderGlyph;
        destination.label = area.name();
        destination.route = QStringLiteral("/areas/") + area.id();
        destination.selected = location == destination.route;
        auto* row = new SidebarDestinationRow(destination, m_navigator, this);
        row->setObjectName(QStringLiteral("area_") + area.id());
        m_column->insertWidget(at++, row);
        m_rows << row;
    }
}

QStringList SidebarAreaList::areaNames() const {
    QStringList names;
    for (QWidget* row : m_rows)
        names << static_cast<SidebarDestinationRow*>(row)->destination().label;
    return names;
}

SidebarAreasBody::SidebarAreasBody(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_column(new QVBoxLayout(this))
    , m_spinnerBox(new QWidget(this))
    , m_list(new SidebarAreaList(container, navigator, this)) {
    setObjectName(QStringLiteral("sidebarAreasBody"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    auto* spinnerRow = new QHBoxLayout(m_spinnerBox);
    spinnerRow->setContentsMargins(20, 20, 20, 20);
    spinnerRow->addStretch(1);
    spinnerRow->addWidget(new LoadingSpinner(20, 2, std::nullopt, m_spinnerBox));
    spinnerRow->addStretch(1);
    m_column->addWidget(m_spinnerBox);
    m_column->addWidget(m_list);
    m_areas = watch(container, areasWithProjectsProvider, this,
                    [this](const AsyncValue<QList<AreaWithProjects>>&) { refresh(); });
}

void SidebarAreasBody::setLocation(const QString& location) {
    if (location == m_location)
        return;
    m_location = location;
    refresh();
}

void SidebarAreasBody::refresh() {
    const AsyncValue<QList<AreaWithProjects>>& areas = m_container.read(areasWithProjectsProvider);
    if (areas.hasError() && !areas.isLoading()) {
        auto retry = [this] { m_container.invalidate(areasWithProjectsProvider); };
        if (!m_error) {
            m_error = new ErrorStateView(areas.error(), retry, true, this);
            m_column->insertWidget(1, m_error);
        } else {
            static_cast<ErrorStateView*>(m_error)->setError(areas.error());
        }
        show(Shows::error);
        return;
    }
    // A reload keeps showing the last list.
    if (const auto* value = areas.valuePtr()) {
        m_list->setAreas(*value, m_location);
        show(Shows::list);
        return;
    }
    show(Shows::spinner);
}

void SidebarAreasBody::show(Shows what) {
    m_shows = what;
    m_spinnerBox->setVisible(what == Shows::spinner);
    if (m_error)
        m_error->setVisible(what == Shows::error);
    m_list->setVisible(what == Shows::list);
    updateGeometry();
    if (parentWidget())
        parentWidget()->updateGeometry();
}

} // namespace korvella
