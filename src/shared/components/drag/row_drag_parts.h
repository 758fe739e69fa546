#pragma once

#include "core/state/provider.h"
#include "core/state/provider_container.h"
#include "shared/components/drag/drag_controller.h"

#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace korvella {

class AnimationController;

// The parts every draggable list row shares: the handle that starts the drag, the row's fade while its record is
// on the move, the frame of the card under the pointer and the dragged-record state held until the drag ends.

// The drag handle: the drag icon, which starts the drag once a press on it has moved by the platform's drag
// distance. Hidden, it takes no presses, so a row shows it only while hovered.
class RowDragHandle : public QWidget {
public:
    struct Options {
        QString objectName;
        int iconSize = 16;
        // Start the drag where the press was (the card does not jump by the drag distance) rather than where
        // the pointer is when the distance is passed.
        bool anchorAtPress = false;
    };

    static constexpr char32_t glyph = 0xE207;

    RowDragHandle(Options options, std::function<void(QPoint globalPos)> onDrag, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Options m_options;
    std::function<void(QPoint)> m_onDrag;
    QPoint m_press;
    bool m_pressed = false;
};

// A row's fade to half opacity while its record is dragged, through an opacity effect on the row that goes
// again once the row is opaque.
class RowDragFade : public QObject {
public:
    RowDragFade(QWidget* row, std::chrono::milliseconds duration);

    bool isDragging() const { return m_dragging; }
    double opacity() const;

    // Fades in or out (`animate`), or jumps there (`!animate`, or `instant`); false when there was nothing to do.
    bool setDragging(bool dragging, bool animate, bool instant = false);

private:
    void applyOpacity();

    QWidget* m_row;
    AnimationController* m_fade;
    bool m_dragging = false;
};

// The card under the pointer while a row is dragged: a raised, rounded box 85 % of the window wide (120 … 500),
// 12 px padding above and below its content, with room for its elevation-8 shadow all round. The row paints its
// content into `painter()` inside `box()`, then takes the image.
class DragCardCanvas {
public:
    static constexpr int margin = 16; // room for the card's shadow around it
    static constexpr int padding = 12;
    static constexpr int maxWidth = 500;

    static int cardWidthFor(int windowWidth);

    // `lift` 0 … 1 is how far the shadow has come in.
    DragCardCanvas(int windowWidth, int contentHeight, QWidget* context, double lift = 1.0);

    QPainter& painter() { return m_painter; }
    const QRectF& box() const { return m_box; }
    int cardWidth() const { return m_cardWidth; }
    QPixmap take();

private:
    int m_cardWidth;
    QRectF m_box;
    QPixmap m_image;
    QPainter m_painter;
};

// Holds `value` in `provider` for the drag `session` and clears it when the drag ends. The container, not the row,
// hears the end: a row recycled or gone meanwhile must not leave the record dragged; a later drag of another
// record is left alone.
template <class T>
void holdDraggedUntilEnd(ProviderContainer& container, const StateProvider<std::optional<T>>& provider, const T& value,
                         DragSession* session) {
    container.read(provider.notifier()).setState(value);
    ProviderContainer* owner = &container;
    const StateProvider<std::optional<T>>* held = &provider;
    QObject::connect(session, &DragSession::ended, owner, [owner, held, id = value.id()] {
        auto& state = owner->read(held->notifier());
        if (state.state() && state.state()->id() == id)
            state.setState(std::nullopt);
    });
}

} // namespace korvella
