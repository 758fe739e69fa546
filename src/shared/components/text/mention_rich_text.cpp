/*
 * Shows text with its stored links drawn as chips that can be hovered and tapped. setText() parses
 * the links into m_tokens and builds one chip for each in the same order, so a single index serves
 * tokens, chips, runs and layout fragments alike. Pointer events look that index up in the current
 * layout: hovering tints the chip and starts a timer that opens a card, while a press and release
 * on the same chip calls the tap handler. Changing the text, leaving, scrolling or hiding closes
 * the card.
 */
#include "shared/components/text/mention_rich_text.h"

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
    // m_text starts out null, so a first call with an empty text is not taken for a repeat and
    // still runs the setup below.
    if (wellFormed == m_text && !m_text.isNull())
        return;
    m_text = wellFormed;
    // Token offsets count in the well-formed text, the same string buildRuns() cuts up, and not in
    // the text passed in.
    m_tokens = parseMentionLinks(m_text);
    closeCard();
    m_hoverTimer.stop();
    // Both indices refer to the old chips. Left as they were, the next setHovered() or release
    // would look them up in the new lists, which may be shorter.
    m_hovered = -1;
    m_pressed = -1;
    for (MentionChip* chip : m_chips)
        delete chip;
    m_chips.clear();
    m_chips.reserve(std::size_t(m_tokens.size()));
    for (const MentionToken& token : m_tokens)
        m_chips.push_back(new MentionChip(token, this));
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
    const QFont chipFont = MentionChip::font(style);
    int cursor = 0;
    for (int i = 0; i < int(m_tokens.size()); ++i) {
        const MentionToken& t = m_tokens[i];
        // Overlapping links: the later chip follows at once, and the text goes on after the furthest end.
        if (t.start > cursor)
            runs.push_back({m_text.mid(cursor, t.start - cursor), plain, style.color, -1});
        const MentionChip* chip = m_chips[std::size_t(i)];
        runs.push_back({chip->label(), chipFont, chip->color(), i});
        // With links at 0 to 10 and 4 to 8, the second one ends before the first. Keeping the
        // larger end leaves the cursor at 10, so the text from 8 to 10 is not shown again.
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
    const QFontMetricsF chip(MentionChip::font(textStyle()));
    // The chip's fill reaches above and below its label. With a text line of 20 and a chip font
    // height of 18, the chip needs 18 + 2 × 2 = 22, and the line grows to that.
    return std::max(text, chip.height() + 2 * MentionChip::paddingY);
}

QColor MentionRichText::chipBackground(int chip) const {
    if (chip < 0 || chip >= int(m_tokens.size()))
        return {};
    return m_chips[std::size_t(chip)]->background();
}

const MentionChip* MentionRichText::chip(int index) const {
    if (index < 0 || index >= int(m_chips.size()))
        return nullptr;
    return m_chips[std::size_t(index)];
}

void MentionRichText::paintChips(QPainter& painter, const RichTextLayout& layout) {
    // Fragments of plain text carry -1 and get no fill. A chip with several fragments has each of
    // them filled.
    for (const RichFragment& f : layout.fragments) {
        if (f.chip >= 0 && f.chip < int(m_chips.size()))
            m_chips[std::size_t(f.chip)]->paintBackground(painter, f.box);
    }
}

void MentionRichText::setHovered(int chip) {
    // Moves within one chip end here, so the wait for the card counts from entering the chip and
    // not from the last move.
    if (chip == m_hovered)
        return;
    const int previous = m_hovered;
    m_hovered = chip;
    // The old chip fades back while the new one tints; -1 on either side stands for no chip and is
    // skipped.
    for (const int i : {previous, chip}) {
        if (i >= 0)
            m_chips[std::size_t(i)]->setHovered(i == chip);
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
    // The first fragment of the hovered chip is the one the card is placed against.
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
    // The anchor is in window coordinates, to match the window width that the card's position is
    // worked out from.
    const QPointF anchor = mapTo(window, chipBox.topLeft().toPoint());
    auto* card = new EntityHoverCard({token.type, token.name}, m_chips[std::size_t(m_hovered)]->color(), anchor,
                                     chipBox.size(), nullptr);
    // The dismiss callback belongs to the card and may run after this view is gone, hence the
    // guarded pointer.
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
    // Cleared before hiding, so that a dismissal raised by hide() finds no card and returns. The
    // deletion is deferred because this can run inside the card's own dismiss callback.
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
    // A press beside the chips, with another button or without a tap handler is passed on to the
    // parent widget, so a row underneath can still react to it.
    event->ignore();
}

void MentionRichText::mouseReleaseEvent(QMouseEvent* event) {
    // Any release ends the press, so one press leads to one tap at most. Releasing over another
    // chip or beside it counts as cancelling.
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
    // No move event follows once the pointer is outside, so the tint, the timer and the card are
    // reset here.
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
    // A timer left running would fire for a hidden view.
    m_hoverTimer.stop();
    closeCard();
}

} // namespace korvella
