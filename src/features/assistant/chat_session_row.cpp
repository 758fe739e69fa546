/*
 * Paints one history entry by hand and turns clicks and keys into the two callbacks it was given.
 * The session, the selected flag and the reference time are stored, and texts and sizes are worked
 * out from them each time they are needed. sizeHint, textBox and resizeEvent share the same
 * horizontal measures, so a change to one of them must be made in all three. The highlight
 * animation holds the strength of the selection fill, and each new value repaints the row.
 */
#include "features/assistant/chat_session_row.h"

#include "features/assistant/chat_providers.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <chrono>

namespace korvella {

namespace {
constexpr char32_t kChatSessionGlyph = 0xe0cb; // chat bubble outline
constexpr char32_t kChatDeleteGlyph = 0xe92e;  // delete outline
constexpr int kChatRowPadding = 12;
constexpr int kChatRowIcon = 18;
constexpr int kChatRowButton = 44;

TextStyle chatRowTitleStyle() {
    return TextStyle::make(14, 500);
}
TextStyle chatRowDateStyle() {
    return TextStyle::make(12, 400);
}
} // namespace

// The highlight starts at its end value, 1 or 0, so a row created as selected is lit at once; only
// later changes in setSession animate.
ChatSessionRow::ChatSessionRow(ChatSession session, bool selected, DateTime now,
                               std::function<void(const QString&)> onSelect,
                               std::function<void(const QString&)> onDelete, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_selected(selected)
    , m_now(now)
    , m_onSelect(std::move(onSelect))
    , m_onDelete(std::move(onDelete))
    , m_delete(new IconButton(
          kChatDeleteGlyph, 18, {kChatRowButton, kChatRowButton}, QStringLiteral("Delete"),
          [this] {
              // The id is read at the click, so after setSession the button deletes the session
              // now shown.
              if (m_onDelete)
                  m_onDelete(m_session.id());
          },
          this))
    , m_highlight(new AnimationController(this, std::chrono::milliseconds(reduceMotionOf(this) ? 0 : 200), std::nullopt,
                                          selected ? 1.0 : 0.0)) {
    setObjectName(QStringLiteral("chatSessionRow"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // The fixed vertical policy makes a layout take the height from sizeHint as it is, while the
    // width may grow.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(titleText());
    m_delete->setObjectName(QStringLiteral("chatSessionDelete"));
    m_delete->setToolTip(QStringLiteral("Delete"));
    connect(m_highlight, &AnimationController::valueChanged, this, [this] { update(); });
}

// Reuses the row for new data. The selection is compared before m_selected is overwritten, so an
// update with the same selection does not restart the animation.
void ChatSessionRow::setSession(const ChatSession& session, bool selected, const DateTime& now) {
    const bool changed = selected != m_selected;
    m_session = session;
    m_selected = selected;
    m_now = now;
    setAccessibleName(titleText());
    if (changed) {
        // Asked again on each change, so a motion setting switched after construction is followed.
        if (reduceMotionOf(this))
            m_highlight->setValue(selected ? 1.0 : 0.0);
        else
            m_highlight->animateTo(selected ? 1.0 : 0.0);
    }
    // A new title may wrap to a second line, which changes the height that sizeHint reports.
    updateGeometry();
    update();
}

// A missing title and an empty one are treated alike.
QString ChatSessionRow::titleText() const {
    const auto& title = m_session.title();
    return title && !title->isEmpty() ? *title : QStringLiteral("New Chat");
}

// Counts from the stored m_now and not from the clock, so the label moves on only when setSession
// brings a new time.
QString ChatSessionRow::dateText() const {
    return chatSessionDateLabel(m_session.updatedAt(), m_now);
}

// The room between icon and button: at width 300 the left edge is 12 + 18 + 10 = 40 and the width
// is 300 - 40 - 44 - 4 = 212. A very narrow row gives width 0, never a negative one.
QRectF ChatSessionRow::textBox() const {
    const double left = kChatRowPadding + kChatRowIcon + 10;
    return QRectF(left, 10, std::max(0.0, width() - left - kChatRowButton - 4), height() - 20);
}

// Wrapping depends on the width, so the current one is measured, with 160 as the least. The height
// never falls below 44 + 8 = 52, which leaves room for the button.
QSize ChatSessionRow::sizeHint() const {
    const double width = std::max(160, this->width());
    const double textWidth = std::max(40.0, width - (kChatRowPadding + kChatRowIcon + 10) - kChatRowButton - 4);
    const TextBlock title{.style = chatRowTitleStyle(), .text = titleText(), .maxLines = 2};
    const double height = title.measure(textWidth).height() + 2 +
                          TextBlock{.style = chatRowDateStyle(), .text = dateText()}.measure(textWidth).height() + 20;
    return QSize(static_cast<int>(width), std::max(kChatRowButton + 8, static_cast<int>(std::ceil(height))));
}

void ChatSessionRow::resizeEvent(QResizeEvent*) {
    m_delete->setGeometry(width() - kChatRowButton - 4, (height() - kChatRowButton) / 2, kChatRowButton,
                          kChatRowButton);
}

// Paints from back to front: hover fill, selection fill, focus ring, then icon and texts, so the
// fills never cover the words.
void ChatSessionRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const double lit = m_highlight->value();
    QColor fill = colors.accentSoft;
    // Scales the colour's own alpha, so at 0.5 the fill has half its usual strength.
    fill.setAlphaF(fill.alphaF() * lit);
    if (m_hovered && lit < 1.0) {
        QColor hover = colors.surfaceSunken;
        p.setPen(Qt::NoPen);
        p.setBrush(hover);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    if (lit > 0.0) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    if (hasFocus()) {
        p.setPen(QPen(accentColor, 1.5));
        p.setBrush(Qt::NoBrush);
        // The inset of 1 keeps the 1.5 wide pen, which reaches 0.75 to each side of its path,
        // inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
    const QRectF box = textBox();
    const TextBlock title{.style = chatRowTitleStyle(), .text = titleText(), .maxLines = 2};
    const double titleHeight = title.measure(box.width()).height();
    const double dateHeight = TextBlock{.style = chatRowDateStyle(), .text = dateText()}.measure(box.width()).height();
    // Centres title and date as one block: height 60 with a title of 20 and a date of 16 gives (60
    // - 20 - 2 - 16) / 2 = 11. A taller block starts at 10 and not above.
    const double top = std::max(box.top(), (height() - titleHeight - 2 - dateHeight) / 2);
    IconPainter::paint(p, QRectF(kChatRowPadding, (height() - kChatRowIcon) / 2.0, kChatRowIcon, kChatRowIcon),
                       kChatSessionGlyph, kChatRowIcon, m_selected ? accentColor : colors.textTertiary);
    title.paint(p, QRectF(box.left(), top, box.width(), titleHeight), colors.textPrimary);
    paintOneLine(p, QRectF(box.left(), top + titleHeight + 2, box.width(), dateHeight), chatRowDateStyle(), dateText(),
                 colors.textTertiary);
}

// Selection happens on release inside the row, so dragging out before letting go selects nothing.
void ChatSessionRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onSelect) {
        m_onSelect(m_session.id());
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// Return, Enter and Space select as a click does; other keys go to the base class, so a parent can
// still get them.
void ChatSessionRow::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        m_onSelect) {
        m_onSelect(m_session.id());
        return;
    }
    QWidget::keyPressEvent(event);
}

void ChatSessionRow::enterEvent(QEnterEvent*) {
    m_hovered = true;
    update();
}

void ChatSessionRow::leaveEvent(QEvent*) {
    m_hovered = false;
    update();
}

} // namespace korvella
