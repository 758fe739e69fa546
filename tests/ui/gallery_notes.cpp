// Gallery pages of the note rows, the notes screen and the add-note dialog, over fixed lists (no server).
#include "core/state/provider_container.h"
#include "core/time/clock.h"
#include "features/notes/add_note_dialog.h"
#include "features/notes/draggable_note_row.h"
#include "features/notes/note_drop_zone.h"
#include "features/notes/note_list_item.h"
#include "features/notes/note_mutations.h"
#include "features/notes/notes_notifier.h"
#include "features/notes/notes_screen.h"
#include "features/projects/project_providers.h"
#include "features/tags/entity_tags_cache.h"
#include "features/tags/tag_providers.h"
#include "shared/components/hooks/filter_editor_hooks.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/scope/provider_scope.h"
#include "support/pending_result.h"
#include "support/project_fixtures.h"
#include "support/project_overrides.h"
#include "support/tag_fixtures.h"
#include "ui/gallery.h"

#include <QApplication>
#include <QEnterEvent>
#include <QVBoxLayout>

using namespace korvella;

namespace {

const ManualClock& notesGalleryClock() {
    static const ManualClock clock(DateTime::utc(2026, 3, 9, 10));
    return clock;
}

// The notes a gallery page shows, loaded without a server.
class GalleryNotes : public NotesNotifier {
public:
    explicit GalleryNotes(QList<Note> notes)
        : m_notes(std::move(notes)) {}
    QCoro::Task<QList<Note>> build(Ref&) override {
        QList<Note> notes = m_notes;
        co_return notes;
    }

private:
    QList<Note> m_notes;
};

// Notes that never finish loading.
class GalleryNotesLoading : public NotesNotifier {
public:
    // Suspends for good on pending(), so the provider stays in its loading state and the co_return
    // below is not reached.
    QCoro::Task<QList<Note>> build(Ref&) override {
        co_await pending().wait();
        co_return QList<Note>{};
    }

private:
    // Static, so the awaited object is still there while suspended builds exist; no code here
    // completes it.
    static test::PendingResult<void>& pending() {
        static test::PendingResult<void> never;
        return never;
    }
};

// Project, area and pin are added by callers through copyWith, and null content leaves the field
// unset. With daysAgo 40 the update falls on 28 January 2026, 10:00 UTC.
Note galleryNote(const char* id, const char* title, const char* content = nullptr, int daysAgo = 0) {
    Note::Fields f;
    f.id = QString::fromLatin1(id);
    f.title = QString::fromUtf8(title);
    if (content)
        f.content = QString::fromUtf8(content);
    f.createdAt = DateTime::utc(2026, 1, 1);
    f.updatedAt = notesGalleryClock().nowUtc().addSeconds(-std::int64_t(daysAgo) * 86400);
    return Note(std::move(f));
}

// One area, Home, with the projects Work (p1) and Garden (p2); the notes in this file refer to
// these ids. The colours are set before the array is made, because Json::array copies the projects
// as they are at that moment.
QList<AreaWithProjects> galleryNoteAreas() {
    Json home = test::areaTreeJson("a1", "Home");
    home["color"] = "#6B9DAE";
    Json work = test::projectNodeJson("p1", "Work", "a1");
    work["color"] = "#C79472";
    Json garden = test::projectNodeJson("p2", "Garden", "a1");
    garden["color"] = "#8CA381";
    home["projects"] = Json::array({work, garden});
    return {AreaWithProjects::fromJson(home)};
}

// Sets the scope on the canvas as well as building the container, so call it before creating
// widgets there. The container is on the heap because pages go on using the returned reference.
ProviderContainer& notesGalleryContainer(gallery::Page& page, QList<Note> notes,
                                         std::vector<ProviderOverride> more = {}) {
    // The note_rows page puts these ids in the tag cache by hand, so a changed tag id has to be
    // changed there too.
    auto tags = std::make_shared<test::FakeTagRepository>(
        QList<Tag>{test::makeTag("t1", "recipes", "#D99C3B"), test::makeTag("t2", "family", "#6B7DA3"),
                   test::makeTag("t3", "weekly"), test::makeTag("t4", "ideas"), test::makeTag("t5", "later")});
    // The page's own overrides come last and win.
    std::vector<ProviderOverride> all;
    all.push_back(noteClockProvider.overrideWithValue(&notesGalleryClock()));
    // Captured by value, as the factory can run after this function has returned.
    all.push_back(notesProvider.overrideWith([notes] { return std::make_shared<GalleryNotes>(notes); }));
    all.push_back(test::areasWithProjectsOverride(galleryNoteAreas()));
    all.push_back(tagRepositoryProvider.overrideWithValue(std::static_pointer_cast<TagRepository>(tags)));
    for (ProviderOverride& o : more)
        all.push_back(std::move(o));
    auto* container = new ProviderContainer(std::move(all), page.canvas);
    setProviderScope(page.canvas, *container);
    return *container;
}

// Lets loads and updates run without moving the page's time; pages call page.advance themselves.
// Events and flushes alternate because one can give the other more to do.
void settleNotesGallery(ProviderContainer& container) {
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents();
        container.flush();
    }
}

} // namespace

KORVELLA_GALLERY_PAGE(note_rows, QSize(600, 760), [](gallery::Page& page) {
    // Position matters: 0 to 4 are added as plain rows, 5 as a search hit, 6 as a selected row and
    // 7 as the draggable one.
    const QList<Note> notes{
        galleryNote("a", "Weekly groceries", "Milk, eggs, **sourdough** and the good coffee beans from the market"),
        galleryNote("b", "Trip ideas", "Lisbon in May? Look up trains from Porto and the tram line to Belém", 1)
            .copyWith({.projectId = QStringLiteral("p1"), .isPinned = true}),
        galleryNote("c", "", "A note without a title takes its first line\nand the rest stays inside", 3),
        galleryNote("d", "Garden plan for the spring with a title long enough to be cut at the end of its line",
                    "Tomatoes along the south fence", 12)
            .copyWith({.projectId = QStringLiteral("p2")}),
        galleryNote("e", "Family recipes", nullptr, 40).copyWith({.areaId = QStringLiteral("a1")}),
        galleryNote("f", "Plan the planning meeting"),
        galleryNote("g", "Selected in multi-select", "Picked for a bulk action"),
        galleryNote("h", "Waiting for its handle", "Sorted by hand"),
    };
    ProviderContainer& container = notesGalleryContainer(page, notes);
    // Filled before the rows are bound, so five tags are ready when the row of e is built.
    container.read(entityTagsCacheProvider.notifier())
        .setEntry(QStringLiteral("note:e"), {"t1", "t2", "t3", "t4", "t5"});
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    // The options are taken by value so that the entrance animation can be switched off for each
    // row added here, whatever the caller passed.
    const auto add = [&](const Note& note, NoteListItemOptions options = {}) {
        auto* row = new NoteListItem(container);
        options.animateEntrance = false;
        row->bind(note, std::move(options));
        // 600 is the page width and the column has no side margins. Change them together, or the
        // fixed height belongs to a different text width.
        row->setFixedHeight(row->heightForWidth(600));
        column->addWidget(row);
        return row;
    };
    for (int i = 0; i < 5; ++i)
        add(notes[i]);
    // If case is ignored, the query occurs twice in this title, in "Plan" and in "planning".
    add(notes[5], {.searchQuery = QStringLiteral("plan")});
    add(notes[6], {.onTap = [] {}, .selectionMode = true, .selected = true});
    auto* draggable = new DraggableNoteRow(container);
    draggable->bind(notes[7], {.animateEntrance = false});
    draggable->setFixedHeight(draggable->heightForWidth(600));
    column->addWidget(draggable);
    column->addStretch();
    settleNotesGallery(container);
    page.advance(std::chrono::milliseconds(50));
    // The hover is sent by hand, at (30, 20), after the rows have settled into their places.
    // sendEvent delivers at once, which is why the event can live on the stack.
    QEnterEvent enter(QPointF(30, 20), QPointF(30, 20), QPointF(30, 20));
    QApplication::sendEvent(draggable->row(), &enter);
});

namespace {

// The notes screen of a page over `notes`, on a window as wide as the page.
NotesScreen* galleryNotesScreen(gallery::Page& page, ProviderContainer& container) {
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    auto* screen = new NotesScreen(container, nullptr);
    column->addWidget(screen);
    settleNotesGallery(container);
    return screen;
}

// Two pinned notes and four others, aged 2, 5, 9 and 20 days. The note ids p1 and p2 are separate
// from the project ids of the same spelling. Of the six titles, "Garden plan" alone contains
// "plan", the text that the custom page filters for.
QList<Note> galleryScreenNotes() {
    return {
        galleryNote("p1", "Trip ideas", "Lisbon in May? Look up trains from Porto", 1)
            .copyWith({.projectId = QStringLiteral("p1"), .isPinned = true}),
        galleryNote("p2", "Weekly groceries", "Milk, eggs, sourdough and the good coffee").copyWith({.isPinned = true}),
        galleryNote("n1", "Garden plan", "Tomatoes along the south fence", 2)
            .copyWith({.projectId = QStringLiteral("p2")}),
        galleryNote("n2", "Family recipes", "Grandma's lemon cake", 5).copyWith({.areaId = QStringLiteral("a1")}),
        galleryNote("n3", "Reading list", "The ones from the library first", 9),
        galleryNote("n4", "Meeting notes", "Budget, hiring, the new office", 20)
            .copyWith({.projectId = QStringLiteral("p1")}),
    };
}

// Ends at once with no filter; the custom page needs a callable in the hook, not a result from it.
QCoro::Task<std::optional<PinnedFilter>> galleryNoEditor(ProviderContainer&, QWidget*, std::optional<PinnedFilter>) {
    co_return std::nullopt;
}

} // namespace

KORVELLA_GALLERY_PAGE(notes_screen_loading, QSize(720, 560), [](gallery::Page& page) {
    // The loading notifier comes after the shared override for notesProvider and wins, so the
    // empty list passed here is not what the screen sees.
    ProviderContainer& container = notesGalleryContainer(
        page, {}, {notesProvider.overrideWith([] { return std::make_shared<GalleryNotesLoading>(); })});
    galleryNotesScreen(page, container);
    page.advance(std::chrono::milliseconds(400));
});

KORVELLA_GALLERY_PAGE(notes_screen_empty, QSize(720, 560), [](gallery::Page& page) {
    ProviderContainer& container = notesGalleryContainer(page, {});
    galleryNotesScreen(page, container);
    page.advance(std::chrono::milliseconds(1000));
});

KORVELLA_GALLERY_PAGE(notes_screen, QSize(720, 900), [](gallery::Page& page) {
    ProviderContainer& container = notesGalleryContainer(page, galleryScreenNotes());
    galleryNotesScreen(page, container);
    page.advance(std::chrono::milliseconds(1000));
});

// The custom tab with its close mark, Filters and Save as filter, while a saved-filter editor exists.
KORVELLA_GALLERY_PAGE(notes_screen_custom, QSize(720, 640), [](gallery::Page& page) {
    ProviderContainer& container = notesGalleryContainer(page, galleryScreenNotes());
    FilterEditorHooks hooks;
    hooks.showEditor = galleryNoEditor;
    // Fixed wording that ignores the criteria, so it has to be kept in step with titleContains
    // below.
    hooks.describeCriteria = [](const FilterCriteria&) { return QStringLiteral("Notes with \u201cplan\u201d"); };
    *container.read(filterEditorHooksProvider) = std::move(hooks);
    FilterCriteria::Fields criteria;
    criteria.entityTypes = {QStringLiteral("note")};
    criteria.titleContains = QStringLiteral("plan");
    NoteFilter filter;
    filter.type = NoteFilterType::custom;
    filter.criteria = FilterCriteria(std::move(criteria));
    // Set before the screen exists, so it opens with the custom filter rather than switching to
    // it.
    container.read(noteFilterProvider.notifier()).setState(filter);
    galleryNotesScreen(page, container);
    page.advance(std::chrono::milliseconds(1000));
});

KORVELLA_GALLERY_PAGE(add_note_dialog, QSize(720, 520), [](gallery::Page& page) {
    ProviderContainer& container = notesGalleryContainer(page, {});
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    auto* button = new AddNoteButton(container, nullptr);
    column->addWidget(button);
    column->addStretch();
    settleNotesGallery(container);
    // Calls the button's handler directly instead of sending a click. The settle and the 300 ms
    // that follow are needed before the lookup below: only the title field is checked for null
    // there, so the overlay has to be open by then.
    button->onTap();
    settleNotesGallery(container);
    page.advance(std::chrono::milliseconds(300));
    if (auto* dialog = OverlayHost::of(page.canvas)->topOverlay()->content()->findChild<AddNoteTitleField*>())
        dialog->setPlainText(QStringLiteral("Ideas for the weekend away, with a title that wraps onto a second line"));
    // The new title is longer than one line, so the dialog needs another round to lay itself out.
    settleNotesGallery(container);
    page.advance(std::chrono::milliseconds(300));
});

// A row's "More options" sheet on a wide window: capped in width and centred over the list, not across the window.
KORVELLA_GALLERY_PAGE(note_row_sheet_wide_window, QSize(1280, 560), [](gallery::Page& page) {
    const QList<Note> notes{galleryNote("a", "Weekly groceries", "Milk, eggs, sourdough and the good coffee beans")};
    ProviderContainer& container = notesGalleryContainer(page, notes);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 8, 0, 8);
    auto* row = new NoteListItem(container);
    row->bind(notes[0], {.animateEntrance = false});
    row->setFixedHeight(row->heightForWidth(1280));
    column->addWidget(row);
    column->addStretch();
    settleNotesGallery(container);
    // Opened after the row has settled, so the list already has its final geometry when the sheet
    // is placed.
    row->showMenu();
    settleNotesGallery(container);
    page.advance(std::chrono::milliseconds(400));
});
