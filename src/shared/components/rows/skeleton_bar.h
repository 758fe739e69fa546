#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

namespace korvella {

// A placeholder shape: a rounded bar or a circle, coloured by its shimmer at its phase (or a fixed colour).
class SkeletonBar : public QWidget {
    Q_OBJECT
public:
    struct Shape {
        std::optional<double> width; // absent: as wide as the space allows
        double height = 12;
        double radius = 4;
        bool circle = false;
        double phase = 0;
        std::optional<QColor> color; // overrides the shimmer
    };

    explicit SkeletonBar(Shape shape, QWidget* parent = nullptr);

    const Shape& shape() const { return m_shape; }
    QColor currentColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shape m_shape;
};

} // namespace korvella
