#pragma once

#include <QCheckBox>

namespace korvella {

// A check box drawn in the theme's colours: a rounded box with the palette's control ring, filled with the accent
// and a white tick when checked. It keeps every behaviour of QCheckBox (clicks, Space, its accessible state); only
// its painting is the kit's, so a stock box never shows on a themed screen.
class ThemedCheckBox final : public QCheckBox {
public:
    static constexpr int boxSize = 18;

    explicit ThemedCheckBox(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    bool m_keyboardFocus = false;
};

} // namespace korvella
