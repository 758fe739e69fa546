#pragma once

#include <QColor>
#include <QSizeF>
#include <QString>
#include <QWidget>

class QPainter;

namespace korvella {

// The points a goal completion earned: a muted gold pill "+<xp> XP" and, when the level rose, "Level up!" in the
// accent colour below it, centred in a column as wide as its content. The celebration card paints it in its own
// pass (`paint`), so the badge fades and moves with the card; the widget shows the same picture on its own.
class XpAwardBadge : public QWidget {
public:
    XpAwardBadge(qint64 xpEarned, bool leveledUp, QWidget* parent = nullptr);

    qint64 xpEarned() const { return m_xpEarned; }
    bool leveledUp() const { return m_leveledUp; }

    static QString pillText(qint64 xpEarned);
    static QSizeF contentSize(qint64 xpEarned, bool leveledUp);
    // Paints the badge centred horizontally in `box`, from its top.
    static void paint(QPainter& p, const QRectF& box, qint64 xpEarned, bool leveledUp);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 m_xpEarned;
    bool m_leveledUp;
};

} // namespace korvella
