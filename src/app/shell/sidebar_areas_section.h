#pragma once

#include "core/state/subscription.h"
#include "data/models/area.h"

#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace korvella {

class ProviderContainer;
class RouteNavigator;

// The area list of the wide sidebar: one row per area (current under "/areas/<id>"), then "Add Area".
class SidebarAreaList : public QWidget {
    Q_OBJECT
public:
    SidebarAreaList(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
    void setAreas(const QList<AreaWithProjects>& areas, const QString& location);
    QStringList areaNames() const;

private:
    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    QVBoxLayout* m_column;
    QList<QWidget*> m_rows;
};

// The body of the "Areas" section: a spinner while the areas load, the compact error line (with retry when the
// failure is retryable) after a failure, the area list otherwise.
class SidebarAreasBody : public QWidget {
    Q_OBJECT
public:
    enum class Shows { spinner, error, list };
    SidebarAreasBody(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
    void setLocation(const QString& location);
    Shows shows() const { return m_shows; }
    SidebarAreaList* list() const { return m_list; }
    QWidget* errorView() const { return m_error; }

private:
    void show(Shows what);
    void refresh();
    ProviderContainer& m_container;
    QVBoxLayout* m_column;
    QWidget* m_spinnerBox;
    QWidget* m_error = nullptr;
    SidebarAreaList* m_list;
    QString m_location;
    Shows m_shows = Shows::spinner;
    Subscription m_areas;
};

} // namespace korvella
