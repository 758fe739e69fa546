#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace korvella {

// The rank circle's colour: gold, silver and bronze for the first three, the accent after them.
QColor reviewRankColor(int rank);

// The hero of the year in review: the tasks completed, very large, "tasks completed" and the completion-rate
// pill, white on a gradient of the accent colour.
class YearInReviewHero : public QWidget {
    Q_OBJECT
public:
    YearInReviewHero(QString completedText, QString rateText, QWidget* parent = nullptr);
    const QString& completedText() const { return m_completed; }
    const QString& rateText() const { return m_rate; }
    QSize sizeHint() const override { return {480, 196}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_completed;
    QString m_rate;
};

// One figure of the year in review's grid: its glyph, the value large and bold and the label, on the card surface,
// in the tile's colour when it has one. An empty tile (no glyph) only keeps its place.
class ReviewStatTile : public QWidget {
    Q_OBJECT
public:
    ReviewStatTile(char32_t glyph, QString value, QString label, std::optional<QColor> color = std::nullopt,
                   QWidget* parent = nullptr);
    const QString& value() const { return m_value; }
    const QString& label() const { return m_label; }
    QSize sizeHint() const override { return {200, 108}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t m_glyph;
    QString m_value;
    QString m_label;
    std::optional<QColor> m_color;
};

// A row of the highlights card: a glyph in the accent colour, the label taking the free width, the server's text.
class ReviewHighlightRow : public QWidget {
    Q_OBJECT
public:
    ReviewHighlightRow(char32_t glyph, QString label, QString text, QWidget* parent = nullptr);
    const QString& label() const { return m_label; }
    const QString& text() const { return m_text; }
    QSize sizeHint() const override { return {400, 48}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t m_glyph;
    QString m_label;
    QString m_text;
};

// A row of the top projects card: the rank in its coloured circle, the name cut with "…" and the count.
class ReviewTopProjectRow : public QWidget {
    Q_OBJECT
public:
    ReviewTopProjectRow(int rank, QString name, QString count, QWidget* parent = nullptr);
    int rank() const { return m_rank; }
    const QString& name() const { return m_name; }
    QSize sizeHint() const override { return {400, 48}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_rank;
    QString m_name;
    QString m_count;
};

// A caption above a card and the card holding rows separated by hairlines.
class ReviewCard : public QWidget {
    Q_OBJECT
public:
    ReviewCard(const QString& caption, const QList<QWidget*>& rows, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
    QWidget* m_card;
};

} // namespace korvella
