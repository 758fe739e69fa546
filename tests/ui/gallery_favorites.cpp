// Gallery pages of the favourites: the Favorites page with rows of every kind (one hovered), its empty state, the
// sidebar's Favorites block with the open row marked, and the star in both states.
#include "app/shell/favorites_sidebar_section.h"
#include "features/favorites/favorite_providers.h"
#include "features/favorites/favorite_toggle_button.h"
#include "features/favorites/favorites_screen.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/sidebar/sidebar_favorite_row.h"
#include "ui/gallery.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEnterEvent>

using namespace korvella;

namespace {

// Gives the container a favourites list with no waiting: the coroutine has nothing to suspend on
// and finishes in its first run.
class GalleryFavorites final : public FavoritesNotifier {
public:
    explicit GalleryFavorites(QList<Favorite> favorites)
        : m_favorites(std::move(favorites)) {}
    // Returning the member copies it, so a rebuild of the provider yields the same favourites
    // again.
    QCoro::Task<QList<Favorite>> build(Ref&) override { co_return m_favorites; }

private:
    QList<Favorite> m_favorites;
};

// Builds a favourite and the resolved row around it together. One id serves as both the
// favourite's id and its entity id, so the star page can name the note "n1" without a second id to
// keep in step.
ResolvedFavorite galleryFavorite(FavoriteType type, const char* id, const char* title, const char* route,
                                 std::optional<QString> color = std::nullopt, bool completed = false) {
    Favorite::Fields f;
    f.id = QString::fromLatin1(id);
    f.entityId = QString::fromLatin1(id);
    f.type = type;
    f.createdAt = DateTime::utc(2026, 1, 1);
    ResolvedFavorite row;
    row.favorite = Favorite(std::move(f));
    // Titles are read as UTF-8 and may hold accents, while ids and routes go through Latin-1 and
    // have to stay plain ASCII.
    row.title = QString::fromUtf8(title);
    row.route = QString::fromLatin1(route);
    row.color = std::move(color);
    row.isCompleted = completed;
    return row;
}

// The order matters to the pages below: index 1 (Household) is hovered on the favourites page,
// index 2 (Ada Lovelace) in the sidebar, and the route "/areas/a1" is the one the sidebar marks as
// open. The filter row has an empty route, and "t2" is the completed one.
QList<ResolvedFavorite> galleryFavoriteRows() {
    return {galleryFavorite(FavoriteType::project, "p1", "Website relaunch", "/projects/p1", QStringLiteral("#3E5766")),
            galleryFavorite(FavoriteType::area, "a1", "Household", "/areas/a1", QStringLiteral("#D99C3B")),
            galleryFavorite(FavoriteType::person, "u1", "Ada Lovelace", "/people/u1"),
            galleryFavorite(FavoriteType::organization, "o1", "Analytical Engines Ltd", "/organizations/o1"),
            galleryFavorite(FavoriteType::filter, "f1", "Due this week", "", QStringLiteral("#E2725B")),
            galleryFavorite(FavoriteType::task, "t1", "Renew the passport before the summer trip", "/tasks/t1"),
            galleryFavorite(FavoriteType::task, "t2", "Book the venue", "/tasks/t2", std::nullopt, true),
            galleryFavorite(FavoriteType::note, "n1", "Untitled", "/notes/n1")};
}

// Overrides both providers from the same rows, so the plain favourites and the resolved ones
// cannot disagree. The scope is set on the canvas before a page adds its widgets.
ProviderContainer* galleryFavoritesContainer(gallery::Page& page, QList<ResolvedFavorite> rows) {
    QList<Favorite> favorites;
    for (const ResolvedFavorite& row : rows)
        favorites << row.favorite;
    std::vector<ProviderOverride> overrides;
    // The factory keeps its own copy of the list, since it may run after this function has
    // returned.
    overrides.push_back(
        favoritesProvider.overrideWith([favorites] { return std::make_shared<GalleryFavorites>(favorites); }));
    // The rows are moved only here, after the loop above has read them.
    overrides.push_back(resolvedFavoritesProvider.overrideWithValue(std::move(rows)));
    // The canvas is the parent, so it deletes the container and callers must not.
    auto* container = new ProviderContainer(std::move(overrides), page.canvas);
    setProviderScope(page.canvas, *container);
    return container;
}

// Alternates between Qt's event queue and the container, because work done in one can queue more
// in the other. Six rounds is a fixed limit, not a check that nothing is left.
void galleryFavoritesSettle(ProviderContainer* container) {
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents();
        container->flush();
    }
}

// A synthetic enter event gives the hover look without moving the real pointer. It is delivered
// before sendEvent returns, so an event on the stack is enough.
void galleryFavoritesHover(QWidget* w) {
    QEnterEvent enter(QPointF(60, 20), QPointF(60, 20), QPointF(60, 20));
    QApplication::sendEvent(w, &enter);
}

// Serves both the filled and the empty page. The rows have to settle before one can be hovered,
// and the second advance gives the hover time to play.
void favoritesPage(gallery::Page& page, QList<ResolvedFavorite> rows) {
    ProviderContainer* container = galleryFavoritesContainer(page, std::move(rows));
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    auto* screen = new FavoritesScreen(*container, nullptr);
    column->addWidget(screen);
    galleryFavoritesSettle(container);
    page.advance(std::chrono::milliseconds(600));
    // The check covers the empty page, but index 1 is read, so a list passed here needs either no
    // rows or at least two.
    if (!screen->rows().isEmpty())
        galleryFavoritesHover(screen->rows()[1]->content());
    page.advance(std::chrono::milliseconds(200));
}

} // namespace

KORVELLA_GALLERY_PAGE(favorites_page, QSize(720, 720),
                      [](gallery::Page& page) { favoritesPage(page, galleryFavoriteRows()); });

KORVELLA_GALLERY_PAGE(favorites_page_empty, QSize(720, 520), [](gallery::Page& page) { favoritesPage(page, {}); });

KORVELLA_GALLERY_PAGE(favorites_sidebar, QSize(280, 420), [](gallery::Page& page) {
    ProviderContainer* container = galleryFavoritesContainer(page, galleryFavoriteRows());
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    auto* section = new FavoritesSidebarSection(*container, nullptr);
    column->addWidget(section);
    column->addStretch(1);
    galleryFavoritesSettle(container);
    // Matches the route of the "Household" row, which becomes the marked one; the hover goes to
    // the next row, so both states show at once.
    section->setLocation(QStringLiteral("/areas/a1"));
    if (section->rows().size() > 2)
        galleryFavoritesHover(section->rows()[2]);
    page.advance(std::chrono::milliseconds(400));
});

KORVELLA_GALLERY_PAGE(favorites_star, QSize(200, 80), [](gallery::Page& page) {
    // Only "n1" is in the list, so the first button below finds its note among the favourites and
    // the one for "other" does not.
    QList<ResolvedFavorite> rows{galleryFavorite(FavoriteType::note, "n1", "Pinned", "/notes/n1")};
    ProviderContainer* container = galleryFavoritesContainer(page, rows);
    auto* row = new QHBoxLayout(page.canvas);
    row->addWidget(new FavoriteToggleButton(*container, QStringLiteral("n1"), FavoriteType::note));
    row->addWidget(new FavoriteToggleButton(*container, QStringLiteral("other"), FavoriteType::note));
    row->addStretch(1);
    galleryFavoritesSettle(container);
    page.advance(std::chrono::milliseconds(400));
});
