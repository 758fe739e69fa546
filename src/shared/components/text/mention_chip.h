#pragma once

#include "data/text/mention_markup.h"
#include "shared/components/theme/text_style.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QRectF>
#include <QString>

#include <chrono>

class QPainter;
class QWidget;

namespace korvella {

class AnimationController;

// One stored link drawn inline by MentionRichText: "@" and the name (well formed) in the medium weight of the
// surrounding style and the colour of the linked kind, on a tint of that colour that eases from 12 % to 20 %
// under the pointer. The host lays the chip out with the text (6 px sides, 2 px top and bottom) and owns the
// hover card; the chip keeps its own look and tint.
class MentionChip : public QObject {
    Q_OBJECT
public:
    static constexpr double restingTint = 0.12;
    static constexpr double hoverTint = 0.20;
    static constexpr double radius = 4;
    static constexpr double paddingX = 6;
    static constexpr double paddingY = 2;
    static constexpr std::chrono::milliseconds tintDuration{150};

    // `host` repaints as the tint moves.
    MentionChip(MentionToken token, QWidget* host);
    ~MentionChip() override;

    const MentionToken& token() const { return m_token; }
    const QString& label() const { return m_label; }
    const QColor& color() const { return m_color; }
    // The chip's text font: the surrounding style at medium weight.
    static QFont font(const TextStyle& surrounding);

    bool hovered() const { return m_hovered; }
    void setHovered(bool hovered);
    // The background colour as it is drawn now.
    QColor background() const;
    // Fills `box` (the chip's laid-out background) with the current tint.
    void paintBackground(QPainter& painter, const QRectF& box) const;

private:
    QWidget* m_host;
    MentionToken m_token;
    QString m_label;
    QColor m_color;
    bool m_hovered = false;
    AnimationController* m_fill = nullptr; // made on the first hover
};

} // namespace korvella
