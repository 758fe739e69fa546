#include "shared/components/text/mention_rich_text.h"

#include "shared/components/animation/animation_controller.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/tiles/entity_hover_card.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/entity_kinds.h"
#include "shared/utils/text_utils.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace korvella {

namespace {
constexpr double kRestingTint = 0.12;
constexpr double kHoverTint = 0.20;
constexpr double kChipRadius = 4;
constexpr double kChipPaddingY = 2;
constexpr std::chrono::milliseconds kTintDuration{150};
} // namespace

MentionRichText::MentionRichText(QWidget* parent)
    : PaintedRichText(parent) {
    m_hoverTimer.setSingleShot(true);
    m_hoverTimer.setInterval(kHoverDelayMs);
    m_hoverTimer.setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5 % early
    connect(&m_hoverTimer, &QTimer::timeout, this, [this] { openCard(); });
}

MentionRichText::MentionRichText(const QString& text, const TextStyle& style, int maxLines, QWidget* parent)
    : MentionRichText(parent) {
    setTextStyle(style);
    setMaxLines(maxLines);
    setText(text);
}

MentionRichText::~MentionRichText() {
    closeCard();
}

void MentionRichText::setText(const QString& text) {
    const QString wellFormed = toWellFormedText(text);
    if (wellFormed == m_text && !m_text.isNull())
        return;
    m_text = wellFormed;
    m_tokens = parseMentionLinks(m_text);
    closeCard();
    m_hoverTimer.stop();
    m_hovered = -1;
    m_pressed = -1;
    for (AnimationController* fill : m_chipFills)
        delete fill;
    m_chipFills.assign(std::size_t(m_tokens.size()), nullptr);
    // Without links there is nothing to hover: the row underneath keeps the pointer to itself.
    setMouseTracking(!m_tokens.isEmpty());
    setAccessibleName(MentionMarkup::toPlainText(m_text));
    invalidateRuns();
}

void MentionRichText::setOnTap(TapHandler onTap) {
    m_onTap = std::move(onTap);
    if (!m_onTap)
        unsetCursor();
}

QList<RichRun> MentionRichText::buildRuns() const {
    const TextStyle& style = textStyle();
    const QFont plain = style.font();
    QList<RichRun> runs;
    if (m_tokens.isEmpty()) {
        runs.push_back({m_text, plain, style.color, -1});
        return runs;
    }
    const QFont chipFont = style.withWeight(500).font();
    int cursor = 0;
    for (int i = 0; i < int(m_tokens.size()); ++i) {
        const MentionToken& t = m_tokens[i];
        // Overlapping links: the later chip follows at once, and the text goes on after the furthest end.
        if (t.start > cursor)
            runs.push_back({m_text.mid(cursor, t.start - cursor), plain, style.color, -1});
        runs.push_back({QLatin1Char('@') + t.name, chipFont, entityKindColor(t.type), i});
        cursor = std::max(cursor, t.end);
    }
    if (cursor < m_text.size())
        runs.push_back({m_text.mid(cursor), plain, style.color, -1});
    return runs;
}

double MentionRichText::lineHeight() const {
    const double text = textStyle().lineHeight();
    if (m_tokens.isEmpty())
        return text;
    const QFontMetricsF chip(textStyle().withWeight(500).font());
    return std::max(text, chip.height() + 2 * kChipPaddingY);
}

QColor MentionRichText::chipBackground(int chip) const {
    if (chip < 0 || chip >= int(m_tokens.size()))
        return {};
    const AnimationController* fill = m_chipFills[std::size_t(chip)];
    const double t = fill ? fill->value() : 0.0;
    return withOpacity(entityKindColor(m_tokens[chip].type), kRestingTint + (kHoverTint - kRestingTint) * t);
}

void MentionRichText::paintChips(QPainter& painter, const RichTextLayout& layout) {
    painter.save();
    painter.setPen(Qt::NoPen);
    for (const RichFragment& f : layout.fragments) {
        if (f.chip < 0)
            continue;
        painter.setBrush(chipBackground(f.chip));
        painter.drawRoundedRect(f.box, kChipRadius, kChipRadius);
    }
    painter.restore();
}

void MentionRichText::setHovered(int chip) {
    if (chip == m_hovered)
        return;
    const int previous = m_hovered;
    m_hovered = chip;
    for (const int i : {previous, chip}) {
        if (i < 0)
            continue;
        AnimationController*& fill = m_chipFills[std::size_t(i)];
        if (!fill) {
            fill = new AnimationController(this, kTintDuration);
            connect(fill, &AnimationController::valueChanged, this, [this] { update(); });
        }
        fill->animateTo(i == chip ? 1.0 : 0.0);
    }
    if (chip >= 0 && m_onTap)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    // Moving from one chip to another starts the wait again.
    closeCard();
    if (chip >= 0)
        m_hoverTimer.start();
    else
        m_hoverTimer.stop();
}

void MentionRichText::openCard() {
    if (m_hovered < 0 || m_card || !isVisible())
        return;
    const MentionToken& token = m_tokens[m_hovered];
    QRectF chipBox;
    for (const RichFragment& f : currentLayout().fragments) {
        if (f.chip == m_hovered) {
            chipBox = f.box;
            break;
        }
    }
    if (chipBox.isEmpty())
        return; // cut off by the line limit
    OverlayHost* host = OverlayHost::of(this);
    QWidget* window = host->window();
    const QPointF anchor = mapTo(window, chipBox.topLeft().toPoint());
    auto* card =
        new EntityHoverCard({token.type, token.name}, entityKindColor(token.type), anchor, chipBox.size(), nullptr);
    QPointer<MentionRichText> self = this;
    card->setOnDismiss([self] {
        if (self)
            self->closeCard();
    });
    host->showHoverCard(card, card->widgetPosition(window->width()));
    m_card = card;
}

void MentionRichText::closeCard() {
    if (!m_card)
        return;
    EntityHoverCard* card = m_card;
    m_card = nullptr;
    card->hide();
    card->deleteLater();
}

void MentionRichText::mouseMoveEvent(QMouseEvent* event) {
    setHovered(currentLayout().chipAt(event->position()));
    PaintedRichText::mouseMoveEvent(event);
}

void MentionRichText::mousePressEvent(QMouseEvent* event) {
    const int chip = currentLayout().chipAt(event->position());
    if (event->button() == Qt::LeftButton && chip >= 0 && m_onTap) {
        m_pressed = chip;
        event->accept();
        return;
    }
    m_pressed = -1;
    event->ignore();
}

void MentionRichText::mouseReleaseEvent(QMouseEvent* event) {
    const int pressed = std::exchange(m_pressed, -1);
    if (pressed < 0) {
        event->ignore();
        return;
    }
    event->accept();
    if (event->button() == Qt::LeftButton && currentLayout().chipAt(event->position()) == pressed && m_onTap) {
        const MentionToken token = m_tokens[pressed];
        const TapHandler onTap = m_onTap; // the handler may replace the text or delete this view
        onTap(token);
    }
}

void MentionRichText::leaveEvent(QEvent* event) {
    PaintedRichText::leaveEvent(event);
    setHovered(-1);
}

void MentionRichText::wheelEvent(QWheelEvent* event) {
    // The list scrolls the chip away from under the pointer without a move: the card would float where the chip
    // was. The wheel itself still goes to the list.
    setHovered(-1);
    event->ignore();
}

void MentionRichText::hideEvent(QHideEvent* event) {
    PaintedRichText::hideEvent(event);
    m_hoverTimer.stop();
    closeCard();
}

} // namespace korvella
