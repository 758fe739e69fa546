// The in-screen find bar: closed-field hint, a position among matches, no results, a disabled and a hovered arrow.
#include "shared/components/find/in_screen_find.h"
#include "shared/components/find/in_screen_find_bar.h"
#include "shared/utils/focus_node.h"
#include "shared/utils/text_controller.h"
#include "ui/gallery.h"

#include <QApplication>
#include <QEnterEvent>
#include <QVBoxLayout>

using namespace korvella;

namespace {

// Adds one bar in the given state. The controller and focus node belong to the canvas, so they
// last as long as the bar that uses them.
InScreenFindBar* addFindBar(QWidget* canvas, QVBoxLayout* column, const char* text, int count, int index) {
    auto* controller = new TextController(QString::fromUtf8(text), canvas);
    auto* focus = new FocusNode(canvas);
    auto* bar = new InScreenFindBar(controller, focus, {}, canvas);
    // The counts are set by hand; no search runs over the text.
    bar->setMatches(count, index);
    column->addWidget(bar);
    return bar;
}

} // namespace

KORVELLA_GALLERY_PAGE(in_screen_find_bar, QSize(560, 260), [](gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(4);
    addFindBar(page.canvas, column, "", 0, 0);
    // Position 2 of 7 has matches on both sides, so both arrows can be used and the next one can
    // be hovered.
    InScreenFindBar* hovered = addFindBar(page.canvas, column, "milk", 7, 2);
    // Text with no matches gives the "no results" state, unlike the empty field above.
    addFindBar(page.canvas, column, "quarterly tax return for the holiday flat", 0, 0);
    addFindBar(page.canvas, column, "a", 128, 99);
    column->addStretch();
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(hovered->nextButton(), &enter);
});
