#pragma once

#include <QCoreApplication>

namespace korvella::test {

// Delivers the events already posted, as one turn of the event loop would.
inline void nextTurn() {
    QCoreApplication::sendPostedEvents();
}

} // namespace korvella::test
