#pragma once

#include <QScrollBar>

namespace korvella {

// The app's scroll bar: 6 pixels thick, a rounded thumb in the text colour at 22 %, no track.
class ThinScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit ThinScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace korvella
