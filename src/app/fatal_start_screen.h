#pragma once

#include <QWidget>

namespace korvella {

// The whole interface when the main-window start-up fails: one message, no buttons.
class FatalStartScreen : public QWidget {
    Q_OBJECT
public:
    static const QString message;
    explicit FatalStartScreen(QWidget* parent = nullptr);
};

} // namespace korvella
