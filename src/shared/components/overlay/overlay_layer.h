#pragma once

#include "shared/components/overlay/overlay.h"

#include <QPointer>
#include <QWidget>

namespace korvella {

// Internal: the full-window widget of one overlay. It draws the barrier and the card, places the content, takes
// barrier clicks and Escape, and keeps Tab inside the overlay.
class OverlayLayer final : public QWidget {
    Q_OBJECT
public:
    OverlayLayer(Overlay* overlay, QWidget* window, QWidget* content, const OverlayOptions& options, QRect anchor);

    void relayout();
    void setAnchor(const QRect& anchor);
    QRect frameRect() const { return m_frame; }
    QWidget* content() const { return m_content; }
    void focusContent();
    Overlay* overlay() const { return m_overlay; }
    std::optional<OverlayOptions::SheetHeights> sheetHeights() const { return m_options.sheetHeights; }
    double sheetFraction() const { return m_sheetFraction; }
    void setSheetFraction(double fraction);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent* event) override;

private:
    QPointer<Overlay> m_overlay;
    QPointer<QWidget> m_content;
    OverlayOptions m_options;
    QRect m_anchor;
    QRect m_frame;
    double m_sheetFraction = 0;
};

} // namespace korvella
