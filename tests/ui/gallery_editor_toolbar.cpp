// Gallery pages of the editor's formatting toolbar: bold and a level-2 heading active, a plain caret, a range
// with a link and a highlight, a toolbar too narrow for its row; and its three style menus open.
#include "features/editor/toolbar/editor_formatting_toolbar.h"
#include "features/editor/toolbar/formatting_style_menus.h"
#include "support/editor_notation.h"
#include "ui/gallery.h"

#include <QTimer>
#include <QVBoxLayout>

using namespace korvella;

namespace {

// Shows formatting toolbars over small documents written in test notation, where the brackets or
// the bar give the selection that decides which buttons look active. Each toolbar gets an
// EditorState of its own, with the parsed selection set on it before the toolbar is built. The
// menu pages lay out their column first and open the menu from a zero timer, which fires only
// after the builder has returned to the event loop.
EditorState* galleryToolbarState(QWidget* canvas, const char* notation) {
    const auto noted = test::parseNotation(QString::fromUtf8(notation));
    auto* state = new EditorState(noted.document, Clock::system(), canvas);
    state->setSelection(noted.selection);
    return state;
}

EditorFormattingToolbar* galleryToolbar(QWidget* canvas, QVBoxLayout* column, const char* notation, int width = 0) {
    auto* toolbar = new EditorFormattingToolbar(*galleryToolbarState(canvas, notation), {}, canvas);
    // A width of 0 leaves the size to the toolbar and the layout.
    if (width > 0)
        toolbar->setFixedWidth(width);
    column->addWidget(toolbar, 0, Qt::AlignLeft);
    return toolbar;
}

} // namespace

KORVELLA_GALLERY_PAGE(editor_formatting_toolbar, QSize(760, 340), [](gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);
    galleryToolbar(page.canvas, column, "h2:[<bold>Plan</>]");
    galleryToolbar(page.canvas, column, "t:a|b");
    galleryToolbar(page.canvas, column, "q:[<href=u,bg_color=0xffe8f0d8,font_color=0xffb0432a>link</>]");
    galleryToolbar(page.canvas, column, "b:[x]", 360);
    column->addStretch();
});

KORVELLA_GALLERY_PAGE(editor_text_style_menu, QSize(360, 320), [](gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(8, 8, 8, 8);
    EditorFormattingToolbar* toolbar = galleryToolbar(page.canvas, column, "h2:[Plan]");
    column->addStretch();
    column->activate();
    // The menu works on a second state, parsed from the same notation as the toolbar's, so both
    // start from the same heading and selection.
    EditorState* state = galleryToolbarState(page.canvas, "h2:[Plan]");
    // Opened once the page is laid out, so the menu sits under its button.
    QTimer::singleShot(0, toolbar, [toolbar, state] { showTextStyleMenu(toolbar->textStyleButton(), *state); });
});

namespace {

void galleryColorMenuPage(gallery::Page& page, ColorMenuKind kind) {
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(8, 8, 8, 8);
    EditorFormattingToolbar* toolbar = galleryToolbar(page.canvas, column, "p:[Plan]");
    column->addStretch();
    column->activate();
    // The tooltip is the key by which the toolbar's button is looked up below, so it has to match
    // the toolbar's own wording.
    const QString tooltip = kind == ColorMenuKind::text ? QStringLiteral("Text color") : QStringLiteral("Highlight");
    EditorState* state = galleryToolbarState(page.canvas, "p:[Plan]");
    // With the toolbar as context, the call is dropped if the toolbar is gone before the timer
    // fires.
    QTimer::singleShot(0, toolbar,
                       [toolbar, state, tooltip, kind] { showColorMenu(toolbar->button(tooltip), *state, kind); });
}

} // namespace

KORVELLA_GALLERY_PAGE(editor_text_color_menu, QSize(620, 340),
                      [](gallery::Page& page) { galleryColorMenuPage(page, ColorMenuKind::text); });
KORVELLA_GALLERY_PAGE(editor_highlight_menu, QSize(620, 340),
                      [](gallery::Page& page) { galleryColorMenuPage(page, ColorMenuKind::highlight); });
