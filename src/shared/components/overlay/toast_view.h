#pragma once

#include "shared/components/theme/box_shadow.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace korvella {

class AnimationController;
class AnimationTimer;

// The leading icon of a toast and its fixed colour (the same in both themes).
struct ToastLook {
    char32_t glyph = 0;
    QColor color;

    static ToastLook success() { return {57690, QColor(0x7A, 0x85, 0x60)}; }
    static ToastLook destructive() { return {57787, QColor(0xB0, 0x43, 0x2A)}; }
    static ToastLook info() { return {58173, QColor(0x3E, 0x57, 0x66)}; }
    static ToastLook warning() { return {62638, QColor(0xD9, 0x9C, 0x3B)}; }
    static ToastLook error() { return {57912, QColor(0xB0, 0x43, 0x2A)}; }
};

enum class ToastButton { none, retry, undo, view };

// What one toast shows; the channel that decides which toast is current builds these.
struct ToastContent {
    QString message;
    ToastLook look = ToastLook::success();
    ToastButton button = ToastButton::none;
    std::function<void()> onAction;
    std::chrono::milliseconds duration{4000};
};

// One toast card: tone icon, message, optional action button and, for Undo, a countdown ring. It slides in, stays
// for its duration and slides out; it dismisses at most once and then calls `onDismissed`.
class ToastView : public QWidget {
    Q_OBJECT
public:
    ToastView(ToastContent content, std::function<void()> onDismissed, QWidget* parent = nullptr);
    ~ToastView() override;

    const ToastContent& content() const { return m_content; }
    bool isDismissing() const { return m_dismissing; }
    // The countdown ring's value, 1 at the start and 0 when the duration has passed.
    double countdown() const;
    // How far the card is in: 0 hidden below, 1 in place.
    double entry() const;
    QRect actionButtonRect() const;
    // The focusable, accessible widget over the action button; nullptr without an action.
    QWidget* actionButton() const { return m_button; }

    void dismiss();

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void pressAction();
    QRectF messageRect(int width) const;
    // The countdown ring's square where it is drawn now, and its arc in whole steps of about a device pixel.
    QRectF ringRect() const;
    QRect ringRedrawRect() const; // ringRect with its pen's antialiased edge
    int ringSteps() const;
    int ringStep() const;
    void scheduleRingStep();
    // The ring's own opaque square, shown while the card stands still and opaque, so a step of the arc repaints that
    // square alone instead of the card and every row beneath the translucent toast.
    bool ringFaceShows() const;
    void placeRingFace();
    void paintRing(QPainter& p, const QRectF& ring) const;
    // The card as it stands in place: shadow, fill, icon, message and the button's face.
    void paintCard(QPainter& p, bool withShadow, bool withMessage) const;
    // That card drawn once into a picture, again when the size, the scale or the theme's colours change.
    const QPixmap& cardPicture() const;
    friend class ToastRingFace;
    // How far the card is drawn below its place (sliding in or out, or dragged), and its eased entry.
    qreal shownOffset() const;
    double eased() const;
    QString buttonLabel() const;

    ToastContent m_content;
    std::function<void()> m_onDismissed;
    std::unique_ptr<AnimationController> m_entry;
    AnimationTimer* m_timer = nullptr;
    // The Undo countdown: read from the scheduler's clock since it began, frozen once the toast dismisses.
    AnimationTimer* m_ringTimer = nullptr;
    std::chrono::microseconds m_countdownStart{0};
    std::optional<double> m_countdownStopped;
    bool m_dismissing = false;
    QWidget* m_button = nullptr; // the action's focusable hit area
    QWidget* m_ringFace = nullptr;
    QPointF m_pressPos;
    QList<QPointF> m_samples; // (timestamp ms, y) of the drag, for the release speed
    qreal m_dragOffset = 0;
    int m_ringStep = -1;
    qreal m_buttonTextWidth = 0;
    struct CardLook {
        QColor fill, text;
        QList<BoxShadow> shadows;
        friend bool operator==(const CardLook&, const CardLook&) = default;
    };
    mutable QPixmap m_cardPicture;
    mutable CardLook m_cardLook;
};

} // namespace korvella
