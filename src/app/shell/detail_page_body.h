#pragma once

#include <QMargins>
#include <QWidget>

class QScrollArea;
class QScrollBar;

namespace korvella {

// The scrolling body of detail pages: the content centred at a maximum width, and the footer at the bottom
// of the window on a short page or right after the content on a long one. It owns its scroll position.
class DetailPageBody : public QWidget {
    Q_OBJECT
public:
    static constexpr int footerGapAbove = 32;
    static constexpr int footerGapBelow = 24;

    DetailPageBody(QWidget* content, QWidget* footer, int maxContentWidth, QMargins insets, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    QWidget* footer() const { return m_footer; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QScrollBar* scrollController() const;
    // Content and footer geometry inside the scrolled canvas.
    QRect contentGeometry() const;
    QRect footerGeometry() const;
    int canvasHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    QWidget* m_content;
    QWidget* m_footer;
    int m_maxWidth;
    QMargins m_insets;
    QScrollArea* m_scroll;
    QWidget* m_canvas;
    bool m_relayingOut = false;
};

} // namespace korvella
