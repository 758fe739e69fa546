#pragma once

#include "core/state/subscription.h"
#include "data/models/habit.h"
#include "shared/components/list/keyed_rows_model.h"
#include "shared/components/page_states/body_state_stack.h"
#include "shared/components/search/pressable_control.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace korvella {

class PageHeader;
class ProviderContainer;
class PullToRefresh;
class RouteNavigator;
class VirtualListView;

// Opens the habit editor over `anchor` for a new habit (none) or an existing one; `done` gets the saved habit.
// The page opens `openHabitEditor` when it is given none; tests give their own.
using HabitEditorOpener = std::function<void(ProviderContainer& container, QWidget* anchor, std::optional<Habit> habit,
                                             std::function<void(std::optional<Habit>)> done)>;

// "Add a habit": an outlined row with the accent "+".
class AddHabitRow : public PressableControl {
    Q_OBJECT
public:
    explicit AddHabitRow(std::function<void()> onPressed, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {300, 4 + 48 + 4}; }
    // The press, as a tap gives it.
    void press() { activate(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The habits page's header: "Habits" and, with at least one active habit, the pill "N of M".
class HabitsHeaderRow : public QWidget {
    Q_OBJECT
public:
    explicit HabitsHeaderRow(QWidget* parent = nullptr);
    void setCounts(int done, int total);
    PageHeader* header() const { return m_header; }
    // "2 of 5", empty without a pill.
    QString pillText() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    PageHeader* m_header = nullptr;
    int m_done = -1;
    int m_total = -1;
};

enum class HabitsScreenRowKind { header, habit, zone, spacer, slot, fill };

// One row of the habits page, named by `key` so a new list is applied as a diff: a habit row by the habit's id,
// every other row by a key holding a ':'.
struct HabitsScreenRow {
    HabitsScreenRowKind kind = HabitsScreenRowKind::spacer;
    QString key;
    int index = 0; // habit rows: their place; zones: their slot
    int height = 0;
    std::optional<Habit> habit;
    int done = 0;
    int total = 0;
    std::function<QWidget*()> make;

    int widgetKind() const { return int(kind); }
    bool persistent() const { return kind == HabitsScreenRowKind::slot || kind == HabitsScreenRowKind::fill; }
    bool fills() const { return kind == HabitsScreenRowKind::fill; }
    std::optional<int> fixedHeight() const {
        return kind == HabitsScreenRowKind::spacer ? std::optional<int>(height) : std::nullopt;
    }
    QWidget* makeWidget() const { return make ? make() : nullptr; }
    bool sameContent(const HabitsScreenRow& other) const;
};

using HabitsScreenModel = KeyedRowsModel<HabitsScreenRow>;

// "/habits": the header with today's progress, "Add a habit", and the active habits as a list reordered by the
// rows' handles; the empty state when there are none. One virtualised list, pulled down for the global refresh.
class HabitsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxContentWidth = 720;
    static constexpr int bottomSpace = 80;
    using BodyState = PageBodyState;

    HabitsScreen(ProviderContainer& container, RouteNavigator* navigator, HabitEditorOpener openEditor = {},
                 QWidget* parent = nullptr);
    ~HabitsScreen() override;

    BodyState bodyState() const { return m_stack->state(); }
    QWidget* bodyWidget() const;
    VirtualListView* list() const { return m_list; }
    HabitsScreenModel* model() const { return m_model; }
    const QList<Habit>& habits() const { return m_habits; }

    // What the controls do; also for tests.
    void addHabit();
    void openHabit(const QString& habitId);
    // `habit` dropped on slot `slot` of the list: a reorder.
    void dropHabit(const Habit& habit, qsizetype slot);

    // Builds the rows now instead of in the next turn of the event loop.
    void rebuildNow();

private:
    void scheduleRebuild();
    void rebuild();
    template <class P> void rebuildOn(const P& provider);
    void installDelegates();
    void showLoading();
    void showError(std::exception_ptr error);

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    HabitEditorOpener m_openEditor;
    BodyStateStack* m_stack;
    VirtualListView* m_list;
    HabitsScreenModel* m_model;
    PullToRefresh* m_pull;
    bool m_rebuildPending = false;
    QList<Habit> m_habits;
    std::vector<Subscription> m_watches; // last: end before the children go
};

} // namespace korvella
