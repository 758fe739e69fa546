#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace korvella {

class RouteNavigator;

// One navigation entry of the sidebar: glyph, label, optional count; highlighted while current.
class SidebarDestinationRow : public QWidget {
    Q_OBJECT
public:
    struct Destination {
        char32_t icon = 0;
        char32_t activeIcon = 0;
        QString label;
        QString route;
        bool selected = false;
        std::optional<int> count;
    };

    SidebarDestinationRow(Destination destination, RouteNavigator* navigator, QWidget* parent = nullptr);

    void setDestination(Destination destination);
    const Destination& destination() const { return m_destination; }
    bool hovered() const { return m_hovered; }
    // The text read out: label, "Selected" while current, then "<count> items", joined by ", ".
    static QString accessibleLabel(const Destination& destination);
    // The rounded box; the selection bar sits 12 px to its left.
    QRectF boxRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void activate();

    Destination m_destination;
    RouteNavigator* m_navigator;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_keyboardFocus = false;
};

}  // namespace korvella
