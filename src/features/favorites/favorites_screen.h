#pragma once

#include "core/state/async_value.h"
#include "core/state/subscription.h"
#include "data/models/resolved_favorite.h"
#include "shared/components/drag/drop_target.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QStackedLayout;
class QVBoxLayout;

namespace korvella {

class AnimationController;
class PageHeader;
class ProviderContainer;
class RouteNavigator;
class RowDragHandle;
class SwipeActionRow;

// The badge colour and glyph of a favourite's kind on the Favorites page.
struct FavoriteKindLook {
    QColor color;
    char32_t icon = 0;
    bool mirrored = false; // flipped in right-to-left text
};
FavoriteKindLook favoriteKindLook(FavoriteType type);
// "Project", "Area", … : the kind's word with a capital.
QString favoriteKindLabel(FavoriteType type);
// "Nothing pinned yet", "1 pinned", "<n> pinned".
QString favoritesPinnedSubtitle(qsizetype count);
// "<kind>:<entity id>", the row's key.
QString favoriteRowKey(const Favorite& favorite);
// The rows' favourites after the row at `from` moved to `to` (a list move: `to` counts the row itself, so it is
// one less once the row is taken out from above); none when nothing changes.
std::optional<QList<Favorite>> favoritesAfterMove(const QList<ResolvedFavorite>& rows, qsizetype from, qsizetype to);

// What a drag of a Favorites row carries.
struct FavoriteRowDrag {
    QString key;
};

// One row of the Favorites page: the kind badge, title and kind, and the drag handle at the end. A swipe from
// right to left unpins it; a tap opens it.
class FavoriteScreenRow : public QWidget, public DropTarget {
    Q_OBJECT
public:
    FavoriteScreenRow(ResolvedFavorite favorite, qsizetype index, std::function<void()> onOpen,
                      std::function<void()> onUnpin, std::function<void(QPoint)> onDrag,
                      std::function<void(qsizetype slot)> onDropAtSlot, QWidget* parent = nullptr);

    const ResolvedFavorite& favorite() const { return m_favorite; }
    qsizetype index() const { return m_index; }
    SwipeActionRow* swipe() const { return m_swipe; }
    RowDragHandle* dragHandle() const { return m_handle; }
    QWidget* content() const { return m_content; }
    // Where a drop at `localY` lands: before this row in its upper half, after it in the lower.
    qsizetype slotAt(int localY) const;

    bool acceptsDrag(const DragPayload& payload) const override;
    void dragMoved(const DragPayload& payload, QPoint localPos) override;
    void dragLeft() override;
    void dropped(const DragPayload& payload, QPoint localPos) override;

    static constexpr int kHeight = 60;
    QSize sizeHint() const override { return {400, kHeight}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ResolvedFavorite m_favorite;
    qsizetype m_index;
    std::function<void()> m_onOpen;
    std::function<void(qsizetype)> m_onDropAtSlot;
    QWidget* m_content;
    RowDragHandle* m_handle;
    SwipeActionRow* m_swipe;
    std::optional<bool> m_dropLine; // true: below the row
    QPoint m_press;
    bool m_pressed = false;
};

// The page of "/favorites": the resolved favourites in their order, tapped to open, swiped to unpin and dragged
// by their handles to reorder. Favourites that do not resolve are not shown and keep their place after the rest.
class FavoritesScreen : public QWidget {
    Q_OBJECT
public:
    FavoritesScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);

    PageHeader* header() const { return m_header; }
    QList<FavoriteScreenRow*> rows() const { return m_rows; }
    // "loading", "error", "empty" or "list": the body shown.
    QString bodyState() const;

    // Moves the row at `from` to `to` as the list's move does, then sends the new order.
    void moveRow(qsizetype from, qsizetype to);

private:
    void showState();
    void showHeader(qsizetype count);
    void rebuildRows();
    void open(const ResolvedFavorite& favorite);
    void unpin(const ResolvedFavorite& favorite);
    void startDrag(FavoriteScreenRow* row, QPoint globalPos);
    void dropAtSlot(const QString& key, qsizetype slot);

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    QVBoxLayout* m_root;
    PageHeader* m_header = nullptr;
    std::optional<qsizetype> m_headerCount;
    QStackedLayout* m_stack;
    QWidget* m_loading;
    QWidget* m_errorPage;
    QWidget* m_empty;
    QWidget* m_listPage;
    QVBoxLayout* m_listColumn;
    QList<ResolvedFavorite> m_resolved;
    QList<FavoriteScreenRow*> m_rows;
    Subscription m_favoritesWatch;
    Subscription m_resolvedWatch;
};

} // namespace korvella
