// Gallery pages of the scratch pad: the overlay loaded, empty, failed, with its messages and its conflict question,
// the "Save Note" dialog, and the pop-out window's page.
#include "app/app_theme.h"
#include "app/secondary_app_root.h"
#include "app/stock_widget_styler.h"
#include "app/theme_mode.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/notes/save_note_dialog.h"
#include "features/notes/scratch_pad_body.h"
#include "features/notes/scratch_pad_overlay.h"
#include "support/project_fixtures.h"
#include "support/scratch_pad_view_rig.h"
#include "ui/gallery.h"

#include <QVBoxLayout>

using namespace korvella;

namespace {

using GalleryPadFault = test::ScratchPadServer::Fault;

// Drives the scratch pad widgets against a test server held by a rig, with timers the page moves
// by hand. A page makes a rig, sets any server faults, opens the overlay, dialog or window page,
// and settles it. Later steps then act through the widget, as in saving a note, or behind its back
// on the server, as in the conflict. Each step needs its own settling, since loads, saves and
// dialogs finish only as events and provider updates are run.
const QStringList kGalleryPadLines{"Groceries", "Oat milk, eggs and a loaf of rye",
                                   "Call the plumber about the kitchen tap", "Ideas for the garden: raised beds"};

// Without lines the note gets no editor document at all, rather than an empty one. Rigs are held
// by pointer in a static list, so the reference stays valid after the page function ends and when
// later pages add theirs.
test::ScratchPadViewRig& galleryPadRig(const QStringList& lines) {
    static std::vector<std::unique_ptr<test::ScratchPadViewRig>> kept;
    const QList<AreaWithProjects> areas{
        test::makeAreaTree("a1", "Home",
                           {test::projectNodeJson("p1", "Vegetable garden", "a1"),
                            test::projectNodeJson("p2", "Kitchen renovation with a rather long name", "a1")}),
        test::makeAreaTree("a2", "Work")};
    const QList<Project> projects{test::makeProject("p3", "Reading list")};
    kept.push_back(std::make_unique<test::ScratchPadViewRig>(
        test::noteFixture(QStringLiteral("pad"), lines.join(QLatin1Char('\n')),
                          lines.isEmpty() ? std::optional<QString>() : test::editorDocumentText(lines)),
        areas, projects));
    return *kept.back();
}

void galleryPadSettle(gallery::Page& page, test::ScratchPadViewRig& rig) {
    static const AppTheme light = AppTheme::light();
    static const AppTheme dark = AppTheme::dark();
    StockWidgetStyler::instance().install(page.canvas->window(), page.dark ? dark : light);
    // Events and provider updates can set each other off, so they are run in turn; a flush's
    // results are handled in the next round.
    for (int i = 0; i < 12; ++i) {
        QCoreApplication::processEvents();
        rig.container.flush();
    }
    page.advance(std::chrono::milliseconds(600));
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// The scope is set on the window before the overlay is built, so that its widgets can find the
// container from the start.
ScratchPadOverlay* galleryPadOverlay(gallery::Page& page, test::ScratchPadViewRig& rig) {
    setProviderScope(page.canvas->window(), rig.container);
    auto* overlay = new ScratchPadOverlay(rig.container, page.canvas);
    overlay->setGeometry(page.canvas->rect());
    overlay->show();
    galleryPadSettle(page, rig);
    return overlay;
}

// "Save as Note" answered with the Inbox; `failCreate` makes the server refuse the note.
void galleryPadSaveAsNote(gallery::Page& page, test::ScratchPadViewRig& rig, ScratchPadBody* body, bool failCreate) {
    // Set before the save begins, since the server is asked while the page settles below.
    if (failCreate)
        rig.server->createFailures = {true};
    body->saveAsNote();
    galleryPadSettle(page, rig);
    // The dialog must be up by now, which is what the settling above is for. If none were found
    // the loop would do nothing and no note would be saved.
    for (auto* dialog : page.canvas->window()->findChildren<SaveNoteDialog*>())
        dialog->save();
    galleryPadSettle(page, rig);
}

} // namespace

KORVELLA_GALLERY_PAGE(scratch_pad_overlay, QSize(1100, 760),
                      [](gallery::Page& page) { galleryPadOverlay(page, galleryPadRig(kGalleryPadLines)); });

KORVELLA_GALLERY_PAGE(scratch_pad_overlay_empty, QSize(1100, 760),
                      [](gallery::Page& page) { galleryPadOverlay(page, galleryPadRig({})); });

KORVELLA_GALLERY_PAGE(scratch_pad_overlay_error, QSize(1100, 760), [](gallery::Page& page) {
    test::ScratchPadViewRig& rig = galleryPadRig({});
    // The window gaining the focus loads again, so every load fails.
    rig.server->pad.getFaults.assign(8, GalleryPadFault::network);
    // The faults are already queued when the overlay opens, so its first load meets one too.
    galleryPadOverlay(page, rig);
});

KORVELLA_GALLERY_PAGE(scratch_pad_overlay_saved, QSize(1100, 760), [](gallery::Page& page) {
    test::ScratchPadViewRig& rig = galleryPadRig(kGalleryPadLines);
    ScratchPadOverlay* overlay = galleryPadOverlay(page, rig);
    galleryPadSaveAsNote(page, rig, overlay->body(), false);
});

// Same steps as the saved page; only the server's answer differs, so the two show the success and
// the failure message.
KORVELLA_GALLERY_PAGE(scratch_pad_overlay_save_failed, QSize(1100, 760), [](gallery::Page& page) {
    test::ScratchPadViewRig& rig = galleryPadRig(kGalleryPadLines);
    ScratchPadOverlay* overlay = galleryPadOverlay(page, rig);
    galleryPadSaveAsNote(page, rig, overlay->body(), true);
});

KORVELLA_GALLERY_PAGE(scratch_pad_overlay_small_window, QSize(480, 420),
                      [](gallery::Page& page) { galleryPadOverlay(page, galleryPadRig(kGalleryPadLines)); });

KORVELLA_GALLERY_PAGE(scratch_pad_conflict, QSize(1100, 760), [](gallery::Page& page) {
    test::ScratchPadViewRig& rig = galleryPadRig({"Groceries"});
    ScratchPadOverlay* overlay = galleryPadOverlay(page, rig);
    // Lets a save still waiting from the opening go out first, so that it cannot mix with the
    // conflict made below.
    rig.timers.advance(ScratchPadBody::debounce);
    galleryPadSettle(page, rig);
    // The server's pad changes while the body still holds the text it loaded, which is the first
    // half of the conflict.
    rig.server->pad.saveElsewhere(test::editorDocumentText({"Written in the other window"}));
    EditorState& state = overlay->body()->controller()->editorState();
    Transaction typing;
    // Types at the start of the last block: with two blocks the path is {1}. The document must
    // have at least one block, or the index would be -1.
    typing.insertText({int(state.document().blocks().size()) - 1}, 0, QStringLiteral("Typed here"));
    state.apply(typing);
    // Going past the debounce sends the typed text, which now meets the other window's version and
    // raises the question.
    rig.timers.advance(ScratchPadBody::debounce);
    galleryPadSettle(page, rig);
});

KORVELLA_GALLERY_PAGE(scratch_pad_save_note_dialog, QSize(560, 520), [](gallery::Page& page) {
    test::ScratchPadViewRig& rig = galleryPadRig(kGalleryPadLines);
    setProviderScope(page.canvas->window(), rig.container);
    // The callback drops the result, as the page shows only the open dialog.
    showSaveNoteDialog(page.canvas, rig.container, QStringLiteral("Shopping, gym, pharmacy"),
                       QStringLiteral("Oat milk"), [](std::optional<SaveNoteResult>) {});
    galleryPadSettle(page, rig);
});

KORVELLA_GALLERY_PAGE(scratch_pad_save_note_places, QSize(560, 620), [](gallery::Page& page) {
    test::ScratchPadViewRig& rig = galleryPadRig(kGalleryPadLines);
    setProviderScope(page.canvas->window(), rig.container);
    showSaveNoteDialog(page.canvas, rig.container, QStringLiteral("Groceries"), QStringLiteral("Oat milk"),
                       [](std::optional<SaveNoteResult>) {});
    galleryPadSettle(page, rig);
    // The dialog is looked up after settling; a choice is made first and then the list of places
    // opened, so the list shows with that choice in it.
    for (auto* dialog : page.canvas->window()->findChildren<SaveNoteDialog*>()) {
        dialog->select(2);
        dialog->openLocations();
    }
    galleryPadSettle(page, rig);
});

KORVELLA_GALLERY_PAGE(scratch_pad_window_page, QSize(560, 720), [](gallery::Page& page) {
    // Set before the root is built, so the page does not start in the other theme and switch.
    test::ScratchPadViewRig& rig = galleryPadRig(kGalleryPadLines);
    // With its page the window follows the user's theme choice, here the page's.
    rig.container.read(themeModeProvider.notifier())
        .setState(page.dark ? ThemePreference::dark : ThemePreference::light);
    auto* root = new SecondaryAppRoot(page.canvas);
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root);
    AppTheme::forBrightness(page.dark ? Brightness::dark : Brightness::light).applyTo(page.canvas->window());
    root->showPage(rig.container, SecondaryWindowArgs{QStringLiteral("scratch_pad"), true, Json::object()},
                   WindowDefinition{QStringLiteral("1"), QString()});
    galleryPadSettle(page, rig);
});
