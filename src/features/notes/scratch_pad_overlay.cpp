/*
 * Shows the scratch pad as a card floating over its parent widget and keeps that card sized and
 * placed. Changes of window or keyboard size go through relayout(), which works out a target with
 * the free geometry functions, and drags go through dragBy(); both end in placeCard(), as does
 * each step of the resize animation. Closing only sets scratchPadVisibilityProvider to false and
 * leaves the removal of the widget to whoever watches it. Popping out sends the typed text first,
 * then opens the other window, then hides the card.
 */
#include "features/notes/scratch_pad_overlay.h"

#include "core/async/detached.h"
#include "core/services/secondary_windows.h"
#include "core/state/provider_container.h"
#include "features/editor/engine/editor_autosaver.h"
#include "features/notes/scratch_pad_body.h"
#include "features/notes/scratch_pad_providers.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/shadow/shadow_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/motion_settings.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kScratchPadOverlayGlyph = 0xE0F4;     // sticky_note_2
constexpr char32_t kScratchPadOverlayDragGlyph = 0xE207; // drag_indicator

// The card: the panel on the surface colour, inside a rounded border. It takes the presses no child took, so none
// reaches the backdrop.
class ScratchPadOverlayCard : public QWidget {
public:
    explicit ScratchPadOverlayCard(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("scratchPadCard"));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        p.setPen(QPen(colors.border, 1));
        p.setBrush(colors.surface);
        // A 1 pixel pen is centred on its path, so the rectangle is drawn half a pixel inside the
        // widget; on the bare edge the outer half of the border would be clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ScratchPadOverlay::cardRadius,
                          ScratchPadOverlay::cardRadius);
    }
};

// The header's title: the pad's icon, "Scratch Pad" and a drag handle; dragging it moves the card.
class ScratchPadOverlayTitle : public QWidget {
public:
    explicit ScratchPadOverlayTitle(ScratchPadOverlay* overlay)
        : QWidget(nullptr)
        , m_overlay(overlay) {
        setObjectName(QStringLiteral("scratchPadTitle"));
        setAccessibleName(QStringLiteral("Scratch Pad"));
        setCursor(Qt::SizeAllCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* icon = new IconView(kScratchPadOverlayGlyph, 20, this);
        icon->setColor(accentColor);
        row->addWidget(icon);
        m_label = new QLabel(QStringLiteral("Scratch Pad"), this);
        m_label->setFont(TextStyle::make(15, 600).font());
        row->addWidget(m_label);
        auto* handle = new IconView(kScratchPadOverlayDragGlyph, 16, this);
        handle->setObjectName(QStringLiteral("scratchPadDragHandle"));
        row->addWidget(handle);
        row->addStretch(1);
        // The mouse goes through the icon, the label and the handle to the title itself, so a drag
        // can start anywhere on the row. The loop finds only children that exist already, so a new
        // one has to be added above it.
        for (QWidget* child : findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        applyTheme();
    }

protected:
    bool event(QEvent* event) override {
        // The title is built without a parent, so its colours are taken again once it is put into
        // the card.
        if (event->type() == ThemeChangeEvent::type() || event->type() == QEvent::ParentChange)
            applyTheme();
        return QWidget::event(event);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        // Global coordinates are needed: the title moves along with the card, so a position
        // relative to it would shift under the pointer.
        m_dragFrom = event->globalPosition();
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!m_dragFrom)
            return QWidget::mouseMoveEvent(event);
        const QPointF now = event->globalPosition();
        m_overlay->dragBy(now - *m_dragFrom);
        // Each move passes on only the step since the last one. What dragBy() cuts off at a bound
        // is not remembered, so the card follows again as soon as the pointer turns back.
        m_dragFrom = now;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        m_dragFrom.reset();
        event->accept();
    }

private:
    void applyTheme() {
        QPalette palette = m_label->palette();
        palette.setColor(QPalette::WindowText, AppColors::of(this).textPrimary);
        m_label->setPalette(palette);
    }

    ScratchPadOverlay* m_overlay;
    QLabel* m_label = nullptr;
    // The pointer's last handled position; empty while no drag runs, and moves are then left to
    // QWidget.
    std::optional<QPointF> m_dragFrom;
};

} // namespace

// A 1200 x 800 window gives 1020 x 680, cut to 900 x 680; a keyboard 300 high leaves 500 and so a
// height of 425. The height never goes under 200, even in a lower window, while the width has no
// such floor.
QSize scratchPadCardSize(QSize window, int keyboardInset) {
    const int width = std::clamp(int(std::floor(window.width() * 0.85)), 0, ScratchPadOverlay::maxCardWidth);
    const int height = std::clamp(int(std::floor((window.height() - keyboardInset) * 0.85)),
                                  ScratchPadOverlay::minCardHeight, ScratchPadOverlay::maxCardHeight);
    return {width, height};
}

// Centres in the full window and ignores the keyboard; relayout() applies the lift to the result.
QPointF scratchPadCentredPosition(QSize window, QSize card) {
    return {(window.width() - card.width()) / 2.0, (window.height() - card.height()) / 2.0};
}

// In a window 800 high with a keyboard of 300, a card of 425 has room down to y = 75, so one at
// 187.5 moves up to 75 and one at 50 stays. Without a keyboard the position comes back unchanged.
QPointF scratchPadKeyboardLifted(QPointF position, QSize window, int keyboardInset, int cardHeight) {
    const qreal room = window.height() - keyboardInset - cardHeight;
    if (keyboardInset > 0 && position.y() > room)
        position.setY(std::max<qreal>(room, 0));
    return position;
}

// A card 600 wide in a window 1000 wide may have its left edge from -500 to 900. The top cannot go
// above 0, which keeps the title, the only part to drag by, within reach.
QPointF scratchPadDraggedPosition(QPointF position, QPointF delta, int cardWidth, QSize window) {
    const QPointF moved = position + delta;
    // Bounds written so a window narrower than the visible strip still gives an ordered range.
    const qreal minX = 100.0 - cardWidth;
    // std::clamp is undefined when the lower bound exceeds the upper. With a window of 60 and a
    // card of 51, minX is 49 and the other bound -40, so both become 49.
    const qreal maxX = std::max<qreal>(minX, window.width() - 100.0);
    const qreal maxY = std::max<qreal>(0, window.height() - 100.0);
    return {std::clamp(moved.x(), minX, maxX), std::clamp(moved.y(), qreal(0), maxY)};
}

ScratchPadOverlay::ScratchPadOverlay(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container) {
    setObjectName(QStringLiteral("scratchPadOverlay"));
    setAccessibleName(QStringLiteral("Scratch Pad"));
    // Mouse events the overlay leaves unhandled would otherwise go on to the parent, the window
    // behind the backdrop.
    setAttribute(Qt::WA_NoMousePropagation);
    m_card = new ScratchPadOverlayCard(this);
    auto* column = new QVBoxLayout(m_card);
    // The margin of one pixel leaves free the border the card paints, which the body would cover.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    auto* title = new ScratchPadOverlayTitle(this);
    m_title = title;
    ScratchPadBodyHost host;
    host.close = [this] { hideOverlay(); };
    host.popOut = [this] { popOut(); };
    host.title = title;
    host.hint = QString::fromUtf8(ScratchPadBody::overlayHint);
    m_body = new ScratchPadBody(container, std::move(host), m_card);
    column->addWidget(m_body);

    m_resize = new AnimationController(this, std::chrono::milliseconds(200));
    // `t` runs the shown size from m_from to m_target: from 900 to 700 wide, t = 0.5 gives 800.
    // Only the size is eased; the position is whatever m_position holds at that step.
    connect(m_resize, &AnimationController::valueChanged, this, [this](double t) {
        m_shown = QSize(int(std::lround(m_from.width() + (m_target.width() - m_from.width()) * t)),
                        int(std::lround(m_from.height() + (m_target.height() - m_from.height()) * t)));
        placeCard();
    });
    // No layout manages the overlay, so it follows its parent's size through the event filter.
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    // A widget not yet shown gets its resize event only when it is shown, so the first placement
    // is made here.
    relayout();
}

// An empty value goes back to the platform's keyboard, while 0 is a value of its own and means no
// keyboard.
void ScratchPadOverlay::setKeyboardInset(std::optional<int> inset) {
    m_keyboardInset = inset;
    relayout();
}

int ScratchPadOverlay::keyboardInset() const {
    if (m_keyboardInset)
        return *m_keyboardInset;
    const QInputMethod* input = QGuiApplication::inputMethod();
    return input && input->isVisible() ? int(std::ceil(input->keyboardRectangle().height())) : 0;
}

QRect ScratchPadOverlay::cardGeometry() const {
    return m_card->geometry();
}

bool ScratchPadOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void ScratchPadOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void ScratchPadOverlay::relayout() {
    const QSize window = size();
    // m_positioned stays false here, so the centring waits for the first real size.
    if (window.isEmpty())
        return;
    const int inset = keyboardInset();
    const QSize target = scratchPadCardSize(window, inset);
    if (!m_positioned) {
        m_position = scratchPadCentredPosition(window, target);
        m_positioned = true;
        m_target = target;
        m_shown = target;
    } else if (target != m_target) {
        // Easing starts from the size on screen, so a new target in mid-animation causes no jump.
        m_from = m_shown;
        m_target = target;
        if (MotionSettings::instance().disableAnimations()) {
            m_shown = target;
        } else {
            m_resize->forward(0.0);
        }
    }
    // The lift uses the target height, so the card is clear of the keyboard once the easing ends.
    // The result is stored: the card does not drop back when the keyboard goes.
    m_position = scratchPadKeyboardLifted(m_position, window, inset, m_target.height());
    placeCard();
}

void ScratchPadOverlay::placeCard() {
    m_card->setGeometry(QRect(QPoint(int(std::lround(m_position.x())), int(std::lround(m_position.y()))), m_shown));
    // The shadow is painted by the overlay, so it has to be redrawn whenever the card moves or
    // changes size.
    update();
}

void ScratchPadOverlay::dragBy(QPointF delta) {
    // m_position keeps its fractions and only placeCard() rounds, so small steps of a drag add up
    // instead of getting lost.
    m_position = scratchPadDraggedPosition(m_position, delta, m_target.width(), size());
    placeCard();
}

void ScratchPadOverlay::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (!m_card->geometry().contains(event->position().toPoint()))
        hideOverlay();
}

void ScratchPadOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, int(std::lround(255 * 0.3))));
    // The shadow lies outside the card's rectangle, where the card's own painting would be
    // clipped.
    p.setRenderHint(QPainter::Antialiasing);
    ShadowPainter::paint(p, QRectF(m_card->geometry()), cardRadius, AppColors::of(this).cardShadow);
}

void ScratchPadOverlay::hideOverlay() {
    m_container.read(scratchPadVisibilityProvider.notifier()).setFalse();
}

void ScratchPadOverlay::popOut() {
    // Drops further clicks while the first is still saving or opening. A QCoro task runs at once
    // up to its first suspension, so the flag is set before another click can arrive.
    if (m_poppingOut)
        return;
    detach(runPopOut(QPointer<ScratchPadOverlay>(this)), QStringLiteral("[SEC]"));
}

// The overlay can be destroyed during either wait, so the coroutine is static, holds it by
// QPointer and tests that after each co_await before touching a member.
QCoro::Task<> ScratchPadOverlay::runPopOut(QPointer<ScratchPadOverlay> self) {
    if (!self)
        co_return;
    self->m_poppingOut = true;
    // The other window loads the pad from the server: what was typed here goes there first.
    if (const std::shared_ptr<EditorAutosaver> saver = self->m_body->autosaverHandle()) {
        auto flushing = saver->flush();
        co_await flushing;
        if (!self)
            co_return;
    }
    const std::shared_ptr<MultiWindowHost> host = self->m_container.read(multiWindowHostProvider);
    auto opening = ScratchPadWindow::focusOrCreate(host);
    const std::optional<QString> id = co_await opening;
    if (!self)
        co_return;
    // Cleared whether or not a window opened, so the user can try again after a failure.
    self->m_poppingOut = false;
    // A window that could not be started leaves the pad here.
    if (id)
        self->hideOverlay();
}

} // namespace korvella
