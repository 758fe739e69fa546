// Gallery pages of a version's block diff: every status and block kind in a scroll view's column, a table and
// numbered runs, the placeholder rows of a legacy version, and the empty diff.
#include "app/app_theme.h"
#include "features/versions/version_diff_view.h"
#include "ui/gallery.h"

#include <QScrollArea>
#include <QVBoxLayout>

using namespace korvella;

namespace {

// Renders block diffs computed from pairs of JSON documents, the current one and the version's. A
// page applies the theme, calls computeVersionDiff with the current document and title before the
// version's, and passes the results to showVersionDiffColumn, which stacks a VersionDiffView for
// each in a scroll area. The longer table documents are put together by macros from adjacent
// string literals, so their parts are joined at compile time and must add up to valid JSON. In the
// text, mentions and tags are a single U+FFFC character whose attributes carry the name.
const char* const kGalleryVersionNow = R"({"document":{"type":"page","children":[
  {"type":"heading","data":{"level":1,"delta":[{"insert":"Launch plan"}]}},
  {"type":"paragraph","data":{"delta":[{"insert":"Ship the beta to the first twenty teams."}]}},
  {"type":"heading","data":{"level":2,"delta":[{"insert":"Checklist"}]}},
  {"type":"todo_list","data":{"checked":false,"delta":[{"insert":"Write the release notes"}]}},
  {"type":"todo_list","data":{"checked":false,"delta":[{"insert":"Book the review"}]}},
  {"type":"bulleted_list","data":{"delta":[{"insert":"Support rota"}]}},
  {"type":"numbered_list","data":{"delta":[{"insert":"Freeze"}]}},
  {"type":"numbered_list","data":{"delta":[{"insert":"Tag"}]}},
  {"type":"numbered_list","data":{"delta":[{"insert":"Announce"}]}},
  {"type":"quote","data":{"delta":[{"insert":"Small and steady."}]}},
  {"type":"code","data":{"delta":[{"insert":"make release"}]}},
  {"type":"divider","data":{}},
  {"type":"paragraph","data":{"delta":[{"insert":"Ask "},{"insert":"￼","attributes":{"mention":{"id":"p1","name":"Maya Chen"}}},{"insert":" about "},{"insert":"￼","attributes":{"tag":{"name":"launch"}}}]}},
  {"type":"paragraph","data":{"delta":[{"insert":"Dates to confirm."}]}}
]}})";

// Sixteen blocks against the fourteen of the current document. By position, block 2 differs in
// text and formatting, block 4 only in its checked flag, block 10 in the length of the quote, and
// block 14 is an empty paragraph where the current one has text. Blocks 15 and 16 have no
// counterpart. The rest are equal, so changing or inserting a block in one document shifts which
// statuses the page covers.
const char* const kGalleryVersionThen = R"({"document":{"type":"page","children":[
  {"type":"heading","data":{"level":1,"delta":[{"insert":"Launch plan"}]}},
  {"type":"paragraph","data":{"delta":[{"insert":"Ship the beta to the first "},{"insert":"ten","attributes":{"bold":true}},{"insert":" teams, then "},{"insert":"everyone","attributes":{"italic":true,"underline":true}},{"insert":" a week later; "},{"insert":"no waiting list","attributes":{"strikethrough":true}},{"insert":"."}]}},
  {"type":"heading","data":{"level":2,"delta":[{"insert":"Checklist"}]}},
  {"type":"todo_list","data":{"checked":true,"delta":[{"insert":"Write the release notes"}]}},
  {"type":"todo_list","data":{"checked":false,"delta":[{"insert":"Book the review"}]}},
  {"type":"bulleted_list","data":{"delta":[{"insert":"Support rota"}]}},
  {"type":"numbered_list","data":{"delta":[{"insert":"Freeze"}]}},
  {"type":"numbered_list","data":{"delta":[{"insert":"Tag"}]}},
  {"type":"numbered_list","data":{"delta":[{"insert":"Announce"}]}},
  {"type":"quote","data":{"delta":[{"insert":"Small and steady, with a longer line that wraps onto a second one in a narrow column."}]}},
  {"type":"code","data":{"delta":[{"insert":"make release"}]}},
  {"type":"divider","data":{}},
  {"type":"paragraph","data":{"delta":[{"insert":"Ask "},{"insert":"￼","attributes":{"mention":{"id":"p1","name":"Maya Chen"}}},{"insert":" about "},{"insert":"￼","attributes":{"tag":{"name":"launch"}}}]}},
  {"type":"paragraph","data":{"delta":[]}},
  {"type":"heading","data":{"level":3,"delta":[{"insert":"Later"}]}},
  {"type":"paragraph","data":{"delta":[{"insert":"Invite "},{"insert":"￼","attributes":{"mention":{"id":"p2","name":"Ravi"}}},{"insert":" once "},{"insert":"￼","attributes":{"tag":{"name":"beta"}}},{"insert":" is out."}]}}
]}})";

// Three blocks now, one in the version: the positions it lacks are placeholders.
const char* const kGalleryVersionShortNow = R"({"document":{"children":[
  {"type":"paragraph","data":{"delta":[{"insert":"Kept as it was."}]}},
  {"type":"paragraph","data":{"delta":[{"insert":"Written later."}]}},
  {"type":"bulleted_list","data":{"delta":[{"insert":"Also later."}]}}
]}})";
// Its one paragraph must stay identical to the first block above, so that the page shows an
// unchanged row ahead of the placeholders.
const char* const kGalleryVersionShortThen = R"({"document":{"children":[
  {"type":"paragraph","data":{"delta":[{"insert":"Kept as it was."}]}}
]}})";

// A shopping table whose second row changed, between two runs of numbered steps.
#define GALLERY_VERSION_CELL(col, row, text)                                                                           \
    R"({"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[)" text                                   \
    R"(]}}],"data":{"colPosition":)" #col R"(,"rowPosition":)" #row "}}"
// Six cells, written row by row, for two columns and three rows; colsLen and rowsLen must match
// the cells listed. The argument is the delta content of the cell at column 1, row 1, and has to
// be a string literal, as it is joined to its neighbours. The last cell passes "", which gives an
// empty delta, so the table also has a blank cell.
#define GALLERY_VERSION_TABLE(second)                                                                                                                                    \
    R"({"type":"table","children":[)" GALLERY_VERSION_CELL(0, 0, R"({"insert":"Item"})") "," GALLERY_VERSION_CELL(1, 0, R"({"insert":"Qty"})") "," GALLERY_VERSION_CELL( \
        0, 1,                                                                                                                                                            \
        R"({"insert":"Tea"})") "," GALLERY_VERSION_CELL(1, 1,                                                                                                            \
                                                        second) "," GALLERY_VERSION_CELL(0, 2,                                                                           \
                                                                                         R"({"insert":"Milk","attributes":{"bold":true}})") "," GALLERY_VERSION_CELL(1,  \
                                                                                                                                                                     2,  \
                                                                                                                                                                     "") R"(],"data":{"colsLen":2,"rowsLen":3,"colDefaultWidth":160.0,"rowDefaultHeight":40.0,"colMinimumWidth":40.0}})"
// The text is pasted into the JSON without escaping, so it must not contain quotes or backslashes.
// GALLERY_VERSION_STEP("Open") becomes
// {"type":"numbered_list","data":{"delta":[{"insert":"Open"}]}}, with no trailing comma; the ","
// between steps is written where the macro is used.
#define GALLERY_VERSION_STEP(text) R"({"type":"numbered_list","data":{"delta":[{"insert":")" text R"("}]}})"

// Seven blocks: three steps, the table, a paragraph and two more steps. The table and the
// paragraph split the steps into separate runs, so the numbering of the second run can be seen
// apart from the first.
const char* const kGalleryVersionTableNow =
    R"({"document":{"children":[)" GALLERY_VERSION_STEP("Open") "," GALLERY_VERSION_STEP("Count") "," GALLERY_VERSION_STEP(
        "Close") "," GALLERY_VERSION_TABLE(R"({"insert":"3 boxes"})") ","
                                                                      R"({"type":"paragraph","data":{"delta":[{"insert":"Then:"}]}},)" GALLERY_VERSION_STEP(
                                                                          "Pay") "," GALLERY_VERSION_STEP("Leave") "]}"
                                                                                                                   "}";
// Same blocks as the current document, except that the quantity in the tea row is "2" instead of
// "3 boxes". That cell is the only difference between the two.
const char* const kGalleryVersionTableThen =
    R"({"document":{"children":[)" GALLERY_VERSION_STEP("Open") "," GALLERY_VERSION_STEP("Count") "," GALLERY_VERSION_STEP(
        "Close") "," GALLERY_VERSION_TABLE(R"({"insert":"2"})") ","
                                                                R"({"type":"paragraph","data":{"delta":[{"insert":"Then:"}]}},)" GALLERY_VERSION_STEP(
                                                                    "Pay") "," GALLERY_VERSION_STEP("Leave") "]}}";

// The pages call this before they create any view, so the views are built under the page's own
// light or dark theme.
void versionsTheme(gallery::Page& page) {
    AppTheme::forBrightness(page.dark ? Brightness::dark : Brightness::light).applyTo(page.canvas->window());
}

// The views as the preview sheet holds them: in a scroll view's column with 16 px around it, 24 px apart.
void showVersionDiffColumn(gallery::Page& page, const QList<VersionDiff>& diffs) {
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* area = new QScrollArea(page.canvas);
    area->setFrameShape(QFrame::NoFrame);
    // Makes the column follow the width of the viewport, so long blocks wrap. Without it the
    // column would keep the size of its own hint and could be wider than the page.
    area->setWidgetResizable(true);
    auto* column = new QWidget;
    auto* inner = new QVBoxLayout(column);
    inner->setContentsMargins(16, 16, 16, 16);
    inner->setSpacing(24);
    for (const VersionDiff& diff : diffs)
        inner->addWidget(new VersionDiffView(diff, column));
    // Takes the spare height below the last view; otherwise short diffs would be spread over the
    // page.
    inner->addStretch(1);
    // The column gets its layout before it is handed over, since a widget given to a scroll area
    // without one may not show. The scroll area owns the column from here on.
    area->setWidget(column);
    layout->addWidget(area);
}

#undef GALLERY_VERSION_CELL
#undef GALLERY_VERSION_TABLE
#undef GALLERY_VERSION_STEP

} // namespace

KORVELLA_GALLERY_PAGE(version_diff_view, QSize(520, 900), [](gallery::Page& page) {
    versionsTheme(page);
    // Both pairs go into one column, the full document first and the short one below it. fromUtf8
    // is needed because the literals contain U+FFFC, which Latin-1 cannot hold.
    showVersionDiffColumn(page,
                          {computeVersionDiff(QString::fromUtf8(kGalleryVersionNow), QStringLiteral("Launch plan"),
                                              QString::fromUtf8(kGalleryVersionThen), QStringLiteral("Launch plan")),
                           computeVersionDiff(QString::fromUtf8(kGalleryVersionShortNow), QStringLiteral("Plan"),
                                              QString::fromUtf8(kGalleryVersionShortThen), QStringLiteral("Plan"))});
});

KORVELLA_GALLERY_PAGE(version_diff_table, QSize(520, 520), [](gallery::Page& page) {
    versionsTheme(page);
    // Titles are equal on both sides, so the changed table cell is the only difference on this
    // page.
    showVersionDiffColumn(page,
                          {computeVersionDiff(QString::fromUtf8(kGalleryVersionTableNow), QStringLiteral("Shop"),
                                              QString::fromUtf8(kGalleryVersionTableThen), QStringLiteral("Shop"))});
});

KORVELLA_GALLERY_PAGE(version_diff_legacy, QSize(420, 220), [](gallery::Page& page) {
    versionsTheme(page);
    // The version's content is a bare array of inserts without the document wrapper, set against
    // three current paragraphs. In the raw literal \n stays two characters, and the JSON parser
    // turns it into the line break; a real line break inside the JSON string would be invalid.
    showVersionDiffColumn(
        page, {computeVersionDiff(QStringLiteral(R"({"document":{"children":[)"
                                                 R"({"type":"paragraph","data":{"delta":[{"insert":"a"}]}},)"
                                                 R"({"type":"paragraph","data":{"delta":[{"insert":"b"}]}},)"
                                                 R"({"type":"paragraph","data":{"delta":[{"insert":"c"}]}}]}})"),
                                  QStringLiteral("Plan"), QStringLiteral(R"([{"insert":"Old text\n"}])"),
                                  QStringLiteral("Plan"))});
});

KORVELLA_GALLERY_PAGE(version_diff_empty, QSize(420, 120), [](gallery::Page& page) {
    versionsTheme(page);
    // Neither side has a document and the titles match, so there is nothing to compare and the
    // view shows its empty form.
    showVersionDiffColumn(
        page, {computeVersionDiff(std::nullopt, QStringLiteral("Plan"), std::nullopt, QStringLiteral("Plan"))});
});
