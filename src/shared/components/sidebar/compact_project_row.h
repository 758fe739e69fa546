#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace korvella {

class AnimationController;
class RouteNavigator;

// A project in a short list of projects (an area's page): its colour dot, name and a badge with its open tasks
// and notes; while hovered, a faint fill and an arrow that fades in. Pressing it pushes the project's page, so
// the page it sits on stays underneath.
class CompactProjectRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHoverFadeMs = 150;

    // `color` is the stored text ("#RRGGBB"); none, empty or unreadable draws the dot in the secondary text
    // colour. The badge shows only for a count of at least 1.
    CompactProjectRow(QString projectId, QString name, std::optional<QString> color, int count,
                      RouteNavigator* navigator, QWidget* parent = nullptr);

    const QString& projectId() const { return m_projectId; }
    const QString& name() const { return m_name; }
    int count() const { return m_count; }
    bool showsBadge() const { return m_count >= 1; }
    // The dot's colour; none means the theme's secondary text colour.
    const std::optional<QColor>& dotColor() const { return m_color; }
    bool isHovered() const { return m_hovered; }
    // How far the arrow has faded in, 0 … 1.
    double arrowOpacity() const;

    QSize sizeHint() const override { return {240, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setHovered(bool hovered);
    void open();

    QString m_projectId;
    QString m_name;
    std::optional<QColor> m_color;
    int m_count;
    RouteNavigator* m_navigator;
    bool m_hovered = false;
    bool m_keyboardFocus = false;
    AnimationController* m_arrow;
};

} // namespace korvella
