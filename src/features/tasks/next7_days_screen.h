#pragma once

#include "features/tasks/list_screen_frame.h"

namespace korvella {

// "/tasks/next7days": one group per day of the coming week that has tasks, each under its day heading.
class Next7DaysScreen : public ListScreenFrame {
    Q_OBJECT
public:
    Next7DaysScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);

protected:
    void rebuild() override;
};

} // namespace korvella
