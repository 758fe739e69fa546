#pragma once

#include "core/time/date.h"
#include "features/tasks/list_screen_frame.h"
#include "shared/components/search/pressable_control.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace korvella {

// The "Showing Wed, Mar 5" chip that clears the day filter, and the day picker button at the end.
class CompletedDayFilterBar : public QWidget {
    Q_OBJECT
public:
    // `makeJumpButton` builds the day button marked with the set day (nullptr: no button).
    using JumpButtonFactory = std::function<QWidget*(std::optional<Date> day, QWidget* parent)>;
    CompletedDayFilterBar(std::function<void()> onClear, JumpButtonFactory makeJumpButton, QWidget* parent = nullptr);
    // The chip shows while a day is set; `today` decides whether its label carries the year.
    void setDay(std::optional<Date> day, Date today);
    std::optional<Date> day() const { return m_day; }
    // The chip's text, "" without a day.
    QString chipText() const;
    QWidget* chip() const { return m_chip; }

    QWidget* jumpButton() const { return m_jump; }

    // Nothing to show (no day, no button) takes no room.
    QSize sizeHint() const override { return {320, m_day || m_jump ? 48 : 0}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    PressableControl* m_chip;
    JumpButtonFactory m_makeJump;
    QPointer<QWidget> m_jump;
    bool m_built = false;
    std::optional<Date> m_day;
    Date m_today;
};

// "/tasks/completed": completed tasks newest first, grouped by the day of completion, page by page.
class CompletedTasksScreen : public ListScreenFrame {
    Q_OBJECT
public:
    CompletedTasksScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);

    bool loadingMore() const { return m_loadingMore; }

protected:
    void rebuild() override;

private:
    void loadMore();
    void finishLoadMore();

    bool m_loadingMore = false;
    QPointer<CompletedDayFilterBar> m_filterBar;
};

} // namespace korvella
