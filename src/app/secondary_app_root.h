#pragma once

#include "core/platform/multi_window_host.h"
#include "core/services/secondary_windows.h"

#include <QWidget>

namespace korvella {

class ProviderContainer;
class ScratchPadWindowView;

// The root view of a secondary window: the light or dark theme as the system prefers (the user's theme choice is
// the main window's), the window's own title bar, and the scratch-pad page as its only page; no router.
class SecondaryAppRoot : public QWidget {
    Q_OBJECT
public:
    SecondaryAppRoot(ProviderContainer& container, SecondaryWindowArgs args, WindowDefinition definition,
                     QWidget* parent = nullptr);

    ScratchPadWindowView* page() const { return m_page; }

protected:
    bool event(QEvent* event) override;

private:
    void applyTheme();

    ProviderContainer& m_container;
    ScratchPadWindowView* m_page;
};

} // namespace korvella
