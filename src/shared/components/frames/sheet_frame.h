#pragma once

#include "shared/components/overlay/overlay.h"

#include <QMargins>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

// The inner frame of a bottom sheet: drag handle, a 12-pixel gap, then the content. In a sheet opened with
// heights, the strip above the content drags the sheet between them; let go well below the least, it closes.
class SheetFrame : public QWidget {
    Q_OBJECT
public:
    SheetFrame(QWidget* child, QMargins insets = QMargins(20, 12, 20, 20), QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    QWidget* handle() const { return m_handle; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool inGrip(QPoint pos) const;

    QWidget* m_child;
    QWidget* m_handle;
    struct Drag {
        double startY = 0;
        double startFraction = 0;
        double wanted = 0;
    };
    std::optional<Drag> m_drag;
};

// The widest a bottom sheet is by default: on a wide window it is centred at this width rather than spanning it.
inline constexpr int kAppSheetMaxWidth = 600;

// Opens a modal bottom sheet on the surface colour with top corners of 16, at most maxWidth wide
// (0: the window's width), centred; with `heights`, a sheet of that share of the window's height that its handle
// drags. The overlay finishes with the sheet's result, or dismissed.
Overlay* showAppBottomSheet(QWidget* context, QWidget* content, int maxWidth = kAppSheetMaxWidth,
                            std::optional<OverlayOptions::SheetHeights> heights = std::nullopt);

} // namespace korvella
