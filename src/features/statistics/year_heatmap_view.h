#pragma once

#include "core/state/subscription.h"

#include <QWidget>

class QScrollArea;
class QStackedLayout;

namespace korvella {

class HeatmapLegend;
class ProviderContainer;
class YearHeatmapGrid;
class YearStatsRow;
struct YearHeatmapData;

// The calendar's year mode: the year's figures, the twelve month tiles (scrolling when they do not fit) and the
// legend, from `yearHeatmapProvider` of the year. Loading: a centred spinner; failed: "Failed to load year data".
// A day tap shows that day's timeline, a month tap that month (`CalendarNotifier`).
class YearHeatmapView : public QWidget {
    Q_OBJECT
public:
    YearHeatmapView(ProviderContainer& container, int year, QWidget* parent = nullptr);

    int year() const { return m_year; }
    // While the data shows; null otherwise.
    YearStatsRow* statsRow() const { return m_stats; }
    YearHeatmapGrid* grid() const { return m_grid; }
    bool showsError() const;
    bool showsLoading() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showData(const YearHeatmapData& data);
    void fitGrid();

    ProviderContainer& m_container;
    int m_year;
    QStackedLayout* m_stack;
    QWidget* m_loading;
    QWidget* m_error;
    QWidget* m_dataPage;
    YearStatsRow* m_stats = nullptr;
    QScrollArea* m_scroll = nullptr;
    YearHeatmapGrid* m_grid = nullptr; // owned by the scroll area
    HeatmapLegend* m_legend = nullptr;
    Subscription m_data; // last member: ends before the children go
};

} // namespace korvella
