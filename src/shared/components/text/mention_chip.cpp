/*
 * Holds the look of one inline link: its label, its colour and a background tint that follows the
 * pointer. setHovered() steers an animation between 0 and 1, background() turns that value into an
 * opacity, and each change repaints the host, which is expected to call paintBackground().
 */
#include "shared/components/text/mention_chip.h"

#include "shared/components/animation/animation_controller.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/entity_kinds.h"
#include "shared/utils/text_utils.h"

#include <QPainter>
#include <QWidget>

namespace korvella {

MentionChip::MentionChip(MentionToken token, QWidget* host)
    : QObject(host)
    , m_host(host)
    , m_token(std::move(token))
    , m_label(QLatin1Char('@') + toWellFormedText(m_token.name))
    , m_color(entityKindColor(m_token.type)) {}

MentionChip::~MentionChip() {
    delete m_fill;
}

QFont MentionChip::font(const TextStyle& surrounding) {
    return surrounding.withWeight(500).font();
}

void MentionChip::setHovered(bool hovered) {
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    // Chips that are never hovered carry no animation; background() takes their progress as 0.
    if (!m_fill) {
        m_fill = new AnimationController(m_host, tintDuration);
        connect(m_fill, &AnimationController::valueChanged, m_host, [host = m_host] { host->update(); });
    }
    m_fill->animateTo(hovered ? 1.0 : 0.0);
}

QColor MentionChip::background() const {
    const double t = m_fill ? m_fill->value() : 0.0;
    // Halfway through, t = 0.5 gives 0.12 + 0.08 × 0.5 = 0.16.
    return withOpacity(m_color, restingTint + (hoverTint - restingTint) * t);
}

void MentionChip::paintBackground(QPainter& painter, const QRectF& box) const {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(background());
    painter.drawRoundedRect(box, radius, radius);
    painter.restore();
}

} // namespace korvella
