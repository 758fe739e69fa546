#pragma once

// One tree of areas, projects and sub-projects for the location pickers' tests and gallery pages: two areas, a
// project without a colour, sub-projects with a bad and a good colour text, and two projects outside any area.

#include "core/time/date_time.h"
#include "data/models/area.h"
#include "data/models/project.h"

#include <QList>
#include <QString>

namespace korvella::test {

inline Project locationProject(const char* id, const char* name, const char* color) {
    Project::Fields f;
    f.id = QString::fromUtf8(id);
    f.name = QString::fromUtf8(name);
    if (color)
        f.color = QString::fromUtf8(color);
    f.createdAt = DateTime::utc(2026, 1, 1);
    f.updatedAt = f.createdAt;
    return Project(std::move(f));
}

inline ProjectWithSubprojects locationTree(const char* id, const char* name, const char* color,
                                           QList<Project> subprojects = {}) {
    ProjectWithSubprojects::Fields f;
    f.id = QString::fromUtf8(id);
    f.name = QString::fromUtf8(name);
    if (color)
        f.color = QString::fromUtf8(color);
    f.subprojects = std::move(subprojects);
    return ProjectWithSubprojects(std::move(f));
}

inline AreaWithProjects locationArea(const char* id, const char* name, const char* color, const char* icon,
                                     QList<ProjectWithSubprojects> projects) {
    AreaWithProjects::Fields f;
    f.id = QString::fromUtf8(id);
    f.name = QString::fromUtf8(name);
    if (color)
        f.color = QString::fromUtf8(color);
    if (icon)
        f.icon = QString::fromUtf8(icon);
    f.projects = std::move(projects);
    return AreaWithProjects(std::move(f));
}

// Work (#3366CC): Website (no colour: Landing page "zzz", Blog #22AA55), Hiring (#AA3300).
// Home (no colour): Garden (#7A8560: Vegetables, no colour), Repairs ("bad").
inline QList<AreaWithProjects> locationAreas() {
    return {
        locationArea("work", "Work", "#3366CC", "57948",
                     {locationTree("web", "Website", nullptr,
                                   {locationProject("landing", "Landing page", "zzz"),
                                    locationProject("blog", "Blog", "#22AA55")}),
                      locationTree("hiring", "Hiring", "#AA3300")}),
        locationArea("home", "Home", nullptr, nullptr,
                     {locationTree("garden", "Garden", "#7A8560", {locationProject("veg", "Vegetables", nullptr)}),
                      locationTree("repairs", "Repairs", "bad")}),
    };
}

// Side project (#123456) and Reading (no colour).
inline QList<Project> locationStandaloneProjects() {
    return {locationProject("side", "Side project", "#123456"), locationProject("reading", "Reading", nullptr)};
}

} // namespace korvella::test
