#pragma once

#include <QWidget>

namespace korvella {

// The product's picture from the bundled resources, scaled to fit a square.
class LogoPicture : public QWidget {
    Q_OBJECT
public:
    explicit LogoPicture(int size, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_size;
};

} // namespace korvella
