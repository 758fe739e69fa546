#pragma once

#include "data/models/pinned_filter.h"
#include "shared/components/search/pressable_control.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace korvella {

// A titled group of the navigation drawer: the title in capitals above its rows.
class DrawerSection : public QWidget {
    Q_OBJECT
public:
    explicit DrawerSection(QString title, QList<QWidget*> rows = {}, QWidget* parent = nullptr);

    void addRow(QWidget* row);
    const QString& title() const { return m_title; }
    QString shownTitle() const { return m_title.toUpper(); }
    QList<QWidget*> rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QVBoxLayout* m_column;
    QList<QWidget*> m_rows;
};

// A saved filter in the navigation drawer: a dot in the filter's colour and its name. It has no selected look;
// a tap runs `onTap` (the drawer closes, then goes to the filter).
class DrawerFilterRow : public PressableControl {
    Q_OBJECT
public:
    DrawerFilterRow(PinnedFilter filter, std::function<void()> onTap, QWidget* parent = nullptr);

    const PinnedFilter& filter() const { return m_filter; }
    // "#RRGGBB" read as an opaque colour; no colour, or any other text, gives the accent.
    static QColor dotColor(const PinnedFilter& filter);

    QSize sizeHint() const override { return {240, 44}; }
    QSize minimumSizeHint() const override { return {80, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PinnedFilter m_filter;
};

} // namespace korvella
