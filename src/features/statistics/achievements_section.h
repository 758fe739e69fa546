#pragma once

#include "data/models/gamification.h"
#include "features/statistics/statistics_parts.h"

#include <QList>
#include <QString>

namespace korvella {

// The glyph of an achievement's icon name: the icon font's glyph of that name ("crown" draws workspace_premium);
// any other name, and an empty one, the star.
char32_t achievementIcon(const QString& name);
// Whether the glyph of that name is mirrored in right-to-left text.
bool achievementIconMirrored(const QString& name);
// Earned achievements in their order, then locked ones in theirs.
QList<Achievement> achievementDisplayOrder(const QList<Achievement>& achievements);
// The number of locked achievements.
int lockedAchievementCount(const QList<Achievement>& achievements);
// 4 columns from 500 wide, else 3.
int achievementGridColumns(int width);
// "<n> more to discover".
QString achievementsMoreText(int locked);
// "Mar 5": the day it was earned as the record holds it.
QString achievementEarnedDateText(const DateTime& earnedAt);

// An earned badge: the glyph in white on an accent circle, the name, the description and the day it was earned.
class EarnedAchievementTile : public QWidget {
    Q_OBJECT
public:
    explicit EarnedAchievementTile(Achievement achievement, QWidget* parent = nullptr);
    const Achievement& achievement() const { return m_achievement; }
    // The date line, empty without `earnedAt`.
    QString dateText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Achievement m_achievement;
};

// A locked badge: an empty outlined circle, the name and up to two lines of description; never a date.
class LockedAchievementTile : public QWidget {
    Q_OBJECT
public:
    explicit LockedAchievementTile(Achievement achievement, QWidget* parent = nullptr);
    const Achievement& achievement() const { return m_achievement; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Achievement m_achievement;
};

// The badges in rows of 3 or 4 tiles (three wide to four high) and the centred "<n> more to discover" line.
class AchievementsGrid : public StatsBlock {
    Q_OBJECT
public:
    explicit AchievementsGrid(const QList<Achievement>& achievements, QWidget* parent = nullptr);
    QList<QWidget*> tiles() const { return m_tiles; }
    int columns() const { return achievementGridColumns(width()); }
    // The line under the grid, empty when nothing is locked.
    QString moreText() const;
    int heightFor(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double tileHeight(int width) const;
    QList<QWidget*> m_tiles;
    int m_locked = 0;
};

// "Achievements": the section header and the grid.
class AchievementsSection : public StatsColumn {
    Q_OBJECT
public:
    explicit AchievementsSection(const QList<Achievement>& achievements, QWidget* parent = nullptr);
    AchievementsGrid* grid() const { return m_grid; }

private:
    AchievementsGrid* m_grid;
};

} // namespace korvella
