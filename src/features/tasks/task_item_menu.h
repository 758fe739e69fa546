#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

// Which entries a task's menu offers besides Move, Duplicate and Delete.
struct TaskItemMenuOptions {
    bool showAttachments = false;
    bool showVersionHistory = false;
    bool isRecurring = false;
};

struct TaskItemMenuEntry {
    QString label;
    QString result; // "move", "duplicate", "attachments", "version_history", "skip", "delete"
    char32_t glyph = 0;
    std::optional<QColor> color; // amber for skip, red for delete, the theme's text colour otherwise
    bool dividerBefore = false;
};

// Top to bottom: "Move to location", "Duplicate", "Attachments" and "Version history" when asked, a divider and
// "Skip this occurrence" for a recurring task, a divider and "Delete task".
QList<TaskItemMenuEntry> taskItemMenuEntries(const TaskItemMenuOptions& options);

// The menu of actions on one task, 200 px wide; a choice reports its result text. It changes nothing itself.
class TaskItemMenu : public QWidget {
    Q_OBJECT
public:
    TaskItemMenu(const TaskItemMenuOptions& options, std::function<void(QString)> onChosen, QWidget* parent = nullptr);

    const QList<TaskItemMenuEntry>& entries() const { return m_entries; }
    QStringList labels() const;
    // Presses the entry with this result.
    void choose(const QString& result);
    QSize sizeHint() const override;

private:
    QList<TaskItemMenuEntry> m_entries;
    std::function<void(QString)> m_onChosen;
};

// Shows the menu over `context`'s window with its top-left at `windowPoint` (kept inside the window); `onResult`
// gets the chosen result, or nothing when the menu is dismissed (Escape, a click outside). Nothing runs once
// `context` has gone.
void showTaskItemMenu(QWidget* context, QPoint windowPoint, const TaskItemMenuOptions& options,
                      std::function<void(std::optional<QString>)> onResult);

} // namespace korvella
