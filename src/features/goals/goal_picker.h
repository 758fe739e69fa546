#pragma once

#include "data/models/goal.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class Overlay;
class ProviderContainer;

// The small list that links a task to one of the active goals or unlinks it: "No goal", then the goals, the
// current one marked. A pick reports the goal's id, or nothing for "No goal"; closing is left to the opener.
class GoalPickerPanel : public QWidget {
    Q_OBJECT
public:
    GoalPickerPanel(QList<Goal> goals, std::optional<QString> currentGoalId,
                    std::function<void(std::optional<QString>)> onPicked, std::function<void()> onClose,
                    QWidget* parent = nullptr);

    // The rows' labels, top to bottom, and which one is marked ("" when none is).
    QStringList rowLabels() const;
    QString markedLabel() const;
    // Presses the row with this label, as a tap would.
    bool choose(const QString& label);

private:
    QList<QWidget*> m_rows;
};

// Opens the goal list as a popup under `anchor` (or at `windowPoint`, in window coordinates). `done` gets nothing
// when the popup closes without a pick, an empty inner value for "No goal" and the goal's id otherwise; it never
// runs once `anchor` is gone.
Overlay* showGoalPicker(QWidget* anchor, ProviderContainer& container, std::optional<QString> currentGoalId,
                        std::function<void(std::optional<std::optional<QString>>)> done,
                        std::optional<QPoint> windowPoint = std::nullopt);

} // namespace korvella
