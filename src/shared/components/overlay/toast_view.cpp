#include "shared/components/overlay/toast_view.h"

#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/animation/animation_timer.h"
#include "shared/components/animation/frame_scheduler.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/shadow/shadow_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/motion_settings.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {
constexpr int padH = 16;
constexpr int padV = 14;
constexpr int iconSize = 20;
constexpr int gap = 12;
constexpr int ringSize = 20;
constexpr int buttonPadH = 10;
constexpr int toastViewButtonHeight = 28;
constexpr qreal cardRadius = 12;
constexpr qreal flingSpeed = 100; // logical pixels per second, downwards
constexpr int shadowRoom = 8;     // below the card, for its shadow

QColor withAlpha(QColor c, qreal a) {
    c.setAlphaF(float(a));
    return c;
}

// The action button's hit area: a real focusable child so the keyboard and screen readers find the button;
// the toast paints its look.
class ActionTarget final : public QWidget {
public:
    ActionTarget(const QString& label, std::function<void()> onPress, QWidget* parent)
        : QWidget(parent)
        , m_onPress(std::move(onPress)) {
        setAccessibleRole(this, QAccessible::Button);
        setAccessibleName(label);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
    }
    FocusRingState ring;

protected:
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (rect().contains(e->position().toPoint()))
            m_onPress();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
            m_onPress();
            return;
        }
        QWidget::keyPressEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override {
        ring.focusIn(e);
        parentWidget()->update();
    }
    void focusOutEvent(QFocusEvent*) override {
        ring.focusOut();
        parentWidget()->update();
    }

private:
    std::function<void()> m_onPress;
};

} // namespace

// Paints the card's colour and the ring over it, all of its square: the card is opaque there while it shows.
class ToastRingFace final : public QWidget {
public:
    explicit ToastRingFace(ToastView* toast)
        : QWidget(toast)
        , m_toast(toast) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("toastRingFace"));
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), AppColors::of(this).textPrimary);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-QPointF(pos()));
        m_toast->paintRing(p, m_toast->ringRect());
    }

private:
    ToastView* m_toast;
};

namespace {
TextStyle messageStyle(const QWidget* w) {
    return Theme::of(w).text.bodyMedium;
}
TextStyle buttonStyle() {
    return TextStyle::make(12, 600, 0.5, 1.33);
}
} // namespace

ToastView::ToastView(ToastContent content, std::function<void()> onDismissed, QWidget* parent)
    : QWidget(parent)
    , m_content(std::move(content))
    , m_onDismissed(std::move(onDismissed)) {
    setAccessibleRole(this, QAccessible::AlertMessage);
    setAccessibleName(m_content.message);
    setFocusPolicy(Qt::NoFocus);
    // The label never changes; measured once, as every layout and paint asks for the button's place.
    m_buttonTextWidth = QFontMetricsF(buttonStyle().font()).horizontalAdvance(buttonLabel());
    if (m_content.button != ToastButton::none)
        m_button = new ActionTarget(
            buttonLabel(), [this] { pressAction(); }, this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    using namespace std::chrono_literals;
    m_entry = std::make_unique<AnimationController>(this, 200ms, 300ms);
    connect(m_entry.get(), &AnimationController::valueChanged, this, [this] {
        placeRingFace();
        update();
    });
    connect(m_entry.get(), &AnimationController::statusChanged, this, [this](AnimationStatus s) {
        placeRingFace();
        if (s == AnimationStatus::Dismissed && m_dismissing && m_onDismissed) {
            auto done = std::move(m_onDismissed);
            m_onDismissed = nullptr;
            done();
        }
    });
    if (m_content.button == ToastButton::undo) {
        m_ringFace = new ToastRingFace(this);
        m_ringTimer = new AnimationTimer(this);
        m_countdownStart = FrameScheduler::instance().now();
        m_ringStep = ringStep();
        scheduleRingStep();
    }
    m_entry->forward();

    m_timer = new AnimationTimer(this);
    m_timer->start(m_content.duration, [this] { dismiss(); });
}

ToastView::~ToastView() = default;

double ToastView::countdown() const {
    if (!m_ringTimer)
        return 0.0;
    if (m_countdownStopped)
        return *m_countdownStopped;
    const auto run = FrameScheduler::instance().now() - m_countdownStart;
    const double total = double(std::chrono::duration_cast<std::chrono::microseconds>(m_content.duration).count());
    return total <= 0 ? 0.0 : std::clamp(1.0 - double(run.count()) / total, 0.0, 1.0);
}

// The ring is redrawn when its arc has moved by a step, and only its own square, on a timer set for the next step:
// redrawing it on every frame repainted the card and every row beneath it sixty times a second for as long as the
// Undo counted down.
void ToastView::scheduleRingStep() {
    if (m_ringStep <= 0 || m_countdownStopped)
        return;
    using namespace std::chrono;
    // The arc drops to the next step once the countdown falls below (step − 1) ÷ steps.
    const double at = 1.0 - double(m_ringStep - 1) / ringSteps();
    const auto due = m_countdownStart + duration_cast<microseconds>(duration<double, std::milli>(
                                            at * double(duration_cast<milliseconds>(m_content.duration).count())));
    const auto wait = duration_cast<milliseconds>(due - FrameScheduler::instance().now()) + 1ms;
    m_ringTimer->start(std::max(wait, 1ms), [this] {
        const int step = ringStep();
        if (step != m_ringStep) {
            m_ringStep = step;
            if (m_ringFace->isVisible())
                m_ringFace->update();
            else
                update(ringRedrawRect());
        }
        scheduleRingStep();
    });
}

bool ToastView::ringFaceShows() const {
    const bool inPlace = animationsDisabledOf(this) || (m_entry->value() >= 1.0 && !m_entry->isAnimating());
    return inPlace && !m_dismissing && m_dragOffset == 0;
}

void ToastView::placeRingFace() {
    if (!m_ringFace)
        return;
    const bool shows = ringFaceShows();
    if (shows)
        m_ringFace->setGeometry(ringRedrawRect());
    if (shows != m_ringFace->isVisible()) {
        m_ringFace->setVisible(shows);
        update(ringRedrawRect()); // the card draws the ring again, or stops
    }
}

void ToastView::paintRing(QPainter& p, const QRectF& ring) const {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(accentColor, 0.15), 2));
    p.drawEllipse(ring);
    p.setPen(QPen(withAlpha(accentColor, 0.40), 2, Qt::SolidLine, Qt::RoundCap));
    const double shown = double(ringStep()) / ringSteps();
    p.drawArc(ring, 90 * 16, int(std::round(shown * 360 * 16)));
}

double ToastView::entry() const {
    return m_entry->value();
}

QString ToastView::buttonLabel() const {
    switch (m_content.button) {
    case ToastButton::retry:
        return QStringLiteral("Retry");
    case ToastButton::undo:
        return QStringLiteral("Undo");
    case ToastButton::view:
        return QStringLiteral("View");
    case ToastButton::none:
        break;
    }
    return {};
}

QRect ToastView::actionButtonRect() const {
    if (m_content.button == ToastButton::none)
        return {};
    const int w = int(std::ceil(m_buttonTextWidth)) + 2 * buttonPadH;
    int right = width() - padH;
    if (m_content.button == ToastButton::undo)
        right -= ringSize + gap;
    return QRect(right - w, (height() - shadowRoom - toastViewButtonHeight) / 2, w, toastViewButtonHeight);
}

int ToastView::ringSteps() const {
    // One step per device pixel of the ring's circumference.
    return std::max(1, int(std::ceil(M_PI * (ringSize - 2) * devicePixelRatioF())));
}

int ToastView::ringStep() const {
    return int(std::ceil(countdown() * ringSteps()));
}

qreal ToastView::shownOffset() const {
    if (animationsDisabledOf(this))
        return m_dragOffset;
    return (1 - eased()) * height() + m_dragOffset;
}

double ToastView::eased() const {
    const double t = m_entry->value();
    return m_entry->isGoingForward() ? Curves::easeOutCubic()(t) : Curves::easeInCubic()(t);
}

QRectF ToastView::ringRect() const {
    const QRectF b = actionButtonRect();
    const qreal midY = (height() - shadowRoom) / 2.0;
    return QRectF(b.right() + gap + 1, midY - ringSize / 2.0 + 1 + shownOffset(), ringSize - 2, ringSize - 2);
}

QRect ToastView::ringRedrawRect() const {
    return ringRect().toAlignedRect().adjusted(-2, -2, 2, 2);
}

QRectF ToastView::messageRect(int w) const {
    qreal left = padH + iconSize + gap;
    qreal right = w - padH;
    if (m_content.button != ToastButton::none) {
        right -= std::ceil(m_buttonTextWidth) + 2 * buttonPadH + gap;
        if (m_content.button == ToastButton::undo)
            right -= ringSize + gap;
    }
    return QRectF(left, padV, std::max<qreal>(20, right - left), 0);
}

int ToastView::heightForWidth(int w) const {
    const QRectF r = messageRect(w);
    const QFontMetricsF fm(messageStyle(this).font());
    const QRectF text = fm.boundingRect(QRectF(0, 0, r.width(), 1e6), Qt::TextWordWrap, m_content.message);
    const qreal lines = std::max<qreal>(1, std::round(text.height() / fm.lineSpacing()));
    const qreal h = lines * messageStyle(this).lineHeight();
    return int(std::ceil(std::max<qreal>({h, iconSize, qreal(toastViewButtonHeight)}))) + 2 * padV;
}

QSize ToastView::sizeHint() const {
    return {400, heightForWidth(400)};
}

void ToastView::dismiss() {
    if (m_dismissing)
        return;
    m_dismissing = true;
    m_timer->cancel();
    placeRingFace();
    if (m_ringTimer) {
        m_countdownStopped = countdown();
        m_ringTimer->cancel();
    }
    m_entry->reverse();
}

void ToastView::pressAction() {
    if (m_dismissing)
        return;
    selectionFeedback();
    if (m_content.onAction)
        m_content.onAction();
    dismiss();
}

void ToastView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool still = animationsDisabledOf(this);
    p.setOpacity(still ? 1.0 : eased());
    const qreal offset = shownOffset();
    p.translate(0, offset);
    // While the card moves or fades, every frame blits one picture of it: its shadow, text and icon drawn anew on
    // each of the slide's frames were most of the toast's cost. Standing still, it is drawn directly.
    const bool moving = !still && (offset != 0 || eased() < 1.0);
    if (moving) {
        const QPixmap& card = cardPicture();
        p.drawPixmap(QPointF(0, 0), card);
    } else {
        const QRectF card = QRectF(rect()).adjusted(0, 0, 0, -shadowRoom);
        // The shadow shows only around the card, which is opaque: a redraw inside the card needs none.
        const QRectF inside = card.adjusted(cardRadius, cardRadius, -cardRadius, -cardRadius).translated(0, offset);
        const QRectF messageArea = messageRect(width()).adjusted(0, 0, 0, card.bottom() - 2 * padV);
        paintCard(p, !inside.contains(QRectF(event->rect())),
                  event->rect().intersects(messageArea.translated(0, offset).toAlignedRect()));
    }
    if (m_content.button != ToastButton::none) {
        const QRectF b = actionButtonRect();
        if (m_button && static_cast<ActionTarget*>(m_button)->ring.visible())
            paintFocusRing(p, b.adjusted(-3, -3, 3, 3), 8);
        if (m_content.button == ToastButton::undo && !(m_ringFace && m_ringFace->isVisible()))
            paintRing(p, ringRect().translated(0, -offset));
    }
}

void ToastView::paintCard(QPainter& p, bool withShadow, bool withMessage) const {
    const AppColors& colors = AppColors::of(this);
    const QRectF card = QRectF(rect()).adjusted(0, 0, 0, -shadowRoom);
    if (withShadow)
        ShadowPainter::paint(p, card, cardRadius, colors.cardShadow);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.textPrimary);
    p.drawRoundedRect(card, cardRadius, cardRadius);

    const qreal midY = card.center().y();
    IconPainter::paint(p, QRectF(padH, midY - iconSize / 2.0, iconSize, iconSize), m_content.look.glyph, iconSize,
                       m_content.look.color);

    const TextStyle ms = messageStyle(this);
    p.setFont(ms.font());
    p.setPen(colors.background);
    QRectF mr = messageRect(width());
    mr.setTop(padV);
    mr.setBottom(card.bottom() - padV);
    // A redraw of the ring alone leaves the message's laid-out text where it is.
    if (withMessage)
        p.drawText(mr, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, m_content.message);

    if (m_content.button != ToastButton::none) {
        const QRectF b = actionButtonRect();
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(accentColor, 0.15));
        p.drawRoundedRect(b, 6, 6);
        p.setFont(buttonStyle().font());
        p.setPen(accentColor);
        p.drawText(b, Qt::AlignCenter, buttonLabel());
    }
}

const QPixmap& ToastView::cardPicture() const {
    const AppColors& colors = AppColors::of(this);
    const qreal ratio = devicePixelRatioF();
    CardLook look{colors.textPrimary, colors.background, colors.cardShadow};
    if (m_cardPicture.isNull() || m_cardPicture.deviceIndependentSize() != QSizeF(size()) ||
        m_cardPicture.devicePixelRatio() != ratio || !(m_cardLook == look)) {
        QPixmap picture((QSizeF(size()) * ratio).toSize());
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter cp(&picture);
        cp.setRenderHint(QPainter::Antialiasing);
        paintCard(cp, true, true);
        cp.end();
        m_cardPicture = std::move(picture);
        m_cardLook = std::move(look);
    }
    return m_cardPicture;
}

void ToastView::mousePressEvent(QMouseEvent* event) {
    m_pressPos = event->position();
    m_samples = {QPointF(qreal(event->timestamp()), event->position().y())};
    event->accept();
}

void ToastView::mouseMoveEvent(QMouseEvent* event) {
    const qreal y = event->position().y();
    m_samples.append(QPointF(qreal(event->timestamp()), y));
    if (m_samples.size() > 32)
        m_samples.removeFirst();
    m_dragOffset = std::max<qreal>(0, y - m_pressPos.y());
    placeRingFace();
    update();
}

void ToastView::mouseReleaseEvent(QMouseEvent* event) {
    const bool dragged = std::abs(event->position().y() - m_pressPos.y()) > 4;
    m_dragOffset = 0;
    placeRingFace();
    update();
    if (!dragged)
        return;
    // Speed over the last 100 ms of the drag.
    m_samples.append(QPointF(qreal(event->timestamp()), event->position().y()));
    const QPointF last = m_samples.last();
    QPointF first = last;
    for (const QPointF& s : m_samples) {
        if (last.x() - s.x() <= 100) {
            first = s;
            break;
        }
    }
    const qreal span = last.x() - first.x();
    const qreal speed = span > 0 ? (last.y() - first.y()) * 1000.0 / span : 0;
    if (speed > flingSpeed)
        dismiss();
}

void ToastView::resizeEvent(QResizeEvent*) {
    if (m_button)
        m_button->setGeometry(actionButtonRect());
    placeRingFace();
}

} // namespace korvella
