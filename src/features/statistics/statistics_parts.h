#pragma once

#include "features/statistics/stats_number_forms.h"
#include "shared/components/theme/text_style.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

namespace korvella {

struct AppColors;

// The figures of the statistics pages, all through statsNumberText.
inline QString statsWhole(qint64 value) {
    return statsNumberText(double(value), StatsNumberForm::whole);
}
inline QString statsOneDecimal(double value) {
    return statsNumberText(value, StatsNumberForm::oneDecimal);
}
inline QString statsPercent(double fraction) {
    return statsNumberText(fraction, StatsNumberForm::percent);
}
// "6 done / 3 created": a bare "6 / 3" reads as a fraction and hides which figure is which.
inline QString statsDoneCreatedText(qint64 completed, qint64 created) {
    return statsWhole(completed) + QStringLiteral(" done / ") + statsWhole(created) + QStringLiteral(" created");
}

// The statistics pages' shared measures.
namespace statsMetrics {
inline constexpr double cardRadius = 12;
inline constexpr int cardPadding = 16;
inline constexpr int gap = 12;
} // namespace statsMetrics

// A painted block of the statistics pages: it is as high as its width asks, so a column can stack it.
class StatsBlock : public QWidget {
    Q_OBJECT
public:
    explicit StatsBlock(QWidget* parent = nullptr);

    virtual int heightFor(int width) const = 0;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightFor(width); }
};

// The card behind a block: the card surface with a hairline border.
void paintStatsCard(QPainter& painter, const QRectF& rect, const AppColors& colors);
// A thin rounded bar: the track, then the fill from the start edge over `fraction` (clamped to 0..1).
void paintStatsBar(QPainter& painter, const QRectF& rect, double fraction, const QColor& track, const QColor& fill,
                   bool rightToLeft = false);
// One line of tabular figures, cut with an ellipsis where it does not fit, centred vertically in `box`.
void paintStatsFigures(QPainter& painter, const QRectF& box, const TextStyle& style, const QString& text,
                       const QColor& color, Qt::Alignment alignment = Qt::AlignLeft);
// The width `text` takes in tabular figures.
double statsFiguresWidth(const TextStyle& style, const QString& text);

// The text styles of the statistics pages.
TextStyle statsValueStyle();   // large, extra-bold figures
TextStyle statsLabelStyle();   // the small label under a figure
TextStyle statsTitleStyle();   // a card's title
TextStyle statsRowStyle();     // a row's name
TextStyle statsCaptionStyle(); // small figures and captions

// A figure and its label on a card; the figure in the accent when highlighted.
class StatsMetricTile : public StatsBlock {
    Q_OBJECT
public:
    StatsMetricTile(QString value, QString label, bool highlight, QWidget* parent = nullptr);
    const QString& value() const { return m_value; }
    const QString& label() const { return m_label; }
    bool highlighted() const { return m_highlight; }
    int heightFor(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_value;
    QString m_label;
    bool m_highlight;
};

// The empty state of a section: a full-width card holding one text in the secondary colour.
class StatsEmptyCard : public StatsBlock {
    Q_OBJECT
public:
    explicit StatsEmptyCard(QString text, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    int heightFor(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

// Children side by side in equal widths with a gap between them; as high as the tallest.
class StatsEqualRow : public QWidget {
    Q_OBJECT
public:
    explicit StatsEqualRow(QList<QWidget*> children, int gap = 8, QWidget* parent = nullptr);
    const QList<QPointer<QWidget>>& cells() const { return m_cells; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int cellWidth(int width) const;
    QList<QPointer<QWidget>> m_cells;
    int m_gap;
};

// Children stacked one under another with a gap, each as high as its width asks; optionally on a card, with the
// card's padding around them.
class StatsColumn : public QWidget {
    Q_OBJECT
public:
    explicit StatsColumn(int gap, bool onCard = false, QWidget* parent = nullptr);
    void add(QWidget* child);
    // Puts `replacement` where `old` was (appended when `old` is not a child) and deletes `old`.
    void replace(QWidget* old, QWidget* replacement);
    QList<QWidget*> items() const;
    int count() const { return int(m_children.size()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void relayout();
    int inset() const { return m_onCard ? 14 : 0; }
    QList<QPointer<QWidget>> m_children;
    int m_gap;
    bool m_onCard;
};

// A statistics section: the shared section header with its title and the content under it.
QWidget* makeStatsSection(const QString& title, QWidget* content);

} // namespace korvella
