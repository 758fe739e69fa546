#pragma once

#include "shared/components/window/window_frame.h"

#include <QWidget>

namespace korvella {

class AnimationController;

// An empty strip that moves the window when dragged and maximises or restores it on a double click
// (`WindowDragHandle`).
class TitleBarDragArea : public QWidget {
    Q_OBJECT
public:
    explicit TitleBarDragArea(QWidget* parent = nullptr);
};

// Minimise, maximise or restore, and close, drawn in the theme's colours.
class CaptionButtons : public QWidget {
    Q_OBJECT
public:
    explicit CaptionButtons(QWidget* parent = nullptr);
    bool maximised() const { return m_maximised; }
    QSize sizeHint() const override { return {3 * 46, 32}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int buttonAt(QPoint point) const;
    void syncMaximised();
    bool m_maximised = false;
    int m_hover = -1;
    // The button a left press went down on: a release acts only on that one, as a push button does.
    int m_pressed = -1;
    QWidget* m_watched = nullptr;
};

// The 32-pixel title bar: in the wide layout its left block follows the sidebar's width (260 or 0) on the
// sidebar colour; the rest is a drag area on the page background, then the caption buttons.
class WindowTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 32;
    // Without a left block it is the plain title bar of the sign-in pages and the compact layout.
    explicit WindowTitleBar(bool withSidebarBlock, QWidget* parent = nullptr);
    // 0..1 of the sidebar's 260 pixels, as the sidebar box shows it.
    void setSidebarExtent(double extent);
    int sidebarBlockWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    bool m_withBlock;
    double m_extent = 1;
    TitleBarDragArea* m_blockDrag;
    TitleBarDragArea* m_drag;
    CaptionButtons* m_buttons;
};

} // namespace korvella
