/*
 * Turns the project field tables into the working readers, writers, comparisons and copies of the
 * four project records, instantiated in this unit.
 */
#include "data/models/project.h"

#include "data/models/record_codec.h"

namespace korvella {

KORVELLA_RECORD_DEFINE(Project, KORVELLA_PROJECT_FIELDS);
KORVELLA_RECORD_DEFINE(ProjectWithSubprojects, KORVELLA_PROJECT_WITH_SUBPROJECTS_FIELDS);
KORVELLA_RECORD_DEFINE(CreateProjectRequest, KORVELLA_CREATE_PROJECT_REQUEST_FIELDS);
KORVELLA_RECORD_DEFINE(UpdateProjectRequest, KORVELLA_UPDATE_PROJECT_REQUEST_FIELDS);

} // namespace korvella
