#pragma once

#include "shared/components/search/icon_button.h"

#include <QString>

#include <functional>
#include <optional>

namespace korvella {

class RouteNavigator;

// The back button of detail headers: its own callback, else one page back, else the fallback location.
class DetailBackButton : public IconButton {
    Q_OBJECT
public:
    DetailBackButton(std::function<void()> onPressed, RouteNavigator* navigator,
                     std::optional<QString> fallbackLocation = std::nullopt, QString tooltip = QStringLiteral("Back"),
                     QWidget* parent = nullptr);

private:
    void goBack();

    std::function<void()> m_callback;
    RouteNavigator* m_navigator;
    std::optional<QString> m_fallback;
};

} // namespace korvella
