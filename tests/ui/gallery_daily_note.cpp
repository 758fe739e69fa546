// Gallery pages of the daily note's views and the note in the detail panel: the "Today's note" and "Daily Note"
// cards in their states, the daily note panel (preview, empty, editing), the note panel (read, edit) and the
// "Save location" row with its list open.
#include "features/editor/view/unified_editor.h"
#include "features/notes/daily_note_cards.h"
#include "features/notes/daily_note_panel.h"
#include "features/notes/daily_note_preferences.h"
#include "features/notes/daily_note_save_location.h"
#include "features/notes/note_detail_panel.h"
#include "features/notes/note_panel_session.h"
#include "features/settings/settings_blocks.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/theme/app_colors.h"
#include "support/daily_note_view_rig.h"
#include "support/project_fixtures.h"
#include "support/project_overrides.h"
#include "support/shell_fakes.h"
#include "ui/gallery.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>

using namespace korvella;

namespace {

// Rigs live for the gallery run: the views keep using them until the picture is taken.
test::DailyNoteViewRig& dailyGalleryRig(QList<Note> notes, std::vector<ProviderOverride> more = {}) {
    // Every call makes a new rig, so a fold or a held read set for one card doesn't show in
    // another. Pages hold several of these references at once while the vector grows; they stay
    // valid because the rigs sit behind pointers.
    static std::vector<std::unique_ptr<test::DailyNoteViewRig>> kept;
    kept.push_back(std::make_unique<test::DailyNoteViewRig>(std::move(notes), std::move(more)));
    return *kept.back();
}

// One recorder for all pages in this file, static because the views are given its bare address.
test::RecordingNavigator* dailyGalleryNavigator() {
    static test::RecordingNavigator navigator;
    return &navigator;
}

// The first paragraph is written twice, once as the note's plain text and once in the list of
// paragraphs. The two are passed separately, so a new wording has to go into both.
Note dailyGalleryNote() {
    return test::todaysDailyNote(QStringLiteral("Morning run along the river, 5 km."),
                                 {QStringLiteral("Morning run along the river, 5 km."),
                                  QStringLiteral("Call the plumber about the kitchen sink before noon."),
                                  QStringLiteral("Read two chapters of the new book in the evening."),
                                  QStringLiteral("Plan the weekend.")});
}

// Delivering one result can start further work, so a single pass may not be enough. The six passes
// are a fixed number, not a wait for quiet: a view with a longer chain of loads would need more.
void dailyGallerySettle(test::DailyNoteViewRig& rig) {
    for (int i = 0; i < 6; ++i)
        rig.state.settle();
}

// The colour is looked up on the parent, which therefore has to be inside the themed page already.
// Only the text colour of the copied palette is changed.
QLabel* dailyGalleryCaption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, AppColors::of(parent).textTertiary);
    label->setPalette(pal);
    return label;
}

// A column of one scope: the widgets `make` builds over `rig`.
QWidget* dailyGalleryScoped(test::DailyNoteViewRig& rig, QWidget* parent) {
    // Putting the scope on a holder rather than on the canvas lets one page show several rigs side
    // by side, each with its own container. A view belongs under the holder of the rig whose
    // container it is given.
    auto* holder = new QWidget(parent);
    setProviderScope(holder, rig.container());
    return holder;
}

} // namespace

KORVELLA_GALLERY_PAGE(daily_note_cards, QSize(760, 820), [](gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(8);

    // Four groups follow, each with its own rig and its own holder. The rig is loaded before its
    // cards are built, except in the last group, which has to stay loading.
    auto& withText = dailyGalleryRig({dailyGalleryNote()});
    withText.load();
    auto* a = dailyGalleryScoped(withText, page.canvas);
    auto* aColumn = new QVBoxLayout(a);
    aColumn->setContentsMargins(0, 0, 0, 0);
    aColumn->addWidget(dailyGalleryCaption(QStringLiteral("Today's note, wide"), a));
    aColumn->addWidget(new TodayNoteCard(withText.container(), dailyGalleryNavigator(), false, a));
    aColumn->addWidget(dailyGalleryCaption(QStringLiteral("Today's note, compact"), a));
    aColumn->addWidget(new TodayNoteCard(withText.container(), dailyGalleryNavigator(), true, a));
    aColumn->addWidget(dailyGalleryCaption(QStringLiteral("Daily Note, with text"), a));
    aColumn->addWidget(new DailyNoteCard(withText.container(), dailyGalleryNavigator(), a));
    column->addWidget(a);

    auto& folded = dailyGalleryRig({dailyGalleryNote()});
    folded.load();
    // The fold is kept in this rig's container, so the compact card of the first group, which has
    // another rig, stays open.
    folded.container().read(dailyNoteCollapsedProvider.notifier()).set(true);
    auto* b = dailyGalleryScoped(folded, page.canvas);
    auto* bColumn = new QVBoxLayout(b);
    bColumn->setContentsMargins(0, 0, 0, 0);
    bColumn->addWidget(dailyGalleryCaption(QStringLiteral("Today's note, compact and folded"), b));
    bColumn->addWidget(new TodayNoteCard(folded.container(), dailyGalleryNavigator(), true, b));
    column->addWidget(b);

    // Two spaces rather than no text at all: this covers a note whose text is present but blank.
    // The panel page below covers the missing text with nullopt.
    auto& blank = dailyGalleryRig({test::todaysDailyNote(QStringLiteral("  "))});
    blank.load();
    auto* c = dailyGalleryScoped(blank, page.canvas);
    auto* cColumn = new QVBoxLayout(c);
    cColumn->setContentsMargins(0, 0, 0, 0);
    cColumn->addWidget(dailyGalleryCaption(QStringLiteral("Without text"), c));
    cColumn->addWidget(new TodayNoteCard(blank.container(), dailyGalleryNavigator(), false, c));
    cColumn->addWidget(new DailyNoteCard(blank.container(), dailyGalleryNavigator(), c));
    column->addWidget(c);

    auto& loading = dailyGalleryRig({dailyGalleryNote()});
    // The hold has to be set before the listen on the next line, because listening is what starts
    // the read. The subscription is stored in the rig, which lives on, so it isn't dropped when
    // the builder returns.
    loading.holdDaily = true;
    loading.daily = loading.container().listen(dailyNoteProvider, [](const auto&) {});
    auto* d = dailyGalleryScoped(loading, page.canvas);
    auto* dColumn = new QVBoxLayout(d);
    dColumn->setContentsMargins(0, 0, 0, 0);
    dColumn->addWidget(dailyGalleryCaption(QStringLiteral("Daily Note, loading"), d));
    dColumn->addWidget(new DailyNoteCard(loading.container(), dailyGalleryNavigator(), d));
    column->addWidget(d);
    column->addStretch(1);
    // The loading rig is settled with the others: its read is held, so settling brings it no note
    // and its card stays in the loading state.
    for (auto* rig : {&withText, &folded, &blank, &loading})
        dailyGallerySettle(*rig);
    page.advance(std::chrono::milliseconds(400));
});

namespace {

// A panel at most 340 wide under a caption, as the detail panel shows it; made inside its column, so it takes the
// page's theme from the start.
template <class Make> QWidget* dailyGalleryPanelColumn(const QString& caption, QWidget* parent, Make make) {
    // The holder is attached to the page before make runs, and make gets the holder as its
    // argument, so the panel is built inside the themed tree.
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(dailyGalleryCaption(caption, holder));
    QWidget* panel = make(holder);
    // Only an upper limit. On the daily note panel page, 1120 less margins of 32 and gaps of 32
    // leaves 1056, about 352 for each of three columns before their inner margins, so the panels
    // come out close to the limit.
    panel->setMaximumWidth(340);
    // The stretch gives the panel all the height that the caption leaves.
    column->addWidget(panel, 1);
    return holder;
}

} // namespace

KORVELLA_GALLERY_PAGE(daily_note_panel, QSize(1120, 560), [](gallery::Page& page) {
    auto* row = new QHBoxLayout(page.canvas);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);

    auto& preview = dailyGalleryRig({dailyGalleryNote()});
    preview.load();
    auto* a = dailyGalleryScoped(preview, page.canvas);
    (new QVBoxLayout(a))->addWidget(dailyGalleryPanelColumn(QStringLiteral("Preview"), a, [&](QWidget* parent) {
        return new DailyNotePanel(preview.container(), dailyGalleryNavigator(), parent);
    }));
    row->addWidget(a);

    auto& empty = dailyGalleryRig({test::todaysDailyNote(std::nullopt)});
    empty.load();
    auto* b = dailyGalleryScoped(empty, page.canvas);
    (new QVBoxLayout(b))->addWidget(dailyGalleryPanelColumn(QStringLiteral("Empty"), b, [&](QWidget* parent) {
        return new DailyNotePanel(empty.container(), dailyGalleryNavigator(), parent);
    }));
    row->addWidget(b);

    auto& editing = dailyGalleryRig({dailyGalleryNote()});
    editing.load();
    auto* c = dailyGalleryScoped(editing, page.canvas);
    // Filled in by the lambda below, which assigns it while returning the panel. The column helper
    // calls that lambda before it returns, so the pointer is set by the time editing starts.
    DailyNotePanel* panel = nullptr;
    (new QVBoxLayout(c))->addWidget(dailyGalleryPanelColumn(QStringLiteral("Editing, saved"), c, [&](QWidget* parent) {
        return panel = new DailyNotePanel(editing.container(), dailyGalleryNavigator(), parent);
    }));
    row->addWidget(c);
    // The note has to reach the panel before editing starts, and the editor has to exist before
    // text can go into it, hence a settle on each side of startEditing().
    dailyGallerySettle(editing);
    panel->startEditing();
    dailyGallerySettle(editing);
    // The session may have no editor, so it is checked first. The insert goes to offset 0 of the
    // first block, which then reads "Sunny today. Morning run along the river, 5 km."
    if (UnifiedEditorController* editor = panel->session().editor())
        editor->editorState().apply(Transaction().insertText({0}, 0, QStringLiteral("Sunny today. ")));
    // The rig's timers are moved by hand, so work that waits for a pause after typing comes due
    // only here. This has to follow the edit and come before the last settle, which lets a started
    // save finish.
    editing.state.timers.advance(std::chrono::milliseconds(1500));
    for (auto* rig : {&preview, &empty, &editing})
        dailyGallerySettle(*rig);
    page.advance(std::chrono::milliseconds(400));
});

KORVELLA_GALLERY_PAGE(note_detail_panel, QSize(760, 680), [](gallery::Page& page) {
    auto* row = new QHBoxLayout(page.canvas);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    // Takes the fields of a ready-made note, changes some of them and builds a new note from them.
    // The long title shows how each panel copes with one that doesn't fit on a line.
    Note::Fields f = test::makeNote(QStringLiteral("n1"),
                                    QStringLiteral("Spring trip: the plan, the bookings and "
                                                   "everything still open before we leave"),
                                    2)
                         .fields();
    f.isPinned = true;
    // The document and the plain text are separate fields, and neither is computed from the other
    // here. The plain text holds just the opening words of the first paragraph.
    f.contentDelta =
        test::editorDocumentText({QStringLiteral("Book the flights first, then the hotel near the old "
                                                 "town."),
                                  QStringLiteral("Ask Sam about the dates."), QStringLiteral("Pack light.")});
    f.content = QStringLiteral("Book the flights first");
    // The fields are moved out here, so f must not be used below. The finished note is const and
    // goes to both rigs.
    const Note note(std::move(f));

    // Reading and editing get a rig each, so the edit session on the right can't change what the
    // left panel shows. Both panels look the note up by "n1", which has to match the id given to
    // makeNote above.
    auto& read = dailyGalleryRig({note});
    read.load();
    auto* a = dailyGalleryScoped(read, page.canvas);
    (new QVBoxLayout(a))->addWidget(dailyGalleryPanelColumn(QStringLiteral("Read"), a, [&](QWidget* parent) {
        return new NoteDetailPanel(read.container(), dailyGalleryNavigator(), QStringLiteral("n1"), parent);
    }));
    row->addWidget(a);

    auto& edit = dailyGalleryRig({note});
    edit.load();
    auto* b = dailyGalleryScoped(edit, page.canvas);
    NoteDetailPanel* panel = nullptr;
    (new QVBoxLayout(b))->addWidget(dailyGalleryPanelColumn(QStringLiteral("Edit"), b, [&](QWidget* parent) {
        return panel = new NoteDetailPanel(edit.container(), dailyGalleryNavigator(), QStringLiteral("n1"), parent);
    }));
    row->addWidget(b);
    // Only the edit rig needs settling before startEditing(), as its panel must have the note by
    // then. The read rig can wait for the loop below.
    dailyGallerySettle(edit);
    panel->startEditing();
    for (auto* rig : {&read, &edit})
        dailyGallerySettle(*rig);
    page.advance(std::chrono::milliseconds(400));
});

KORVELLA_GALLERY_PAGE(daily_note_save_location, QSize(640, 420), [](gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(24, 24, 24, 24);
    // Two areas, one with a single project and one with two, so the open list shows projects
    // grouped under more than one area.
    const QList<AreaWithProjects> areas = {
        test::makeAreaTree("a1", "Home", {test::projectNodeJson("p1", "Garden", "a1")}),
        test::makeAreaTree("a2", "Work",
                           {test::projectNodeJson("p2", "Launch", "a2"), test::projectNodeJson("p3", "Hiring", "a2")})};
    auto& rig = dailyGalleryRig({}, {test::areasWithProjectsOverride(areas)});
    // The stored choice names a kind and an id: "project:p2" is the project Launch in the area
    // Work. It has to be written before the load below reads it, and the id has to exist in the
    // tree above.
    rig.preferences["daily_note_destination"] = "project:p2";
    auto* scoped = dailyGalleryScoped(rig, page.canvas);
    auto* inner = new QVBoxLayout(scoped);
    inner->setContentsMargins(0, 0, 0, 0);
    // Kept in a variable, although the card shows it, because its list is opened at the end.
    auto* location = new DailyNoteSaveLocationSetting(rig.container());
    inner->addWidget(new SettingsCard(QStringLiteral("Daily note"), std::nullopt, {location}, scoped));
    column->addWidget(scoped);
    column->addStretch(1);
    // The row is already built when this load runs, so it gets the stored destination as a change,
    // which the settle after it delivers.
    runSync(rig.container().read(dailyNoteSaveDestinationProvider.notifier()).load());
    dailyGallerySettle(rig);
    page.advance(std::chrono::milliseconds(100));
    // Opened only after some time has passed, so the row has been laid out and the list has a real
    // place to open from. The check covers a row that has no dropdown yet.
    if (location->dropdown())
        location->dropdown()->open();
    page.advance(std::chrono::milliseconds(300));
});
