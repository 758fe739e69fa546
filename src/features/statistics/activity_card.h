#pragma once

#include "core/state/subscription.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

namespace korvella {

class ProviderContainer;

// One figure of the activity card: its glyph in the accent colour, the value large and bold, the label.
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

} // namespace korvella
