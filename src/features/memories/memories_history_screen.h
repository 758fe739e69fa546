#pragma once

#include "core/state/async_value.h"
#include "core/state/subscription.h"
#include "features/memories/memory_history_rows.h"
#include "shared/components/list/keyed_rows_model.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QStackedLayout;

namespace korvella {

class DialogTextButton;
class MemoryHistoryCard;
class MemoryScreenBar;
class ProviderContainer;
class PullToRefresh;
class RouteNavigator;
class VirtualListView;

// One row of the history's list, named by `key` across rebuilds: the heading, a month divider, a memory's entry
// (keyed by its id) or the footer that shows a small spinner while a further page loads.
struct MemoriesHistoryListRow {
    enum class Kind { heading, divider, entry, footer };
    Kind kind = Kind::entry;
    QString key;
    HistoryTimelineRow timeline;
    bool expanded = false;    // entries: the card shows the day's further items
    bool loadingMore = false; // the footer

    int widgetKind() const { return int(kind); }
    bool persistent() const { return false; }
    bool fills() const { return false; }
    std::optional<int> fixedHeight() const;
    QWidget* makeWidget() const { return nullptr; }
    int height = 0;
    bool sameContent(const MemoriesHistoryListRow& other) const;
};

using MemoriesHistoryModel = KeyedRowsModel<MemoriesHistoryListRow>;

// The month that opens a run of memories: its full name and year in small letter-spaced capitals, from 46 px.
class HistoryMonthDivider final : public QWidget {
    Q_OBJECT
public:
    static constexpr int textLeft = 46;
    explicit HistoryMonthDivider(QWidget* parent = nullptr);
    void bind(const HistoryTimelineRow& row);
    QString text() const { return m_text; }
    bool first() const { return m_first; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    bool m_first = false;
};

// A memory on the timeline: the rail down a 34 px gutter with the date's dot, the date from 46 px and below it
// the card; 20 px below the card unless it is the last entry, whose rail stops at its card.
class HistoryTimelineEntry final : public QWidget {
    Q_OBJECT
public:
    static constexpr int gutterWidth = 34;
    static constexpr int contentLeft = 46;
    static constexpr int dateRowHeight = 18;
    static constexpr int cardGap = 8;
    static constexpr int spaceAfter = 20;

    HistoryTimelineEntry(MemoryHistoryCard* card, QWidget* parent = nullptr);
    void bind(const Memory& memory, bool last, bool expanded);
    MemoryHistoryCard* card() const { return m_card; }
    QString dateText() const { return m_dateText; }
    bool last() const { return m_last; }
    // Where the rail ends, in the entry's coordinates.
    int railBottom() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    MemoryHistoryCard* m_card;
    QString m_dateText;
    bool m_last = false;
};

// "/memories": the memories Looking Back showed before, in the server's order, as a timeline grouped by month.
// Further pages load as the list scrolls near its end; a pull (or a keyboard Refresh) loads it afresh. "Clear
// all" asks first.
class MemoriesHistoryScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxContentWidth = 720;
    static constexpr int footerHeight = 80;
    // A further page is asked for once the list is this close to its end.
    static constexpr int loadMoreDistance = 400;
    enum class BodyState { loading, error, empty, list };

    MemoriesHistoryScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
    ~MemoriesHistoryScreen() override;

    BodyState bodyState() const { return m_bodyState; }
    QWidget* body() const;
    VirtualListView* list() const { return m_list; }
    MemoriesHistoryModel* model() const { return m_model; }
    // "Clear all", while the held data has an item.
    DialogTextButton* clearAllButton() const;

    // What the controls do; also for tests.
    void refresh();
    void askClearAll();
    void removeMemory(const Memory& memory);

    // Builds the rows now instead of in the next turn of the event loop.
    void rebuildNow();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend struct MemoriesHistorySteps;
    void scheduleRebuild();
    void rebuild();
    void installDelegates();
    void maybeLoadMore();
    void showClearAll(bool shown);

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    MemoryScreenBar* m_bar;
    QStackedLayout* m_stack;
    QWidget* m_loadingView;
    QWidget* m_errorHolder;
    QWidget* m_errorView = nullptr;
    QWidget* m_emptyView = nullptr;
    QWidget* m_listPage;
    VirtualListView* m_list;
    MemoriesHistoryModel* m_model;
    PullToRefresh* m_pull;
    QSet<QString> m_expanded;
    BodyState m_bodyState = BodyState::loading;
    bool m_rebuildPending = false;
    std::vector<Subscription> m_watches; // last: end before the children go
};

} // namespace korvella
