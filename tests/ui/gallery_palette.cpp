// Gallery pages of the command palette's search mode: recent searches above the quick actions, grouped results with
// the chips and the notice of a degraded answer, and a failed search.
#include "app/app_theme.h"
#include "app/shell/command_palette.h"
#include "core/network/api_error.h"
#include "features/search/search_providers.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/search/search_field.h"
#include "support/shell_fakes.h"
#include "ui/gallery.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

using namespace korvella;

namespace {

// Containers of the palette pages, kept for the life of the gallery run.
test::ShellContainer& paletteGalleryContainer(std::vector<ProviderOverride> overrides) {
    // The pointers keep each container at its address while the vector grows, so references handed
    // out earlier stay valid.
    static std::vector<std::unique_ptr<test::ShellContainer>> kept;
    kept.push_back(std::make_unique<test::ShellContainer>(QStringLiteral("u1"), std::move(overrides)));
    return *kept.back();
}

// Optional parts stay unset unless asked for: a null subtitle leaves the field absent, not empty,
// and done adds a fixed completion time so that the picture does not depend on the day of the run.
SearchResult paletteGalleryResult(const char* id, const char* kind, const char* name, const char* subtitle = nullptr,
                                  bool archived = false, bool done = false) {
    SearchResult::Fields f;
    f.id = QString::fromLatin1(id);
    f.entityType = QString::fromLatin1(kind);
    f.name = QString::fromUtf8(name);
    if (subtitle)
        f.subtitle = QString::fromUtf8(subtitle);
    f.archived = archived;
    if (done)
        f.completedAt = DateTime::utc(2026, 3, 2, 9, 0);
    return SearchResult(std::move(f));
}

// Opens the palette the way the app does and then finds it as the content of the top overlay. The
// scope must be set before opening, since the palette is given only the canvas. An empty text
// leaves the field untouched, which keeps the palette on its recent searches. Returns null when
// the top overlay holds something else.
QuickFindModal* openPaletteOn(gallery::Page& page, ProviderContainer& container, const QString& text) {
    // The theme goes on the whole window, not only the canvas, so that it also covers overlays
    // placed outside the canvas.
    AppTheme::forBrightness(page.dark ? Brightness::dark : Brightness::light).applyTo(page.canvas->window());
    setProviderScope(page.canvas, container);
    openCommandPalette(page.canvas);
    page.advance(std::chrono::milliseconds(50));
    auto* modal = qobject_cast<QuickFindModal*>(OverlayHost::of(page.canvas)->topOverlay()->content());
    if (modal && !text.isEmpty())
        modal->setText(text);
    // Runs after the text is set, so the palette has time to react to the query as well as to
    // finish opening.
    page.advance(std::chrono::milliseconds(300));
    return modal;
}

} // namespace

KORVELLA_GALLERY_PAGE(palette_recent_searches, QSize(760, 600), [](gallery::Page& page) {
    auto& s = paletteGalleryContainer({});
    // The key ends in the user id given to the container, "u1"; with another id these searches
    // would not be found. They are stored before the palette opens so that its first view already
    // has them.
    s.store->setStringList(QStringLiteral("search_recent_queries_u1"),
                           {QStringLiteral("launch plan"), QStringLiteral("dentist"), QStringLiteral("Sam"),
                            QStringLiteral("quarterly review notes"), QStringLiteral("flat")});
    openPaletteOn(page, *s.container, QString());
});

KORVELLA_GALLERY_PAGE(palette_search_results, QSize(760, 640), [](gallery::Page& page) {
    SearchResponse::Fields answer;
    answer.query = QStringLiteral("plan");
    answer.degraded = true;
    // Each hit covers a different case: a short subtitle, one long enough to need cutting or
    // wrapping, a finished task without a subtitle, an archived project and an organization.
    answer.results = {
        paletteGalleryResult("t1", "task", "Plan the trip to Lyon", "Travel \u00b7 Personal"),
        paletteGalleryResult("n1", "note", "Launch plan",
                             "Goals for the spring launch, the open questions and who "
                             "owns what, written after the kick-off meeting"),
        paletteGalleryResult("t2", "task", "Share the plan with Sam", nullptr, false, true),
        paletteGalleryResult("p1", "project", "Planning 2026", nullptr, true),
        paletteGalleryResult("o1", "organization", "Plantwise Ltd", "Supplier"),
    };
    // The results provider is replaced by a fixed value, so this answer appears whatever text is
    // typed and no request is made.
    auto& s = paletteGalleryContainer(
        {searchResultsProvider.overrideWithValue(AsyncValue<SearchResponse>::data(SearchResponse(answer)))});
    s.container->read(includeArchivedProvider.notifier()).setState(true);
    QuickFindModal* modal = openPaletteOn(page, *s.container, QStringLiteral("plan"));
    // Set a second time after opening, so the page ends with archived results included even if
    // opening the palette changed the setting.
    s.container->read(includeArchivedProvider.notifier()).setState(true);
    page.advance(std::chrono::milliseconds(50));
    if (modal) {
        // The key press goes straight to the inner line edit, where a real one would arrive, so
        // the page needs no keyboard focus.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(modal->field()->input(), &down);
    }
});

KORVELLA_GALLERY_PAGE(palette_search_offline, QSize(760, 520), [](gallery::Page& page) {
    // The error travels as an exception pointer, which is made here without throwing anything.
    const auto offline = std::make_exception_ptr(
        ApiError(QStringLiteral("No connection"), std::nullopt, std::nullopt, std::nullopt, false, true));
    auto& s =
        paletteGalleryContainer({searchResultsProvider.overrideWithValue(AsyncValue<SearchResponse>::error(offline))});
    openPaletteOn(page, *s.container, QStringLiteral("dentist"));
});

// Task hits with their line of due label, priority and "Done" in place of a subtitle.
KORVELLA_GALLERY_PAGE(palette_search_task_lines, QSize(760, 560), [](gallery::Page& page) {
    // Every task gets the same subtitle, so a row that prints it instead of its line is easy to
    // spot. A null priority would leave the field unset, which differs from the "none" that t5
    // carries.
    auto task = [](const char* id, const char* name, std::optional<DateTime> due, bool timed, const char* priority,
                   bool done) {
        SearchResult::Fields f;
        f.id = QString::fromLatin1(id);
        f.entityType = QStringLiteral("task");
        f.name = QString::fromUtf8(name);
        f.subtitle = QStringLiteral("Shown only without a line");
        f.dueDate = due;
        f.hasDueTime = timed;
        if (priority)
            f.priority = QString::fromLatin1(priority);
        if (done)
            f.completedAt = DateTime::utc(2026, 3, 2, 9, 0);
        return SearchResult(std::move(f));
    };
    SearchResponse::Fields answer;
    answer.query = QStringLiteral("review");
    // The open tasks' due dates lie far back in 2020 and far ahead in 2099, so one stays overdue
    // and the other upcoming whenever the gallery runs. The third has only a priority, the fourth
    // is done and past its date, and the fifth has no date, no real priority and no completion.
    answer.results = {
        task("t1", "Review the budget", DateTime::utc(2020, 1, 6, 0, 0), false, "high", false),
        task("t2", "Review hiring plan", DateTime::utc(2099, 5, 4, 15, 0), true, "medium", false),
        task("t3", "Review pull requests", std::nullopt, false, "urgent", false),
        task("t4", "Review the lease", DateTime::utc(2026, 3, 1, 0, 0), false, "low", true),
        task("t5", "Review notes from the offsite", std::nullopt, false, "none", false),
    };
    auto& s = paletteGalleryContainer(
        {searchResultsProvider.overrideWithValue(AsyncValue<SearchResponse>::data(SearchResponse(answer)))});
    openPaletteOn(page, *s.container, QStringLiteral("review"));
});
