/*
 * Draws and lays out the simple rows of a task list by hand: texts are painted with QPainter, and
 * buttons and spinners are children placed with setGeometry, not by a Qt layout. The message row
 * measures its texts with the same styles and inner width it paints them with, so its reported
 * height, its button's place and the painted lines agree. Setters store the new content and
 * refresh the accessible name. The slot frame paints nothing: it sizes a widget from elsewhere and
 * tells the list view when that widget's size may have changed.
 */
#include "features/tasks/task_list_rows.h"

#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/hooks/list_slot_hooks.h"
#include "shared/components/list/virtual_list_model.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/text_painting.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {
const TextStyle kButtonStyle = TextStyle::make(14, 600, 0.1, 1.43);
const TextStyle kMessageTitleStyle = TextStyle::make(16, 700, 0, 1.4);
const TextStyle kMessageStyle = TextStyle::make(14, 400, 0, 1.43);
} // namespace

AccentTextButton::AccentTextButton(QString text, std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent) {
    setAccessibleRole(this, QAccessible::Button);
    setText(text);
}

void AccentTextButton::setText(const QString& text) {
    // Binding a row again with the same label costs no layout or repaint. An empty label given to
    // the constructor ends here too, since m_text starts empty.
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize AccentTextButton::sizeHint() const {
    const QFontMetricsF fm(kButtonStyle.font());
    // 12 px on each side of the centred text: an advance of 80.3 rounds up to 81 and gives a width
    // of 105.
    return {int(std::ceil(fm.horizontalAdvance(m_text))) + 24, 36};
}

void AccentTextButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovered() || pressed()) {
        QColor fill = accentColor;
        // Pressed is tested first because a pressed button is usually hovered as well.
        fill.setAlphaF(pressed() ? 0.14 : 0.08);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    if (keyboardFocus()) {
        p.setPen(QPen(accentColor, 2));
        p.setBrush(Qt::NoBrush);
        // The 2 px stroke is centred on its path, so the inset of 1 px keeps its outer half from
        // being clipped at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
    p.setFont(kButtonStyle.font());
    p.setPen(accentColor);
    p.drawText(rect(), Qt::AlignCenter, m_text);
}

// The button's callback looks up onAction at each press, so the owner can set or replace it after
// construction; while it is empty a press does nothing.
ListMessageRow::ListMessageRow(QWidget* parent)
    : QWidget(parent)
    , m_button(new AccentTextButton(
          QStringLiteral("Clear filters"),
          [this] {
              if (onAction)
                  onAction();
          },
          this)) {}

void ListMessageRow::setTexts(const QString& title, const QString& message) {
    m_title = title;
    m_message = message;
    setAccessibleName(title + QStringLiteral(". ") + message);
    // The row's height follows from how the texts wrap. The button is not moved here: a resize
    // does that, or the next paint when the size stays the same.
    updateGeometry();
    update();
}

namespace {
struct MessageLayout {
    double titleHeight;
    double messageHeight;
};
MessageLayout messageLayout(const QString& title, const QString& message, double width) {
    // 20 px are kept free on each side, but the texts never get less than 40 px: a width of 300
    // gives 260, a width of 60 gives 40.
    const double inner = std::max(40.0, width - 40);
    return {TextBlock{kMessageTitleStyle, title, Qt::AlignHCenter}.measure(inner).height(),
            TextBlock{kMessageStyle, message, Qt::AlignHCenter}.measure(inner).height()};
}
} // namespace

int ListMessageRow::heightForWidth(int width) const {
    const MessageLayout l = messageLayout(m_title, m_message, width);
    // From top to bottom: margin, title, gap, message, gap, button, margin. A title of 22, a
    // message of 20 and a button of 36 give 32 + 22 + 6 + 20 + 12 + 36 + 32 = 160.
    return int(std::ceil(32 + l.titleHeight + 6 + l.messageHeight + 12 + m_button->sizeHint().height() + 32));
}

QSize ListMessageRow::sizeHint() const {
    return {320, heightForWidth(320)};
}

void ListMessageRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const MessageLayout l = messageLayout(m_title, m_message, width());
    const QSize s = m_button->sizeHint();
    // The top is the sum from heightForWidth up to the button, and paintEvent repeats it, so a
    // changed gap must change in all three.
    m_button->setGeometry((width() - s.width()) / 2, int(32 + l.titleHeight + 6 + l.messageHeight + 12), s.width(),
                          s.height());
}

void ListMessageRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const double inner = std::max(40.0, width() - 40.0);
    // The height that painting the title gives back sets where the message starts, 6 px below it.
    const double used = TextBlock{kMessageTitleStyle, m_title, Qt::AlignHCenter}.paint(
        p, QRectF(20, 32, inner, height()), colors.textPrimary);
    TextBlock{kMessageStyle, m_message, Qt::AlignHCenter}.paint(p, QRectF(20, 32 + used + 6, inner, height()),
                                                                colors.textTertiary);
    // Keep the button below the texts when the width changed without a resize of this row.
    const MessageLayout l = messageLayout(m_title, m_message, width());
    const QSize s = m_button->sizeHint();
    const QRect want((width() - s.width()) / 2, int(32 + l.titleHeight + 6 + l.messageHeight + 12), s.width(),
                     s.height());
    // Also catches new texts that leave the row's size unchanged, which bring a repaint but no
    // resize event. Comparing first leaves a button that is already in place alone.
    if (m_button->geometry() != want)
        m_button->setGeometry(want);
}

LoadMoreRow::LoadMoreRow(QWidget* parent)
    : QWidget(parent)
    , m_button(new AccentTextButton(
          QString(),
          [this] {
              if (onPressed)
                  onPressed();
          },
          this))
    , m_spinner(new LoadingSpinner(24, 2.5, accentColor, this)) {
    // An explicit hide keeps the spinner hidden when the row itself is shown, until setState asks
    // for it.
    m_spinner->hide();
}

// Shows either the button or the spinner, never both. The label is stored even while busy, so the
// button is up to date when it comes back.
void LoadMoreRow::setState(const QString& label, bool busy) {
    m_button->setText(label);
    m_button->setVisible(!busy);
    m_spinner->setVisible(busy);
    setAccessibleName(busy ? QStringLiteral("Loading") : label);
    // A new label changes the button's width while the row keeps its size, so no resize event
    // would centre it again.
    resizeEvent(nullptr);
}

void LoadMoreRow::resizeEvent(QResizeEvent* event) {
    // The event is null when setState calls this only to place the children.
    if (event)
        QWidget::resizeEvent(event);
    const QSize b = m_button->sizeHint();
    m_button->setGeometry((width() - b.width()) / 2, (height() - b.height()) / 2, b.width(), b.height());
    m_spinner->setGeometry((width() - 24) / 2, (height() - 24) / 2, 24, 24);
}

ListSlotFrame::ListSlotFrame(QWidget* child, ListSlotShape shape, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_shape(shape) {
    child->setParent(this);
    child->installEventFilter(this);
}

int ListSlotFrame::sideMargin() const {
    return m_shape == ListSlotShape::card ? listSlotCardMargin(this) : 0;
}

int ListSlotFrame::heightForWidth(int width) const {
    // isHidden asks about the child's own state. Testing isVisible instead would also give 0 for a
    // frame that is not on screen yet.
    if (m_child->isHidden())
        return 0;
    // A card with a margin of 16 in a width of 400 is measured at 368, the width resizeEvent then
    // gives it.
    const int inner = std::max(0, width - 2 * sideMargin());
    return m_child->hasHeightForWidth() ? m_child->heightForWidth(inner) : m_child->sizeHint().height();
}

QSize ListSlotFrame::sizeHint() const {
    return {m_child->sizeHint().width(), heightForWidth(width() > 0 ? width() : m_child->sizeHint().width())};
}

void ListSlotFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Read at each layout: the column marks whether it spans the page before it lays its rows out.
    const int margin = sideMargin();
    m_child->setGeometry(margin, 0, std::max(0, width() - 2 * margin), m_child->isHidden() ? 0 : height());
}

bool ListSlotFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_child) {
        switch (event->type()) {
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::LayoutRequest:
            // Show and hide reach the child through these events, and a layout request means its
            // preferred size may differ. The event is not consumed, so the child still handles it.
            VirtualListView::rowSizeChanged(this);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

ListTextRow::ListTextRow(QWidget* parent)
    : QWidget(parent) {
    setAccessibleRole(this, QAccessible::StaticText);
}

// The size hint is fixed, so a new text needs a repaint but no new layout.
void ListTextRow::setText(const QString& text) {
    m_text = text;
    setAccessibleName(text);
    update();
}

void ListTextRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(kMessageStyle.font());
    p.setPen(AppColors::of(this).textTertiary);
    p.drawText(rect().adjusted(20, 0, -20, 0), Qt::AlignCenter | Qt::TextWordWrap, m_text);
}

} // namespace korvella
