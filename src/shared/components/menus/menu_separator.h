#pragma once

#include <QWidget>

namespace korvella {

// The line between groups of a menu: the hairline divider indented 12 pixels on both sides, with 4 pixels
// above and below.
class MenuSeparator : public QWidget {
    Q_OBJECT
public:
    explicit MenuSeparator(QWidget* parent = nullptr);
};

} // namespace korvella
