#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

namespace korvella {

class AnimationController;

// An indeterminate circular progress indicator in a square of the given size.
class LoadingSpinner : public QWidget {
    Q_OBJECT
public:
    explicit LoadingSpinner(double size = 32, double strokeWidth = 2.5, std::optional<QColor> color = std::nullopt,
                            QWidget* parent = nullptr);

    double phase() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_size;
    double m_strokeWidth;
    QColor m_color;
    AnimationController* m_controller;
};

// A spinner centred in a box that takes whatever room it is given (a sheet's body while it loads).
QWidget* centredLoadingSpinner(double size = 24, double strokeWidth = 2.5);

} // namespace korvella
