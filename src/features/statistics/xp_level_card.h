#pragma once

#include "data/models/gamification.h"
#include "features/statistics/statistics_parts.h"

#include <QString>

#include <array>
#include <optional>

namespace korvella {

// The names of the eight levels, level 1 first. The card names only the next level from it; the current level's
// name is always the server's.
extern const std::array<const char*, 8> levelNameTable;
// The highest level.
inline constexpr qint64 maxXpLevel = 8;

// The table's name of the level after `level`, none from level 8 on.
std::optional<QString> nextLevelName(const GamificationProgress& progress);
// The share of the current level done: 1 at the top (no next level) or for an empty span, else
// xpProgressInLevel / span held to 0..1.
double levelProgressFraction(const GamificationProgress& progress);
// "Max level reached" from level 8 on or without a next name, else "<r> XP to <name>", r counted from the total
// (never below 0).
QString levelProgressCaption(const GamificationProgress& progress);

// The bar with its caption at the start and the percentage at the end.
class XpProgressBar : public StatsBlock {
    Q_OBJECT
public:
    XpProgressBar(double value, QString caption, QWidget* parent = nullptr);
    double value() const { return m_value; }
    const QString& caption() const { return m_caption; }
    QString percentText() const;
    int heightFor(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_value;
    QString m_caption;
};

// Where the user stands in Orvane: the level's name, the total XP, "Level <n> of 8" and the bar to the next level.
class XpLevelCard : public StatsBlock {
    Q_OBJECT
public:
    explicit XpLevelCard(const GamificationProgress& progress, QWidget* parent = nullptr);
    const GamificationProgress& progress() const { return m_progress; }
    XpProgressBar* bar() const { return m_bar; }
    QString xpText() const;
    QString levelText() const;
    int heightFor(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    GamificationProgress m_progress;
    XpProgressBar* m_bar;
};

} // namespace korvella
