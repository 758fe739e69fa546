#pragma once

#include <QWidget>

namespace korvella {

class ProviderContainer;
class RouteNavigator;

// The notes screen's "Daily Note" entry card: opens today's daily note. Takes no room while the daily note is off.
class DailyNoteCard : public QWidget {
    Q_OBJECT
public:
    DailyNoteCard(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
};

} // namespace korvella
