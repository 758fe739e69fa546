#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

// What the area and project dialogs collect; none of them talks to the server.
struct AreaDialogResult {
    QString name;
    std::optional<QString> color; // "#RRGGBB"; absent (create) or "" (edit) without a colour
    QString icon;                 // decimal text of an icon code
};

struct ProjectDialogResult {
    QString name;
    std::optional<QString> color;
    QString icon;
};

struct EditProjectResult {
    QString name;
    std::optional<QString> color; // "" clears; absent when archive is true
    bool archive = false;
};

// Modal over `context`'s window; `done` gets the result, or nothing on Cancel or dismissal. Nothing runs once
// `context` is gone.
void showCreateAreaDialog(QWidget* context, std::function<void(std::optional<AreaDialogResult>)> done);
void showEditAreaDialog(QWidget* context, const QString& areaId, const QString& name, const QString& color,
                        const QString& icon, std::function<void(std::optional<AreaDialogResult>)> done);
// `parentKind` is "area" or "project".
void showCreateProjectDialog(QWidget* context, const QString& parentKind, const QString& parentName,
                             std::function<void(std::optional<ProjectDialogResult>)> done);
void showEditProjectDialog(QWidget* context, const QString& projectId, const QString& name, const QString& color,
                           std::function<void(std::optional<EditProjectResult>)> done);

} // namespace korvella
