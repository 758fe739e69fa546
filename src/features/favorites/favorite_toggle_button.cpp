/*
 * Draws a star button that shows whether one item is a favorite and toggles it when pressed. State
 * flows one way: a press only asks FavoritesNotifier for the change, and the star switches when
 * the watched provider reports the new value. The report also sets the tooltip and the accessible
 * name and starts the growing animation.
 */
#include "features/favorites/favorite_toggle_button.h"

#include "core/async/detached.h"
#include "core/state/watch.h"
#include "features/favorites/favorite_providers.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"

#include <QPainter>

namespace korvella {
namespace {

const QColor kFavoriteStarAccent(0xE2, 0x72, 0x5B);

// A free coroutine, so that its parameters are stored in its own frame and stay valid after the
// button that started it is gone. The container is only pointed at and must outlive the task.
QCoro::Task<> toggleFavoriteOf(ProviderContainer* container, QString entityId, FavoriteType type) {
    auto toggling = container->read(favoritesProvider.notifier()).toggleFavorite(std::move(entityId), type);
    co_await toggling;
}

} // namespace

FavoriteToggleButton::FavoriteToggleButton(ProviderContainer& container, QString entityId, FavoriteType type,
                                           QWidget* parent)
    : PressableControl([this] { toggle(); }, parent)
    , m_container(container)
    , m_entityId(std::move(entityId))
    , m_type(type)
    , m_switch(new AnimationController(this, std::chrono::milliseconds(200), std::nullopt, 1.0)) {
    setObjectName(QStringLiteral("favoriteToggle"));
    setFixedSize(40, 40);
    setCursor(Qt::PointingHandCursor);
    connect(m_switch, &AnimationController::valueChanged, this, [this] { update(); });
    m_watch = watch(m_container, isFavoritedProvider(FavoriteKey{m_entityId, m_type}), this,
                    [this](bool favorited) { show(favorited); });
}

double FavoriteToggleButton::iconScale() const {
    return m_switch->value();
}

void FavoriteToggleButton::show(bool favorited) {
    // The first report sets the starting look and is no switch, so a star that is already filled
    // does not animate when the page opens.
    const bool changed = m_shown && favorited != m_favorited;
    m_favorited = favorited;
    m_shown = true;
    const QString text = favorited ? QStringLiteral("Remove from favorites") : QStringLiteral("Add to favorites");
    setToolTip(text);
    setAccessibleName(text);
    // Starts again from 0 even if an earlier run is unfinished.
    if (changed)
        m_switch->forward(0.0);
    update();
}

// Captures copies of the id and type, as the action may still run after the button is destroyed.
void FavoriteToggleButton::toggle() {
    // The star follows the list's optimistic change; the press waits for nothing.
    std::function<QCoro::Task<>()> action = [container = &m_container, id = m_entityId, type = m_type] {
        return toggleFavoriteOf(container, id, type);
    };
    detach(runWithErrorToast(this, std::move(action)), QStringLiteral("[FavoriteToggleButton]"));
}

void FavoriteToggleButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_favorited ? kFavoriteStarAccent : AppColors::of(this).textSecondary;
    const QRectF box(rect());
    if (hovered() || pressed() || m_favorited) {
        p.setPen(Qt::NoPen);
        // Pressing outranks hovering. A favorite that is neither gets opacity 0, so its circle is
        // invisible.
        p.setBrush(withOpacity(color, pressed() ? 0.16 : (hovered() ? 0.08 : 0.0)));
        p.drawEllipse(box);
    }
    const double scale = m_switch->value();
    p.save();
    // Moving the centre to the origin, scaling and moving back makes the star grow from its
    // middle, not from the top left corner.
    p.translate(box.center());
    p.scale(scale, scale);
    p.translate(-box.center());
    IconPainter::paint(p, box, m_favorited ? kFilledStar : kOutlinedStar, 22, color, false);
    p.restore();
    if (keyboardFocus())
        paintFocusRing(p, box, box.height() / 2);
}

} // namespace korvella
