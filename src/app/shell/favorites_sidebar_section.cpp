/*
 * Shows the sidebar's favourites as a foldable block and keeps its rows in step with the resolved
 * list and the current location. A new list arrives through the watch started at the end of the
 * constructor, passes through showFavorites and makes rebuildRows replace the row widgets; a new
 * location changes just the specs of the rows already there. Presses travel the other way: a row's
 * callbacks lead to the navigator or to the favourites notifier, and the rows themselves change
 * when the watch reports the next list.
 */
#include "app/shell/favorites_sidebar_section.h"

#include "core/async/detached.h"
#include "core/state/watch.h"
#include "features/favorites/favorite_providers.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/sidebar/sidebar_favorite_row.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/text_painting.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace korvella {
namespace {

constexpr char32_t kFavoritesHeaderStar = 0xE5F9;
constexpr char32_t kFavoritesChevronOpen = 0xE353;
constexpr char32_t kFavoritesChevronClosed = 0xE355;
const QColor kFavoritesHeaderAmber{0xD9, 0x9C, 0x3B};

// The block's title row: the amber star, "Favorites" and the chevron; a press folds or unfolds the rows.
class FavoritesSidebarHeader : public PressableControl {
public:
    FavoritesSidebarHeader(std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent) {
        setObjectName(QStringLiteral("favoritesSectionHeader"));
        setAccessibleName(QStringLiteral("Favorites"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(32);
    }
    // Called by the section, which owns the real state; a press on the header only runs its
    // callback and leaves this copy alone until the section answers.
    void setExpanded(bool expanded) {
        m_expanded = expanded;
        update();
    }
    QSize sizeHint() const override { return {240, 32}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        // In a row 240 wide the box spans 12 to 228, the star 12 to 26 and the chevron 212 to 228.
        // The text starts at 34 and gets 212 - 12 - 26 = 174 pixels, so it ends at 208, four short
        // of the chevron.
        const QRectF box = QRectF(rect()).adjusted(12, 0, -12, 0);
        IconPainter::paint(p, QRectF(box.left(), box.center().y() - 7, 14, 14), kFavoritesHeaderStar, 14,
                           kFavoritesHeaderAmber);
        const QRectF chevron(box.right() - 16, box.center().y() - 8, 16, 16);
        IconPainter::paint(p, chevron, m_expanded ? kFavoritesChevronOpen : kFavoritesChevronClosed, 16,
                           colors.textSecondary);
        paintOneLine(p, QRectF(box.left() + 22, box.top(), chevron.left() - box.left() - 26, box.height()),
                     TextStyle::make(12, 600, 0.5, 1.33), QStringLiteral("Favorites"), colors.textSecondary);
        if (keyboardFocus())
            paintFocusRing(p, QRectF(rect()).adjusted(4, 2, -4, -2), 8);
    }

private:
    bool m_expanded = true;
};

// The id and type are taken by value because a coroutine keeps its parameters in its own frame,
// where they survive each suspension. The container is held by pointer and has to outlive the
// task.
QCoro::Task<> removeSidebarFavorite(ProviderContainer* container, QString entityId, FavoriteType type) {
    auto removing = container->read(favoritesProvider.notifier()).removeFavorite(std::move(entityId), type);
    co_await removing;
}

} // namespace

// A filter must match its results page exactly, and its route is not looked at. Other kinds also
// match pages below their route; the added slash keeps "/projects/1" from matching "/projects/12"
// while "/projects/1/edit" still counts.
bool isFavoriteSelected(const ResolvedFavorite& favorite, const QString& location) {
    if (favorite.favorite.type() == FavoriteType::filter)
        return location == QStringLiteral("/filters/") + favorite.favorite.entityId();
    // An empty route plus the slash would be "/", a prefix of each absolute location, so the row
    // would look selected everywhere.
    if (favorite.route.isEmpty())
        return false;
    return location == favorite.route || location.startsWith(favorite.route + QLatin1Char('/'));
}

FavoritesSidebarSection::FavoritesSidebarSection(ProviderContainer& container, RouteNavigator* navigator,
                                                 QWidget* parent)
    : SidebarFavoritesSection(parent)
    , m_container(container)
    , m_navigator(navigator) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(2);
    // The lambda reads m_expanded at the time of the press, so each press flips the current state
    // even if setExpanded was called from elsewhere in between.
    auto* header = new FavoritesSidebarHeader([this] { setExpanded(!m_expanded); }, this);
    m_header = header;
    column->addWidget(m_header);
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("favoritesSectionRows"));
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(2);
    column->addWidget(m_body);
    setVisible(false);
    // Started last, because the callback builds rows into m_body and m_bodyLayout and decides
    // visibility; if it runs at once, the setVisible(false) above cannot undo its result.
    m_watch = watch(m_container, resolvedFavoritesProvider, this,
                    [this](const QList<ResolvedFavorite>& favorites) { showFavorites(favorites); });
}

void FavoritesSidebarSection::setLocation(const QString& location) {
    SidebarFavoritesSection::setLocation(location);
    // Only the selected flag changes, so the widgets stay and keep their focus and hover state.
    for (SidebarFavoriteRow* row : m_rows) {
        SidebarFavoriteRow::Spec spec = row->spec();
        spec.selected = isFavoriteSelected(spec.favorite, location);
        row->setSpec(std::move(spec));
    }
}

bool FavoritesSidebarSection::event(QEvent* event) {
    const bool handled = SidebarFavoritesSection::event(event);
    // Moving into the sidebar's list hides a widget; the block shows again whenever it has rows.
    if (event->type() == QEvent::ParentChange)
        setVisible(!m_favorites.isEmpty());
    return handled;
}

void FavoritesSidebarSection::setExpanded(bool expanded) {
    m_expanded = expanded;
    // The cast holds because the constructor stores nothing but a FavoritesSidebarHeader in
    // m_header.
    static_cast<FavoritesSidebarHeader*>(m_header)->setExpanded(expanded);
    // Folding hides the container and keeps the rows, so they go on receiving location changes and
    // are up to date when unfolded.
    m_body->setVisible(expanded);
}

void FavoritesSidebarSection::showFavorites(const QList<ResolvedFavorite>& favorites) {
    // An equal list keeps the present widgets. When there are no rows the method runs on even for
    // an equal list, which for an empty one just confirms that the block is hidden.
    if (favorites == m_favorites && !m_rows.isEmpty())
        return;
    m_favorites = favorites;
    rebuildRows();
    setVisible(!m_favorites.isEmpty());
}

void FavoritesSidebarSection::rebuildRows() {
    // A row's own press may have asked for this change, so old rows go after it returns.
    for (SidebarFavoriteRow* row : m_rows) {
        // deleteLater acts only once control is back in the event loop; hiding the row now makes
        // the layout skip it, so old and new rows do not show together.
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    for (const ResolvedFavorite& favorite : m_favorites) {
        SidebarFavoriteRow::Spec spec{favorite, isFavoriteSelected(favorite, location())};
        // Both callbacks hold their own copy of the favourite, as the loop's reference points into
        // m_favorites, which the next list replaces while an old row may still be running its
        // callback.
        auto* row = new SidebarFavoriteRow(
            std::move(spec), [this, favorite] { open(favorite); }, [this, favorite] { remove(favorite); }, m_body);
        row->setObjectName(QStringLiteral("favoriteRow:") + favoriteTypeWord(favorite.favorite.type()) +
                           QLatin1Char(':') + favorite.favorite.entityId());
        m_bodyLayout->addWidget(row);
        m_rows.append(row);
    }
}

void FavoritesSidebarSection::open(const ResolvedFavorite& favorite) {
    if (!m_navigator)
        return;
    // A saved filter opens its results page; every other kind its own route.
    const QString target = favorite.favorite.type() == FavoriteType::filter
                               ? QStringLiteral("/filters/") + favorite.favorite.entityId()
                               : favorite.route;
    if (!target.isEmpty())
        m_navigator->go(target);
}

void FavoritesSidebarSection::remove(const ResolvedFavorite& favorite) {
    // The action captures copies of the id and type, so it does not depend on the row or on the
    // favourite passed in, both of which may be gone before the task ends.
    std::function<QCoro::Task<>()> action = [container = &m_container, id = favorite.favorite.entityId(),
                                             type = favorite.favorite.type()] {
        return removeSidebarFavorite(container, id, type);
    };
    detach(runWithErrorToast(this, std::move(action)), QStringLiteral("[SidebarFavoritesSection]"));
}

SidebarFavoritesSection* makeFavoritesSidebarSection(ProviderContainer& container, RouteNavigator* navigator) {
    // Created without a parent, so the caller has to place it in a widget tree or delete it;
    // event() restores its visibility after such a move.
    return new FavoritesSidebarSection(container, navigator);
}

} // namespace korvella
