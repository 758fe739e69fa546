#pragma once

#include "core/state/subscription.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

namespace korvella {

class ProviderContainer;

// One figure of the activity card: its glyph in the accent colour, the value large and bold, the label. An invalid
// colour follows the palette (primary and secondary text).
class ActivityStatItem : public QWidget {
    Q_OBJECT
public:
    ActivityStatItem(QString label, QString value, char32_t glyph, QColor textColor, QColor secondaryColor,
                     QWidget* parent = nullptr);
    void setValue(const QString& value);
    const QString& value() const { return m_value; }
    const QString& label() const { return m_label; }
    QSize sizeHint() const override { return {90, 84}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    QString m_value;
    char32_t m_glyph;
    QColor m_text;
    QColor m_secondary;
};

// The colours the embedding page gives the card; an invalid one follows the palette (card surface, primary and
// secondary text), so the card follows a theme change.
struct ActivityCardColors {
    QColor card;
    QColor text;
    QColor secondary;
};

// "Your Activity": tasks created, completed, notes and knowledge entries, all time, from `allTimeStatsProvider`
// and the length of `knowledgeEntitiesProvider`. A value is "--" while its source has nothing (first load, or
// failed); a reload keeps the last value.
class ActivityCard : public QWidget {
    Q_OBJECT
public:
    explicit ActivityCard(ProviderContainer& container, ActivityCardColors colors = {}, QWidget* parent = nullptr);
    // The four figures in order.
    const QList<ActivityStatItem*>& items() const { return m_items; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ActivityCardColors m_colors;
    QList<ActivityStatItem*> m_items;
    Subscription m_stats;
    Subscription m_knowledge; // last members: end before the children go
};

} // namespace korvella
