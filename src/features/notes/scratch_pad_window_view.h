#pragma once

#include "core/platform/multi_window_host.h"
#include "core/services/secondary_windows.h"

#include <QWidget>

class QLabel;

namespace korvella {

// The only page of the scratch-pad window (a secondary window): for now its title alone.
class ScratchPadWindowView : public QWidget {
    Q_OBJECT
public:
    ScratchPadWindowView(SecondaryWindowArgs args, WindowDefinition definition, QWidget* parent = nullptr);

    const SecondaryWindowArgs& args() const { return m_args; }
    const WindowDefinition& definition() const { return m_definition; }
    QLabel* titleLabel() const { return m_title; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTheme();

    SecondaryWindowArgs m_args;
    WindowDefinition m_definition;
    QLabel* m_title;
};

} // namespace korvella
