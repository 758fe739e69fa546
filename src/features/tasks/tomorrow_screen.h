#pragma once

#include "features/tasks/list_screen_frame.h"

namespace korvella {

// "/tasks/tomorrow": tomorrow's tasks in one ungrouped list under tomorrow's slots.
class TomorrowScreen : public ListScreenFrame {
    Q_OBJECT
public:
    TomorrowScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);

protected:
    void rebuild() override;
};

} // namespace korvella
