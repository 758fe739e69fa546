#include "features/projects/project_dialogs.h"

namespace korvella {

// Until the dialogs land: every dialog answers nothing.
void showCreateAreaDialog(QWidget*, std::function<void(std::optional<AreaDialogResult>)> done) {
    if (done)
        done(std::nullopt);
}

void showEditAreaDialog(QWidget*, const QString&, const QString&, const QString&, const QString&,
                        std::function<void(std::optional<AreaDialogResult>)> done) {
    if (done)
        done(std::nullopt);
}

void showCreateProjectDialog(QWidget*, const QString&, const QString&,
                             std::function<void(std::optional<ProjectDialogResult>)> done) {
    if (done)
        done(std::nullopt);
}

void showEditProjectDialog(QWidget*, const QString&, const QString&, const QString&,
                           std::function<void(std::optional<EditProjectResult>)> done) {
    if (done)
        done(std::nullopt);
}

} // namespace korvella
