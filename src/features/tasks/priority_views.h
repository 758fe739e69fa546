#pragma once

#include "data/models/enumerations.h"
#include "shared/components/search/pressable_control.h"

#include <QColor>
#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace korvella {

class Overlay;

// Amber of medium priority and slate of low priority, shared by every priority mark.
inline const QColor kPriorityAmber{0xD9, 0x9C, 0x3B};
inline const QColor kPrioritySlate{0x3E, 0x57, 0x66};

// "High", "Medium", "Low", "None".
QString priorityName(TaskPriority priority);
// The colour of the picker's dots and the chips: coral, amber, slate; none for no priority.
std::optional<QColor> priorityColor(TaskPriority priority);
// The colour of the typed "!" menu: red, amber, slate, grey for no priority.
QColor priorityTriggerColor(TaskPriority priority);
// "Priority: High"; what the chips say to assistive technology.
QString priorityAccessibleName(TaskPriority priority);

// The popup list of priorities: High, Medium, Low and, while a priority is set, "Clear priority". A tap gives the
// selection tick and reports the priority; closing is left to the opener.
class PriorityPicker : public QWidget {
    Q_OBJECT
public:
    PriorityPicker(TaskPriority current, std::function<void(TaskPriority)> onSelected, QWidget* parent = nullptr);

    TaskPriority current() const { return m_current; }
    // The labels of the rows, top to bottom.
    QStringList rowLabels() const;
    // Presses the row with this label, as a tap would.
    bool choose(const QString& label);

private:
    TaskPriority m_current;
};

// Opens the priority list as a popup under `anchor` (or at `windowPoint`, in window coordinates) with `current`
// marked; `done` gets the chosen priority, or nothing when the popup is dismissed, and never runs once `anchor`
// is gone.
Overlay* showPriorityMenu(QWidget* anchor, TaskPriority current, std::function<void(std::optional<TaskPriority>)> done,
                          std::optional<QPoint> windowPoint = std::nullopt);

// The three callbacks the typed "!" menu fills in for the input that hosts it: Up, Down and Enter or Tab.
struct PriorityMenuController {
    std::function<void()> previous;
    std::function<void()> next;
    std::function<void()> choose;
};

// The "Set priority" menu an input shows while the user types "!" and a few letters; the letters pick the
// highlighted entry, the keys move it.
class PriorityTriggerMenu : public QWidget {
    Q_OBJECT
public:
    // High, medium, low: the entries in order.
    static constexpr std::array<TaskPriority, 3> entries{TaskPriority::high, TaskPriority::medium, TaskPriority::low};

    PriorityTriggerMenu(const QString& query, std::function<void(TaskPriority)> onSelected,
                        std::shared_ptr<PriorityMenuController> controller, QWidget* parent = nullptr);

    // The entry a query names: 1, 2 or 3 (the marker "!2"), else the first whose lower-case name starts with it
    // or whose letter equals it; nothing for an empty query or no match.
    static std::optional<int> matchQuery(const QString& query);

    void setQuery(const QString& query);
    void setController(std::shared_ptr<PriorityMenuController> controller);
    int highlighted() const { return m_highlighted; }
    TaskPriority highlightedPriority() const { return entries[std::size_t(m_highlighted)]; }

    void previous();
    void next();
    void choose();

private:
    void select(TaskPriority priority);
    void refreshRows();

    std::function<void(TaskPriority)> m_onSelected;
    std::shared_ptr<PriorityMenuController> m_controller;
    QList<QWidget*> m_rows;
    int m_highlighted = 0;
};

// A dot 8 pixels across in the priority's colour; takes no space for no priority.
class PriorityChip : public QWidget {
    Q_OBJECT
public:
    explicit PriorityChip(TaskPriority priority, QWidget* parent = nullptr);
    void setPriority(TaskPriority priority);
    TaskPriority priority() const { return m_priority; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TaskPriority m_priority;
};

// The priority icon, 14 pixels high, in the priority's colour; takes no space for no priority.
class PriorityChipCompact : public QWidget {
    Q_OBJECT
public:
    explicit PriorityChipCompact(TaskPriority priority, QWidget* parent = nullptr);
    void setPriority(TaskPriority priority);
    TaskPriority priority() const { return m_priority; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The glyph of the priority icon; the quick-add chip shows it too.
    static constexpr char32_t glyph = 0xE28E;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TaskPriority m_priority;
};

} // namespace korvella
