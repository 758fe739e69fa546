#pragma once

#include "core/state/subscription.h"
#include "data/models/habit.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace korvella {

class CollapsibleSectionHeader;
class DueHabitRow;
class ProviderContainer;
class RouteNavigator;

// The Today screen's "Habits" section: the header with the count of habits still due and, unless collapsed,
// one due row per habit keyed by its id, so a row keeps its leaving animation while others come and go. Hidden
// (no height) while habit tracking is off or nothing is due.
class TodayHabitsSection : public QWidget {
    Q_OBJECT
public:
    TodayHabitsSection(ProviderContainer& container, bool collapsed, std::function<void()> onToggle,
                       QWidget* parent = nullptr, RouteNavigator* navigator = nullptr);
    ~TodayHabitsSection() override;

    CollapsibleSectionHeader* header() const { return m_header; }
    QList<DueHabitRow*> rows() const;
    DueHabitRow* row(const QString& habitId) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void rebuild();
    void place();

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    bool m_collapsed;
    std::function<void()> m_onToggle;
    CollapsibleSectionHeader* m_header;
    QList<QPointer<DueHabitRow>> m_rows;
    std::vector<Subscription> m_watches; // last: end before the children go
};

// The Today screen's habit slot (`ListSlotHooks::habits`); `navigator` opens a tapped habit.
QWidget* makeTodayHabitsSection(ProviderContainer& container, bool collapsed, std::function<void()> onToggle,
                                QWidget* parent, RouteNavigator* navigator = nullptr);

} // namespace korvella
