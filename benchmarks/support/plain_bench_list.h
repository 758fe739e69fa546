#pragma once

// The bare list several benchmarks weigh a screen against: rows that only draw one text, in a VirtualListView.
#include "shared/components/list/virtual_list_model.h"

#include <QList>
#include <QMargins>
#include <QPainter>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

namespace korvella::bench {

class PlainBenchRow : public QWidget {
public:
    PlainBenchRow(QSize hint, QMargins margins, int flags, QWidget* parent)
        : QWidget(parent)
        , m_hint(hint)
        , m_margins(margins)
        , m_flags(flags) {}
    QString text;
    QSize sizeHint() const override { return m_hint; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawText(rect().marginsRemoved(m_margins), m_flags, text);
    }

private:
    QSize m_hint;
    QMargins m_margins;
    int m_flags;
};

// Rows of `shown`, each drawing the text `textOf` gives.
template <class T> class PlainBenchModel : public VirtualListModel {
public:
    PlainBenchModel(QSize rowHint, std::function<QString(const T&)> textOf, QMargins margins = {20, 0, 0, 0},
                    int flags = Qt::AlignVCenter)
        : m_hint(rowHint)
        , m_textOf(std::move(textOf))
        , m_margins(margins)
        , m_flags(flags) {}
    QList<T> shown;
    void reset(QList<T> items) {
        shown = std::move(items);
        emit modelReset();
    }
    int rowCount() const override { return int(shown.size()); }
    QWidget* createRow(int, QWidget* parent) override { return new PlainBenchRow(m_hint, m_margins, m_flags, parent); }
    void bindRow(QWidget* w, int row) override {
        static_cast<PlainBenchRow*>(w)->text = m_textOf(shown[row]);
        w->update();
    }

private:
    QSize m_hint;
    std::function<QString(const T&)> m_textOf;
    QMargins m_margins;
    int m_flags;
};

} // namespace korvella::bench
