#include "features/notes/daily_note_cards.h"

namespace korvella {

// Takes no room until the daily note's cards are drawn.
DailyNoteCard::DailyNoteCard(ProviderContainer&, RouteNavigator*, QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(0);
}

} // namespace korvella
