#pragma once

#include "data/models/pinned_filter.h"
#include "features/tasks/list_screen_frame.h"

#include <QString>

#include <optional>
#include <vector>

namespace korvella {

// Which kinds a filter's page lists: tasks and notes for no item type or the one named.
struct FilterResultKinds {
    bool tasks = false;
    bool notes = false;
    static FilterResultKinds of(const FilterCriteria& criteria);
};

// The colour of a filter's dot and header: its "#RRGGBB", or the accent when it has none that reads.
QColor filterColorOf(const PinnedFilter& filter);

// The page of "/filters/<id>": the filter's colour, name, count, "Edit filter" and summary, then the matching
// tasks and notes (two tabs when it covers both). Task rows drag between drop zones outside selection mode;
// for completed tasks further pages load until a screenful matches or none is left.
class FilterResultsScreen : public ListScreenFrame {
    Q_OBJECT
public:
    // Completed pages load until this many tasks match.
    static constexpr int kScreenful = 20;

    FilterResultsScreen(ProviderContainer& container, RouteNavigator* navigator, QString filterId,
                        QWidget* parent = nullptr);

    const QString& filterId() const { return m_filterId; }
    // 0: tasks, 1: notes.
    int currentTab() const { return m_tab; }
    void setCurrentTab(int tab);
    bool showsTabs() const { return m_tabsShown; }
    int total() const { return m_total; }
    QString summary() const { return m_summary; }
    // The keys of the rows shown, in order.
    const QStringList& shownKeys() const { return m_shownKeys; }
    void editFilter();

protected:
    void rebuild() override;

private:
    void watchResults(const FilterCriteria& criteria);
    void loadMoreCompletedIfShort(const FilterCriteria& criteria, qsizetype matched);
    void showNotFound();

    QString m_filterId;
    RouteNavigator* m_navigator;
    int m_tab = 0;
    bool m_tabsShown = false;
    int m_total = 0;
    QString m_summary;
    QString m_headerKey;
    QStringList m_shownKeys;
    std::optional<FilterCriteria> m_watched;
    std::vector<Subscription> m_results;
};

} // namespace korvella
