#pragma once

#include "core/time/date.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

// A day's count under its day key, 0 when missing.
using HeatCountLookup = std::function<qint64(Date)>;

// The year's four figures in one centred row, each a value above a label, with thin lines between them:
// completed (in the accent colour), the current and the best streak, the average per day with one decimal.
class YearStatsRow : public QWidget {
    Q_OBJECT
public:
    explicit YearStatsRow(QWidget* parent = nullptr);
    void setFigures(qint64 totalCompleted, qint64 currentStreak, qint64 bestStreak, double averagePerDay);
    // The value texts and labels, in order.
    QList<std::pair<QString, QString>> figures() const { return m_figures; }
    QSize sizeHint() const override { return {360, 56}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<std::pair<QString, QString>> m_figures;
};

// "Completed" and the five swatches of the completed scale, then "Scheduled" and the three of the scheduled one.
class HeatmapLegend : public QWidget {
    Q_OBJECT
public:
    explicit HeatmapLegend(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {360, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One month of the year heatmap: its short name, the weekday letters and the day cells coloured by their counts.
// A day tap runs `onDay` with the date; a tap elsewhere on the tile runs `onTile`; both give selection feedback.
class MonthHeatTile : public QWidget {
    Q_OBJECT
public:
    struct Input {
        int year = 2026;
        int month = 1;
        bool currentMonth = false;
        Date today;
        HeatCountLookup completed;
        HeatCountLookup scheduled;
        double averagePerDay = 0;
        std::function<void(Date)> onDay;
        std::function<void()> onTile;
    };
    explicit MonthHeatTile(Input input, QWidget* parent = nullptr);

    const Input& input() const { return m_input; }
    // The cell of a date of this month, in the tile's coordinates; empty for another month's date.
    QRectF cellRect(Date date) const;
    std::optional<Date> dateAt(QPointF point) const;
    QColor cellColor(Date date) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {190, heightForWidth(190)}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Geometry {
        QRectF name, letters;
        QPointF origin; // the first cell's top left
        double cell = 0, gap = 0;
    };
    Geometry geometry() const;

    Input m_input;
    QList<std::optional<Date>> m_cells;
};

// The twelve month tiles, January first, in three columns; each tile 0.95 as wide as it is tall.
class YearHeatmapGrid : public QWidget {
    Q_OBJECT
public:
    // The tiles' common input (the grid sets the month and whether it is the current one); a tile tap runs
    // `onMonth` with its month.
    YearHeatmapGrid(MonthHeatTile::Input input, std::function<void(int month)> onMonth, QWidget* parent = nullptr);
    const QList<MonthHeatTile*>& tiles() const { return m_tiles; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {600, heightForWidth(600)}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<MonthHeatTile*> m_tiles;
};

} // namespace korvella
