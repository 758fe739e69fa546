#pragma once

#include <QWidget>

namespace korvella {

// The thin separator of lists: a 0.5-pixel line in the border colour centred in a 1-pixel band.
class HairlineDivider : public QWidget {
    Q_OBJECT
public:
    explicit HairlineDivider(double indent = 0, double endIndent = 0, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {0, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_indent;
    double m_endIndent;
};

} // namespace korvella
