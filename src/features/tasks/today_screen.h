#pragma once

#include "features/tasks/list_screen_frame.h"

#include <QPointer>

namespace korvella {

class EmptyState;

// "/tasks/today": Overdue, Today and Completed groups around the day's slots, or a random empty message.
class TodayScreen : public ListScreenFrame {
    Q_OBJECT
public:
    TodayScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);

    // The empty view's (title, message) pool.
    static const QList<std::pair<QString, QString>>& emptyMessages();
    // The index drawn for the empty view shown now; -1 while the body shows.
    int emptyMessageIndex() const { return m_emptyIndex; }
    bool overdueCollapsed() const { return m_overdueCollapsed; }
    bool completedCollapsed() const { return m_completedCollapsed; }

protected:
    void rebuild() override;

private:
    QWidget* makeEmptyState();

    bool m_overdueCollapsed = false;
    bool m_completedCollapsed = false;
    bool m_habitsCollapsed = false;
    bool m_bodyShown = false;
    int m_emptyIndex = -1;
    QPointer<EmptyState> m_empty;
};

} // namespace korvella
