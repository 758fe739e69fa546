#pragma once

#include <QLabel>

namespace korvella {

// A plain-text label that wraps and takes the height its text needs at the width it gets, also when a layout
// aligns it or its maximum width is below the layout's: its height for a width is measured at that width bounded
// by the maximum, and it asks for the width of its longest line (at most the maximum), so an aligned label is
// given the width its height was measured at.
class WrappedLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappedLabel(const QString& text = {}, QWidget* parent = nullptr);

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int naturalWidth() const;
};

} // namespace korvella
