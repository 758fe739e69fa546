#pragma once

#include "support/people_view_rig.h"

#include <QTest>

namespace korvella::test {

// Types into `field` of a people page as the user does, after taking out its text when `replace` is set, and lets
// the rig settle.
inline void typeOnPeoplePage(PeopleViewRig& rig, QWidget* field, const QString& text, bool replace = false) {
    field->setFocus();
    if (replace) {
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
    }
    if (!text.isEmpty())
        QTest::keyClicks(field, text);
    rig.settle();
}

} // namespace korvella::test
