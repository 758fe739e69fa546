#pragma once
// A stand-in for the subtasks section built beside the full screen; it goes once that lands.

#include "data/models/task.h"

#include <QColor>
#include <QWidget>

namespace korvella {

class ProviderContainer;
class RouteNavigator;

namespace screen_stand_in {

class DetailSubtasksSection : public QWidget {
public:
    DetailSubtasksSection(ProviderContainer&, RouteNavigator*, QWidget* parent = nullptr)
        : QWidget(parent) {
        setMinimumHeight(40);
    }
    void setParentTask(const Task&, QColor) {}
};

} // namespace screen_stand_in
} // namespace korvella
