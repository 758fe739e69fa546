/*
 * Shows one favourite and offers its removal through the star and the context menu, which both end
 * in m_onRemove. setSpec stores what to show and asks for a repaint; paintEvent then works out the
 * colours through lookFor and the glyph through glyphFor from the stored spec and the hover state.
 * The star is a child widget that hoverChanged shows or hides and resizeEvent keeps at the right
 * end. A removal goes no further than the callback here: the row keeps showing its spec until its
 * owner calls setSpec or drops the row.
 */
#include "shared/components/sidebar/sidebar_favorite_row.h"

#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/icon/material_icon_resolver.h"
#include "shared/components/menus/context_menu.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_painting.h"

#include <QPainter>

namespace korvella {

namespace {

constexpr char32_t kFavoriteRowStarGlyph = 0xE5F9;       // star
constexpr char32_t kFavoriteRowRemoveMenuGlyph = 0xE5FD; // star_border
const QColor kFavoriteRowAmber{0xD9, 0x9C, 0x3B};
constexpr double kFavoriteRowRadius = 8;

// The amber star at the right end of a hovered favourite; a click removes the favourite without opening it.
class FavoriteRowStar : public PressableControl {
public:
    FavoriteRowStar(std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent) {
        setAccessibleName(QStringLiteral("Remove from favorites"));
        setToolTip(QStringLiteral("Remove from favorites"));
        setFixedSize(24, 24);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        IconPainter::paint(p, QRectF(rect()), kFavoriteRowStarGlyph, 14, kFavoriteRowAmber);
        if (keyboardFocus())
            paintFocusRing(p, QRectF(rect()), 6);
    }
};

} // namespace

char32_t favoriteKindGlyph(FavoriteType type) {
    switch (type) {
    case FavoriteType::project:
        return 0xE2C7; // folder
    case FavoriteType::area:
        return 0xEF37; // workspaces
    case FavoriteType::person:
        return 0xE491; // person
    case FavoriteType::organization:
        return 0xEF0B; // business
    case FavoriteType::filter:
        return 0xE280; // filter_alt
    case FavoriteType::task:
        return 0xE15A; // check_circle_outline
    case FavoriteType::note:
        return 0xEE93; // article
    }
    // A value that matches no case gets the folder, the same glyph as a project.
    return 0xE2C7;
}

SidebarFavoriteRow::SidebarFavoriteRow(Spec spec, std::function<void()> onOpen, std::function<void()> onRemove,
                                       QWidget* parent)
    : SidebarMenuRow(std::move(onOpen), parent)
    , m_onRemove(std::move(onRemove)) {
    setObjectName(QStringLiteral("sidebarFavoriteRow"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    // resizeEvent and hoverChanged use the star without a null check, so it has to exist before
    // the row is shown. The callback is tested at the press, so a row built without one simply
    // ignores it.
    m_star = new FavoriteRowStar(
        [this] {
            if (m_onRemove)
                m_onRemove();
        },
        this);
    // A child hidden explicitly stays hidden when its parent is shown; without this the star would
    // appear together with the row.
    m_star->hide();
    setSpec(std::move(spec));
}

void SidebarFavoriteRow::setSpec(Spec spec) {
    m_spec = std::move(spec);
    // The states follow the title in a fixed order, so a favourite called "Budget" that is both
    // current and done reads "Budget, Selected, Completed".
    QStringList label{m_spec.favorite.title};
    if (m_spec.selected)
        label << QStringLiteral("Selected");
    if (m_spec.favorite.isCompleted)
        label << QStringLiteral("Completed");
    setAccessibleName(label.join(QStringLiteral(", ")));
    update();
}

char32_t SidebarFavoriteRow::glyphFor(const ResolvedFavorite& favorite) {
    // An icon that is present but empty counts as none and falls through to the glyph of the kind.
    if (favorite.icon && !favorite.icon->isEmpty())
        return resolveMaterialIcon(favorite.icon);
    return favoriteKindGlyph(favorite.favorite.type());
}

// Selection outranks hover and completion for the colours, but not for the strike-through: a
// selected, completed favourite gets the accent at weight 600 and is still struck through.
SidebarFavoriteRow::Look SidebarFavoriteRow::lookFor(const Spec& spec, bool hovered, const AppColors& colors) {
    Look look;
    const bool done = spec.favorite.isCompleted;
    if (spec.selected)
        look.fill = withOpacity(accentColor, 0.10);
    else if (hovered)
        look.fill = withOpacity(colors.textPrimary, 0.03);
    // The favourite's own colour is used only when the row is neither selected nor completed; a
    // colour that does not parse becomes the secondary text colour.
    if (spec.selected)
        look.icon = accentColor;
    else if (done)
        look.icon = withOpacity(colors.textSecondary, 0.4);
    else
        look.icon = parseRgbHexColor(spec.favorite.color).value_or(colors.textSecondary);
    look.titleWeight = spec.selected ? 600 : 400;
    if (spec.selected)
        look.title = accentColor;
    else
        look.title = done ? withOpacity(colors.textPrimary, 0.4) : colors.textPrimary;
    look.struckThrough = done;
    return look;
}

void SidebarFavoriteRow::showContextMenu(QPoint globalPos) {
    showContextMenuAt(this, globalPos,
                      {contextMenuItem(kFavoriteRowRemoveMenuGlyph, QStringLiteral("Remove from favorites"),
                                       QStringLiteral("remove"))},
                      [this](std::optional<QString> value) {
                          // An empty optional never equals a string, so without a chosen value
                          // nothing is removed.
                          if (value == QStringLiteral("remove") && m_onRemove)
                              m_onRemove();
                      });
}

void SidebarFavoriteRow::hoverChanged() {
    m_star->setVisible(isHovered());
    update();
}

QRectF SidebarFavoriteRow::boxRect() const {
    // The maximum keeps the box from getting a negative width when the row is narrower than its
    // indent.
    return QRectF(kIndent, 0, std::max(0, width() - kIndent), height());
}

void SidebarFavoriteRow::resizeEvent(QResizeEvent* event) {
    SidebarMenuRow::resizeEvent(event);
    const QRectF box = boxRect();
    // In a row 240 wide the box ends at 240, so the star, 24 wide, goes to x = 210; at a height of
    // 36 its y is 18 - 12 = 6.
    m_star->move(int(box.right() - 6 - m_star->width()), int(box.center().y() - m_star->height() / 2.0));
}

void SidebarFavoriteRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const Look look = lookFor(m_spec, isHovered(), colors);
    const QRectF box = boxRect();
    // lookFor leaves the fill invalid when the row is neither selected nor hovered, and then no
    // box is drawn.
    if (look.fill.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(look.fill);
        p.drawRoundedRect(box, kFavoriteRowRadius, kFavoriteRowRadius);
    }
    const QRectF icon(box.left() + 10, box.center().y() - 8, 16, 16);
    IconPainter::paint(p, icon, glyphFor(m_spec.favorite), 16, look.icon);
    // The title gives way to the star. In a row 240 wide it runs from 64 to 230, and while hovered
    // only to 210 - 4 = 206.
    const double right = isHovered() ? m_star->x() - 4 : box.right() - 10;
    const double left = icon.right() + 10;
    paintOneLine(p, QRectF(left, box.top(), std::max(0.0, right - left), box.height()),
                 TextStyle::make(14, look.titleWeight, 0.25, 1.43), m_spec.favorite.title, look.title,
                 look.struckThrough);
    if (keyboardFocus())
        paintFocusRing(p, box, kFavoriteRowRadius);
}

} // namespace korvella
