// Gallery pages of the editor's find bar: empty, a position among matches with Match case on, the replace row
// with no results, and an invalid pattern with regex on.
#include "features/editor/find/editor_find_bar.h"
#include "support/editor_notation.h"
#include "support/manual_timers.h"
#include "ui/gallery.h"

#include <QApplication>
#include <QEnterEvent>
#include <QVBoxLayout>

using namespace korvella;

namespace {

// Stacks four find bars in one column, each over its own EditorState with the same three blocks,
// so only the query, the toggles and the replace row differ. The toggles are set before the query,
// and the search is flushed right after it, because nothing here advances the manual timers the
// bars share.
ManualTimers& galleryFindTimers() {
    static ManualTimers timers;
    return timers;
}

EditorFindBar* galleryFindBar(QWidget* canvas, QVBoxLayout* column, const char* query, bool replace, bool regex,
                              bool matchCase) {
    auto* state = new EditorState(
        test::parseNotation(QStringLiteral("p:The cat sat on the mat.\nb:A cat, a hat, a bat\np:cats and more cats"))
            .document,
        Clock::system(), canvas);
    auto* bar = new EditorFindBar(
        *state, replace, [] {}, galleryFindTimers(), Clock::system(), canvas);
    bar->regexToggle()->setChecked(regex);
    bar->matchCaseToggle()->setChecked(matchCase);
    bar->findField()->setText(QString::fromUtf8(query));
    bar->flushSearch();
    column->addWidget(bar, 0, Qt::AlignLeft);
    return bar;
}

} // namespace

KORVELLA_GALLERY_PAGE(editor_find_bar, QSize(620, 420), [](gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(8, 0, 8, 0);
    column->setSpacing(0);
    galleryFindBar(page.canvas, column, "", false, false, false);
    EditorFindBar* hovered = galleryFindBar(page.canvas, column, "cat", false, false, true);
    // With Match case on, "cat" still occurs four times: once in each of the first two blocks and
    // twice in the last. The flush has already run, so there are matches to step through.
    hovered->searchService().step(false);
    galleryFindBar(page.canvas, column, "zebra", true, false, false);
    galleryFindBar(page.canvas, column, "(ca", true, true, false);
    column->addStretch();
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(hovered->nextButton(), &enter);
});
