/*
 * Shows the favorites as a page of rows that can be opened, swiped away and dragged, or a spinner,
 * an error or an empty page in their place. FavoritesScreen watches two providers: the plain list
 * decides between loading, error and content, and the resolved list supplies the rows. User
 * actions do not edit the rows directly; they go to FavoritesNotifier, and the changed list comes
 * back through the watches, which rebuild the row widgets. Rows are named by a key made of kind
 * and id, because positions and widgets change with each rebuild.
 */
#include "features/favorites/favorites_screen.h"

#include "core/async/detached.h"
#include "core/state/watch.h"
#include "data/repositories/favorite_repository.h"
#include "features/favorites/favorite_providers.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/drag/row_drag_parts.h"
#include "shared/components/frames/detail_page_layout.h"
#include "shared/components/frames/page_header.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/page_states/error_state_view.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/rows/swipe_action_row.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

namespace korvella {
namespace {

constexpr char32_t kFavoritesEmptyStar = 0xE5FD;
constexpr char32_t kFavoritesUnpinStar = 0xE5FD;
const QColor kFavoritesAmber{0xD9, 0x9C, 0x3B};
const QColor kFavoritesDestructive{0xB0, 0x43, 0x2A};
constexpr double kFavoriteRowRadius = 10;

// Takes its arguments by value, so the coroutine's frame owns them while the row that asked may
// already be deleted. The container is a plain pointer and must outlive the task.
QCoro::Task<> unpinFavorite(ProviderContainer* container, QString entityId, FavoriteType type) {
    auto removing = container->read(favoritesProvider.notifier()).removeFavorite(std::move(entityId), type);
    co_await removing;
}

// The list is moved into the frame for the same reason: the action that holds it need not live as
// long as the request.
QCoro::Task<> reorderFavorites(ProviderContainer* container, QList<Favorite> favorites) {
    auto reordering = container->read(favoritesProvider.notifier()).reorder(std::move(favorites));
    co_await reordering;
}

// The painted part of a row: badge, title, kind label and the handle; presses go on to the swipe around it.
class FavoriteRowContent : public QWidget {
public:
    FavoriteRowContent(const ResolvedFavorite& favorite, QWidget* parent)
        : QWidget(parent)
        , m_favorite(favorite)
        , m_hover(new AnimationController(this, std::chrono::milliseconds(100))) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        // The row's layout leaves 2 above and 2 below, so the content is 4 lower than the row's
        // full height.
        setFixedHeight(FavoriteScreenRow::kHeight - 4);
        connect(m_hover, &AnimationController::valueChanged, this, [this] { update(); });
    }
    // The handle is created as a child of this widget and so exists only after it; until this call
    // m_handle is null and the text may use the full width.
    void placeHandle(QWidget* handle) {
        m_handle = handle;
        layOutHandle();
    }

protected:
    void enterEvent(QEnterEvent*) override { hoverTo(1.0); }
    void leaveEvent(QEvent*) override { hoverTo(0.0); }
    // The handle is placed by hand, without a layout, so each change of width has to move it.
    void resizeEvent(QResizeEvent*) override { layOutHandle(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        const QRectF box = QRectF(rect()).adjusted(0, 0, 0, 0);
        // At rest nothing is drawn behind the row; while the pointer enters or leaves, the tint
        // follows the animation up to an opacity of 0.03.
        if (m_hover->value() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(colors.textPrimary, 0.03 * m_hover->value()));
            p.drawRoundedRect(box, kFavoriteRowRadius, kFavoriteRowRadius);
        }
        const FavoriteKindLook look = favoriteKindLook(m_favorite.favorite.type());
        const QRectF badge(box.left() + 12, box.center().y() - 18, 36, 36);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(look.color, 0.12));
        p.drawRoundedRect(badge, 10, 10);
        // Only looks marked as mirrored are flipped, and only in a right-to-left layout.
        IconPainter::paint(p, badge, look.icon, 18, look.color, look.mirrored && layoutDirection() == Qt::RightToLeft);
        const double left = badge.right() + 12;
        // Text ends 8 before the handle. In a row 400 wide the handle starts at 356 and the text
        // runs from 60 to 348, so it is 288 wide; a very narrow row gives 0 instead of a negative
        // width.
        const double right = (m_handle ? m_handle->x() : box.right()) - 8;
        const double width = std::max(0.0, right - left);
        paintOneLine(p, QRectF(left, box.center().y() - 19, width, 20), TextStyle::make(15, 500, 0, 1.33),
                     m_favorite.title, colors.textPrimary, false);
        paintOneLine(p, QRectF(left, box.center().y() + 2, width, 16), TextStyle::make(12, 400, 0, 1.33),
                     favoriteKindLabel(m_favorite.favorite.type()), colors.textSecondary, false);
    }

private:
    // With reduced motion the value jumps to the target, so the hover tint still appears but does
    // not fade.
    void hoverTo(double target) {
        if (reduceMotionOf(this))
            m_hover->setValue(target);
        else
            m_hover->animateTo(target);
    }
    void layOutHandle() {
        // 36 wide and 44 from the right edge leaves a gap of 8; the height difference is split to
        // centre it.
        if (m_handle)
            m_handle->setGeometry(width() - 44, (height() - 36) / 2, 36, 36);
    }

    ResolvedFavorite m_favorite;
    AnimationController* m_hover;
    QWidget* m_handle = nullptr;
};

// The room below the last row: a drop there puts the row last.
class FavoritesListEnd : public QWidget, public DropTarget {
public:
    FavoritesListEnd(std::function<void(const QString&)> onDrop, QWidget* parent)
        : QWidget(parent)
        , m_onDrop(std::move(onDrop)) {
        setObjectName(QStringLiteral("favoritesListEnd"));
        setMinimumHeight(48);
        // Takes up the height the rows leave over, so a drop far below a short list still lands
        // here.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    }
    bool acceptsDrag(const DragPayload& payload) const override { return payload.as<FavoriteRowDrag>(); }
    void dropped(const DragPayload& payload, QPoint) override {
        // Only the key travels in the payload; the callback turns it into a row again when the
        // drop happens.
        if (const auto* drag = payload.as<FavoriteRowDrag>())
            m_onDrop(drag->key);
    }

private:
    std::function<void(const QString&)> m_onDrop;
};

} // namespace

// One table for the colour and icon of each kind, used by both the row and the card shown while
// dragging, so that the two look alike. The third value marks an icon that may be mirrored.
FavoriteKindLook favoriteKindLook(FavoriteType type) {
    switch (type) {
    case FavoriteType::project:
        return {QColor(0x3E, 0x57, 0x66), 0xF091};
    case FavoriteType::area:
        return {QColor(0xD9, 0x9C, 0x3B), 0xF157};
    case FavoriteType::person:
        return {QColor(0xE2, 0x72, 0x5B), 0xE497};
    case FavoriteType::organization:
        return {QColor(0x7A, 0x85, 0x60), 0xEF0B};
    case FavoriteType::filter:
        return {QColor(0x3E, 0x57, 0x66), 0xE280};
    case FavoriteType::task:
        return {QColor(0xE2, 0x72, 0x5B), 0xE15A};
    case FavoriteType::note:
        return {QColor(0xD9, 0x9C, 0x3B), 0xF230, true};
    }
    // Needed for a value outside the enumerators; it gets the same look as a project.
    return {QColor(0x3E, 0x57, 0x66), 0xF091};
}

QString favoriteKindLabel(FavoriteType type) {
    QString word = favoriteTypeWord(type);
    // Writing to the first character of an empty string would be out of range, so an empty word is
    // returned as it is.
    if (!word.isEmpty())
        word[0] = word[0].toUpper();
    return word;
}

QString favoritesPinnedSubtitle(qsizetype count) {
    if (count == 0)
        return QStringLiteral("Nothing pinned yet");
    return QString::number(count) + QStringLiteral(" pinned");
}

// The kind is part of the key because ids are only compared within a kind. The key serves as the
// row's object name, as the drag payload and for finding a row again after a rebuild.
QString favoriteRowKey(const Favorite& favorite) {
    return favoriteTypeWord(favorite.type()) + QLatin1Char(':') + favorite.entityId();
}

// `to` is a slot between rows, counted before the row is taken out: 0 is above the first row and
// rows.size() is below the last. Moving A in A, B, C, D to slot 3 gives B, C, A, D. Returns
// nullopt when nothing would change, so callers can skip the write.
std::optional<QList<Favorite>> favoritesAfterMove(const QList<ResolvedFavorite>& rows, qsizetype from, qsizetype to) {
    if (from < 0 || from >= rows.size())
        return std::nullopt;
    to = std::clamp<qsizetype>(to, 0, rows.size());
    // Taking the row out shifts the later ones up by one, so a slot behind it drops by one. Both
    // slots next to the row, 1 and 2 for the row at index 1, thus end at its own index and count
    // as no move.
    if (from < to)
        --to;
    if (to == from)
        return std::nullopt;
    QList<ResolvedFavorite> moved = rows;
    const ResolvedFavorite row = moved.takeAt(from);
    moved.insert(to, row);
    QList<Favorite> favorites;
    favorites.reserve(moved.size());
    for (const ResolvedFavorite& r : moved)
        favorites.append(r.favorite);
    return favorites;
}

// Nests the parts: the handle sits on the painted content, the swipe wraps the content, and the
// row holds the swipe. The row itself paints only the drop line and turns presses on the swipe
// into taps.
FavoriteScreenRow::FavoriteScreenRow(ResolvedFavorite favorite, qsizetype index, std::function<void()> onOpen,
                                     std::function<void()> onUnpin, std::function<void(QPoint)> onDrag,
                                     std::function<void(qsizetype)> onDropAtSlot, QWidget* parent)
    : QWidget(parent)
    , m_favorite(std::move(favorite))
    , m_index(index)
    , m_onOpen(std::move(onOpen))
    , m_onDropAtSlot(std::move(onDropAtSlot)) {
    // The same key names the row and, with a prefix, the swipe, so both can be found by object
    // name.
    const QString key = favoriteRowKey(m_favorite.favorite);
    setObjectName(key);
    setAccessibleName(m_favorite.title);
    auto* content = new FavoriteRowContent(m_favorite, nullptr);
    m_content = content;
    m_handle = new RowDragHandle({.objectName = QStringLiteral("favoriteDragHandle"), .iconSize = 18},
                                 std::move(onDrag), m_content);
    content->placeHandle(m_handle);
    m_swipe = new SwipeActionRow(m_content,
                                 SwipeAction{.icon = kFavoritesUnpinStar,
                                             .color = withOpacity(kFavoritesDestructive, 0.15),
                                             .onAction = std::move(onUnpin),
                                             .label = std::nullopt},
                                 std::nullopt, this);
    m_swipe->setObjectName(QStringLiteral("dismiss-") + key);
    // The swipe takes the presses; a press let go where it began, without a swipe, is a tap.
    m_swipe->installEventFilter(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->addWidget(m_swipe);
}

// The upper half means the slot above this row, the lower half the slot below. For the row at
// index 2 with a height of 60, y = 29 gives 2 and y = 30 gives 3.
qsizetype FavoriteScreenRow::slotAt(int localY) const {
    return m_index + (localY >= height() / 2 ? 1 : 0);
}

bool FavoriteScreenRow::acceptsDrag(const DragPayload& payload) const {
    return payload.as<FavoriteRowDrag>() != nullptr;
}

void FavoriteScreenRow::dragMoved(const DragPayload&, QPoint localPos) {
    const bool below = localPos.y() >= height() / 2;
    // An unset line differs from both values, so the first move always sets it; later moves
    // repaint only when the pointer crosses the middle.
    if (m_dropLine != below) {
        m_dropLine = below;
        update();
    }
}

void FavoriteScreenRow::dragLeft() {
    // Unset means no line at all, which is different from false, the line at the top.
    m_dropLine.reset();
    update();
}

void FavoriteScreenRow::dropped(const DragPayload&, QPoint localPos) {
    m_dropLine.reset();
    update();
    if (m_onDropAtSlot)
        m_onDropAtSlot(slotAt(localPos.y()));
}

// Watches the swipe's mouse events without consuming them: the result is left to the base class,
// so the swipe still gets its press and release.
bool FavoriteScreenRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_swipe) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // A press with another button clears the flag, so the release after it does not open
            // the item.
            m_pressed = mouse->button() == Qt::LeftButton;
            m_press = mouse->position().toPoint();
        } else if (event->type() == QEvent::MouseButtonRelease && m_pressed) {
            m_pressed = false;
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Movement below Qt's drag distance still counts as a tap, which allows for a slightly
            // unsteady hand. Both points are in the swipe's coordinates.
            const bool still =
                (mouse->position().toPoint() - m_press).manhattanLength() < QApplication::startDragDistance();
            // An event filter runs before the watched widget handles the event, so this asks about
            // the gesture as it stands before the swipe has processed the release.
            if (still && !m_swipe->gesture().dragging() && m_onOpen)
                m_onOpen();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FavoriteScreenRow::paintEvent(QPaintEvent*) {
    if (!m_dropLine)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half the pen's width of 3, so the whole line fits inside the row and is not cut off at the
    // edge.
    const double y = *m_dropLine ? height() - 1.5 : 1.5;
    p.setPen(QPen(accentColor, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, y), QPointF(width() - 8, y));
}

// Builds the header, then the stack with one page for each state, and starts watching at the end.
// Nothing here loads data itself; reading the providers through the watches does that.
FavoritesScreen::FavoritesScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator) {
    setObjectName(QStringLiteral("favoritesScreen"));
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);
    showHeader(0);
    m_stack = new QStackedLayout;
    m_root->addLayout(m_stack, 1);

    m_loading = centredLoadingSpinner(32);
    m_loading->setObjectName(QStringLiteral("favoritesLoading"));
    m_stack->addWidget(m_loading);
    m_errorPage = new QWidget;
    m_errorPage->setObjectName(QStringLiteral("favoritesError"));
    new QVBoxLayout(m_errorPage);
    m_stack->addWidget(m_errorPage);
    m_empty = new EmptyState({.icon = kFavoritesEmptyStar,
                              .title = QStringLiteral("No favorites yet"),
                              .subtitle = QStringLiteral("Star items from their detail pages\nto see them here"),
                              .iconColor = kFavoritesAmber,
                              .iconSize = 64});
    m_empty->setObjectName(QStringLiteral("favoritesEmpty"));
    m_stack->addWidget(m_empty);

    auto* listContent = new QWidget;
    listContent->setObjectName(QStringLiteral("favoritesList"));
    m_listColumn = new QVBoxLayout(listContent);
    m_listColumn->setContentsMargins(0, 8, 0, 8);
    m_listColumn->setSpacing(0);
    // This stays the last item of the column, as rebuildRows inserts the rows by index in front of
    // it. The size is read when a drop happens, so the slot fits the rows of that moment.
    m_listColumn->addWidget(
        new FavoritesListEnd([this](const QString& key) { dropAtSlot(key, m_resolved.size()); }, listContent));
    m_listPage = new DetailPageLayout(listContent, nullptr, 720, 16);
    m_stack->addWidget(m_listPage);

    // The watches come last because their callbacks use the stack, its pages and the list column.
    // This one covers loading and errors, which can change while the resolved rows stay the same.
    m_favoritesWatch = watch(m_container, favoritesProvider, this, [this](const auto&) { showState(); });
    m_resolvedWatch = watch(m_container, resolvedFavoritesProvider, this, [this](const QList<ResolvedFavorite>& rows) {
        // Equal rows keep their widgets, so a hover, a swipe or a drag in progress is not cut
        // short by an update that changes nothing visible.
        if (rows == m_resolved && m_rows.size() == rows.size())
            return;
        // Stored before the rebuild, since rebuildRows and showState both read m_resolved.
        m_resolved = rows;
        rebuildRows();
        showState();
    });
}

// Derives the name from the page on show, so it cannot drift from what the user sees; a page that
// matches none of the three is the list.
QString FavoritesScreen::bodyState() const {
    QWidget* shown = m_stack->currentWidget();
    if (shown == m_loading)
        return QStringLiteral("loading");
    if (shown == m_errorPage)
        return QStringLiteral("error");
    if (shown == m_empty)
        return QStringLiteral("empty");
    return QStringLiteral("list");
}

void FavoritesScreen::showHeader(qsizetype count) {
    // An unchanged count keeps the header, which matters because showState calls this on each
    // update.
    if (m_headerCount == count)
        return;
    m_headerCount = count;
    PageHeader::Fields f;
    f.title = QStringLiteral("Favorites");
    f.subtitle = favoritesPinnedSubtitle(count);
    f.insets = QMargins(20, 12, 20, 6);
    auto* fresh = new PageHeader(std::move(f), this);
    fresh->setObjectName(QStringLiteral("favoritesHeader"));
    if (m_header) {
        m_root->replaceWidget(m_header, fresh);
        // deleteLater acts only once control is back in the event loop, so the old header is
        // hidden now to keep it from showing beside the new one.
        m_header->hide();
        m_header->deleteLater();
    } else {
        m_root->insertWidget(0, fresh);
    }
    m_header = fresh;
}

// Chooses the page in three steps: a settled value shows the list or the empty page, a settled
// error shows the error page, and while loading the old content stays if there is any. The spinner
// is thus seen only when there is nothing to show yet.
void FavoritesScreen::showState() {
    // Counts the rows that could be resolved, so the number agrees with what is listed below it.
    showHeader(m_resolved.size());
    const AsyncValue<QList<Favorite>>& state = m_container.read(favoritesProvider);
    if (state.valuePtr() && !state.isLoading()) {
        // The empty page also depends on the resolved rows: favorites whose items were not found
        // do not make a list.
        m_stack->setCurrentWidget(m_resolved.isEmpty() ? m_empty : m_listPage);
        return;
    }
    if (state.hasError() && !state.isLoading()) {
        QLayout* column = m_errorPage->layout();
        // The error view is made anew for each error, so the previous one has to go first. takeAt
        // gives up the layout item but not its widget, which is why the two are disposed of
        // separately.
        while (QLayoutItem* item = column->takeAt(0)) {
            if (QWidget* old = item->widget()) {
                // Hidden at once and deleted later, so a view that is still handling an event is
                // not destroyed under it.
                old->hide();
                old->deleteLater();
            }
            delete item;
        }
        column->addWidget(new ErrorStateView(state.error(), [this] {
            // Retrying sets the loading state, which comes back through the favorites watch and
            // leaves this page.
            detach(m_container.read(favoritesProvider.notifier()).refresh(), QStringLiteral("[FavoritesScreen]"));
        }));
        m_stack->setCurrentWidget(m_errorPage);
        return;
    }
    m_stack->setCurrentWidget(state.valuePtr() ? (m_resolved.isEmpty() ? m_empty : m_listPage) : m_loading);
}

void FavoritesScreen::rebuildRows() {
    // A row's own swipe or drop may have asked for this, so the old rows go once it has returned.
    for (FavoriteScreenRow* row : m_rows) {
        m_listColumn->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    for (qsizetype i = 0; i < m_resolved.size(); ++i) {
        // A copy for the callbacks to capture, as m_resolved is replaced on the next update while
        // an old row may still be alive.
        const ResolvedFavorite favorite = m_resolved[i];
        const QString key = favoriteRowKey(favorite.favorite);
        auto* row = new FavoriteScreenRow(
            favorite, i, [this, favorite] { open(favorite); }, [this, favorite] { unpin(favorite); },
            [this, key](QPoint globalPos) {
                // The row is looked up by key because its pointer does not exist yet when this
                // callback is made.
                for (FavoriteScreenRow* r : m_rows)
                    if (favoriteRowKey(r->favorite().favorite) == key)
                        startDrag(r, globalPos);
            },
            [this, key](qsizetype slot) { dropAtSlot(key, slot); });
        // Inserting at the row's own index keeps the rows in order and the end area behind them.
        m_listColumn->insertWidget(i, row);
        m_rows.append(row);
    }
}

// The navigator may be null, and a kind without a page of its own has an empty route; in both
// cases a tap does nothing.
void FavoritesScreen::open(const ResolvedFavorite& favorite) {
    if (m_navigator && !favorite.route.isEmpty())
        m_navigator->push(favorite.route);
}

void FavoritesScreen::unpin(const ResolvedFavorite& favorite) {
    lightImpactFeedback();
    // Copies the id and type, because `favorite` refers to data held by the row's callback, and
    // that row is replaced once the optimistic removal arrives.
    std::function<QCoro::Task<>()> action = [container = &m_container, id = favorite.favorite.entityId(),
                                             type = favorite.favorite.type()] {
        return unpinFavorite(container, id, type);
    };
    detach(runWithErrorToast(this, std::move(action)), QStringLiteral("[FavoritesScreen]"));
}

// Paints a small copy of the row, with badge and title but no kind label, and starts the drag with
// it. The drag carries the row's key and not its position, so the row can still be found if the
// list changes before the drop.
void FavoritesScreen::startDrag(FavoriteScreenRow* row, QPoint globalPos) {
    lightImpactFeedback();
    const AppColors& colors = AppColors::of(row);
    const int contentHeight = 40;
    DragCardCanvas canvas(row->window()->width(), contentHeight, row);
    QPainter& p = canvas.painter();
    const QRectF& box = canvas.box();
    const FavoriteKindLook look = favoriteKindLook(row->favorite().favorite.type());
    const QRectF badge(box.left() + 12, box.center().y() - 18, 36, 36);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(look.color, 0.12));
    p.drawRoundedRect(badge, 10, 10);
    IconPainter::paint(p, badge, look.icon, 18, look.color);
    // The 24 is a gap of 12 on each side of the title: in a box 300 wide starting at 0 the badge
    // ends at 48 and the title runs from 60 to 288.
    paintOneLine(p, QRectF(badge.right() + 12, box.top() + 12, box.right() - badge.right() - 24, contentHeight),
                 TextStyle::make(15, 500, 0, 1.33), row->favorite().title, colors.textPrimary, false);
    DragController::of(row)->start(row, DragPayload::of(FavoriteRowDrag{favoriteRowKey(row->favorite().favorite)}),
                                   canvas.take(), globalPos);
}

// Looks up where the row with this key is now; if it has left the list in the meantime, the drop
// does nothing.
void FavoritesScreen::dropAtSlot(const QString& key, qsizetype slot) {
    for (qsizetype i = 0; i < m_resolved.size(); ++i)
        if (favoriteRowKey(m_resolved[i].favorite) == key) {
            moveRow(i, slot);
            return;
        }
}

void FavoritesScreen::moveRow(qsizetype from, qsizetype to) {
    std::optional<QList<Favorite>> favorites = favoritesAfterMove(m_resolved, from, to);
    // A drop that leaves the order as it was ends here, without feedback or a request.
    if (!favorites)
        return;
    selectionFeedback();
    // The action owns its copy of the new order. m_resolved is not touched here: the rows move
    // when the notifier's optimistic order comes back through the resolved watch.
    std::function<QCoro::Task<>()> action = [container = &m_container, sent = *favorites] {
        return reorderFavorites(container, sent);
    };
    detach(runWithErrorToast(this, std::move(action)), QStringLiteral("[FavoritesScreen]"));
}

} // namespace korvella
